# The narrow-literal check over a copy of the sources, with the folders the build
# compiles: the copy passes as it is, and a narrow literal with Japanese text
# planted in any folder of the tree that holds C++ code (one at a time: a .cpp
# file where the folder has one, a header elsewhere) makes it fail and name the
# planted file. A folder the build does not compile, or one the list misses, fails.
#
#   cmake -DSOURCE_DIR=... -DFOLDERS=<build>/source_folders.txt -DCHECK=<literalcheck>
#         -DTREE_SOURCES=<cmake/TreeSources.cmake> -DWORK_DIR=... -P NarrowLiteralsTest.cmake

cmake_minimum_required(VERSION 3.25)
include(${TREE_SOURCES})

set(copy ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${copy})
copy_tree_sources(${SOURCE_DIR} ${copy})

set(failures "")

# Runs the check on the copy; `expect` is PASS or the text of the finding.
function(check name expect)
  execute_process(COMMAND ${CHECK} ${copy} @${FOLDERS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "PASS")
    if(NOT rc EQUAL 0)
      string(APPEND failures "${name}: the unchanged copy fails:\n${out}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failures "${name}: passes\n")
  else()
    string(FIND "${out}" "${expect}" at)
    if(NOT rc EQUAL 1 OR at LESS 0)
      string(APPEND failures "${name}: fails (${rc}) without naming \"${expect}\":\n${out}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check(unchanged PASS)

# Every folder of the tree that holds C++ code, and whether it holds a .cpp file.
tree_sources(files ${SOURCE_DIR})
set(folders "")
set(compiled "")
foreach(rel ${files})
  get_filename_component(dir "${rel}" DIRECTORY)
  list(APPEND folders "${dir}")
  if(rel MATCHES "\\.cpp$")
    list(APPEND compiled "${dir}")
  endif()
endforeach()
list(REMOVE_DUPLICATES folders)
foreach(folder ${folders})
  if(folder IN_LIST compiled)
    set(planted ${folder}/Planted.cpp)
  else()
    set(planted ${folder}/Planted.h)
  endif()
  file(WRITE ${copy}/${planted} "// planted\nconst char* const kPlanted = \"日本語の文字\";\n")
  check("${folder}" "${planted}:2: \"日本語の文字\"")
  file(REMOVE ${copy}/${planted})
endforeach()

list(LENGTH folders count)
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "Planted narrow literals that the narrow-literal check missed:\n${failures}")
endif()
message(STATUS "the narrow-literal check catches a planted literal in each of the ${count} folders with C++ code")
