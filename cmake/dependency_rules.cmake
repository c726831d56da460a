# Folder dependency rules: an allow-list of what each folder may include and link.
#
#   cmake -DSOURCE_DIR=<tree> [-DLINK_GRAPH=<build>/link_graph.txt] -P dependency_rules.cmake
#
# Every .h and .cpp file below SOURCE_DIR (build folders aside) belongs to the
# component of the longest rule path that holds it; tests/X, bench/X and fuzz/X
# take the rules of the folder X they exercise. Each #include is named by its
# component: a folder or a single file of the tree (quoted includes are found
# beside the including file, then below the include roots), or an outside library
# (std, posix, qt, ffmpeg, ...). A file may include its own component and what its
# rule allows; an include that names nothing known, or a file in a folder without
# a rule, breaks the rules too. The one-way libraries that lie in a window folder
# (reportdata, setupini) and the media core (mediacore) are components of their
# own, named by their files, with rules of their own; a header open to every
# window folder (window_shared) includes no other window header. LINK_GRAPH,
# written at configure time by corvalen_write_link_graph(), lists every target's
# folder and link items; each item must be allowed to the target's component (its
# folder's, or its own for those libraries) in the same way, and no link line may
# go round in a circle.
#
# The rules follow docs/architecture.md; change both together.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/TreeSources.cmake)

# --- Components ----------------------------------------------------------------

# Single files that stand apart from their folder: shared definitions a folder may
# use without using the rest of its owner, and the platform's Qt bridges.
set(file_components
  recording/ScrambleKey.h
  tools/asfgen/FrameStamp.h
  platform/vcl/QtBridge.h
  platform/media/VideoSurface.h
  tests/app/AppFixture.h
  tests/app/ViewerReset.h
  tests/tools/AsfWalk.h
  tests/recording/TelemetryRecords.h
  tests/recording/MadeByHand.h
  tests/reports/PrintedPage.h
  tests/outside/PlayerGraph.h
  fuzz/rtl/MemoryIni.h
)

# Targets whose component is narrower than the folder that defines them.
set(target_component_mediaasf platform/media/src/asf)
set(target_component_asflayout platform/asf)
set(target_component_framestamp tools/asfgen/FrameStamp.h)
set(target_component_testsupport tests/support)
set(target_component_reportdata reportdata)
set(target_component_setupini setupini)
set(target_component_mediacore mediacore)

# The one-way libraries inside window folders, by the files they are built from:
# the report data (no forms) and the recorder's settings file (no windows).
set(window_folder_libraries reportdata setupini)
set(library_files_reportdata "^reports/Diagnosis(Period|Records|Report|Scores)\\.(h|cpp)$")
set(library_files_setupini "^settings/RecorderSettings\\.(h|cpp)$")
# The media core inside the media folder (component objects, filter base classes,
# filter registration: no graph, renderer or GUI library), by its files.
string(CONCAT library_files_mediacore
  "^platform/media/(Com|DShow|BaseClasses|FailurePoints|FilterRegistration)\\.h$|"
  "^platform/media/src/(Platform|Internal)\\.h$|"
  "^platform/media/src/(ComCore|FailurePoints|MediaType|BaseClasses|SourceFilter|FilterRegistration|Platform)\\.cpp$")
# Every library that is a component of its own by its files.
set(file_libraries ${window_folder_libraries} mediacore)

# Folders that tests/X, bench/X and fuzz/X exercise, where X is not the folder's name.
set(exercised_rtl platform/rtl)
set(exercised_win platform/win)
set(exercised_vcl platform/vcl)
set(exercised_media platform/media mediacore platform/media/src/asf)
set(exercised_chart platform/chart)
set(exercised_browser platform/browser)
set(exercised_tools tools/asfgen tools/asfinfo tools)
# What a test folder uses besides the folders it exercises: the codec tools'
# tests find what they registered as the viewer does (the media layer's lookup).
set(uses_tests/codecsetup platform/media)
# The header reader's tests and its fuzz target hold it to the player's container reader on the same files.
set(uses_tests/recording platform/media/src/asf)
set(uses_fuzz/recording platform/media/src/asf)

# --- Rules ---------------------------------------------------------------------

set(qt_bridges platform/vcl/QtBridge.h platform/media/VideoSurface.h)
# The application's form folders call each other through their form globals.
set(form_folders app dialogs playback recordlist reports settings)

