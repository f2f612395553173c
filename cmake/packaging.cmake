# The Debian package, glowfield_VERSION_ARCH.deb, made by CPack from the install rules
# (scripts/package builds it). Its dependencies are worked out from the programs by
# dpkg-shlibdeps, so they follow whatever the build links, never a list kept by hand.
set(GLOWFIELD_DEB_ARCH "" CACHE STRING
  "Debian architecture of the package (amd64, arm64); empty for dpkg's own")
set(GLOWFIELD_DEB_MAINTAINER "Glowfield maintainers <maintainers@glowfield.invalid>" CACHE STRING
  "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glowfield)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Glowfield")
set(CPACK_PACKAGE_CONTACT ${GLOWFIELD_DEB_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package holds every install rule's files, the programs' and the data's, in one .deb.
set(CPACK_DEB_COMPONENT_INSTALL OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(GLOWFIELD_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${GLOWFIELD_DEB_ARCH})
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "music visualiser: a glowing 3-D landscape of the waveform
Glowfield attaches to a running music player and, fifteen times a second,
draws a glowing 3-D landscape of the music's waveform that scrolls back like
a waterfall, coloured by loudness and spinning with the beat, in a window, as
a backdrop or full screen.

It comes with its player, amp-player, which plays a built-in demo tune, audio
files or the desktop's own sound, and with glowfield-render, which makes a
video of a song as Glowfield shows it.")

# The files Debian asks of every package: the copyright and the changelog, both in the
# package's documentation drawer. The changelog's newest entry must be this version.
set(deb_dir ${CMAKE_CURRENT_LIST_DIR}/packaging)
file(STRINGS ${deb_dir}/changelog deb_top LIMIT_COUNT 1)
if(NOT deb_top MATCHES "^glowfield \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/packaging/changelog begins \"${deb_top}\": its newest entry must be "
    "version ${PROJECT_VERSION}, the project's")
endif()
install(FILES ${deb_dir}/copyright ${deb_dir}/changelog DESTINATION share/doc/glowfield
  COMPONENT data)
# The programs are stripped and what Debian wants compressed (the manual pages, the changelog)
# is compressed in CPack's staging tree only, so that `cmake --install` keeps them as built.
set(CPACK_GLOWFIELD_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${deb_dir}/finish_tree.cmake)

include(CPack)
