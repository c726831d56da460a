# Lays out the map page and what it loads into one folder, the application
# folder's Icon/ as the viewer finds it:
#   googleMap.html, map/map.js, map/map.css     the page (this folder)
#   map/leaflet/                                Leaflet (Debian's libjs-leaflet)
#   map/topojson-client.min.js, map/outline.js  the TopoJSON reader and the
#                                               Natural Earth outline (npm)
#   map/tiles.js                                the tile server, or none
#
#   cmake -DOUT=<folder> [-DTILES=none] -P LayMapPage.cmake
#
# The packages come from scripts/setup; a missing one stops with its name.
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

set(outline_json ${MODULES}/world-atlas/countries-10m.json)
set(topojson_js ${MODULES}/topojson-client/dist/topojson-client.min.js)
foreach(need ${LEAFLET}/leaflet.js ${LEAFLET}/leaflet.css ${outline_json} ${topojson_js})
  if(NOT EXISTS ${need})
    message(FATAL_ERROR "LayMapPage: ${need} is missing; scripts/setup installs it")
  endif()
endforeach()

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
configure_file(${topojson_js} ${OUT}/map/topojson-client.min.js COPYONLY)

# The outline as a script, so the page reads it from a file address without a
# request of its own.
if(NOT EXISTS ${OUT}/map/outline.js OR ${outline_json} IS_NEWER_THAN ${OUT}/map/outline.js)
  file(READ ${outline_json} outline)
  file(WRITE ${OUT}/map/outline.js "window.MapOutline = ${outline};\n")
endif()

if(TILES STREQUAL "none")
  set(tiles "window.MapTiles = null;\n")
else()
  set(tiles "window.MapTiles = {\n  url: \"https://tile.openstreetmap.org/{z}/{x}/{y}.png\",\n  attribution: \"&copy; OpenStreetMap contributors\"\n};\n")
endif()
file(CONFIGURE OUTPUT ${OUT}/map/tiles.js CONTENT "${tiles}" @ONLY)