set(rule_platform/rtl std posix iconv toolchain liburing)
set(rule_platform/win std posix toolchain platform/rtl sqlite)
set(rule_platform/vcl std posix toolchain platform/rtl platform/win qt ${qt_bridges} resources)
set(rule_platform/chart std posix platform/rtl platform/win platform/vcl qt ${qt_bridges})
set(rule_platform/browser std posix platform/rtl platform/win platform/vcl qt ${qt_bridges})
set(rule_mediacore std posix toolchain platform/rtl platform/win)
set(rule_platform/media std posix toolchain platform/rtl platform/win platform/vcl mediacore platform/media/src/asf
    platform/asf qt ${qt_bridges} ffmpeg alsa)
# The ASF layout (GUIDs, field places), its bounds and times, and the header
# objects' walk: the C++ library only, below both header readers.
set(rule_platform/asf std)
set(rule_platform/media/src/asf std posix platform/asf)
set(rule_outside std posix platform/rtl platform/win mediacore platform/media ffmpeg recording/ScrambleKey.h)
set(rule_shellcore std platform/rtl platform/win)
# The recording reader walks a header and reads its times as the player's container reader does.
set(rule_recording std platform/rtl platform/win shellcore platform/asf)
set(rule_reportdata std platform/rtl platform/win recording shellcore)
set(rule_setupini std platform/rtl platform/win)
foreach(f ${form_folders})
  set(rule_${f} std platform/rtl platform/win platform/vcl mediacore platform/media platform/chart
      platform/browser recording shellcore ${window_folder_libraries} ${form_folders})
endforeach()
# The dialogs every window uses stand below the windows: forms, the shell core.
set(rule_dialogs std platform/rtl platform/win platform/vcl shellcore)
set(rule_codecsetup std platform/rtl platform/win mediacore shellcore)
set(rule_resources std qt)
set(rule_tools/asfgen std posix ffmpeg recording/ScrambleKey.h platform/rtl platform/win platform/asf)
set(rule_tools/asfinfo std platform/rtl platform/win recording shellcore)
set(rule_tools std posix platform/rtl platform/win ffmpeg recording/ScrambleKey.h platform/asf)
# The tests' support: the virtual display of a test's own speaks to its X server.
set(rule_tests/support std posix gtest linux x11)
set(rule_fuzz std posix)
set(rule_bench std posix)

# What every test, benchmark and fuzz target may use besides the folder it exercises.
set(test_shared std posix toolchain platform/asf tests/support tools/asfgen/FrameStamp.h tests/app/AppFixture.h
    tests/app/ViewerReset.h tests/tools/AsfWalk.h tests/recording/TelemetryRecords.h tests/recording/MadeByHand.h tests/reports/PrintedPage.h)
set(tests_extra gtest)
# Benchmarks that drive the viewer reuse the tests' fixture, which asserts through GoogleTest;
# those that watch the viewer program read the X display's screen.
set(bench_extra bench benchmark gtest tests/outside/PlayerGraph.h x11)
set(fuzz_extra fuzz fuzz/rtl/MemoryIni.h)
# Tests of folders that show windows or pictures look at them through Qt (and
# at the windows' stacking on a virtual display through tests/support).
set(qt_tested platform/vcl platform/media platform/chart platform/browser outside ${form_folders})

# The window tier: a window folder includes another window folder's headers only
# from its seam files, each named with the folders it faces (ViewerWindows.cpp,
# which creates the windows, faces them all). The shell core, the message and progress
# dialogs and the headers that declare no window are open to every window folder
# (so are the one-way libraries, by their rules).
set(window_shared
  dialogs/SDDlg.h dialogs/ProgForm.h recordlist/FileOps.h recordlist/FileList.h
  recordlist/EventKind.h playback/PlayNames.h playback/RegistrationProgram.h)
set(seam_app/ViewerWindows.cpp playback recordlist reports settings)
set(seam_app/MainFormTransport.cpp playback)
set(seam_app/MainFormList.cpp recordlist)
set(seam_app/MainFormIcons.cpp reports)
set(seam_app/MainFormSettings.cpp settings)
set(seam_playback/PlayMain.cpp app)
set(seam_playback/PlayList.cpp recordlist)
set(seam_recordlist/ListMain.cpp app)
set(seam_recordlist/ListPlayer.cpp playback)
set(seam_settings/SettingsMain.cpp app)
set(seam_reports/ReportsMain.cpp app)
set(seam_reports/KYTSheetPrint.cpp settings)
# The progress window is its runs': outside dialogs/ no window file reaches into
# the form's members (a long operation asks its TProgressRun, the main window's
# close the run's statics). The check reads the lines that use them.
set(run_owned_form "ProgForm->")

