# The desktop window: FLTK, fontconfig for the label's font, the icon built into the
# program from assets/trawlix.png.

set(icon_png ${CMAKE_SOURCE_DIR}/assets/trawlix.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icon_png})
file(READ ${icon_png} icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," icon_bytes "${icon_hex}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/trawlix_icon_png.h
     CONTENT "// Made by CMake from assets/trawlix.png.\n#pragma once\nstatic const unsigned char kTrawlixIconPng[] = {${icon_bytes}};\n"
     @ONLY)

target_compile_definitions(olm_window PUBLIC OLM_HAVE_FLTK=1)
target_include_directories(olm_window PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(olm_window PUBLIC ${FLTK_LIBRARIES} Fontconfig::Fontconfig ${X11_X11_LIB})
# Only programs that open the window load the toolkit.
target_link_options(olm PRIVATE LINKER:--as-needed)

# Test programs: one that drives the window seam, one that closes a window the way a
# window manager does (WM_DELETE_WINDOW).
add_executable(fltk_window_probe ${CMAKE_SOURCE_DIR}/tests/programs/fltk_window_probe.cc)
target_link_libraries(fltk_window_probe PRIVATE olm_window)
add_executable(x_wm_close ${CMAKE_SOURCE_DIR}/tests/programs/x_wm_close.cc)
target_link_libraries(x_wm_close PRIVATE ${X11_X11_LIB})
