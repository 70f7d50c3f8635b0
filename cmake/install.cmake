# cmake --install: the programs, their man pages and bash completion (made from the
# command table), the desktop entry with the icon, and the systemd user units (found by
# systemd under PREFIX/share/systemd/user for the usual prefixes). cpack -G DEB packs the
# same into a Debian package.
include(GNUInstallDirs)
install(TARGETS olm RUNTIME)
if(TARGET trawlix)
  install(TARGETS trawlix RUNTIME)
endif()
# The entry and the units name the installed programs: made at install time, so that
# `cmake --install --prefix DIR` gets DIR.
install(CODE "
  set(CMAKE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/trawlix.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/trawlix.desktop\" @ONLY)
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/trawlix.service.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/trawlix.service\" @ONLY)
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/olm-postoffice.service.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/olm-postoffice.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/packaging/trawlix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/assets/trawlix.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${CMAKE_SOURCE_DIR}/assets/trawlix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/packaging/trawlix.service
              ${CMAKE_BINARY_DIR}/packaging/olm-postoffice.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/systemd/user)
install(FILES ${CMAKE_BINARY_DIR}/docs/olm.1 ${CMAKE_BINARY_DIR}/docs/trawlix.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/docs/olm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The Debian package. Its dependencies are found by dpkg-shlibdeps from the programs'
# shared libraries.
set(CPACK_PACKAGE_NAME olm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "OLM maintainers <olm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OLM family tools: the olm command and the trawlix search service")
set(CPACK_PACKAGE_DESCRIPTION
    "olm drives a family's shared databanks, interface files and registry; trawlix is the family's databank searching service, with a desktop window, a terminal status or none (a systemd user unit).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mosquitto")
set(CPACK_GENERATOR DEB)
include(CPack)
