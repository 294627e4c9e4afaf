# Runs one fuzz target from its committed seeds for the options given after "--":
#   cmake -DFUZZER=path -DSEEDS=dir -DSCRATCH=dir -DARTIFACTS=dir -P run_fuzz.cmake -- options...
# libFuzzer writes every new input into the first corpus directory it is given, so that
# is a scratch directory made afresh for each run: the committed seeds never change, and
# every run starts from the same inputs.
set(options)
set(seen_separator FALSE)
foreach(i RANGE 1 ${CMAKE_ARGC})
  if(i EQUAL CMAKE_ARGC)
    break()
  endif()
  if(seen_separator)
    list(APPEND options "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}" "${ARTIFACTS}")
# The input that failed is kept in ARTIFACTS, to be run again as: FUZZER file.
execute_process(COMMAND "${FUZZER}" ${options} "-artifact_prefix=${ARTIFACTS}/" "${SCRATCH}" "${SEEDS}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} stopped with status ${status}; the input is in ${ARTIFACTS}")
endif()
