# Makes the Debian package of the build with cpack and checks what dpkg-deb says of it:
# the programs, the manual pages (qel-host's where the tree has one) and the README, with
# the pictures it links to, in their places under /usr, and the libraries the programs
# need among its dependencies.
# Run as: cmake -DBUILD=<build tree> -DSOURCE=<checkout> -DVERSION=<version>
#               -DOUTPUT=<empty folder> -P check_package.cmake
foreach(name BUILD SOURCE VERSION OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "${name} must be given")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
get_filename_component(cmakeFolder ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack HINTS ${cmakeFolder} REQUIRED)
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${OUTPUT}
                RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB packages ${OUTPUT}/qel_${VERSION}_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages named qel_${VERSION}_*.deb in ${OUTPUT}:\n${log}")
endif()

execute_process(COMMAND dpkg-deb -c ${packages} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb cannot list ${packages}")
endif()
set(expected usr/bin/qel usr/bin/qel-host usr/bin/qel-sim usr/share/man/man1/qel.1 usr/share/doc/qel/README.md
             usr/share/doc/qel/docs/pictures/viewer.png)
if(EXISTS ${SOURCE}/docs/qel-host.1)
  list(APPEND expected usr/share/man/man1/qel-host.1)
endif()
foreach(file ${expected})
  # Each line of the listing ends in the member's path, as ./usr/...
  if(NOT listing MATCHES "[ \t]\\./${file}(\n|$)")
    message(FATAL_ERROR "the package lacks /${file}:\n${listing}")
  endif()
endforeach()
foreach(program qel qel-host qel-sim)
  if(NOT listing MATCHES "-rwxr-xr-x [^\n]* \\./usr/bin/${program}(\n|$)")
    message(FATAL_ERROR "/usr/bin/${program} is not an executable of the package:\n${listing}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb -f ${packages} Package Version Depends OUTPUT_VARIABLE fields)
if(NOT fields MATCHES "Package: qel\n" OR NOT fields MATCHES "Version: ${VERSION}\n")
  message(FATAL_ERROR "the package is not qel ${VERSION}:\n${fields}")
endif()
foreach(library libc6 libvterm0)
  if(NOT fields MATCHES "Depends:[^\n]*${library} ")
    message(FATAL_ERROR "the package does not depend on ${library}:\n${fields}")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUTPUT})