# Rule paths, longest first, so that the innermost rule holds.
set(rule_paths
  platform/media/src/asf platform/asf platform/rtl platform/win platform/vcl platform/media platform/chart
  platform/browser shellcore tools/asfgen tools/asfinfo tests/support
  outside recording ${form_folders} codecsetup resources tools fuzz bench)

# --- Outside libraries ---------------------------------------------------------

set(std_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
  climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal
  cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution
  filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
  ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
  assert.h ctype.h errno.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h stdarg.h stddef.h
  stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h)
set(posix_headers dirent.h dlfcn.h elf.h fcntl.h fnmatch.h ftw.h glob.h grp.h link.h poll.h pthread.h pwd.h sched.h
    semaphore.h spawn.h strings.h syslog.h termios.h unistd.h)

# The component of an angle-bracket include that is no file of the tree, or "".
function(library_component inc out)
  set(c "")
  if(inc IN_LIST std_headers)
    set(c std)
  elseif(inc IN_LIST posix_headers OR inc MATCHES "^(sys|arpa|netinet|net)/")
    set(c posix)
  elseif(inc MATCHES "^Q[A-Za-z0-9]*$|^Qt[A-Za-z0-9]+/")
    set(c qt)
  elseif(inc MATCHES "^lib(av|sw)[a-z]+/")
    set(c ffmpeg)
  elseif(inc STREQUAL "sqlite3.h")
    set(c sqlite)
  elseif(inc STREQUAL "iconv.h")
    set(c iconv)
  elseif(inc MATCHES "^linux/")
    set(c linux)
  elseif(inc STREQUAL "liburing.h" OR inc MATCHES "^liburing/")
    set(c liburing)
  elseif(inc STREQUAL "cxxabi.h")
    set(c toolchain)
  elseif(inc MATCHES "^alsa/")
    set(c alsa)
  elseif(inc MATCHES "^X11/")
    set(c x11)
  elseif(inc MATCHES "^(gtest|gmock)/")
    set(c gtest)
  elseif(inc MATCHES "^benchmark/")
    set(c benchmark)
  elseif(inc MATCHES "^(jpeglib|turbojpeg)\\.h$")
    set(c jpeg)
  elseif(inc STREQUAL "png.h")
    set(c png)
  elseif(inc STREQUAL "zlib.h")
    set(c zlib)
  endif()
  set(${out} "${c}" PARENT_SCOPE)
endfunction()

# The component of a link item that is no target of the tree, or "". pkg-config
# targets are named by their prefix (PkgConfig::MEDIA_FFMPEG, PkgConfig::ALSA).
function(link_component item out)
  set(c "")
  if(item MATCHES "^Qt6?::")
    set(c qt)
  elseif(item MATCHES "^GTest::")
    set(c gtest)
  elseif(item MATCHES "^benchmark::")
    set(c benchmark)
  elseif(item STREQUAL "SQLite::SQLite3")
    set(c sqlite)
  elseif(item STREQUAL "Threads::Threads")
    set(c std)
  elseif(item STREQUAL "dl")
    set(c posix)
  elseif(item MATCHES "^PkgConfig::([A-Z0-9]+_)*FFMPEG$")
    set(c ffmpeg)
  elseif(item MATCHES "^PkgConfig::([A-Z0-9]+_)*ALSA$")
    set(c alsa)
  elseif(item MATCHES "^PkgConfig::([A-Z0-9]+_)*LIBURING$")
    set(c liburing)
  elseif(item MATCHES "^X11::")
    set(c x11)
  endif()
  set(${out} "${c}" PARENT_SCOPE)
endfunction()

# --- Resolution ----------------------------------------------------------------

