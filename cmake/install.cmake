# What `cmake --install` puts in place: both tools with their man pages, the
# public header with the static libraries behind it, and a CMake package so
# that another project can find_package(Vortanix) and link Vortanix::vortanix.
include(CMakePackageConfigHelpers)

install(TARGETS vortanix-dec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/vortanix-dec.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The companion tool and the library exist only with the encoder.
if(NOT TARGET vortanix OR NOT TARGET vortanix_api)
  return()
endif()

install(TARGETS vortanix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/vortanix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The public library is static, so the libraries it is made of are installed
# beside it and named in the package as link dependencies; only the public
# header is installed, since it is all that a user includes.
set(VORTANIX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vortanix)
install(TARGETS vortanix_api vortanix_decoder vortanix_common vortanix_encoder
  EXPORT VortanixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vortanix/vortanix.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vortanix)
install(EXPORT VortanixTargets NAMESPACE Vortanix:: DESTINATION ${VORTANIX_PACKAGE_DIR})

# What the exported static libraries link besides each other: the encoder's
# own dependencies, found again on the consumer's side. Keep in step with
# src/encoder/CMakeLists.txt.
set(VORTANIX_PACKAGE_DEPENDENCIES [=[
find_dependency(Threads)
find_dependency(PkgConfig)
if(NOT TARGET PkgConfig::DIVSUFSORT)
  pkg_check_modules(DIVSUFSORT REQUIRED IMPORTED_TARGET libdivsufsort)
endif()]=])
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VortanixConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VortanixConfig.cmake
  INSTALL_DESTINATION ${VORTANIX_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VortanixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VortanixConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VortanixConfigVersion.cmake
  DESTINATION ${VORTANIX_PACKAGE_DIR})
