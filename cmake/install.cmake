# The library as others use it: libtessik.a (the layers below the programs'
# services, in one archive), its public headers under include/tessik/, a CMake
# package (find_package(tessik) gives tessik::tessik) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
find_package(Threads REQUIRED)

add_library(tessik_library STATIC
  $<TARGET_OBJECTS:tessik_base>
  $<TARGET_OBJECTS:tessik_streams>
  $<TARGET_OBJECTS:tessik_draw>
  $<TARGET_OBJECTS:tessik_translate>
  $<TARGET_OBJECTS:tessik_games>)
set_target_properties(tessik_library PROPERTIES OUTPUT_NAME tessik EXPORT_NAME tessik)
target_include_directories(tessik_library INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(tessik_library INTERFACE Threads::Threads)
target_compile_features(tessik_library INTERFACE cxx_std_20)

install(TARGETS tessik_library EXPORT tessikTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/tessik DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/tessik)
install(EXPORT tessikTargets NAMESPACE tessik:: DESTINATION ${package_folder})
configure_package_config_file(cmake/tessikConfig.cmake.in ${PROJECT_BINARY_DIR}/tessikConfig.cmake
  INSTALL_DESTINATION ${package_folder})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tessikConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tessikConfig.cmake ${PROJECT_BINARY_DIR}/tessikConfigVersion.cmake
  DESTINATION ${package_folder})
# The pkg-config file finds the prefix from where it stands, so that
# `cmake --install --prefix` anywhere gives a file that is right there.
file(RELATIVE_PATH pkgconfig_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(cmake/tessik.pc.in ${PROJECT_BINARY_DIR}/tessik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tessik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
