# `make deb`: the Debian packages, made by CPack from the install rules of
# cmake/Install.cmake, one package for each component there: na, all that a
# station on a file needs, and na-pgsql, the server store's module, which
# alone brings libpq (as Debian ships a program's database plugins apart).
#
# The packages come from a tree of their own, built as Debian builds its
# packages (cmake/DebianFlags.cmake) and without the tests and benchmarks:
# `deb` in the ordinary tree configures and builds that tree, in package/
# below it, and makes the packages there.
set(NA_PACKAGE_MAINTAINER "NA developers <na-developers@depot.example>"
    CACHE STRING "The Maintainer field of the Debian package")

# The changelog's latest entry names the version the package gets; the two
# must agree, and the build says so at once when they do not.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog NA_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT NA_CHANGELOG_TOP MATCHES "^${NA_PACKAGE} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins \"${NA_CHANGELOG_TOP}\", not version ${PROJECT_VERSION}: "
                      "add an entry for the version that project() sets")
endif()

if(NOT NA_DEBIAN_FLAGS)
  set(NA_PACKAGE_TREE ${CMAKE_BINARY_DIR}/package)
  # The package tree's configure, which the package's test runs too.
  set(NA_PACKAGE_CONFIGURE
      -S ${CMAKE_SOURCE_DIR} -B ${NA_PACKAGE_TREE}
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNA_WERROR=${NA_WERROR} -DNA_DEBIAN_FLAGS=ON
      -DNA_TESTS=OFF -DNA_BENCHMARKS=OFF
      -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      "-DNA_PACKAGE_MAINTAINER=${NA_PACKAGE_MAINTAINER}")
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(APPEND NA_PACKAGE_CONFIGURE -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  # `make install` installs the package tree's files.
  # The inner build gets its own jobs: a custom target's command cannot
  # share make's job server with it.
  cmake_host_system_information(RESULT NA_PACKAGE_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
  set(build_inner ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS
      ${CMAKE_COMMAND} --build ${NA_PACKAGE_TREE} --parallel ${NA_PACKAGE_JOBS} --target)
  add_custom_target(package_tree
    COMMAND ${CMAKE_COMMAND} ${NA_PACKAGE_CONFIGURE}
    COMMAND ${build_inner} na_installed
    USES_TERMINAL VERBATIM)
  # The packages are also copied up into the ordinary tree, where `make deb`
  # has always left them (build/na_<version>_<arch>.deb).
  add_custom_target(deb
    COMMAND ${build_inner} deb
    COMMAND sh -c "cp -f package/*.deb ."
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    USES_TERMINAL VERBATIM)
  add_dependencies(deb package_tree)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NA_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT ${NA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main)
if(TARGET na_pgstore)
  list(APPEND CPACK_COMPONENTS_ALL pgsql)
endif()

# The descriptions, each wrapped for an 80-column terminal as lintian wants;
# their first lines are the packages' summaries.
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME ${NA_PACKAGE})
set(CPACK_DEBIAN_MAIN_DESCRIPTION [[
shipping-address maintenance for a parcel carrier's suite
NA is the full-screen, keyboard-driven program with which a depot's
operators add, change, look up and delete the shipping addresses of its
customers in an 80 x 25 text terminal. Another program of the shipping and
manifest suite starts it with the suite context, and NA hands the context
on when it is done.

The package holds NA, the keyed-file utility rmutil, manual pages, and a
demo suite: stand-ins for the suite's main and status programs, with
invented addresses. Keyed files on a PostgreSQL server need the package
na-pgsql as well; a station whose address file is a file does not.]])
set(CPACK_DEBIAN_MAIN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_MAIN_PACKAGE_SUGGESTS "${NA_SERVER_PACKAGE}, bash-completion")

set(CPACK_DEBIAN_PGSQL_PACKAGE_NAME ${NA_SERVER_PACKAGE})
set(CPACK_DEBIAN_PGSQL_DESCRIPTION [[
NA's store for keyed files on a PostgreSQL server
The module with which NA and rmutil open keyed files on a PostgreSQL server
(names such as postgresql://host/database?file=addresses), for stations on
several machines that share one address file. It is loaded only when such a
name is opened, and brings libpq; a station whose address file is a file
does not need it.]])
# The module is loaded by its path, never through the linker's cache; CPack
# calls ldconfig in the scripts of a package whose shared objects it reads
# for dpkg-shlibdeps, so this package's dependencies are found apart, at
# packing time (cmake/PackageDepends.cmake), and it gets no scripts.
set(CPACK_DEBIAN_PGSQL_PACKAGE_SHLIBDEPS OFF)
# Its module and the programs must come from one build.
set(CPACK_NA_PGSQL_NEEDS "${NA_PACKAGE} (= ${PROJECT_VERSION})")
if(TARGET na_pgstore)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package_module.cmake
       CONTENT "set(CPACK_NA_MODULE_FILE \"$<TARGET_FILE:na_pgstore>\")\n")
  set(CPACK_NA_MODULE_SETTINGS ${CMAKE_BINARY_DIR}/package_module.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackageDepends.cmake)
endif()

# CPack installs the project before it packs it; only what the package holds
# need be built for that (na_installed).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  USES_TERMINAL)
add_dependencies(deb na_installed)
