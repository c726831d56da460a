# The tree's own C++ sources, for the checks that read them (script mode).

# tree_sources(<var> <tree>): every .h and .cpp file of the tree, relative to it:
# those at the top and those below every top-level folder but build output and
# the repository's own (build*, appdir, hidden folders, and any folder that holds
# a configured build, whatever its name).
function(tree_sources var tree)
  file(GLOB tops RELATIVE "${tree}" "${tree}/*")
  set(files "")
  foreach(top ${tops})
    if(NOT IS_DIRECTORY "${tree}/${top}" OR top MATCHES "^(build.*|appdir|\\..*)$"
       OR EXISTS "${tree}/${top}/CMakeCache.txt")
      continue()
    endif()
    file(GLOB_RECURSE found RELATIVE "${tree}" "${tree}/${top}/*.h" "${tree}/${top}/*.cpp")
    list(APPEND files ${found})
  endforeach()
  file(GLOB found RELATIVE "${tree}" "${tree}/*.h" "${tree}/*.cpp")
  list(APPEND files ${found})
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# copy_tree_sources(<tree> <copy>): copies the tree's sources (tree_sources) to
# the folder copy, in their folders.
function(copy_tree_sources tree copy)
  tree_sources(files "${tree}")
  foreach(rel ${files})
    get_filename_component(dir "${copy}/${rel}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${tree}/${rel}" "${copy}/${rel}" ONLY_IF_DIFFERENT)
  endforeach()
endfunction()
