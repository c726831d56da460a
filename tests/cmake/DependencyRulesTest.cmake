# The dependency check over a copy of the sources: the copy passes as it is, and
# each planted violation (one at a time) makes it fail and name the culprit.
#
#   cmake -DSOURCE_DIR=... -DLINK_GRAPH=... -DRULES=... -DTREE_SOURCES=... -DWORK_DIR=... -P DependencyRulesTest.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PlantedChecks.cmake)
file(COPY_FILE ${LINK_GRAPH} ${WORK_DIR}/link_graph.txt)

# Runs the check on the copy; `expect` is PASS or a text the failure must name.
function(check name expect)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${copy} -DLINK_GRAPH=${WORK_DIR}/link_graph.txt -P ${RULES}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  planted_verdict("${name}" "${expect}" "${rc}" "${out}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Adds a line to a file of the copy, checks, and restores the file.
function(plant_line name file line expect)
  file(READ ${copy}/${file} saved)
  file(APPEND ${copy}/${file} "${line}\n")
  check("${name}" "${expect}")
  file(WRITE ${copy}/${file} "${saved}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Adds lines to the copy's link graph, checks, and restores it.
function(plant_link name lines expect)
  file(READ ${WORK_DIR}/link_graph.txt saved)
  file(APPEND ${WORK_DIR}/link_graph.txt "${lines}")
  check("${name}" "${expect}")
  file(WRITE ${WORK_DIR}/link_graph.txt "${saved}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check(unchanged PASS)

plant(forms_layer_includes_main_window platform/vcl/Planted.cpp
  "#include \"app/MainForm.h\"\n" "platform/vcl/Planted.cpp: app/MainForm.h")
plant(outside_includes_qt outside/ffdshow/Planted.cpp
  "#include <QWidget>\n" "outside/ffdshow/Planted.cpp: QWidget")
plant(tool_includes_qt tools/asfgen/Planted.cpp
  "#include <QImage>\n" "tools/asfgen/Planted.cpp: QImage")
plant(recording_includes_form recording/Planted.h
  "#include \"dialogs/SDDlg.h\"\n" "recording/Planted.h: dialogs/SDDlg.h")
plant(shell_core_includes_forms_layer shellcore/Planted.cpp
  "#include <vcl/Forms.h>\n" "shellcore/Planted.cpp: vcl/Forms.h")
plant(application_includes_posix playback/Planted.cpp
  "#include <unistd.h>\n" "playback/Planted.cpp: unistd.h")
plant(window_header_outside_seam recordlist/Planted.cpp
  "#include \"playback/PlayControl.h\"\n" "recordlist/Planted.cpp: playback/PlayControl.h is a window header")
# The recording reader shares the container reader's times, nothing else of it.
plant(recording_includes_container_reader recording/Planted.cpp
  "#include \"platform/media/src/asf/AsfParser.h\"\n"
  "recording/Planted.cpp: platform/media/src/asf/AsfParser.h (platform/media/src/asf) is not allowed")
plant(unknown_include recording/Planted.cpp
  "#include \"NoSuchHeader.h\"\n" "recording/Planted.cpp: NoSuchHeader.h names no known")
plant(folder_without_rule newfolder/Planted.cpp
  "#include <string>\n" "newfolder/Planted.cpp: its folder has no dependency rule")
# The one-way libraries in window folders use no window and no forms layer.
plant_line(report_data_includes_window_header reports/DiagnosisScores.cpp
  "#include \"reports/KYTSheet.h\"" "reports/DiagnosisScores.cpp: reports/KYTSheet.h (reports) is not allowed")
plant_line(report_data_includes_main_window reports/DiagnosisReport.h
  "#include \"app/MainForm.h\"" "reports/DiagnosisReport.h: app/MainForm.h (app) is not allowed")
plant_line(report_data_includes_forms_layer reports/DiagnosisRecords.h
  "#include <vcl/Forms.h>" "reports/DiagnosisRecords.h: vcl/Forms.h (platform/vcl) is not allowed")
plant_line(recorder_settings_include_settings_window settings/RecorderSettings.cpp
  "#include \"settings/TimeSet.h\"" "settings/RecorderSettings.cpp: settings/TimeSet.h (settings) is not allowed")
# A header open to every window folder passes on no window header, its own folder's
# neither (the program's entry includes recordlist/FileOps.h).
plant_line(window_header_through_open_header recordlist/FileOps.h
  "#include \"recordlist/ListControl.h\""
  "recordlist/FileOps.h: recordlist/ListControl.h is a window header of recordlist, included by a header open")
# The progress window is reached through its run, outside dialogs/.
plant(window_reaches_into_progress_window recordlist/Planted.cpp
  "void Planted() { ProgForm->BtnStop->Visible = true; }\n"
  "recordlist/Planted.cpp: reaches into the progress window")
# The codec tools use the media core only: not the graph, its renderers or the media layer's other files.
plant(codec_tools_include_media_layer codecsetup/Planted.cpp
  "#include <media/FilterLookup.h>\n" "codecsetup/Planted.cpp: media/FilterLookup.h (platform/media) is not allowed")
plant_line(media_core_includes_media_layer platform/media/src/ComCore.cpp
  "#include <media/FilterLookup.h>"
  "platform/media/src/ComCore.cpp: media/FilterLookup.h (platform/media) is not allowed in mediacore")

plant_link(recording_links_application "link|recording|windows\n"
  "target recording (recording): link windows")
plant_link(tool_links_qt "link|asfgen|Qt6::Gui\n" "target asfgen (tools/asfgen): link Qt6::Gui")
plant_link(outside_links_application "link|ffdshow|shellcore\n" "target ffdshow (outside): link shellcore")
plant_link(unknown_link "link|recording|somelib\n" "link somelib names no known")
plant_link(report_data_links_windows "link|reportdata|windows\n"
  "target reportdata (reports): link windows (app) is not allowed")
plant_link(recorder_settings_link_windows "link|setupini|windows\n"
  "target setupini (settings): link windows (app) is not allowed")
plant_link(codec_tools_link_media_layer "link|codecsetup|media\n"
  "target codecsetup (codecsetup): link media (platform/media) is not allowed in codecsetup")
plant_link(media_core_links_media_layer "link|mediacore|vcl\n"
  "target mediacore (platform/media): link vcl (platform/vcl) is not allowed in mediacore")
# Circles: one inside the media folder (whose link also breaks the media core's
# rule), and one whose links the folders' rules allow.
plant_link(circle_inside_a_folder "link|mediacore|media\n"
  "link lines go round in a circle through the targets mediacore, media\n")
plant_link(circle_of_allowed_links "link|windows|viewerentry\n"
  "link lines go round in a circle through the targets windows, viewerentry\n")

file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  message(FATAL_ERROR "Planted violations that the dependency check missed:\n${failures}")
endif()
message(STATUS "the dependency check catches every planted violation")
