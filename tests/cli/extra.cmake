# The command line's front end is tested on its own, without running kvx.
target_sources(kvx_tests PRIVATE ${PROJECT_SOURCE_DIR}/cli/cli_front_end.cpp)
