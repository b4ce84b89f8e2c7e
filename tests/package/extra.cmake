# The Debian package made from this build: its files, dependencies and contents checked.
if(KVX_BUILD_APP)
  add_test(NAME package_contents
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check_package.sh --build ${PROJECT_BINARY_DIR})
endif()
