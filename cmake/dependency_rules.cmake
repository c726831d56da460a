# Which headers each folder may not include. Run with -DSOURCE_DIR=... -P.
# Platform headers are reached as <rtl/...>, <win/...>, <vcl/...>, <media/...>,
# <chart/...>, <browser/...>; toolkit and library headers only inside platform/.
set(qt_and_media "^(Q[A-Za-z]+|Qt[A-Za-z]+/.*|libav[a-z]+/.*|libsw[a-z]+/.*|sqlite3\\.h|alsa/.*|jpeglib\\.h|turbojpeg\\.h|png\\.h|zlib\\.h|iconv\\.h|dlfcn\\.h|pthread\\.h|unistd\\.h|sys/.*)$")

set(rules
  # folder            forbidden include pattern
  "platform/rtl"      "^(win|vcl|media|chart|browser|app|recording)/|^(Q[A-Za-z]+|Qt[A-Za-z]+/.*|libav[a-z]+/.*|sqlite3\\.h)$"
  "platform/win"      "^(vcl|media|chart|browser|app|recording)/|^(Q[A-Za-z]+|Qt[A-Za-z]+/.*|libav[a-z]+/.*)$"
  "platform/media"    "^(chart|browser|app|recording|playback|recordlist|reports|settings)/"
  "platform/chart"    "^(win|media|browser|app|recording)/"
  "platform/browser"  "^(media|chart|app|recording)/"
  "recording"         "^(vcl|media|chart|browser|playback|recordlist|reports|settings|codecsetup)/|${qt_and_media}"
  "app"               "${qt_and_media}"
  "playback"          "${qt_and_media}"
  "recordlist"        "${qt_and_media}"
  "reports"           "${qt_and_media}"
  "settings"          "${qt_and_media}"
  "codecsetup"        "${qt_and_media}"
)

set(failures "")
list(LENGTH rules n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET rules ${i} folder)
  list(GET rules ${j} pattern)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" inc "${line}")
      if(inc MATCHES "${pattern}")
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
        string(APPEND failures "  ${rel}: ${inc}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that break the folder dependency rules:\n${failures}")
endif()
message(STATUS "dependency rules hold")
