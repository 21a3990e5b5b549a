# make install, for programs of their own: the component libraries, their
# public headers, a CMake package (find_package(VantorDB CONFIG)) and a
# pkg-config file, and the tools' manual pages. The tools, the client
# library variants, the server library and the driver library are installed
# by their own directories into bin/, where the library search looks first.
include(GNUInstallDirs)

# Libraries in link order, each after those it needs.
set(VDB_INSTALL_LIBS vcl_rtl vcl_db vcl_forms vcl_dbx vdb_core vdb_asa vdb_alerts)
foreach(lib ${VDB_INSTALL_LIBS})
  install(TARGETS ${lib} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endforeach()

# Headers keep the paths the sources include them by (rtl/..., db/...,
# core/..., asa/...) under one include directory. A module's internal
# headers and the design-time directories stay out.
get_property(internal_headers GLOBAL PROPERTY VDB_INTERNAL_HEADERS)
set(excludes PATTERN design EXCLUDE PATTERN crashchild EXCLUDE)
foreach(header ${internal_headers})
  list(APPEND excludes PATTERN ${header} EXCLUDE)
endforeach()
set(VDB_INCLUDE_DEST ${CMAKE_INSTALL_INCLUDEDIR}/vantordb)
foreach(pair rtl:platform/rtl db:platform/db forms:platform/forms dbx:platform/dbx core:core asa:asa)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 dir)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${VDB_INCLUDE_DEST}/${name}
          FILES_MATCHING PATTERN "*.h" ${excludes})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/platform/dblib/include/vdb_esql.h DESTINATION ${VDB_INCLUDE_DEST})

set(VDB_CMAKE_DEST ${CMAKE_INSTALL_LIBDIR}/cmake/VantorDB)
include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VantorDBConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/VantorDBConfig.cmake
                              INSTALL_DESTINATION ${VDB_CMAKE_DEST}
                              PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VantorDBConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/VantorDBConfig.cmake
              ${PROJECT_BINARY_DIR}/package/VantorDBConfigVersion.cmake DESTINATION ${VDB_CMAKE_DEST})

file(RELATIVE_PATH VDB_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vantordb.pc.in ${PROJECT_BINARY_DIR}/package/vantordb.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/vantordb.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/man/vdbsql.1 ${PROJECT_SOURCE_DIR}/man/vdbx.1 ${PROJECT_SOURCE_DIR}/man/vdbinit.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
