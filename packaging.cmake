# What cmake --install puts beside the programs, and the Debian package
# that cpack -G DEB builds of it:
#   bin/                                 the seven programs (tarvo_program)
#   share/man/man1/<program>.1           one manual page per program
#   share/man/man5/tarvo.cfg.5           the settings of TARVO.CFG
#   share/doc/tarvo-tools/               README.md, LICENSE, CHANGELOG.md
#   share/doc/tarvo-tools/examples/      the demo package, batch, mailbox,
#                                        spools and history file (samples/)

set(TARVO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvo-tools)

file(GLOB tarvo_man1 CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${tarvo_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/tarvo.cfg.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${TARVO_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION ${TARVO_DOC_DIR}/examples USE_SOURCE_PERMISSIONS)

set(CPACK_PACKAGE_NAME tarvo-tools)
set(CPACK_PACKAGE_VENDOR "The TARVO tools developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "database tools of the TARVO offline mail-and-news package")
set(CPACK_PACKAGE_DESCRIPTION
    "The seven command-line programs that keep the news and mail database of\n"
    "the TARVO offline mail-and-news package, reading and writing the DOS\n"
    "programs' database files byte for byte: kesta (unbatch, expire, sort,\n"
    "check, export, new folders), quentaro (mail files to an rnews batch),\n"
    "vorma (a SNEWS or CPPNEWS spool into a database), dorvane and mirkel (a\n"
    "spool to one batch), selvanti (message-ID lists between the 1.04 and 1.1\n"
    "formats) and zanto (trims a KA9Q history file).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(TARVO_MAINTAINER "The TARVO tools developers" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVO_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION news)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, as dpkg-shlibdeps computes them where it
# is installed (dpkg-dev); a fixed list of the C and C++ run-time otherwise.
find_program(TARVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARVO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
