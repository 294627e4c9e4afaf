# Installs the build into a prefix of its own and checks what a newcomer finds there:
# the programs, the manual page with the version and a date filled in, and the README
# the page and the about text point to.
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

foreach(file bin/qel bin/qel-sim bin/qel-host share/man/man1/qel.1 share/doc/qel/README.md)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()

file(STRINGS ${PREFIX}/share/man/man1/qel.1 title REGEX "^\\.TH ")
if(NOT title MATCHES "^\\.TH QEL 1 \"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\" \"QEL ${VERSION}\"")
  message(FATAL_ERROR "the manual page's title has no date or not version ${VERSION}: ${title}")
endif()
file(READ ${PREFIX}/share/man/man1/qel.1 page)
if(page MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "the manual page keeps a placeholder: ${CMAKE_MATCH_0}")
endif()
file(READ ${PREFIX}/share/doc/qel/README.md readme)
if(NOT readme MATCHES "man -l")
  message(FATAL_ERROR "the installed README does not say how to read the page from a prefix")
endif()
file(REMOVE_RECURSE ${PREFIX})
