# kvx's commands as a library: the front end and the commands are tested without running kvx.
target_link_libraries(kvx_tests PRIVATE kvx_cli)
