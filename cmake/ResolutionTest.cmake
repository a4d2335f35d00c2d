# SPDX-License-Identifier: MIT
# resolution_test(NAME SOURCES src... [LIBS lib...] [LABELS label...])
# One GoogleTest executable; every TEST becomes its own CTest test, so each case runs in a
# process of its own and cases run in parallel against their own fixture folders.
include(GoogleTest)
find_package(GTest REQUIRED)
function(resolution_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # fixtures/emulation.h: how a test starts target programs in a cross build.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    target_compile_definitions(${name} PRIVATE RESOLUTION_TEST_EMULATOR="${emulator}")
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # The factor of the tests' time limits (RESOLUTION_SLOW_FACTOR): 3 under an emulator.
  set(resolution_slow_factor 1)
  if(RESOLUTION_SLOW_FACTOR)
    set(resolution_slow_factor ${RESOLUTION_SLOW_FACTOR})
  elseif(CMAKE_CROSSCOMPILING_EMULATOR)
    set(resolution_slow_factor 3)
  endif()
  if(NOT resolution_slow_factor MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "RESOLUTION_SLOW_FACTOR must be a whole number from 1 up")
  endif()
  # Under an emulator or on a small board every instruction and system call costs many times
  # more: the cases that start thousands of threads or commit thousands of writes need more
  # time there. The same factor scales the alarms inside the tests.
  target_compile_definitions(${name} PRIVATE RESOLUTION_TEST_SLOW_FACTOR=${resolution_slow_factor})
  math(EXPR timeout "300 * ${resolution_slow_factor}")
  math(EXPR discovery_timeout "60 * ${resolution_slow_factor}")
  # Nothing on the build machine runs a board build's programs: the board lists a program's
  # tests when CTest runs there.
  set(discovery_mode POST_BUILD)
  if(RESOLUTION_BOARD)
    set(discovery_mode PRE_TEST)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT ${discovery_timeout}
    DISCOVERY_MODE ${discovery_mode}
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${timeout})
  if(RESOLUTION_BOARD)
    # CTest gives up on every test when one program cannot list its tests (the board's OOM
    # killer ends it, say). The program is listed first: one that cannot be stands as one
    # failing test of its own, and the other programs' tests still run.
    get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
    list(POP_BACK includes discovery)
    set(listed_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_listed.cmake)
    file(GENERATE OUTPUT ${listed_file} CONTENT
"execute_process(COMMAND \"$<TARGET_FILE:${name}>\" --gtest_list_tests
  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE listed TIMEOUT ${discovery_timeout})
if(listed STREQUAL \"0\")
  include(\"${discovery}\")
else()
  add_test(${name}.ListsItsTests \"$<TARGET_FILE:${name}>\" --gtest_list_tests)
endif()
")
    list(APPEND includes ${listed_file})
    set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes})
  endif()
  # Labels go on in a file of their own: passed through gtest_discover_tests, a list of
  # labels would be split into separate properties.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
