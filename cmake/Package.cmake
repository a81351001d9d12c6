# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh).
# What it needs from the system is read from the installed programs by
# dpkg-shlibdeps; FreeImage is opened at run time, so it is only suggested.
set(CPACK_PACKAGE_NAME "orvelin")
set(CPACK_PACKAGE_VENDOR "Orvelin Project")
set(CPACK_PACKAGE_CONTACT "Orvelin Project <orvelin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Music player for files and internet radio, with playlists and tags")
set(CPACK_PACKAGE_DESCRIPTION "Plays local audio files of many formats and internet radio streams from
playlists, shows and edits their tags and covers, has an equalizer, sound
effects and a spectrum, and answers the desktop's media controls.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plugins (X11) are loaded at run time, out of dpkg-shlibdeps' sight.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libfreeimage3")
set(CPACK_GENERATOR "DEB")
include(CPack)
