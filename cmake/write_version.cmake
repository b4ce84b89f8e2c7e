# Writes the program's version into OUT: the project version VERSION, followed by the git
# description when SOURCE_DIR is a checkout of its own. Rewrites OUT only when the text changes,
# so that an unchanged version rebuilds nothing.
set(text "${VERSION}")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
  endif()
  # A source folder unpacked inside some other checkout takes no description from it.
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --tags --always --dirty
                    OUTPUT_VARIABLE described RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed AND described MATCHES "^[-A-Za-z0-9._+~]+$")
      string(APPEND text " (git ${described})")
    endif()
  endif()
endif()

set(content "// Made by the build from the project version; edits are lost.
#include \"common/version.h\"

namespace kvx {
std::string_view ProgramVersion() { return \"${text}\"; }
}  // namespace kvx
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
