# The Debian package (bash scripts/package): the program, zorvi-render with its thumbnailer entry,
# the launcher, icons and metainfo as installed by the folders' own rules, plus what Debian asks of
# every package (copyright, changelog, manual pages).
include(GNUInstallDirs)

# Debian wants the changelog and the manual pages compressed, without a time stamp inside (-n),
# so that the same sources give the same package.
function(zorvi_gzip source dest)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/packaging/${dest})
  get_filename_component(dir ${out} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${out} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set(zorvi_gzipped ${out} PARENT_SCOPE)
endfunction()

set(zorvi_docdir ${CMAKE_INSTALL_DATADIR}/doc/zorvi)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${zorvi_docdir})
zorvi_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog changelog.gz)
install(FILES ${zorvi_gzipped} DESTINATION ${zorvi_docdir})
foreach(page zorvi.1 zorvi-render.1)
  zorvi_gzip(${CMAKE_CURRENT_LIST_DIR}/${page} ${page}.gz)
  install(FILES ${zorvi_gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zorvi developers")
set(CPACK_PACKAGE_CONTACT "Zorvi developers <zorvi@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture browser for bitmaps, icons, metafiles and JPEG")
set(CPACK_PACKAGE_DESCRIPTION
    "Zorvi is a desktop picture browser with a Japanese user interface. Pick a
volume, a folder and a picture type (Windows bitmaps, icons and cursors,
Windows and enhanced metafiles, JPEG) and browse the folder's pictures as a
grid of thumbnails, one picture at a time, or a plain list of names. The
selected picture can be saved under another name and copied to the clipboard.

The package also holds zorvi-render, which draws one picture file into a PNG
as the program draws it, and through which file managers show thumbnails of
metafiles.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links come from dpkg-shlibdeps; what it loads by name is listed here: the
# Japanese face the windows ask for, and Qt's own Japanese texts of its dialogs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
# Metafiles name Windows faces: the URW faces are made to their metrics, Symbola has the
# Wingdings and Webdings glyphs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-urw-base35, fonts-symbola")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
