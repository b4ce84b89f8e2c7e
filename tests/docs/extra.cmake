# The manual page and the shell completions, made from kvx's command tree.
if(TARGET kvx_docs)
  file(GLOB KVX_DOCS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  target_sources(kvx_tests PRIVATE ${KVX_DOCS_TESTS})
  target_link_libraries(kvx_tests PRIVATE kvx_docs)
endif()
