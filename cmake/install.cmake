# What `cmake --install` puts in place, in three components: `tools` (both
# tools with their man pages), `library` (libvortanix.so.MAJOR, in a shared
# build) and `development` (the public headers, the static libraries or the
# shared library's link name, a CMake package so that another project can
# find_package(Vortanix) and link Vortanix::vortanix, and vortanix.pc for
# pkg-config).
include(CMakePackageConfigHelpers)

install(TARGETS vortanix-dec RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/man/vortanix-dec.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT tools)

# The companion tool and the library exist only with the encoder.
if(NOT TARGET vortanix OR NOT TARGET vortanix_api)
  return()
endif()

install(TARGETS vortanix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/man/vortanix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT tools)

set(VORTANIX_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vortanix)
if(BUILD_SHARED_LIBS)
  # The shared library holds the layers below the API and records its own
  # dependencies: a program links it alone.
  install(TARGETS vortanix_shared
    EXPORT VortanixTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
      NAMELINK_COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set(VORTANIX_PACKAGE_DEPENDENCIES "")
  set(VORTANIX_PC_REQUIRES_PRIVATE "")
  set(VORTANIX_PC_LIBS_PRIVATE "")
else()
  # The static library is made of the layers' libraries, so they are
  # installed beside it and named as its link dependencies, with what the
  # encoder links besides (keep in step with src/encoder/CMakeLists.txt).
  install(TARGETS vortanix_api vortanix_decoder vortanix_common vortanix_encoder
    EXPORT VortanixTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set(VORTANIX_PACKAGE_DEPENDENCIES [=[
find_dependency(Threads)
find_dependency(PkgConfig)
if(NOT TARGET PkgConfig::DIVSUFSORT)
  pkg_check_modules(DIVSUFSORT REQUIRED IMPORTED_TARGET libdivsufsort)
endif()]=])
  set(VORTANIX_PC_REQUIRES_PRIVATE "libdivsufsort")
  set(VORTANIX_PC_LIBS_PRIVATE "-lvortanix_encoder -lvortanix_decoder -lvortanix_common -pthread")
endif()

# Only the public headers: they are all that a user includes.
install(FILES ${PROJECT_SOURCE_DIR}/include/vortanix/vortanix.h
  ${PROJECT_SOURCE_DIR}/include/vortanix/export.h
  ${PROJECT_BINARY_DIR}/include/vortanix/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vortanix COMPONENT development)
install(EXPORT VortanixTargets NAMESPACE Vortanix:: DESTINATION ${VORTANIX_PACKAGE_DIR}
  COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VortanixConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VortanixConfig.cmake
  INSTALL_DESTINATION ${VORTANIX_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VortanixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VortanixConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VortanixConfigVersion.cmake
  DESTINATION ${VORTANIX_PACKAGE_DIR} COMPONENT development)

file(RELATIVE_PATH VORTANIX_PC_PREFIX_FROM_LIBDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VORTANIX_PC_PREFIX_FROM_LIBDIR ${VORTANIX_PC_PREFIX_FROM_LIBDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/vortanix.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vortanix.pc
  @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vortanix.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
