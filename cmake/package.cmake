# Installation. The programs go in as slova-editor, slova-viewer, slova-render and slova-saver
# (whose rules are in saver/): Debian keeps /usr/bin/editor for the system's default text
# editor, so the plain names never enter a system path. Included from the top-level CMakeLists.txt after every program target is defined; paths
# are the project's (CMAKE_CURRENT_SOURCE_DIR is still the top level here).
include(GNUInstallDirs)
set(slova_programs)
if(TARGET viewer)
  list(APPEND slova_programs editor viewer)
endif()
if(TARGET render)
  list(APPEND slova_programs render)
endif()
# The maintainer, the section and the description are the ones the Debian source package gives
# (debian/control), for cpack's package too.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS debian/control)
file(READ debian/control slova_control)
string(REGEX MATCH "\nMaintainer: ([^\n]*)" _ "${slova_control}")
set(slova_maintainer "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nSection: ([^\n]*)" _ "${slova_control}")
set(slova_section "${CMAKE_MATCH_1}")
# The binary package's Description: its summary line, then the lines under it, each indented by
# one space in the control file.
string(REGEX MATCH "\nDescription: ([^\n]*)\n((  *[^\n]*\n?)*)" _ "${slova_control}")
set(slova_summary "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" slova_description)
string(REGEX REPLACE "\n " "\n" slova_description "${slova_description}")
# Man pages and the changelog go in compressed as Debian wants them: gzip -9 without the name
# and time stamp, so that the same sources give the same bytes.
set(slova_compressed)
function(slova_gzip source target)
  add_custom_command(OUTPUT ${target}
                     COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${source} ${target}
                     DEPENDS ${source} VERBATIM)
  set(slova_compressed ${slova_compressed} ${target} PARENT_SCOPE)
endfunction()
foreach(program IN LISTS slova_programs)
  install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME slova-${program})
  # A renamed program is installed as a plain file, which --strip (and cpack) leave alone.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/slova-${program}\")
  endif()")
  slova_gzip(${CMAKE_CURRENT_SOURCE_DIR}/man/slova-${program}.6
             ${CMAKE_CURRENT_BINARY_DIR}/man/slova-${program}.6.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/slova-${program}.6.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
# The changelog and the copyright file are the Debian source package's (debian/), one of each.
slova_gzip(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man)
add_custom_target(compressed_docs ALL DEPENDS ${slova_compressed})
install(FILES debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/slova-editor.desktop data/slova-viewer.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/org.example.slova.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/hicolor/scalable/apps/slova.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# cpack -G DEB: the package's Depends come from the shared libraries the programs link; the
# programs go in stripped.
set(CPACK_PACKAGE_NAME slova)
set(CPACK_PACKAGE_VENDOR slova)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${slova_summary}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${slova_description}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${slova_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION "${slova_section}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
