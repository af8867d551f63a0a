# `cpack` in the build tree: the Debian package dialtone_<version>_amd64.deb of what
# `cmake --install` installs (the web page too when the web build made it), its dependencies
# computed from the programs (dpkg-shlibdeps); `cpack --config CPackSourceConfig.cmake`: the
# source archive.
set(CPACK_PACKAGE_NAME dialtone)
set(CPACK_PACKAGE_VENDOR "the dialtone authors")
set(DIALTONE_PACKAGE_CONTACT "dialtone authors <dialtone@example.org>" CACHE STRING
  "the Debian package's maintainer, as \"name <address>\"")
set(CPACK_PACKAGE_CONTACT "${DIALTONE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running BBS advertisement of 1991 on a virtual PC")
# Lines of at most 80 characters, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "dialtone plays a self-running BBS advertisement of the early-1990s DOS kind\n"
  "(a VGA picture show, an FM song on the timer tick, Sound Blaster speech and a\n"
  "closing ANSI screen) on a deterministic virtual PC: in a window, in the\n"
  "terminal, into a video file or headless. dialtone-pack builds a sysop's own\n"
  "advert from ordinary files, and writes any show as a DOS executable or as a\n"
  "web page.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Speech from text opens espeak-ng only when a show asks for it, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libespeak-ng1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME dialtone-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/node_modules/" "/__pycache__/"
  "\\\\.swp$")
include(CPack)
