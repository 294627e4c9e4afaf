# Checks that every tracked C++ source keeps the house format: clang-format, with the
# checkout's .clang-format, would change nothing in any of them. A file it would change
# is named with the first lines it would change; `clang-format -i FILE` mends it.
# Run as: cmake -DROOT=<checkout> -DCLANG_FORMAT=<clang-format> -P check_format.cmake
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "ROOT must name the checkout")
endif()
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format was not found when the tree was configured (scripts/ensure-tools.sh installs it)")
endif()

# The tracked files where the checkout is a git one, so that a stray file of one's own
# does not fail the check; every source under the checkout otherwise.
find_package(Git QUIET)
set(sources "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${ROOT} ls-files -- "*.cpp" "*.h"
                  OUTPUT_VARIABLE listed RESULT_VARIABLE result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(result EQUAL 0)
    string(REPLACE "\n" ";" tracked "${listed}")
    # A file deleted or moved but not yet committed is listed still.
    foreach(source ${tracked})
      if(EXISTS ${ROOT}/${source})
        list(APPEND sources ${source})
      endif()
    endforeach()
  endif()
endif()
if(sources STREQUAL "")
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h)
  list(FILTER sources EXCLUDE REGEX "^build")
endif()
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no C++ sources found under ${ROOT}")
endif()

execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run -Werror ${sources}
                WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE result ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]*error: code should be clang-formatted" lines "${report}")
  set(files "")
  foreach(line ${lines})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" file "${line}")
    list(APPEND files ${file})
  endforeach()
  list(REMOVE_DUPLICATES files)
  string(REPLACE ";" "\n  " named "${files}")
  string(SUBSTRING "${report}" 0 4000 shown)
  message(FATAL_ERROR "clang-format would change:\n  ${named}\n${shown}")
endif()
message(STATUS "format: ${count} sources as clang-format writes them")
