# The desktop window: FLTK, fontconfig for the label's font, the icon built into the
# window from assets/trawlix.png. The window is a module of its own (olm-fltk-window.so,
# from src/window/fltk_window.cc), loaded at run time only by a program that shows it, so
# that the programs themselves never load the toolkit. It lies at the same place relative
# to the programs in the build (bin/, lib/olm/) and in the install.

set(icon_png ${CMAKE_SOURCE_DIR}/assets/trawlix.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icon_png})
file(READ ${icon_png} icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," icon_bytes "${icon_hex}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/trawlix_icon_png.h
     CONTENT "// Made by CMake from assets/trawlix.png.\n#pragma once\nstatic const unsigned char kTrawlixIconPng[] = {${icon_bytes}};\n"
     @ONLY)

include(GNUInstallDirs)
set(OLM_WINDOW_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/olm)
file(RELATIVE_PATH window_module_from_bin ${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_BINARY_DIR}/${OLM_WINDOW_MODULE_DIR})

add_library(olm_fltk_window MODULE ${CMAKE_SOURCE_DIR}/src/window/fltk_window.cc
                                   ${CMAKE_SOURCE_DIR}/src/window/display_scale.cc)
set_target_properties(olm_fltk_window PROPERTIES
  PREFIX "" OUTPUT_NAME olm-fltk-window
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${OLM_WINDOW_MODULE_DIR}
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(olm_fltk_window PRIVATE ${CMAKE_BINARY_DIR}/layers/window
                                                   ${CMAKE_BINARY_DIR}/generated)
# The few host-layer pieces it uses (the timer schedule, the host events' waits, the code
# page) are linked into it, kept to itself.
target_link_libraries(olm_fltk_window PRIVATE olm_platform ${FLTK_LIBRARIES}
                                              Fontconfig::Fontconfig ${X11_X11_LIB})
target_link_options(olm_fltk_window PRIVATE LINKER:--exclude-libs,ALL)
if(NOT OLM_SANITIZE)
  # Every symbol bound at link time (the sanitizers' come from the program).
  target_link_options(olm_fltk_window PRIVATE LINKER:--no-undefined)
endif()
set_target_properties(olm_text olm_platform PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_compile_definitions(olm_window PUBLIC OLM_HAVE_FLTK=1)
target_compile_definitions(olm_window PRIVATE
                           OLM_WINDOW_MODULE="${window_module_from_bin}/olm-fltk-window.so")
target_link_libraries(olm_window PUBLIC ${CMAKE_DL_LIBS})
# A program that can show the window builds the module with it.
add_dependencies(olm_window olm_fltk_window)
install(TARGETS olm_fltk_window LIBRARY DESTINATION ${OLM_WINDOW_MODULE_DIR})

# Test programs: one that drives the window seam, one that closes a window the way a
# window manager does (WM_DELETE_WINDOW).
add_executable(fltk_window_probe ${CMAKE_SOURCE_DIR}/tests/programs/fltk_window_probe.cc)
target_link_libraries(fltk_window_probe PRIVATE olm_window)
add_executable(x_wm_close ${CMAKE_SOURCE_DIR}/tests/programs/x_wm_close.cc)
target_link_libraries(x_wm_close PRIVATE ${X11_X11_LIB})
