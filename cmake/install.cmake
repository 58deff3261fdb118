# Install layout (GNUInstallDirs) and the Debian package. Under a prefix:
#   bin/quorvane, bin/quorvane-calc
#   share/quorvane/translations/qtbase_zh_CN.qm   Qt's Chinese texts, for systems without them
#   share/applications/app.quorvane.desktop.desktop, share/metainfo/…metainfo.xml
#   share/icons/hicolor/{scalable,NxN}/apps/app.quorvane.desktop.{svg,png}
# The program finds everything relative to itself or in the system's folders, never in the
# source or build tree, so the prefix can be anywhere.
include(GNUInstallDirs)

set(QUORVANE_APP_ID app.quorvane.desktop)
set(QUORVANE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS quorvane-calc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT TARGET quorvane)
  return() # a core-only build installs the calculator alone
endif()
install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The catalogue of Qt's own texts (standard buttons, text field menus, file dialogs). The
# program looks in Qt's folder first and then in ../share/quorvane/translations beside
# itself (ui/shell/translations.cpp), which is where this copy goes.
set(QUORVANE_TRANSLATIONS_DIR ${CMAKE_INSTALL_DATADIR}/quorvane/translations)
file(RELATIVE_PATH translations_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/quorvane/translations)
if(NOT translations_from_bin STREQUAL "../share/quorvane/translations")
  message(WARNING "The installed program looks for its translations in "
                  "../share/quorvane/translations beside itself; with this layout it finds "
                  "only those of Qt's own folder.")
endif()
find_package(Qt6 REQUIRED COMPONENTS Core)
get_target_property(quorvane_qtpaths Qt6::qtpaths LOCATION)
execute_process(COMMAND ${quorvane_qtpaths} --query QT_INSTALL_TRANSLATIONS
                OUTPUT_VARIABLE quorvane_qt_translations OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
find_file(QUORVANE_QT_CHINESE_CATALOG qtbase_zh_CN.qm
          PATHS ${quorvane_qt_translations} /usr/share/qt6/translations NO_DEFAULT_PATH)
if(QUORVANE_QT_CHINESE_CATALOG)
  install(FILES ${QUORVANE_QT_CHINESE_CATALOG} DESTINATION ${QUORVANE_TRANSLATIONS_DIR})
else()
  message(WARNING "qtbase_zh_CN.qm not found (apt-get install qt6-translations-l10n); the "
                  "installed program shows Qt's standard texts in English.")
endif()

install(FILES ${QUORVANE_PACKAGING_DIR}/${QUORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUORVANE_PACKAGING_DIR}/${QUORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUORVANE_PACKAGING_DIR}/icons/${QUORVANE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${QUORVANE_PACKAGING_DIR}/icons/hicolor/${size}x${size}/${QUORVANE_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian package: cpack -G DEB in the build folder gives quorvane_<version>_<arch>.deb.
# Runtime dependencies come from the binaries themselves (dpkg-shlibdeps); the fonts are a
# dependency no library link reveals, and without them the Chinese interface falls back to
# whatever CJK font happens to be installed.
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Quorvane <packages@quorvane.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "个人所得税预估与年终奖优化 — payroll income tax estimates")
set(CPACK_PACKAGE_DESCRIPTION
    "For the people who run payroll for employers in mainland China: keeps the roster and\n"
    "every employee-month per accounting unit and tax year, computes the tax to withhold by\n"
    "the cumulative method, compares it with the payroll and compares the two ways of taxing\n"
    "the annual bonus. Includes quorvane-calc, the same computation on a salary CSV file.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvane.app")
set(CPACK_GENERATOR DEB)
include(CPack)
