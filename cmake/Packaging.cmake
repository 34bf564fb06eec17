# The Debian package of the installed files (`make deb`, or cpack -G DEB in a
# build folder). CPack's DEB generator builds it from the install rules alone;
# dpkg-shlibdeps (dpkg-dev) computes its run-time dependencies from the binaries.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kestrane maintainers <maintainers@kestrane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "digital cinema subtitles from SRT or Final Cut Pro XML files")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrane turns an SRT file, or a Final Cut Pro XML export whose titles are
text generators, into digital cinema subtitles of either standard: Interop
(DCSubtitle) or SMPTE (ST 428-7 in an ST 429-5 track file), with a copy of the
chosen font. It adds the subtitle to an existing Interop or SMPTE package,
never leaving the package half-changed, or writes a version file that adds it
while the package stays as it is.

It runs in a window (kestrane) or from the command line (kestrane-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_KESTRANE_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripPrograms.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Modes as Debian wants them (0644 and 0755), whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
