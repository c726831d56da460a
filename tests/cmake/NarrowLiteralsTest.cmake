# The narrow-literal check over a copy of the sources, with the folders the
# configure lists (every folder of the tree with code, whatever the options
# build): the copy passes as it is, and a narrow literal with Japanese text
# planted in any folder of the tree that holds C++ code (one at a time: a .cpp
# file where the folder has one, a header elsewhere) makes it fail and name the
# planted file. A folder with code that the list misses fails.
#
#   cmake -DSOURCE_DIR=... -DFOLDERS=<build>/source_folders.txt -DCHECK=<literalcheck>
#         -DTREE_SOURCES=... -DWORK_DIR=... -P NarrowLiteralsTest.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PlantedChecks.cmake)

# Runs the check on the copy; `expect` is PASS or the finding the failure must name.
function(check name expect)
  execute_process(COMMAND ${CHECK} ${copy} @${FOLDERS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  planted_verdict("${name}" "${expect}" "${rc}" "${out}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check(unchanged PASS)

# Every folder of the tree that holds C++ code, and those that hold a .cpp file.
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
  plant("${folder}" ${planted} "// planted\nconst char* const kPlanted = \"日本語の文字\";\n"
    "${planted}:2: \"日本語の文字\"")
endforeach()

list(LENGTH folders count)
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "Planted narrow literals that the narrow-literal check missed:\n${failures}")
endif()
message(STATUS "the narrow-literal check catches a planted literal in each of the ${count} folders with C++ code")
