# The libraries the core and kvx use, as targets: nlohmann_json::nlohmann_json, CLI11::CLI11,
# kvx_xxhash and, with KVX_SQLITE, SQLiteCpp.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

if(CMAKE_CROSSCOMPILING)
  # The header-only libraries are the host's Debian packages. Only their own folders are put on
  # the include path: the whole of /usr/include would hand the cross compiler the host's C library.
  set(host_headers ${PROJECT_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${host_headers})
  foreach(entry nlohmann/json.hpp CLI/CLI.hpp xxhash.h)
    find_path(dir_of_${entry} ${entry} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
              NO_DEFAULT_PATH REQUIRED)
    string(REGEX REPLACE "/.*" "" top ${entry})
    file(CREATE_LINK ${dir_of_${entry}}/${top} ${host_headers}/${top} SYMBOLIC)
  endforeach()
  add_library(kvx_host_headers INTERFACE)
  target_include_directories(kvx_host_headers SYSTEM INTERFACE ${host_headers})
  add_library(nlohmann_json::nlohmann_json ALIAS kvx_host_headers)
  add_library(CLI11::CLI11 ALIAS kvx_host_headers)
  # No xxHash library for the target: its functions are compiled into each user.
  add_library(kvx_xxhash INTERFACE)
  target_link_libraries(kvx_xxhash INTERFACE kvx_host_headers)
  target_compile_definitions(kvx_xxhash INTERFACE XXH_INLINE_ALL)
else()
  find_package(nlohmann_json REQUIRED)
  find_package(CLI11 REQUIRED)
  pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
  add_library(kvx_xxhash INTERFACE)
  target_link_libraries(kvx_xxhash INTERFACE PkgConfig::XXHASH)
endif()

if(KVX_SQLITE)
  find_package(SQLiteCpp REQUIRED)
endif()
