# The flags Debian builds its packages with, as dpkg-buildflags gives them,
# for the tree the package is made from (`make deb`): fortified string and
# memory calls, a stack protector, and RELRO with immediate binding
# (hardening=+all adds bindnow to the default set). Taken from
# dpkg-buildflags at configure time, so that they follow the release the
# package is built on; run from the source folder, so that its prefix map
# names the sources as Debian's build of them would.
if(NOT NA_DEBIAN_FLAGS)
  return()
endif()
if(NA_SANITIZE)
  message(FATAL_ERROR "NA_DEBIAN_FLAGS is for the package's build; the sanitizer build takes no other hardening")
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "NA_DEBIAN_FLAGS needs dpkg-buildflags (package dpkg-dev; make deps installs it)")
endif()

foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(debian_${kind} ${flags})
endforeach()
add_compile_options(${debian_CPPFLAGS} ${debian_CXXFLAGS})
add_link_options(${debian_LDFLAGS})
message(STATUS "Debian's flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} | ${debian_LDFLAGS}")
