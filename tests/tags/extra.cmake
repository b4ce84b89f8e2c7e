# The tag tests once more under AddressSanitizer and UBSan: a damaged tag must never make the
# reader touch memory outside the bytes it read. Only the sources those tests need are built.
set(KVX_TAG_ASAN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/id3v2_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_tags_test.cpp
  ${PROJECT_SOURCE_DIR}/src/tags/id3v2.cpp
  ${PROJECT_SOURCE_DIR}/src/tags/song_tags.cpp
  ${PROJECT_SOURCE_DIR}/src/formats/mix_string.cpp
  ${PROJECT_SOURCE_DIR}/src/common/date_time.cpp
  ${PROJECT_SOURCE_DIR}/src/common/cp1251.cpp
  ${PROJECT_SOURCE_DIR}/src/common/utf8_wide.cpp
  ${PROJECT_SOURCE_DIR}/src/common/file_ops.cpp
  ${PROJECT_SOURCE_DIR}/src/common/recording_file_ops.cpp)
add_executable(kvx_tag_tests_asan ${KVX_TAG_ASAN_SOURCES})
target_include_directories(kvx_tag_tests_asan PRIVATE ${PROJECT_SOURCE_DIR}/src
                                                      ${CMAKE_CURRENT_LIST_DIR}/..)
set(KVX_SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
target_compile_options(kvx_tag_tests_asan PRIVATE ${KVX_SANITIZE})
target_link_options(kvx_tag_tests_asan PRIVATE ${KVX_SANITIZE})
target_link_libraries(kvx_tag_tests_asan PRIVATE GTest::gtest GTest::gtest_main)
add_test(NAME kvx_tag_tests_asan COMMAND kvx_tag_tests_asan)
set_tests_properties(kvx_tag_tests_asan PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