# The library of its own (a one-way library of a window folder, the media core)
# that a file is built into, or "".
function(library_of rel out)
  foreach(lib ${file_libraries})
    if(rel MATCHES "${library_files_${lib}}")
      set(${out} ${lib} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The rule path that holds a path relative to SOURCE_DIR, or "" (no rule).
# tests/X/..., bench/X/... and fuzz/X/... give "tests/X", "bench/X", "fuzz/X".
function(component_of rel out)
  if(rel IN_LIST file_components)
    set(${out} "${rel}" PARENT_SCOPE)
    return()
  endif()
  library_of("${rel}" lib)
  if(lib)
    set(${out} ${lib} PARENT_SCOPE)
    return()
  endif()
  if(rel MATCHES "^tests/support/")
    set(${out} tests/support PARENT_SCOPE)
    return()
  endif()
  if(rel MATCHES "^(tests|bench|fuzz)/([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}" PARENT_SCOPE)
    return()
  endif()
  foreach(p ${rule_paths})
    if(rel STREQUAL p OR rel MATCHES "^${p}/")
      set(${out} "${p}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# What a component may use (its own component included); unset when it has no rule.
function(allowed_for comp out)
  if(DEFINED rule_${comp})
    set(${out} ${comp} ${rule_${comp}} PARENT_SCOPE)
    return()
  endif()
  if(comp MATCHES "^(tests|bench|fuzz)/(.+)$")
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    set(targets ${name})
    if(DEFINED exercised_${name})
      set(targets ${exercised_${name}})
    endif()
    set(all ${comp} ${test_shared} ${${kind}_extra} ${uses_${comp}})
    foreach(t ${targets})
      if(NOT DEFINED rule_${t})
        unset(${out} PARENT_SCOPE)
        return()
      endif()
      list(APPEND all ${t} ${rule_${t}})
      if(kind STREQUAL "tests" AND t IN_LIST qt_tested)
        list(APPEND all qt ${qt_bridges})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES all)
    set(${out} ${all} PARENT_SCOPE)
    return()
  endif()
  unset(${out} PARENT_SCOPE)
endfunction()

# The path (relative to SOURCE_DIR) of the tree's file an include names, or "".
set(include_roots . platform tests platform/media/src)
function(resolve_include file_dir inc quoted out)
  set(candidates "")
  if(quoted)
    list(APPEND candidates "${file_dir}/${inc}")
  endif()
  foreach(root ${include_roots})
    list(APPEND candidates "${SOURCE_DIR}/${root}/${inc}")
  endforeach()
  foreach(c ${candidates})
    if(EXISTS "${c}" AND NOT IS_DIRECTORY "${c}")
      file(REAL_PATH "${c}" abs)
      file(RELATIVE_PATH rel "${SOURCE_DIR_REAL}" "${abs}")
      set(${out} "${rel}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# --- Includes ------------------------------------------------------------------

file(REAL_PATH "${SOURCE_DIR}" SOURCE_DIR_REAL)
set(failures "")

# A file component is its own folder's as well.
foreach(f ${file_components})
  get_filename_component(d "${f}" DIRECTORY)
  component_of("${d}/" home_of_${f})
endforeach()

tree_sources(files "${SOURCE_DIR}")

set(checked_files 0)
set(cross_window_files "")
foreach(rel ${files})
  get_filename_component(dir "${SOURCE_DIR}/${rel}" DIRECTORY)
  # A file component (a shared header) keeps the rules of the folder it lies in;
  # a one-way library's file keeps its library's.
  get_filename_component(rel_dir "${rel}" DIRECTORY)
  library_of("${rel}" comp)
  if(NOT comp)
    component_of("${rel_dir}/" comp)
  endif()
  if(NOT comp)
    component_of("${rel}" comp)
  endif()
  allowed_for("${comp}" allowed)
  if(NOT comp OR NOT DEFINED allowed)
    string(APPEND failures "  ${rel}: its folder has no dependency rule\n")
    continue()
  endif()
  math(EXPR checked_files "${checked_files} + 1")
  file(STRINGS "${SOURCE_DIR}/${rel}" lines REGEX "^[ \t]*#[ \t]*include|${run_owned_form}")
  set(reaches_form OFF)
  foreach(line ${lines})
    if(NOT line MATCHES "^[ \t]*#[ \t]*include")
      # A line that uses the progress window's members (or a piece of one cut at a ";").
      if(line MATCHES "${run_owned_form}" AND comp IN_LIST form_folders AND NOT comp STREQUAL "dialogs"
         AND NOT reaches_form)
        set(reaches_form ON)
        string(APPEND failures "  ${rel}: reaches into the progress window (${run_owned_form}) outside dialogs/; "
                               "its run (TProgressRun) does that\n")
      endif()
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      string(APPEND failures "  ${rel}: unreadable include: ${line}\n")
      continue()
    endif()
    set(inc "${CMAKE_MATCH_2}")
    set(quoted OFF)
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(quoted ON)
    endif()
    set(used "")
    set(target "")
    if(NOT quoted)
      library_component("${inc}" used)
    endif()
    if(NOT used)
      resolve_include("${dir}" "${inc}" ${quoted} target)
      if(target)
        component_of("${target}" used)
        if(NOT used)
          set(used "${target}")
        endif()
      endif()
    endif()
    if(NOT used)
      string(APPEND failures "  ${rel}: ${inc} names no known library or file of the tree\n")
    elseif(NOT used IN_LIST allowed AND NOT "${home_of_${used}}" STREQUAL comp)
      string(APPEND failures "  ${rel}: ${inc} (${used}) is not allowed in ${comp}\n")
    elseif(rel IN_LIST window_shared AND used IN_LIST form_folders AND NOT target IN_LIST window_shared)
      # A header open to every window folder would pass on what it includes.
      string(APPEND failures "  ${rel}: ${inc} is a window header of ${used}, included by a header open to "
                             "every window folder\n")
    elseif(comp IN_LIST form_folders AND used IN_LIST form_folders AND NOT used STREQUAL comp
           AND NOT target IN_LIST window_shared)
      list(APPEND cross_window_files "${rel}")
      if(NOT used IN_LIST seam_${rel})
        string(APPEND failures "  ${rel}: ${inc} is a window header of ${used}, included outside a seam file\n")
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES cross_window_files)
list(LENGTH cross_window_files cross_window_count)

# --- Links ---------------------------------------------------------------------

set(checked_targets 0)
if(LINK_GRAPH)
  if(NOT EXISTS "${LINK_GRAPH}")
    message(FATAL_ERROR "The link graph ${LINK_GRAPH} is missing; configure the build again.")
  endif()
  # Lines: "target|NAME|FOLDER" and "link|NAME|ITEM".
  file(STRINGS "${LINK_GRAPH}" graph)
  foreach(line ${graph})
    string(REPLACE "|" ";" f "${line}")
    list(GET f 0 kind)
    if(kind STREQUAL "target")
      list(GET f 1 name)
      list(GET f 2 folder)
      set(folder_of_${name} "${folder}")
    endif()
  endforeach()
  foreach(line ${graph})
    string(REPLACE "|" ";" f "${line}")
    list(GET f 0 kind)
    if(NOT kind STREQUAL "link")
      continue()
    endif()
    list(GET f 1 name)
    list(GET f 2 item)
    set(folder "${folder_of_${name}}")
    if(DEFINED target_component_${name})
      set(comp ${target_component_${name}})
    else()
      component_of("${folder}/" comp)
    endif()
    allowed_for("${comp}" allowed)
    if(NOT comp OR NOT DEFINED allowed)
      string(APPEND failures "  target ${name} (${folder}): its folder has no dependency rule\n")
      continue()
    endif()
    # Targets of the tree are named by their component, others by library.
    set(used "")
    if(DEFINED target_component_${item})
      set(used ${target_component_${item}})
    elseif(DEFINED folder_of_${item})
      component_of("${folder_of_${item}}/" used)
    else()
      link_component("${item}" used)
    endif()
    if(NOT used)
      string(APPEND failures "  target ${name} (${folder}): link ${item} names no known library or target\n")
    elseif(NOT used IN_LIST allowed AND NOT "${home_of_${used}}" STREQUAL comp)
      string(APPEND failures "  target ${name} (${folder}): link ${item} (${used}) is not allowed in ${comp}\n")
    endif()
    if(DEFINED folder_of_${item})
      list(APPEND links_of_${name} ${item})
    endif()
    math(EXPR checked_targets "${checked_targets} + 1")
  endforeach()

  # No circle: targets that link no target left, and targets that no target
  # left links, are taken away until none is; what stays goes round in a circle.
  set(left "")
  foreach(line ${graph})
    if(line MATCHES "^target\\|([^|]+)\\|")
      list(APPEND left ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(took ON)
  while(took)
    set(took OFF)
    set(linked "")
    foreach(t ${left})
      set(waits OFF)
      foreach(d ${links_of_${t}})
        if(d IN_LIST left)
          set(waits ON)
          list(APPEND linked ${d})
        endif()
      endforeach()
      if(NOT waits)
        list(REMOVE_ITEM left ${t})
        set(took ON)
      endif()
    endforeach()
    foreach(t ${left})
      if(NOT t IN_LIST linked)
        list(REMOVE_ITEM left ${t})
        set(took ON)
      endif()
    endforeach()
  endwhile()
  if(left)
    list(JOIN left ", " circle)
    string(APPEND failures "  link lines go round in a circle through the targets ${circle}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "Includes and links that break the folder dependency rules (docs/architecture.md):\n${failures}")
endif()
message(STATUS "dependency rules hold: ${checked_files} files, ${checked_targets} link items; "
               "${cross_window_count} window files include another window folder's headers")
