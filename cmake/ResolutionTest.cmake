# resolution_test(NAME SOURCES src... [LIBS lib...] [LABELS label...])
# One GoogleTest executable; every TEST becomes its own CTest test, so each case runs in a
# process of its own and cases run in parallel against their own fixture folders.
include(GoogleTest)
find_package(GTest REQUIRED)
function(resolution_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300)
endfunction()
