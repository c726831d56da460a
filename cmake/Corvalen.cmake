# Helpers shared by the folders' CMakeLists.

# Folder dependency rules: which headers each folder may include. A CTest test
# (dependency_rules) scans the sources; the link lines keep the same rules.
set(CORVALEN_RULES_FILE ${CMAKE_CURRENT_LIST_DIR}/dependency_rules.cmake)

# corvalen_test(NAME SOURCES files... LIBS libs... [LABELS labels...] [TIMEOUT seconds])
# One GoogleTest program; every test case becomes a CTest test. The shared main
# (tests/support) sets the headless environment before the tests run.
function(corvalen_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} testsupport GTest::gtest GTest::gmock)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
