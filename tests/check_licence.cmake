# SPDX-License-Identifier: MIT
# Every source file of the checkout names its licence in an SPDX line at its top: the first
# line, or the second after a "#!" line. Data (the example device, the fuzz corpora, the ABI
# baseline), pictures and prose carry none.
#
#   cmake -DSOURCE_DIR=<checkout> -P check_licence.cmake
#
# Fails naming every source file without the line.
cmake_minimum_required(VERSION 3.22)

if(NOT IS_DIRECTORY "${SOURCE_DIR}/src")
  message(FATAL_ERROR "SOURCE_DIR is not a checkout: '${SOURCE_DIR}'")
endif()

set(patterns "")
foreach(folder .ci base bench cmake debian doc fuzz include platform src tests tools)
  foreach(kind *.c *.cc *.h *.map *.dot *.1 *.3 *.5 *.sh *.py *.cmake *.bash *.in *.dict
               *.list CMakeLists.txt run rules)
    list(APPEND patterns "${SOURCE_DIR}/${folder}/${kind}")
  endforeach()
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false ${patterns})
list(APPEND files "${SOURCE_DIR}/CMakeLists.txt" "${SOURCE_DIR}/run")
list(FILTER files EXCLUDE REGEX "/fuzz/corpus/")

set(missing "")
set(checked 0)
foreach(file IN LISTS files)
  file(STRINGS "${file}" head LIMIT_COUNT 2)
  list(GET head 0 first)
  set(line "${first}")
  if(first MATCHES "^#!")
    list(LENGTH head n)
    set(line "")
    if(n GREATER 1)
      list(GET head 1 line)
    endif()
  endif()
  if(NOT line MATCHES "SPDX-License-Identifier: MIT")
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
    list(APPEND missing "${name}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()

if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "source files without 'SPDX-License-Identifier: MIT' at their top:\n  ${text}")
endif()
message(STATUS "${checked} source files carry their licence line")
