# The public library's two forms. Static by default: the tools and the tests
# link the static libraries (vortanix_api and the layers below it) always, so
# that a tool starts without loading a shared library. With BUILD_SHARED_LIBS
# the build adds libvortanix.so (target vortanix_shared), made of the same
# static libraries compiled as position-independent code, and installs it in
# place of the static ones.
#
# Every layer of the library is compiled with hidden symbols, so that the
# shared library exports the declarations marked VORTANIX_API and nothing
# else.

# The one statement of the version, project(VERSION) in the top
# CMakeLists.txt, written into the public headers.
configure_file(${PROJECT_SOURCE_DIR}/include/vortanix/version.h.in
  ${PROJECT_BINARY_DIR}/include/vortanix/version.h @ONLY)
target_include_directories(vortanix_api PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)

set(VORTANIX_LIBRARY_LAYERS vortanix_common vortanix_decoder vortanix_encoder vortanix_api)
set_target_properties(${VORTANIX_LIBRARY_LAYERS} PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

if(BUILD_SHARED_LIBS)
  set_target_properties(${VORTANIX_LIBRARY_LAYERS} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # All of vortanix_api's objects go in, and from the layers below what they
  # use.
  add_library(vortanix_shared SHARED $<TARGET_OBJECTS:vortanix_api>)
  target_link_libraries(vortanix_shared PRIVATE vortanix_api)
  target_include_directories(vortanix_shared PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(vortanix_shared PUBLIC cxx_std_20)
  # libvortanix.so.MAJOR: programs bind to the major version, which changes
  # only with the interface.
  set_target_properties(vortanix_shared PROPERTIES
    OUTPUT_NAME vortanix
    EXPORT_NAME vortanix
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINKER_LANGUAGE CXX)
  target_link_options(vortanix_shared PRIVATE
    LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/exports.map)
  # A shared library that leaves a symbol undefined fails here, not in the
  # program that loads it; a sanitizer's runtime is left to the program.
  if(NOT VORTANIX_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    target_link_options(vortanix_shared PRIVATE LINKER:--no-undefined)
  endif()
  set_property(TARGET vortanix_shared APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/exports.map)
endif()
