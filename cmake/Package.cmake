# The packages, made by CPack in a build folder (scripts/package.sh):
# - DEB: the Debian package, prefix /usr. What it needs from the system is
#   read from the installed programs by dpkg-shlibdeps; FreeImage is opened at
#   run time, so it is only suggested.
# - TGZ: the portable archive the update check unpacks in place of a portable
#   copy, Orvelin-<version>-linux-<arch>.tar.gz: one folder holding the
#   programs, their Language folder and portable.ini, side by side.
set(CPACK_PACKAGE_NAME "orvelin")
set(CPACK_PACKAGE_VENDOR "Orvelin Project")
set(CPACK_PACKAGE_CONTACT "Orvelin Project <orvelin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Music player for files and internet radio, with playlists and tags")
set(CPACK_PACKAGE_DESCRIPTION "Plays local audio files of many formats and internet radio streams from
playlists, shows and edits their tags and covers, has an equalizer, sound
effects and a spectrum, and answers the desktop's media controls.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plugins (X11) are loaded at run time, out of dpkg-shlibdeps' sight.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libfreeimage3")
set(CPACK_GENERATOR "DEB")

if(TARGET orvelin AND TARGET orvelin-tags AND TARGET orvelin-audio)
  # The machine as the update check names it (update::ThisArchitecture).
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" ORVELIN_PACKAGE_ARCH)
  if(ORVELIN_PACKAGE_ARCH MATCHES "^(amd64|x64)$")
    set(ORVELIN_PACKAGE_ARCH "x86_64")
  elseif(ORVELIN_PACKAGE_ARCH STREQUAL "arm64")
    set(ORVELIN_PACKAGE_ARCH "aarch64")
  endif()
  set(ORVELIN_PORTABLE_PACKAGE "Orvelin-${PROJECT_VERSION}-linux-${ORVELIN_PACKAGE_ARCH}" CACHE INTERNAL "")

  # The portable layout is an install component of its own, which a plain
  # install leaves out.
  file(GLOB portable_languages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/Language/*.ini")
  set(portable_ini "${PROJECT_BINARY_DIR}/portable/portable.ini")
  file(WRITE "${portable_ini}"
    "; This file makes the program portable: its settings and playlists stay in\n"
    "; the Config and Playlist folders beside it.\n")
  install(TARGETS orvelin orvelin-tags orvelin-audio RUNTIME DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
  install(FILES ${portable_languages} DESTINATION Language COMPONENT portable EXCLUDE_FROM_ALL)
  install(FILES "${portable_ini}" DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)

  # What differs between the two packages is set per generator when CPack runs.
  set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackGenerators.cmake")
  file(CONFIGURE OUTPUT "${CPACK_PROJECT_CONFIG_FILE}" @ONLY CONTENT [[
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGE_FILE_NAME "@ORVELIN_PORTABLE_PACKAGE@")
  set(CPACK_INSTALL_CMAKE_PROJECTS "@PROJECT_BINARY_DIR@;@PROJECT_NAME@;portable;/")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()
]])
  set(CPACK_GENERATOR "DEB;TGZ")
endif()
include(CPack)
