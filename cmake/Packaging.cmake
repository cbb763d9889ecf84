# What `make install` puts where, and the Debian package built from it with
# CPack (`./dev.sh package`, or `cpack --config build/CPackConfig.cmake`).
#
# Names, version, maintainer and description are the application
# description's own constants, read from its header; the desktop entry's names
# are the window titles, read from the locale rules. Nothing is spelled twice.
include(GNUInstallDirs)

set(app_header ${PROJECT_SOURCE_DIR}/config/include/config/app_description.h)
set(title_header ${PROJECT_SOURCE_DIR}/src/main/common/locale_rules.h)
mv_read_text_constant(${app_header} kProductName app_product_name)
mv_read_text_constant(${app_header} kVersion app_version)
mv_read_text_constant(${app_header} kIdentifier app_identifier)
mv_read_text_constant(${app_header} kAuthors app_authors)
mv_read_text_constant(${app_header} kDescription app_description)
mv_read_text_constant(${title_header} kEnglishTitle MV_DESKTOP_NAME)
mv_read_text_constant(${title_header} kPersianTitle MV_DESKTOP_NAME_FA)

# Debian wants package names in lower case.
string(TOLOWER "${app_product_name}" package_name)
if(NOT package_name MATCHES "^[a-z0-9][a-z0-9+.-]+$")
  message(FATAL_ERROR "the product name \"${app_product_name}\" does not make a Debian package name")
endif()

# The executable, on the search path.
install(TARGETS morva-market RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
get_target_property(executable_name morva-market OUTPUT_NAME)
if(NOT executable_name)
  set(executable_name morva-market)
endif()

# The desktop entry, named after the identifier. GTK gives the windows the
# class of the program name, which it takes from the base name of the
# command the program was started with, with its first letter in upper case:
# started as the entry's Exec, that is this executable's name.
string(SUBSTRING "${executable_name}" 0 1 first_letter)
string(SUBSTRING "${executable_name}" 1 -1 other_letters)
string(TOUPPER "${first_letter}" first_letter)
set(MV_DESKTOP_WM_CLASS "${first_letter}${other_letters}")
set(MV_DESKTOP_EXEC "${executable_name}")
set(MV_DESKTOP_ICON "${app_identifier}")
set(desktop_entry ${PROJECT_BINARY_DIR}/packaging/${app_identifier}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/packaging/desktop-entry.in ${desktop_entry} @ONLY)
install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icons, rendered at build time (config/CMakeLists.txt), into the hicolor
# theme under the identifier.
get_property(icons_dir GLOBAL PROPERTY MV_DESKTOP_ICONS_DIR)
get_property(icons GLOBAL PROPERTY MV_DESKTOP_ICONS)
foreach(entry IN LISTS icons)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 file_name)
  list(GET fields 2 theme_folder)
  install(FILES ${icons_dir}/${file_name}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${theme_folder}/apps
    RENAME ${app_identifier}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${package_name}")
set(CPACK_PACKAGE_VERSION "${app_version}")
set(CPACK_PACKAGE_VENDOR "${app_authors}")
set(CPACK_PACKAGE_CONTACT "${app_authors}")
# One line, the synopsis: the description has nothing more to say.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${app_description}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${app_authors}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
# The dependencies are those of the libraries the binary links, found by
# dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
