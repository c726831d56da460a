# Helpers shared by the folders' CMakeLists.

# Folder dependency rules: what each folder may include and link. A CTest test
# (dependency_rules) scans the sources and the link graph below.
set(CORVALEN_RULES_FILE ${CMAKE_CURRENT_LIST_DIR}/dependency_rules.cmake)
set(CORVALEN_LINK_GRAPH ${CMAKE_BINARY_DIR}/link_graph.txt)
# The tree's own sources, for the checks that read them (script mode).
set(CORVALEN_TREE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/TreeSources.cmake)

# Where the program's code is: every folder of the source tree that holds C or
# C++ code, whatever the options build (for the narrow-literal check, tests/).
set(CORVALEN_SOURCE_FOLDERS ${CMAKE_BINARY_DIR}/source_folders.txt)
include(${CORVALEN_TREE_SOURCES})

# corvalen_tree_targets(<var>): every target the tree's folders define, folder
# by folder from the top.
function(corvalen_tree_targets var)
  set(all "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endwhile()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# corvalen_write_source_folders(): writes CORVALEN_SOURCE_FOLDERS, one folder a
# line relative to the tree: the folder of every source of the tree
# (tree_sources), and each folder between it and the tree's top. The same folders
# whatever the options, bench/ and fuzz/ too.
function(corvalen_write_source_folders)
  tree_sources(files ${CMAKE_SOURCE_DIR})
  set(folders "")
  foreach(file ${files})
    cmake_path(GET file PARENT_PATH folder)
    while(folder)
      list(APPEND folders ${folder})
      cmake_path(GET folder PARENT_PATH folder)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  list(JOIN folders "\n" text)
  file(WRITE ${CORVALEN_SOURCE_FOLDERS} "${text}\n")
endfunction()

# corvalen_write_link_graph(): writes CORVALEN_LINK_GRAPH, the folder and the
# direct link items of every target of the tree, for the dependency check. Call
# once, after every folder has been added.
function(corvalen_write_link_graph)
  set(text "")
  corvalen_tree_targets(targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    elseif(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(items ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(items ${t} LINK_LIBRARIES)
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    string(APPEND text "target|${t}|${folder}\n")
    if(NOT items)
      continue()
    endif()
    foreach(item ${items})
      # Items linked from another folder's CMakeLists come between markers of
      # that folder ("::@(...)" and "::@"); the markers are no link items.
      if(item MATCHES "^::@")
        continue()
      endif()
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      string(APPEND text "link|${t}|${item}\n")
    endforeach()
  endforeach()
  file(WRITE ${CORVALEN_LINK_GRAPH} "${text}")
endfunction()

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
  set(env "")
  if(CORVALEN_SANITIZE AND "browsertest" IN_LIST T_LIBS)
    # The web engine frees some of its own objects with a size other than the one
    # it allocated. ASan cannot suppress that report by library, so the programs
    # that start the engine run without the size check; leaks are still checked.
    set(env ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" ${env}
    DISCOVERY_TIMEOUT 60)
endfunction()

# corvalen_fuzz(NAME SOURCES files... LIBS libs... [SEEDS dir])
# Defines LLVMFuzzerTestOneInput in SOURCES. In the fuzz configuration: a libFuzzer
# program NAME. In the test build: NAME_replay, run by CTest over the seed files
# and a fixed number of seeded random mutations of them.
function(corvalen_fuzz name)
  cmake_parse_arguments(F "" "SEEDS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  if(CORVALEN_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/FuzzReplay.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    target_include_directories(${name}_replay PRIVATE ${CMAKE_SOURCE_DIR})
    add_test(NAME fuzz.${name} COMMAND ${name}_replay --runs ${F_RUNS} ${F_SEEDS})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endif()
endfunction()

# corvalen_bench(NAME SOURCES files... LIBS libs...): a Google Benchmark program.
function(corvalen_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
