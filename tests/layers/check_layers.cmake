# Reads every #include line of the program, its front ends and the code that tests and
# measures them, and fails on any that goes up or sideways against the layers:
#
#   platform  <  store  <  search  <  viewer  <  startup  <  frontends
#   platform  <  batch  <  startup
#
# A folder includes its own files and those of the folders below it, nothing else;
# each front end (frontends/sim, frontends/terminal, ...) includes only itself and the
# program. frontends/common is the one exception: what two front ends must agree on byte
# for byte (the host's read-back exchange, spoken by qel-host and read by qel), how both
# judge which layer shows the terminal and ask kitty, and the escaping of outside text in
# every front end's messages, live there once; any front end
# may include them, and they include only themselves and the program. The program's own
# folders include no front end, frontends/common neither.
#
# Above all of them stands the code that drives them, which nothing of the program or
# the front ends includes:
#   testing/, the support the tests, fuzz targets and benchmarks share, and
#   tests/support/, the tests' own (the simulator runner), include the program, the
#     front ends and test support;
#   each test folder (tests/store, tests/terminal, ...) includes those and its own
#     files, never another test folder's: what two folders share belongs in support;
#   fuzz/ and bench/ include the program, the front ends, testing/ and their own files.
# A project header is always included with quotes, so that this check and the reader
# both see it as one of ours. Run as: cmake -DROOT=<checkout> -P check_layers.cmake
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "ROOT must name the checkout")
endif()

set(below_platform "")
set(below_store platform)
set(below_search platform store)
set(below_viewer platform store search)
set(below_batch platform)
set(below_startup platform store search viewer batch)
set(below_frontends platform store search viewer batch startup)
set(layers platform store search viewer batch startup)
set(drivers tests testing fuzz bench)

set(violations "")
set(checked 0)

# The include lines of one file, each as "<delimiter><target>": a quote or an angle
# bracket, then the path between them.
function(read_includes source out)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(result "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*" "\\1\\2" entry "${line}")
    list(APPEND result "${entry}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# What every file must keep, on either side: project headers in quotes, and no path
# that climbs out of its folder. Sets skip when the include needs no further look.
macro(check_common relative entry)
  string(SUBSTRING "${entry}" 0 1 delimiter)
  string(SUBSTRING "${entry}" 1 -1 target)
  set(skip FALSE)
  if(delimiter STREQUAL "<")
    # A library's header is not found in the checkout; one of ours is, from the root
    # or from tests/ (the tests' include folder).
    if(target MATCHES "/" AND (EXISTS "${ROOT}/${target}" OR EXISTS "${ROOT}/tests/${target}"))
      list(APPEND violations "${relative}: <${target}> (a project header, included with <> instead of quotes)")
    endif()
    set(skip TRUE)
  elseif(target MATCHES "(^|/)\\.\\.(/|$)")
    list(APPEND violations "${relative}: ${target} (climbs out of its folder)")
    set(skip TRUE)
  elseif(NOT target MATCHES "/")
    # A path without a folder is relative to the file itself: not a way up.
    set(skip TRUE)
  endif()
endmacro()

# The program and its front ends.
foreach(layer ${layers} frontends)
  file(GLOB_RECURSE sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source ${sources})
    file(RELATIVE_PATH relative "${ROOT}" "${source}")
    # The folder a file belongs to: its layer, or for a front end its own subfolder.
    set(home ${layer})
    if(layer STREQUAL "frontends")
      string(REGEX REPLACE "^(frontends/[^/]+)/.*" "\\1" home "${relative}")
    endif()
    read_includes("${source}" includes)
    foreach(entry ${includes})
      math(EXPR checked "${checked} + 1")
      check_common("${relative}" "${entry}")
      if(skip)
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" top "${target}")
      list(FIND drivers "${top}" driver)
      if(NOT driver EQUAL -1)
        list(APPEND violations "${relative}: ${target} (the program and its front ends include no test, fuzz or benchmark code)")
        continue()
      endif()
      if(top STREQUAL "frontends")
        string(REGEX REPLACE "^(frontends/[^/]+)/.*" "\\1" targetHome "${target}")
        if(NOT layer STREQUAL "frontends")
          list(APPEND violations "${relative}: ${target} (the program includes no front end, frontends/common neither)")
        elseif(NOT targetHome STREQUAL "frontends/common" AND NOT targetHome STREQUAL home)
          list(APPEND violations "${relative}: ${target} (a front end reaches into another)")
        endif()
        continue()
      endif()
      list(FIND layers "${top}" known)
      if(known EQUAL -1)
        continue()  # a library's header, not one of ours
      endif()
      if(top STREQUAL home)
        continue()
      endif()
      list(FIND below_${layer} "${top}" allowed)
      if(allowed EQUAL -1)
        list(APPEND violations "${relative}: ${target} (${layer} may include only: ${below_${layer}})")
      endif()
    endforeach()
  endforeach()
endforeach()

# The code that drives them. A quoted path is found, as the compiler finds it, from the
# root or else from tests/; one found in neither is a library's.
foreach(side ${drivers})
  file(GLOB_RECURSE sources "${ROOT}/${side}/*.h" "${ROOT}/${side}/*.cpp")
  foreach(source ${sources})
    file(RELATIVE_PATH relative "${ROOT}" "${source}")
    # What the file is: test support, a test of one folder, a fuzz target or a benchmark.
    if(relative MATCHES "^(testing|tests/support)/")
      set(kind support)
    elseif(relative MATCHES "^tests/")
      set(kind test)
      string(REGEX REPLACE "^tests/([^/]+)/.*" "\\1" testFolder "${relative}")
    else()
      set(kind ${side})
    endif()
    read_includes("${source}" includes)
    foreach(entry ${includes})
      math(EXPR checked "${checked} + 1")
      check_common("${relative}" "${entry}")
      if(skip)
        continue()
      endif()
      if(EXISTS "${ROOT}/${target}")
        string(REGEX MATCH "^[^/]+" top "${target}")
        if(top STREQUAL "fuzz" OR top STREQUAL "bench")
          if(NOT top STREQUAL kind)
            list(APPEND violations "${relative}: ${target} (a fuzz target's or benchmark's file is for its own folder)")
          endif()
          continue()
        elseif(NOT top STREQUAL "tests")
          continue()  # the program, a front end or testing/: open to every driver
        endif()
        string(REGEX REPLACE "^tests/" "" testPath "${target}")
      elseif(EXISTS "${ROOT}/tests/${target}")
        set(testPath "${target}")
      else()
        continue()  # a library's header, not one of ours
      endif()
      # A file of tests/: its support is for the tests, each folder's own files for itself.
      string(REGEX MATCH "^[^/]+" targetFolder "${testPath}")
      if(kind STREQUAL "fuzz" OR kind STREQUAL "bench")
        list(APPEND violations "${relative}: ${target} (fuzz targets and benchmarks share only testing/ with the tests)")
      elseif(targetFolder STREQUAL "support")
        continue()
      elseif(kind STREQUAL "support")
        list(APPEND violations "${relative}: ${target} (test support includes no test folder's files)")
      elseif(NOT targetFolder STREQUAL testFolder)
        list(APPEND violations "${relative}: ${target} (a test reaches into another test folder: shared pieces go into support)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  string(REPLACE ";" "\n  " text "${violations}")
  message(FATAL_ERROR "${count} include(s) against the layers:\n  ${text}")
endif()
message(STATUS "layers: ${checked} include lines, all downward")
