# Lays out the map page and what it loads into one folder, the application
# folder's Icon/ as the viewer finds it:
#   googleMap.html, map/map.js, map/map.css     the page (this folder)
#   map/leaflet/                                Leaflet (Debian's libjs-leaflet)
#   map/outline.js                              the Natural Earth outline (npm's
#                                               world-atlas, read with its
#                                               topojson-client), cut into pieces
#                                               by LayOutline.js
#   map/tiles.js                                the tile server, or none
#
#   cmake -DOUT=<folder> [-DTILES=none] [-DNODE=<node>] -P LayMapPage.cmake
#
# The packages and node come from scripts/setup; a missing one stops with its
# name.
cmake_minimum_required(VERSION 3.25)

set(SRC ${CMAKE_CURRENT_LIST_DIR})
if(NOT LEAFLET)
  set(LEAFLET /usr/share/javascript/leaflet)
endif()
if(NOT MODULES)
  set(MODULES ${SRC}/node_modules)
endif()
if(NOT OUT)
  message(FATAL_ERROR "LayMapPage: OUT (the folder to lay the page out in) is not set")
endif()

set(outline_sources ${SRC}/LayOutline.js ${MODULES}/topojson-client/dist/topojson-client.js)
foreach(scale 110m 50m 10m)
  list(APPEND outline_sources ${MODULES}/world-atlas/countries-${scale}.json)
endforeach()
foreach(need ${LEAFLET}/leaflet.js ${LEAFLET}/leaflet.css ${outline_sources})
  if(NOT EXISTS ${need})
    message(FATAL_ERROR "LayMapPage: ${need} is missing; scripts/setup installs it")
  endif()
endforeach()
if(NOT NODE)
  find_program(NODE NAMES node nodejs)
endif()
if(NOT NODE)
  message(FATAL_ERROR "LayMapPage: node is missing; scripts/setup installs it")
endif()

file(MAKE_DIRECTORY ${OUT}/map/leaflet/images)
foreach(f googleMap.html)
  configure_file(${SRC}/${f} ${OUT}/${f} COPYONLY)
endforeach()
foreach(f map.js map.css)
  configure_file(${SRC}/${f} ${OUT}/map/${f} COPYONLY)
endforeach()
foreach(f leaflet.js leaflet.css)
  configure_file(${LEAFLET}/${f} ${OUT}/map/leaflet/${f} COPYONLY)
endforeach()
file(GLOB images ${LEAFLET}/images/*.png)
foreach(f ${images})
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${OUT}/map/leaflet/images/${name} COPYONLY)
endforeach()

# The outline as a script, so the page reads it from a file address without a
# request of its own.
set(outline_js ${OUT}/map/outline.js)
set(stale FALSE)
foreach(source ${outline_sources})
  if(${source} IS_NEWER_THAN ${outline_js})
    set(stale TRUE)
  endif()
endforeach()
if(stale)
  execute_process(COMMAND ${NODE} ${SRC}/LayOutline.js ${MODULES} ${outline_js}.new RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE ${outline_js}.new)
    message(FATAL_ERROR "LayMapPage: LayOutline.js failed (${failed})")
  endif()
  file(RENAME ${outline_js}.new ${outline_js})
endif()

if(TILES STREQUAL "none")
  set(tiles "window.MapTiles = null;\n")
else()
  set(tiles "window.MapTiles = {\n  url: \"https://tile.openstreetmap.org/{z}/{x}/{y}.png\",\n  attribution: \"&copy; OpenStreetMap contributors\"\n};\n")
endif()
file(CONFIGURE OUTPUT ${OUT}/map/tiles.js CONTENT "${tiles}" @ONLY)
