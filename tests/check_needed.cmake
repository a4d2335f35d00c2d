# SPDX-License-Identifier: MIT
# The NEEDED entries of a shared library that every process of the device loads: exactly the
# libraries in NEEDS (comma-separated), and perhaps those of MAY_NEED (the dynamic loader,
# libpthread on an older C library), in sanitizer builds their runtimes; never the C++ runtime
# (libstdc++, libgcc_s) or libm, which a C process would otherwise load for this library alone.
#
# usage: cmake -DLIBRARY=FILE -DNEEDS=a,b [-DMAY_NEED=c,d] -P check_needed.cmake
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -d ${LIBRARY} failed")
endif()
string(REPLACE "," ";" allowed "${NEEDS}")
string(REPLACE "," ";" optional "${MAY_NEED}")
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" entries "${dynamic}")
foreach(entry ${entries})
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" name "${entry}")
  if(name MATCHES "^lib(a|ub|t)san\\.so")
    continue()
  endif()
  list(FIND optional ${name} at)
  if(NOT at LESS 0)
    continue()
  endif()
  list(FIND allowed ${name} at)
  if(at LESS 0)
    message(FATAL_ERROR "${LIBRARY} needs ${name}")
  endif()
  list(REMOVE_ITEM allowed ${name})
endforeach()
if(allowed)
  message(FATAL_ERROR "${LIBRARY} does not need ${allowed}: the list in doc/footprint.md is out of date")
endif()
