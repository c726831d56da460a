# What the planted-rows tests of the source checks share (script mode): a copy of
# the tree's sources to plant in (`copy`), the rows' verdicts (`failures`), and
# planting one file. Needs SOURCE_DIR, TREE_SOURCES and WORK_DIR; the including
# script defines check(name expect), which runs its check over the copy.

include(${TREE_SOURCES})

set(copy ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${copy})
copy_tree_sources(${SOURCE_DIR} ${copy})
set(failures "")

# planted_verdict(name expect rc out): adds to `failures` what is wrong with a run
# of the check that ended with rc and printed out; `expect` is PASS or a text the
# failure must name.
function(planted_verdict name expect rc out)
  if(expect STREQUAL "PASS")
    if(NOT rc EQUAL 0)
      string(APPEND failures "${name}: the unchanged copy fails:\n${out}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failures "${name}: passes\n")
  else()
    string(FIND "${out}" "${expect}" at)
    if(at LESS 0)
      string(APPEND failures "${name}: fails without naming \"${expect}\":\n${out}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Plants one file in the copy, checks, and takes it away again.
function(plant name file text expect)
  file(WRITE ${copy}/${file} "${text}")
  check("${name}" "${expect}")
  file(REMOVE ${copy}/${file})
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
