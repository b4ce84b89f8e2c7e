# The Paradox engine's tests once more under AddressSanitizer and UBSan: a damaged or truncated
# table must never make the reader touch memory outside the bytes it read.
set(KVX_PARADOX_ASAN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/paradox_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paradox_writer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pxlib_reader.cpp
  ${PROJECT_SOURCE_DIR}/src/base/paradox_code_page.cpp
  ${PROJECT_SOURCE_DIR}/src/base/paradox_format.cpp
  ${PROJECT_SOURCE_DIR}/src/base/paradox_journal.cpp
  ${PROJECT_SOURCE_DIR}/src/base/paradox_song_table.cpp
  ${PROJECT_SOURCE_DIR}/src/base/paradox_table_file.cpp
  ${PROJECT_SOURCE_DIR}/src/base/song_table.cpp
  ${PROJECT_SOURCE_DIR}/src/base/sqlite_song_table.cpp
  ${PROJECT_SOURCE_DIR}/src/base/song_columns.cpp
  ${PROJECT_SOURCE_DIR}/src/base/russian_collation.cpp
  ${PROJECT_SOURCE_DIR}/src/base/date_root_text.cpp
  ${PROJECT_SOURCE_DIR}/src/common/date_time.cpp
  ${PROJECT_SOURCE_DIR}/src/common/cp1251.cpp
  ${PROJECT_SOURCE_DIR}/src/common/file_ops.cpp
  ${PROJECT_SOURCE_DIR}/src/common/recording_file_ops.cpp)
add_executable(kvx_paradox_tests_asan ${KVX_PARADOX_ASAN_SOURCES})
target_include_directories(kvx_paradox_tests_asan PRIVATE ${PROJECT_SOURCE_DIR}/src
                                                          ${CMAKE_CURRENT_LIST_DIR}/..)
set(KVX_SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
target_compile_options(kvx_paradox_tests_asan PRIVATE ${KVX_SANITIZE})
target_link_options(kvx_paradox_tests_asan PRIVATE ${KVX_SANITIZE})
target_link_libraries(kvx_paradox_tests_asan PRIVATE SQLiteCpp PkgConfig::PXLIB GTest::gtest
                                                     GTest::gmock GTest::gtest_main)
add_test(NAME kvx_paradox_tests_asan COMMAND kvx_paradox_tests_asan)
# pxlib keeps memory of its own to the end; leaks are the tag tests' concern.
set_tests_properties(kvx_paradox_tests_asan PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
