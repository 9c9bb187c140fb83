# Each library shows only its own headers. The code includes headers by their
# path from the repository's root ("NA/storage/address_file.h"); rather than put the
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

# na_private(<target> ... [BENCHMARKS <folder>]): the targets are a library's
# insides (every header of it, a store's own parts). Only targets defined in
# the folder that calls this, or below it, may link them, so that nothing
# outside the library can include its private headers: its own tests live
# beside it. Its benchmarks, programs above everything they measure, live in
# the one folder of bench/ named here.
# The check runs once every folder is read, and stops the configure.
function(na_private)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "BENCHMARKS" "")
  set(homes ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_BENCHMARKS)
    list(APPEND homes ${CMAKE_SOURCE_DIR}/${arg_BENCHMARKS})
  endif()
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    set_property(TARGET ${target} PROPERTY NA_PRIVATE_TO ${homes})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY NA_PRIVATE_TARGETS ${arg_UNPARSED_ARGUMENTS})
  get_property(scheduled GLOBAL PROPERTY NA_PRIVATE_CHECK_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY NA_PRIVATE_CHECK_SCHEDULED TRUE)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL na_check_private_links)
  endif()
endfunction()

function(na_check_private_links)
  get_property(private GLOBAL PROPERTY NA_PRIVATE_TARGETS)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} LINK_LIBRARIES)
      endif()
      get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
      foreach(link IN LISTS links interface_links)
        # A static library's private links show as $<LINK_ONLY:name>.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(NOT link IN_LIST private)
          continue()
        endif()
        get_target_property(homes ${link} NA_PRIVATE_TO)
        set(inside FALSE)
        foreach(home IN LISTS homes)
          cmake_path(IS_PREFIX home ${folder} NORMALIZE within)
          if(within)
            set(inside TRUE)
          endif()
        endforeach()
        list(GET homes 0 home)
        if(NOT inside)
          file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${folder})
          file(RELATIVE_PATH home_from_root ${CMAKE_SOURCE_DIR} ${home})
          message(FATAL_ERROR "${target} (${where}/) links ${link}, which is private to ${home_from_root}/: "
                              "include that library's public headers, or put a test of its insides beside it")
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
