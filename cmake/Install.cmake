# The installed tree, the same under /usr/local (`make install`) and in the Debian package
# (`make package`, which installs under /usr):
#   bin/                      vocalyne, vocalyne-cli
#   lib/vocalyne/             libmarlstone, libmarlstone-widgets, polly-local (the offline voice)
#   share/vocalyne/           breath recordings, configuration, the welcome script
#   share/applications, mime, icons, metainfo, man, bash-completion, doc/vocalyne
# Marlstone is the programs' own library, with no headers installed and no promise of a stable
# interface to anything else, so it sits in a private folder that the programs find through
# their RUNPATH, relative to where they are installed.

set(VOCALYNE_PRIVATE_DIR lib/vocalyne)
set_target_properties(vocalyne vocalyne-cli PROPERTIES INSTALL_RPATH "\$ORIGIN/../${VOCALYNE_PRIVATE_DIR}")
set_target_properties(marlstone marlstone-widgets PROPERTIES INSTALL_RPATH "\$ORIGIN")

install(TARGETS vocalyne vocalyne-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET polly-local)
  set_target_properties(polly-local PROPERTIES INSTALL_RPATH "\$ORIGIN")
  install(TARGETS polly-local RUNTIME DESTINATION ${VOCALYNE_PRIVATE_DIR})
endif()
install(TARGETS marlstone marlstone-widgets LIBRARY DESTINATION ${VOCALYNE_PRIVATE_DIR} NAMELINK_SKIP)

set(RESOURCES ${CMAKE_SOURCE_DIR}/app/resources)
set(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vocalyne)
set(LINUX ${RESOURCES}/linux)
install(DIRECTORY ${RESOURCES}/bv ${RESOURCES}/examples DESTINATION ${CMAKE_INSTALL_DATADIR}/vocalyne)
install(FILES ${RESOURCES}/config/vocalyne.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/vocalyne)

install(FILES ${LINUX}/vocalyne.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LINUX}/vocalyne-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME vocalyne.xml)
# The newest release the metainfo names is this one.
file(STRINGS ${LINUX}/com.quillmoor.vocalyne.metainfo.xml NEWEST_RELEASE REGEX "<release " LIMIT_COUNT 1)
if(NOT NEWEST_RELEASE MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "com.quillmoor.vocalyne.metainfo.xml: the newest release is not ${PROJECT_VERSION}")
endif()
install(FILES ${LINUX}/com.quillmoor.vocalyne.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LINUX}/vocalyne-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME vocalyne-cli)
install(FILES ${LINUX}/copyright DESTINATION ${DOC_DIR})

# The icon: the drawing itself, and pictures of it at the sizes menus and launchers ask for.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(ICON ${RESOURCES}/icons/vocalyne.svg)
install(FILES ${ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(ICON_FILES)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/share/icons/hicolor/${size}x${size}/apps/vocalyne.png)
  add_custom_command(OUTPUT ${png} DEPENDS ${ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/icons/hicolor/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ICON})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND ICON_FILES ${png})
endforeach()

# Manual pages and the change log, compressed as Debian keeps them (no name or time stamp
# inside, so the same sources give the same files).
set(COMPRESSED_FILES)
function(vocalyne_install_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(gz ${CMAKE_BINARY_DIR}/share/compressed/${name}.gz)
  add_custom_command(OUTPUT ${gz} DEPENDS ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/compressed
    COMMAND gzip -9n -c ${source} > ${gz})
  install(FILES ${gz} DESTINATION ${destination})
  set(COMPRESSED_FILES ${COMPRESSED_FILES} ${gz} PARENT_SCOPE)
endfunction()
vocalyne_install_compressed(${LINUX}/man/vocalyne.1 ${CMAKE_INSTALL_MANDIR}/man1)
vocalyne_install_compressed(${LINUX}/man/vocalyne-cli.1 ${CMAKE_INSTALL_MANDIR}/man1)
vocalyne_install_compressed(${LINUX}/changelog ${DOC_DIR})
add_custom_target(vocalyne-desktop-files ALL DEPENDS ${ICON_FILES} ${COMPRESSED_FILES})

# make package: a Debian package of the tree above, its dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vocalyne)
set(CPACK_PACKAGE_VENDOR Quillmoor)
set(CPACK_PACKAGE_CONTACT "Quillmoor <vocalyne@quillmoor.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for speech scripts spoken by Amazon Polly")
set(CPACK_PACKAGE_DESCRIPTION
  "Vocalyne is a desktop editor for speech scripts whose sound is made by\n"
  "the Amazon Polly text-to-speech service. A writer types a script, marks\n"
  "stretches of it with named audio styles, drops in pauses, breaths and\n"
  "voice changes, builds the sound, plays it and exports it as WAV, FLAC,\n"
  "MP3, Ogg Vorbis or Opus, with captions and loudness normalisation.\n"
  "\n"
  "The command-line tool vocalyne-cli checks, estimates the cost of and\n"
  "renders scripts without a window. A local speech service speaking the\n"
  "Polly API with eSpeak NG voices comes with it, for trying the program\n"
  "without an AWS account.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quillmoor.com/vocalyne/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its SVG image and icon plugins at run time, where dpkg-shlibdeps cannot see them.
# The text storage reads the layout of Qt's own document classes, which holds for the one
# Qt release it was built against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-base-abi (= ${Qt6_VERSION})")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
