# What `make install PREFIX=...` puts under PREFIX, and the Debian package
# under /usr (cmake/Package.cmake): the same files in the same places.
#
# rmutil is the one command on the PATH. NA and the demo's stand-ins MN and ST
# carry the suite's two-letter program names, which on everyone's PATH would
# shadow, or pass for, a real suite's programs; they live in the package's own
# folder, where a suite folder's SUITE_DIR points at them. The server store's
# module goes there too: NA finds it beside itself, rmutil in ../lib/na.
#
# Two components, one Debian package each (cmake/Package.cmake): `main`, all
# a station on a file needs, and `pgsql`, the server store's module, which
# alone links libpq.
set(NA_PACKAGE na)
set(NA_SERVER_PACKAGE na-pgsql)
set(NA_INSTALL_PROGRAMS lib/${NA_PACKAGE})
set(NA_INSTALL_DATA share/${NA_PACKAGE})
set(NA_INSTALL_DOC share/doc/${NA_PACKAGE})

# Folders made by the install are 755 whatever the umask of whoever builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME main)
install(TARGETS rmutil RUNTIME DESTINATION bin)
install(TARGETS NA MN ST demo-setup RUNTIME DESTINATION ${NA_INSTALL_PROGRAMS})
install(FILES demo/addresses.csv DESTINATION ${NA_INSTALL_DATA})
if(TARGET na_pgstore)
  install(TARGETS na_pgstore LIBRARY DESTINATION ${NA_INSTALL_PROGRAMS} COMPONENT pgsql)
endif()

# A stripped install (the package's, make install's) also loses the
# compilers' .comment notes, as Debian's dh_strip takes them out.
function(na_strip_notes component)
  foreach(file ${ARGN})
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
  endforeach()
endfunction()
na_strip_notes(main bin/rmutil ${NA_INSTALL_PROGRAMS}/NA ${NA_INSTALL_PROGRAMS}/MN ${NA_INSTALL_PROGRAMS}/ST
               ${NA_INSTALL_PROGRAMS}/demo-setup)
if(TARGET na_pgstore)
  na_strip_notes(pgsql ${NA_INSTALL_PROGRAMS}/$<TARGET_FILE_NAME:na_pgstore>)
endif()

# Manual pages, the changelog and the documents go in compressed, as
# Debian's policy wants: gzip -n leaves out the name and time, so that a
# rebuild gives the same bytes. The documents are those of them that the
# source holds.
set(NA_COMPRESSED ${CMAKE_BINARY_DIR}/compressed)
set(NA_MAN_PAGES docs/man/NA.1 docs/man/rmutil.1 docs/man/suite-context.json.5)
set(NA_DOCUMENTS)
foreach(document docs/reference.md docs/admin-guide.md docs/benchmarks.md)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${document})
    list(APPEND NA_DOCUMENTS ${document})
  endif()
endforeach()
set(compressed)
foreach(source ${NA_MAN_PAGES} packaging/changelog ${NA_DOCUMENTS})
  cmake_path(GET source FILENAME name)
  set(output ${NA_COMPRESSED}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NA_COMPRESSED}
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/${source} > ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND compressed ${output})
  if(source MATCHES "\\.([15])$")
    install(FILES ${output} DESTINATION share/man/man${CMAKE_MATCH_1})
  elseif(source MATCHES "\\.md$")
    install(FILES ${output} DESTINATION ${NA_INSTALL_DOC})
  endif()
endforeach()
add_custom_target(na_compressed_docs ALL DEPENDS ${compressed})
# Every package has its own copyright file and changelog.
install(FILES ${NA_COMPRESSED}/changelog.gz packaging/copyright DESTINATION ${NA_INSTALL_DOC})
install(FILES ${NA_COMPRESSED}/changelog.gz packaging/copyright
        DESTINATION share/doc/${NA_SERVER_PACKAGE} COMPONENT pgsql)
install(FILES packaging/rmutil.bash-completion DESTINATION share/bash-completion/completions RENAME rmutil)
install(FILES packaging/lintian-overrides DESTINATION share/lintian/overrides RENAME ${NA_PACKAGE})

# Everything the install and the package hold, built alone by `make install`,
# `make deb` and the package's test rather than the whole tree.
add_custom_target(na_installed)
add_dependencies(na_installed rmutil NA MN ST demo-setup na_compressed_docs)
if(TARGET na_pgstore)
  add_dependencies(na_installed na_pgstore)
endif()
