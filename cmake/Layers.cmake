# Each library shows only its own headers. The code includes headers by their
# path from the repository's root ("NA/console/console.h"); rather than put the
# root on every include path, which would let any target include any header,
# each library stages its headers, as links, under a folder of its own in
# build/include/<target>/ and exposes only that folder. A target then finds a
# header only when it is its own or comes from a library it links: an include
# that points the wrong way fails to compile.

set(NA_STAGED_HEADERS ${CMAKE_BINARY_DIR}/include)

# na_headers(<target> [DIRS folder ...] [FILES header ...]): stages the headers
# of the folders (all *.h in them) and the single headers, paths relative to the
# current source folder, and adds the staged folder to the target's includes.
function(na_headers target)
  cmake_parse_arguments(H "" "" "DIRS;FILES" ${ARGN})
  set(headers ${H_FILES})
  foreach(dir ${H_DIRS})
    file(GLOB found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND headers ${found})
  endforeach()

  set(stage ${NA_STAGED_HEADERS}/${target})
  # Made afresh on every configure, so that a header that moved to another
  # library does not stay visible through this one.
  file(REMOVE_RECURSE ${stage})
  foreach(header ${headers})
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE source)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "na_headers(${target}): no header ${source}")
    endif()
    file(RELATIVE_PATH from_root ${CMAKE_SOURCE_DIR} ${source})
    cmake_path(GET from_root PARENT_PATH parent)
    file(MAKE_DIRECTORY ${stage}/${parent})
    file(CREATE_LINK ${source} ${stage}/${from_root} SYMBOLIC)
  endforeach()

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${stage})
  else()
    target_include_directories(${target} PUBLIC ${stage})
  endif()
endfunction()

# The tests, benchmarks and fuzz targets include their own helpers from the
# root as well ("tests/support/temp_dir.h"); their folders are staged whole in
# a folder that only they put on their include path.
function(na_harness_headers)
  set(stage ${NA_STAGED_HEADERS}/harness)
  file(MAKE_DIRECTORY ${stage})
  foreach(tree tests bench fuzz)
    if(NOT EXISTS ${stage}/${tree})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${tree} ${stage}/${tree} SYMBOLIC)
    endif()
  endforeach()
  include_directories(${stage})
endfunction()
