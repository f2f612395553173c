# Run by CPack on its staging tree before the package is made, as Debian's own tools would:
# the programs lose their symbols and the compiler's notes, and the manual pages and the
# changelog are compressed with gzip -9n (no name or time inside, so the same files give the
# same package).
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

file(GLOB programs ${usr}/bin/*)
if(NOT programs)
  message(FATAL_ERROR "no programs in ${usr}/bin")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_GLOWFIELD_STRIP} --remove-section=.comment --remove-section=.note
    --strip-unneeded ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB_RECURSE plain ${usr}/share/man/*.[1-9] ${usr}/share/doc/glowfield/changelog)
if(NOT plain)
  message(FATAL_ERROR "no manual pages nor changelog in ${usr}/share")
endif()
foreach(file IN LISTS plain)
  execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
