# SPDX-License-Identifier: MIT
# The folders of src/ are layers: a file may include headers of its own folder and of the
# folders in layers below its own, never of a folder beside it or above it. This table is the
# one place that says which layer a folder is in, from the bottom up; folders on one line are
# beside each other. doc/layers.md pictures the same order. Below all of src/ and below the
# stand-ins of platform/ lies base/ (beside src/), which both use: its files include headers
# of base/ alone, and those of platform/ include headers of base/ and of platform/, never of
# src/. tools/ includes of src/ the top folder account/ alone.
#
#   cmake -DSOURCE_DIR=<src folder> -P check_layers.cmake
#
# Fails with every offending include, every source file outside a layer folder and every
# folder of src/ that the table does not place.
cmake_minimum_required(VERSION 3.22)

set(layers
  "common"
  "catalogue"
  "scache"
  "config"
  "query provision"
  "analytics"
  "account")

# The headers a file names in quoted includes, in order.
function(quoted_includes file out)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(headers "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    list(APPEND headers "${header}")
  endforeach()
  set(${out} "${headers}" PARENT_SCOPE)
endfunction()

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a folder: '${SOURCE_DIR}'")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(level 0)
set(known "")
foreach(line IN LISTS layers)
  string(REPLACE " " ";" folders "${line}")
  foreach(folder IN LISTS folders)
    set(level_of_${folder} ${level})
    list(APPEND known ${folder})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(problems "")

file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${SOURCE_DIR}/${entry}" AND NOT entry IN_LIST known)
    list(APPEND problems "src/${entry}/ is in no layer: add it to the table of check_layers.cmake")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cc" "${SOURCE_DIR}/*.c")
list(SORT sources)
foreach(source IN LISTS sources)
  if(NOT source MATCHES "^([^/]+)/")
    list(APPEND problems "src/${source} lies outside every layer folder")
    continue()
  endif()
  set(own ${CMAKE_MATCH_1})
  if(NOT DEFINED level_of_${own})
    continue()  # reported above
  endif()
  quoted_includes("${SOURCE_DIR}/${source}" headers)
  foreach(header IN LISTS headers)
    if(header MATCHES "(^|/)\\.\\./")
      list(APPEND problems "src/${source}: \"${header}\" climbs out of its folder (name headers from src/)")
    elseif(header MATCHES "^([^/]+)/")
      set(target ${CMAKE_MATCH_1})
      if(target STREQUAL own OR NOT IS_DIRECTORY "${SOURCE_DIR}/${target}")
        continue()
      endif()
      if(NOT DEFINED level_of_${target})
        continue()  # reported above
      endif()
      if(NOT level_of_${target} LESS level_of_${own})
        if(level_of_${target} EQUAL level_of_${own})
          set(where "beside")
        else()
          set(where "above")
        endif()
        list(APPEND problems "src/${source}: \"${header}\" is a header of ${target}/, a layer ${where} ${own}/")
      endif()
    endif()
  endforeach()
endforeach()

# base/ and platform/, beside src/: a quoted include names a header of base/ ("base/...") or,
# in platform/, one of platform/'s own folders; a header of a folder of src/ points up.
get_filename_component(project_dir "${SOURCE_DIR}" DIRECTORY)
foreach(folder base platform)
  if(NOT IS_DIRECTORY "${project_dir}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE below RELATIVE "${project_dir}"
    "${project_dir}/${folder}/*.h" "${project_dir}/${folder}/*.cc" "${project_dir}/${folder}/*.c")
  list(SORT below)
  foreach(source IN LISTS below)
    quoted_includes("${project_dir}/${source}" headers)
    foreach(header IN LISTS headers)
        if(header MATCHES "^base/")
        continue()
      endif()
      set(top "")
      if(header MATCHES "^([^/]+)/")
        set(top ${CMAKE_MATCH_1})
      endif()
      if(NOT top STREQUAL "" AND IS_DIRECTORY "${SOURCE_DIR}/${top}")
        list(APPEND problems "${source}: \"${header}\" is a header of src/, a layer above ${folder}/")
      elseif(folder STREQUAL "base")
        list(APPEND problems "${source}: \"${header}\" is not a header of base/, which uses nothing else")
      endif()
    endforeach()
  endforeach()
  list(APPEND sources ${below})
endforeach()

# tools/ reaches the core through account/ alone (besides the public header, base/ and
# platform/): what else of src/ a tool would include is the device library's inside.
if(IS_DIRECTORY "${project_dir}/tools")
  file(GLOB_RECURSE tool_sources RELATIVE "${project_dir}"
    "${project_dir}/tools/*.h" "${project_dir}/tools/*.cc" "${project_dir}/tools/*.c")
  list(SORT tool_sources)
  foreach(source IN LISTS tool_sources)
    quoted_includes("${project_dir}/${source}" headers)
    foreach(header IN LISTS headers)
        # (${CMAKE_MATCH_1} in the condition that sets it would be the previous match.)
      if(NOT header MATCHES "^([^/]+)/")
        continue()
      endif()
      set(folder ${CMAKE_MATCH_1})
      if(IS_DIRECTORY "${SOURCE_DIR}/${folder}" AND NOT folder STREQUAL "account")
        list(APPEND problems "${source}: \"${header}\" is a header of src/${folder}/: tools include account/ alone")
      endif()
    endforeach()
  endforeach()
  list(APPEND sources ${tool_sources})
endif()

if(problems)
  list(LENGTH problems count)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "${count} include(s) or folder(s) break the layers of src/:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "layers of src/, base/, platform/ and tools/: the includes of ${count} files point down")
