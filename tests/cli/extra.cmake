# The command line's front end is tested on its own, without running kvx.
target_link_libraries(kvx_tests PRIVATE kvx_cli)
