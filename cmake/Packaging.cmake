# Installation and the Debian package (scripts/package builds it with CPack).
include(GNUInstallDirs)

# The project's version is the one version of the package: the changelog's
# newest entry and the AppStream metadata's newest release must name it, so a
# version bump without a changelog entry stops here.
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
file(STRINGS ${packaging}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^kivora \\(([^)]+)\\) " OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()
file(READ ${packaging}/org.kivora.Messenger.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]+)\"" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/org.kivora.Messenger.metainfo.xml: the newest release is not ${PROJECT_VERSION}")
endif()
# The manual pages carry the date of that changelog entry, not the day of the build.
file(STRINGS ${packaging}/changelog changelog_dates REGEX "^ -- .*>  ")
list(GET changelog_dates 0 release_line)
string(REGEX REPLACE "^ -- .*>  " "" release_date "${release_line}")
execute_process(COMMAND date -u -d "${release_date}" +%s OUTPUT_VARIABLE release_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

install(TARGETS kivora kivora-localnet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The web engine module the program loads when it first shows a page (found
# from the program's folder as ../<libdir>/kivora/); a library, not a program.
install(TARGETS kivora_htmlengine LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kivora
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The data the program folder is seeded from; the local network's demo data
# goes beside it, so that it never lands in a user's program folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kivora
        PATTERN localnet EXCLUDE PATTERN .gitignore EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/localnet/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kivora-localnet/demo PATTERN .gitignore EXCLUDE)
install(FILES ${packaging}/kivora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/kivora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging}/org.kivora.Messenger.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kivora)

# The manual pages are made from the programs' own --help and --version, so
# they list every option the built programs have; packaging/NAME.h2m adds the
# sections that the help does not hold.
find_program(HELP2MAN help2man REQUIRED)
set(generated ${CMAKE_BINARY_DIR}/packaging)
foreach(program kivora kivora-localnet)
  add_custom_command(
    OUTPUT ${generated}/${program}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY SOURCE_DATE_EPOCH=${release_epoch}
            ASAN_OPTIONS=detect_leaks=0 ${HELP2MAN} --no-info --section=1
            --include=${packaging}/${program}.h2m --output=${generated}/${program}.1 $<TARGET_FILE:${program}>
    COMMAND gzip -9nf ${generated}/${program}.1
    DEPENDS ${program} ${packaging}/${program}.h2m
    COMMENT "Making the manual page of ${program}" VERBATIM)
  list(APPEND man_pages ${generated}/${program}.1.gz)
endforeach()
add_custom_command(OUTPUT ${generated}/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
                   COMMAND gzip -9nc ${packaging}/changelog > ${generated}/changelog.gz
                   DEPENDS ${packaging}/changelog VERBATIM)
add_custom_target(packaging_files ALL DEPENDS ${man_pages} ${generated}/changelog.gz)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kivora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivora)
set(CPACK_PACKAGE_VENDOR "Kivora Messenger developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop chat client with contacts, rooms, voice and webcams")
# The extended description: plain paragraphs, which CPack indents as the
# control file wants (a blank line becomes " .").
set(CPACK_PACKAGE_DESCRIPTION_FILE ${packaging}/description)
set(CPACK_PACKAGE_INSTALL_DIRECTORY kivora)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kivora Messenger developers <dev@kivora.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends is computed by dpkg-shlibdeps (dpkg-dev) from the libraries the
# programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs ship stripped; their debugging symbols go into a separate
# kivora-dbgsym package (.ddeb) under /usr/lib/debug/.build-id.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
