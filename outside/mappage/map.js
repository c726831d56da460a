// The map of the vehicle's trip: land, coastline and borders from the packaged
// Natural Earth outline (always there, also without a network), map tiles over
// it once they load, the trace of every position sent and the vehicle's marker
// turned to its heading.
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

  var world = window.MapOutline;
  if (world && window.topojson) {
    L.geoJSON(topojson.feature(world, world.objects.land), {
      interactive: false,
      style: { color: "#5d6f58", weight: 1, fillColor: "#f1ecdc", fillOpacity: 1 }
    }).addTo(map);
    L.geoJSON(topojson.mesh(world, world.objects.countries, function (a, b) { return a !== b; }), {
      interactive: false,
      style: { color: "#8c6d9e", weight: 1.5, dashArray: "5 3", fill: false }
    }).addTo(map);
  }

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
