# The folder tree's node tests once more under AddressSanitizer and UBSan: nodes are deleted and
# made anew while changes on disk are followed, and no pointer may outlive its node.
set(KVX_TREE_ASAN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/folder_tree_nodes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mount_table_test.cpp
  ${PROJECT_SOURCE_DIR}/src/import/folder_tree_nodes.cpp
  ${PROJECT_SOURCE_DIR}/src/import/linux_folder_source.cpp
  ${PROJECT_SOURCE_DIR}/src/import/mount_table.cpp
  ${PROJECT_SOURCE_DIR}/src/common/cp1251.cpp)
add_executable(kvx_tree_tests_asan ${KVX_TREE_ASAN_SOURCES})
target_include_directories(kvx_tree_tests_asan PRIVATE ${PROJECT_SOURCE_DIR}/src
                                                       ${CMAKE_CURRENT_LIST_DIR}/..)
set(KVX_TREE_SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
target_compile_options(kvx_tree_tests_asan PRIVATE ${KVX_TREE_SANITIZE})
target_link_options(kvx_tree_tests_asan PRIVATE ${KVX_TREE_SANITIZE})
target_link_libraries(kvx_tree_tests_asan PRIVATE GTest::gtest GTest::gtest_main)
add_test(NAME kvx_tree_tests_asan COMMAND kvx_tree_tests_asan)
set_tests_properties(kvx_tree_tests_asan PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
