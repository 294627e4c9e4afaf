# Installs the build into a prefix of its own and checks what a newcomer finds there:
# the programs, the manual pages of qel and qel-host with the version and a date filled
# in, and the README the pages and the about text point to.
# Run as: cmake -DBUILD=<build tree> -DVERSION=<version> -DPREFIX=<empty folder> -P check_install.cmake
foreach(name BUILD VERSION PREFIX)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "${name} must be given")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

foreach(file bin/qel bin/qel-sim bin/qel-host share/man/man1/qel.1 share/man/man1/qel-host.1
        share/doc/qel/README.md)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()

foreach(page qel qel-host)
  string(TOUPPER ${page} name)
  file(STRINGS ${PREFIX}/share/man/man1/${page}.1 title REGEX "^\\.TH ")
  if(NOT title MATCHES "^\\.TH ${name} 1 \"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\" \"QEL ${VERSION}\"")
    message(FATAL_ERROR "the manual page ${page}(1)'s title has no date or not version ${VERSION}: ${title}")
  endif()
  file(READ ${PREFIX}/share/man/man1/${page}.1 text)
  if(text MATCHES "@[A-Z_]+@")
    message(FATAL_ERROR "the manual page ${page}(1) keeps a placeholder: ${CMAKE_MATCH_0}")
  endif()
  # man itself reads the page without a warning.
  find_program(MAN man)
  if(MAN)
    execute_process(COMMAND ${MAN} --warnings -l ${PREFIX}/share/man/man1/${page}.1
                    RESULT_VARIABLE result OUTPUT_VARIABLE shown ERROR_VARIABLE warnings)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "man reads ${page}(1) with warnings: ${warnings}")
    endif()
  endif()
endforeach()
# The installed programs describe themselves.
execute_process(COMMAND ${PREFIX}/bin/qel-host --version OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version STREQUAL "qel-host ${VERSION}\n")
  message(FATAL_ERROR "the installed qel-host says its version is: ${version}")
endif()
file(READ ${PREFIX}/share/doc/qel/README.md readme)
if(NOT readme MATCHES "man -l")
  message(FATAL_ERROR "the installed README does not say how to read the page from a prefix")
endif()
file(REMOVE_RECURSE ${PREFIX})
