# The program's version, from one place: the project version, plus the git description when built
# from a checkout. Worked out at every build, so a new commit shows in --version.
set(KVX_VERSION_SOURCE ${PROJECT_BINARY_DIR}/generated/version.cpp)
add_custom_target(kvx_version
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUT=${KVX_VERSION_SOURCE} -P ${PROJECT_SOURCE_DIR}/cmake/write_version.cmake
  BYPRODUCTS ${KVX_VERSION_SOURCE}
  VERBATIM)
target_sources(kvexchange_core PRIVATE ${KVX_VERSION_SOURCE})
add_dependencies(kvexchange_core kvx_version)
