# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): the server
# store package's Depends, the programs' package of the same version and the
# libraries that dpkg-shlibdeps finds the module links, as CPack would find
# them for a package whose shared objects it reads itself (cmake/Package.cmake
# says why it does not here).
include(${CPACK_NA_MODULE_SETTINGS})
set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/module-depends)
file(REMOVE_RECURSE ${work})
# dpkg-shlibdeps runs in a source package's folder: an empty control file.
file(WRITE ${work}/debian/control "")
execute_process(COMMAND dpkg-shlibdeps -O ${CPACK_NA_MODULE_FILE}
  WORKING_DIRECTORY ${work}
  OUTPUT_VARIABLE found ERROR_VARIABLE problem
  RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed OR NOT found MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps ${CPACK_NA_MODULE_FILE}: ${problem}")
endif()
set(CPACK_DEBIAN_PGSQL_PACKAGE_DEPENDS "${CPACK_NA_PGSQL_NEEDS}, ${CMAKE_MATCH_1}")
