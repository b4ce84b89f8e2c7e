# kvx's commands as a library: the front end and the commands are tested without running kvx.
if(TARGET kvx_cli)
  target_link_libraries(kvx_tests PRIVATE kvx_cli)
endif()
