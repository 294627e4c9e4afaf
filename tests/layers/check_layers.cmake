# Reads every #include line of the program and its front ends and fails on any that
# goes up or sideways against the layers:
#
#   platform  <  store  <  search  <  viewer  <  startup  <  frontends
#   platform  <  batch  <  startup
#
# A folder includes its own files and those of the folders below it, nothing else;
# each front end (frontends/sim, frontends/terminal, ...) includes only itself and the
# program. frontends/common is the one exception: what two front ends must agree on byte
# for byte (the host's read-back exchange, spoken by qel-host and read by qel), how both
# judge which layer shows the terminal and ask kitty, and the escaping of outside text in
# every front end's messages, live there once; any front end may include them, and they
# include only themselves and the program.
# testing/, the support the tests share, is above all of them: nothing of the program
# includes it. Run as: cmake -DROOT=<checkout> -P check_layers.cmake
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

set(violations "")
set(checked 0)
foreach(layer ${layers} frontends)
  file(GLOB_RECURSE sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source ${sources})
    file(RELATIVE_PATH relative "${ROOT}" "${source}")
    # The folder a file belongs to: its layer, or for a front end its own subfolder.
    set(home ${layer})
    if(layer STREQUAL "frontends")
      string(REGEX REPLACE "^(frontends/[^/]+)/.*" "\\1" home "${relative}")
    endif()
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      math(EXPR checked "${checked} + 1")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
      string(REGEX MATCH "^[^/]+" top "${target}")
      if(NOT target MATCHES "/")
        # A path without a folder is relative to the file itself: not a way up.
        continue()
      endif()
      if(target MATCHES "(^|/)\\.\\.(/|$)")
        list(APPEND violations "${relative}: ${target} (climbs out of its folder)")
        continue()
      endif()
      if(top STREQUAL "frontends")
        string(REGEX REPLACE "^(frontends/[^/]+)/.*" "\\1" targetHome "${target}")
        if(targetHome STREQUAL "frontends/common")
          continue()
        endif()
        if(NOT targetHome STREQUAL home)
          list(APPEND violations "${relative}: ${target} (a front end reaches into another)")
        endif()
        continue()
      endif()
      if(top STREQUAL "testing")
        list(APPEND violations "${relative}: ${target} (test support is for tests, fuzz targets and benchmarks)")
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

if(violations)
  list(LENGTH violations count)
  string(REPLACE ";" "\n  " text "${violations}")
  message(FATAL_ERROR "${count} include(s) against the layers:\n  ${text}")
endif()
message(STATUS "layers: ${checked} include lines, all downward")
