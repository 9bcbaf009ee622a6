# Installation and the Debian package (scripts/package builds it with CPack).
include(GNUInstallDirs)

install(TARGETS kivora kivora-localnet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The web engine module the program loads when it first shows a page (found
# from the program's folder as ../<libdir>/kivora/); a library, not a program.
install(TARGETS kivora_htmlengine LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kivora
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The data the program folder is seeded from; the local network's demo data
# goes beside it, so that it never lands in a user's program folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kivora
        PATTERN localnet EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/localnet/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kivora-localnet/demo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kivora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kivora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.kivora.Messenger.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(page kivora kivora-localnet)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                     COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/${page}.1 > ${compressed}
                     DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${page}.1 VERBATIM)
  list(APPEND man_pages ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivora)
set(CPACK_PACKAGE_VENDOR "Kivora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kivora Messenger chat client and its local network")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kivora)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kivora Messenger developers <dev@kivora.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kivora Messenger keeps a contact list with presence, private messages and\n chat rooms with voice and webcams. kivora-localnet plays the network on\n this machine.")
include(CPack)

if(KIVORA_TESTS)
  # Builds the package from this build folder and checks its contents list.
  add_test(NAME package_contents COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-package ${CMAKE_BINARY_DIR})
  set_tests_properties(package_contents PROPERTIES RUN_SERIAL TRUE)
endif()
