# The Debian package of the program (scripts/package): what `cmake --install` puts in place, with
# the AppStream metainfo, the copyright and the changelog, under /usr. Library dependencies are
# computed by dpkg-shlibdeps from the executable; the QML modules, media plugins and the typeface it
# loads at run time are not linked, so they are named here.

set(TOLVIN_DEB_VERSION "${PROJECT_VERSION}-1")
# The date of the release, not of the build: the changelog and the metainfo stay the same for one
# version however often it is built.
set(SOURCE_DATE_EPOCH_SAVED "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${TOLVIN_RELEASE_EPOCH}")
string(TIMESTAMP TOLVIN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TOLVIN_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH_SAVED}")

configure_file(${PROJECT_SOURCE_DIR}/assets/com.tolvin.agents.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/com.tolvin.agents.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
# Debian keeps changelogs compressed, without a name or time stamp in the gzip header.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/tolvin-agents.1.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/tolvin-agents.1 > ${CMAKE_BINARY_DIR}/packaging/tolvin-agents.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tolvin-agents.1
  VERBATIM)
add_custom_target(tolvin_package_docs
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz ${CMAKE_BINARY_DIR}/packaging/tolvin-agents.1.gz)
# Built with the program: an install after any build of it (scripts/demo's, say) finds them.
add_dependencies(tolvin-agents tolvin_package_docs)
# Installing (and so packaging) builds only what it installs, not the tests and tools of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(FILES ${CMAKE_BINARY_DIR}/packaging/com.tolvin.agents.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvin-agents)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tolvin-agents.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvin-agents)
set(CPACK_PACKAGE_VENDOR Tolvin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tolvin <soporte@tolvin.es>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "equipo de agentes IA para escuelas deportivas")
set(CPACK_PACKAGE_DESCRIPTION
  "Tolvin Agents es el programa de escritorio con el que los dueños y el personal\n"
  "de escuelas deportivas llevan su escuela con un equipo de agentes de\n"
  "inteligencia artificial: conversaciones con respuestas enriquecidas,\n"
  "propuestas que se aprueban, rutinas y autonomía por área.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, \
qml6-module-qtquick-window, qml6-module-qtquick-templates, qml6-module-qtquick-controls, \
qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qt-labs-qmlmodels, \
qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qml6-module-qtmultimedia, \
qt6-qpa-plugins, libqt6svg6, libqt6sql6-sqlite, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-inter, fonts-noto-color-emoji, xdg-desktop-portal, gnome-keyring")
include(CPack)
