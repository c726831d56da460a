// The map of the vehicle's trip: land, coastline and borders from the packaged
// Natural Earth outline (always there, also without a network; laid out by
// LayOutline.js), map tiles over it once they load, the trace of every position
// sent and the vehicle's marker turned to its heading.
(function () {
  "use strict";

  // Zoom on the first position: close in over tiles; over the outline alone
  // wide enough for the coast and borders around, close enough for a trip.
  var TileZoom = 15;
  var OutlineZoom = 11;
  // The map follows the vehicle once it leaves the middle of the view.
  var KeepInside = -0.2;

  var map = L.map("map", {
    center: [36.0, 138.0],
    zoom: 5,
    preferCanvas: true,
    fadeAnimation: false,
    zoomAnimation: false,
    markerZoomAnimation: false,
    worldCopyJump: true
  });

  L.control.scale({ imperial: false }).addTo(map);

  // The outline under the tiles: land, then coastline, then borders, each
  // kind in a pane (and a canvas) of its own so a piece added later stays in
  // its kind's place. Only the pieces around the view are on the map, at the
  // level of detail of the zoom; the pieces change with the view.
  var Kinds = [
    // Land unsimplified: a piece's cut runs along its cell's edge and back,
    // which shows as a hairline once simplified apart.
    { name: "land", zIndex: 150, style: { stroke: false, fillColor: "#f1ecdc", fillOpacity: 1, smoothFactor: 0 } },
    { name: "coast", zIndex: 160, style: { color: "#5d6f58", weight: 1, fill: false } },
    { name: "borders", zIndex: 170, style: { color: "#8c6d9e", weight: 1.5, dashArray: "5 3", fill: false } }
  ];
  // The pieces drawn reach this share of the view's size beyond it.
  var OutlineMargin = 0.5;
  var outline = window.MapOutline;
  var outlineLayers = {};
  var outlineShown = {};

  Kinds.forEach(function (kind) {
    map.createPane("outline-" + kind.name).style.zIndex = kind.zIndex;
    kind.renderer = L.canvas({ pane: "outline-" + kind.name });
  });

  // The numbers written in text from one position up to another.
  function numbers(text, from, to) {
    var value = numbers.value;
    if (!value) {
      value = numbers.value = {};
      for (var d = 0; d < outline.digits.length; ++d) value[outline.digits.charCodeAt(d)] = d;
    }
    var list = [];
    var at = from;
    while (at < to) {
      var number = 0;
      var scale = 1;
      var digit;
      do {
        digit = value[text.charCodeAt(at++)];
        number += (digit & 31) * scale;
        scale *= 32;
      } while (digit & 32);
      list.push(number % 2 ? -(number + 1) / 2 : number / 2);
    }
    return list;
  }

  // The pieces of one kind at one level, read at their first use: their
  // edges and where their parts lie in the text.
  function piecesOf(packed) {
    if (packed.pieces) return packed.pieces;
    var n = numbers(packed.index, 0, packed.index.length);
    var pieces = [];
    var west = 0;
    var south = 0;
    var start = 0;
    for (var i = 0; i < n.length; ) {
      west += n[i];
      south += n[i + 1];
      var piece = { west: west, south: south, east: west + n[i + 2], north: south + n[i + 3], parts: [] };
      var count = n[i + 4];
      i += 5;
      for (var k = 0; k < count; ++k, ++i) {
        piece.parts.push([start, start + n[i]]);
        start += n[i];
      }
      pieces.push(piece);
    }
    packed.pieces = pieces;
    return pieces;
  }

  // One part of a piece of the level as positions, shift degrees east.
  function positions(level, text, part, shift) {
    var n = numbers(text, part[0], part[1]);
    var points = [];
    var x = 0;
    var y = 0;
    for (var i = 0; i + 1 < n.length; i += 2) {
      x += n[i];
      y += n[i + 1];
      points.push(L.latLng(level.origin[1] + y * level.unit[1], level.origin[0] + x * level.unit[0] + shift));
    }
    return points;
  }

  function pieceLayer(level, kind, piece, shift) {
    var packed = level[kind.name];
    var parts = piece.parts.map(function (part) { return positions(level, packed.text, part, shift); });
    var options = L.extend({ interactive: false, renderer: kind.renderer }, kind.style);
    return kind.name === "land" ? L.polygon(parts, options) : L.polyline(parts[0], options);
  }

  function showOutline() {
    if (!outline) return;
    var levelIndex = 0;
    outline.levels.forEach(function (level, i) {
      if (level.minZoom <= map.getZoom()) levelIndex = i;
    });
    var level = outline.levels[levelIndex];
    var view = map.getBounds().pad(OutlineMargin);
    var west = (view.getWest() - level.origin[0]) / level.unit[0];
    var east = (view.getEast() - level.origin[0]) / level.unit[0];
    var south = (view.getSouth() - level.origin[1]) / level.unit[1];
    var north = (view.getNorth() - level.origin[1]) / level.unit[1];
    var wanted = {};
    // Beside the antimeridian the view reaches into the world's copy east or west.
    [-360, 0, 360].forEach(function (shift) {
      var offset = shift / level.unit[0];
      Kinds.forEach(function (kind) {
        var packed = level[kind.name];
        piecesOf(packed).forEach(function (piece, i) {
          if (piece.east + offset < west || piece.west + offset > east || piece.north < south || piece.south > north) return;
          var key = levelIndex + kind.name + i + "@" + shift;
          wanted[key] = true;
          if (outlineShown[key]) return;
          if (!outlineLayers[key]) outlineLayers[key] = pieceLayer(level, kind, piece, shift);
          outlineShown[key] = outlineLayers[key].addTo(map);
        });
      });
    });
    Object.keys(outlineShown).forEach(function (key) {
      if (wanted[key]) return;
      map.removeLayer(outlineShown[key]);
      delete outlineShown[key];
    });
  }
  map.on("moveend", showOutline);
  showOutline();

  var tiles = null;
  var tilesLoaded = false;
  var settings = window.MapTiles;
  if (settings && settings.url) {
    tiles = L.tileLayer(settings.url, { maxZoom: 19, attribution: settings.attribution || "" });
    tiles.on("tileload", function () { tilesLoaded = true; });
    // No answer from the tile server: the outline alone, at its own zoom.
    tiles.on("tileerror", function () {
      if (tilesLoaded || !tiles) return;
      map.removeLayer(tiles);
      tiles = null;
      if (marker && map.getZoom() > OutlineZoom) map.setView(marker.getLatLng(), OutlineZoom);
    });
    tiles.addTo(map);
  }

  var trace = L.polyline([], { color: "#d7191c", weight: 3, opacity: 0.9, interactive: false }).addTo(map);
  var marker = null;

  function carIcon(heading) {
    return L.divIcon({
      className: "car-icon",
      iconSize: [26, 26],
      iconAnchor: [13, 13],
      html: '<svg width="26" height="26" viewBox="-13 -13 26 26" style="transform: rotate(' + heading + 'deg)">' +
            '<circle r="11" fill="#1f5fbf" stroke="#ffffff" stroke-width="2"/>' +
            '<path d="M0,-8 L6,5 L0,2 L-6,5 Z" fill="#ffffff"/></svg>'
    });
  }

  // The vehicle at latitude and longitude (decimal degrees) heading the given
  // degrees clockwise from north; the position joins the trace.
  window.CarMarker = function (latitude, longitude, heading, flag) {
    var at = L.latLng(Number(latitude), Number(longitude));
    trace.addLatLng(at);
    if (!marker) {
      marker = L.marker(at, { icon: carIcon(heading), interactive: false, keyboard: false }).addTo(map);
      map.setView(at, tiles ? TileZoom : OutlineZoom);
    } else {
      marker.setLatLng(at);
      marker.setIcon(carIcon(heading));
      if (!map.getBounds().pad(KeepInside).contains(at)) map.panTo(at, { animate: false });
    }
    window.LastCarMarker = [latitude, longitude, heading, flag];
    window.CarMarkerCount = (window.CarMarkerCount || 0) + 1;
    return true;
  };

  // Forgets the trace; the marker stays where it is.
  window.ClearCarTrace = function () {
    trace.setLatLngs([]);
    return true;
  };

  // For whoever reads the page back: the positions of the trace.
  window.CarTrace = function () {
    return trace.getLatLngs().map(function (p) { return [p.lat, p.lng]; });
  };

  window.LastCarMarker = null;
  window.CarMarkerCount = 0;
})();
