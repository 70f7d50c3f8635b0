# cmake --install: the programs, the desktop entry with the icon, and the systemd user
# unit (found by systemd under PREFIX/share/systemd/user for the usual prefixes).
include(GNUInstallDirs)
install(TARGETS olm RUNTIME)
if(TARGET trawlix)
  install(TARGETS trawlix RUNTIME)
endif()
# The entry and the unit name the installed program: made at install time, so that
# `cmake --install --prefix DIR` gets DIR.
install(CODE "
  set(CMAKE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/trawlix.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/trawlix.desktop\" @ONLY)
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/trawlix.service.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/trawlix.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/packaging/trawlix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/assets/trawlix.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${CMAKE_SOURCE_DIR}/assets/trawlix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/packaging/trawlix.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/systemd/user)
