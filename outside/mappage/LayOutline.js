// Lays the Natural Earth outline out for the map page: land, coastline and
// country borders of world-atlas at three levels of detail, cut into pieces of
// a few degrees so the page draws only the pieces around the view.
//
//   node LayOutline.js <node_modules folder> <outline.js to write>
//
// The file sets window.MapOutline:
//   digits    the 64 characters the numbers are written with
//   levels    [{ minZoom, unit, origin, land, coast, borders }] by rising
//             minZoom; a view at zoom z uses the last level with minZoom <= z.
//             unit: degrees of longitude and latitude per coordinate step,
//             origin: the longitude and latitude of position 0 (the source's
//             own grid, so its points are whole steps)
// Each of land, coast and borders is { index, text }, two texts of numbers.
// index holds, piece by piece: its west and south edge (each the step from
// the piece before), its width and height, its number of parts, and each
// part's length in text. text holds the parts one after the other: a part is
// a ring (land: the outer ring, then its holes) or a line, as longitude and
// latitude pairs, each the step from the pair before (the first from 0).
// Positions are in coordinate steps. A number is written as a zigzag number
// (n >= 0 as 2n, n < 0 as -2n - 1) in groups of 5 bits, low group first, each
// group a digit with 32 added while more groups follow.
// Land pieces are filled only: where a piece is cut at its cell's edge the cut
// is no coastline. Cut land overlaps its neighbours by Overlap degrees so no
// seam shows between them. Lines are cut where they leave a cell's size and
// each piece begins where the one before ended. Nothing crosses the
// antimeridian.
"use strict";

const fs = require("fs");
const path = require("path");

// The grid of the level being laid out: { unit: [lon, lat], origin: [lon, lat] }.
let Grid = null;
const Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const Overlap = 0.02;
const MaxLinePoints = 400;
// cell: the pieces' size in degrees (0: no cutting).
const Levels = [
  { minZoom: 0, source: "countries-110m.json", cell: 0 },
  { minZoom: 3, source: "countries-50m.json", cell: 10 },
  { minZoom: 6, source: "countries-10m.json", cell: 2.5 },
];

function writeNumber(value) {
  let v = value < 0 ? -2 * value - 1 : 2 * value;
  let text = "";
  while (v >= 32) {
    text += Digits[(v & 31) | 32];
    v = Math.floor(v / 32);
  }
  return text + Digits[v];
}

function encode(points) {
  let text = "";
  let px = 0;
  let py = 0;
  for (const [x, y] of points) {
    text += writeNumber(x - px) + writeNumber(y - py);
    px = x;
    py = y;
  }
  return text;
}

// Pieces ([west, south, east, north, part text...]) as { index, text }.
function pack(pieces) {
  const index = [];
  const text = [];
  let west = 0;
  let south = 0;
  for (const [w, s, e, n, ...parts] of pieces) {
    index.push(w - west, s - south, e - w, n - s, parts.length, ...parts.map((p) => p.length));
    text.push(...parts);
    west = w;
    south = s;
  }
  return { index: index.map(writeNumber).join(""), text: text.join("") };
}

// Degrees to coordinate steps, without repeated points (and without the
// closing point of a ring).
function steps(coordinates, ring) {
  const out = [];
  for (const [lon, lat] of coordinates) {
    const p = [Math.round((lon - Grid.origin[0]) / Grid.unit[0]), Math.round((lat - Grid.origin[1]) / Grid.unit[1])];
    const last = out[out.length - 1];
    if (!last || last[0] !== p[0] || last[1] !== p[1]) out.push(p);
  }
  if (ring && out.length > 1) {
    const a = out[0];
    const b = out[out.length - 1];
    if (a[0] === b[0] && a[1] === b[1]) out.pop();
  }
  return out;
}

function bounds(points) {
  const b = [Infinity, Infinity, -Infinity, -Infinity];
  for (const [x, y] of points) {
    b[0] = Math.min(b[0], x);
    b[1] = Math.min(b[1], y);
    b[2] = Math.max(b[2], x);
    b[3] = Math.max(b[3], y);
  }
  return b;
}

function area(ring) {
  let sum = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++)
    sum += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]);
  return Math.abs(sum / 2);
}

// The ring (degrees) cut to the rectangle (Sutherland-Hodgman); the cut may
// run along the rectangle's edge, which a fill without a stroke never shows.
function clipRing(ring, west, south, east, north) {
  const edges = [
    [(p) => p[0] >= west, (a, b) => [west, a[1] + ((b[1] - a[1]) * (west - a[0])) / (b[0] - a[0])]],
    [(p) => p[0] <= east, (a, b) => [east, a[1] + ((b[1] - a[1]) * (east - a[0])) / (b[0] - a[0])]],
    [(p) => p[1] >= south, (a, b) => [a[0] + ((b[0] - a[0]) * (south - a[1])) / (b[1] - a[1]), south]],
    [(p) => p[1] <= north, (a, b) => [a[0] + ((b[0] - a[0]) * (north - a[1])) / (b[1] - a[1]), north]],
  ];
  let points = ring;
  for (const [inside, cross] of edges) {
    const out = [];
    for (let i = 0; i < points.length; ++i) {
      const a = points[(i + points.length - 1) % points.length];
      const b = points[i];
      if (inside(b)) {
        if (!inside(a)) out.push(cross(a, b));
        out.push(b);
      } else if (inside(a)) {
        out.push(cross(a, b));
      }
    }
    points = out;
    if (points.length === 0) break;
  }
  return points;
}

function cellRange(from, to, cell, origin) {
  const first = Math.floor((from - origin) / cell);
  const last = Math.max(first, Math.ceil((to - origin) / cell) - 1);
  return [first, last];
}

function ringBounds(ring) {
  const b = [Infinity, Infinity, -Infinity, -Infinity];
  for (const [x, y] of ring) {
    b[0] = Math.min(b[0], x);
    b[1] = Math.min(b[1], y);
    b[2] = Math.max(b[2], x);
    b[3] = Math.max(b[3], y);
  }
  return b;
}

function addLand(rings, pieces) {
  const kept = rings.map((r) => steps(r, true)).filter((r, i) => i === 0 || (r.length >= 3 && area(r) > 0));
  if (kept[0].length >= 3 && area(kept[0]) > 0) pieces.push([...bounds(kept[0]), ...kept.map(encode)]);
}

// The polygon (rings in degrees, outer first) as polygons that do not cross
// the antimeridian. A ring that does is followed across it (longitudes beyond
// 180 degrees), closed along the pole when it goes round one, and cut into its
// parts on either side.
function splitAtAntimeridian(polygon) {
  let crosses = false;
  const rings = polygon.map((ring) => {
    const out = [ring[0].slice()];
    let offset = 0;
    for (let i = 1; i < ring.length; ++i) {
      const step = ring[i][0] - ring[i - 1][0];
      if (step > 180) offset -= 360;
      else if (step < -180) offset += 360;
      out.push([ring[i][0] + offset, ring[i][1]]);
    }
    if (offset !== 0 || out.some((p) => p[0] < -180 || p[0] > 180)) crosses = true;
    if (offset !== 0) {
      const pole = ring.reduce((sum, p) => sum + p[1], 0) < 0 ? -90 : 90;
      out.push([out[out.length - 1][0], pole], [out[0][0], pole]);
    }
    return out;
  });
  // Points on -180 where the ring runs along the antimeridian are followed to +180 too.
  if (!crosses) return [rings];
  const parts = [];
  for (const shift of [-360, 0, 360]) {
    const part = [];
    for (const ring of rings) {
      const inside = clipRing(ring, shift - 180, -90, shift + 180, 90).map(([x, y]) => [x - shift, y]);
      if (inside.length >= 3 && area(inside) > 0) part.push(inside);
      else if (part.length === 0) break;
    }
    if (part.length) parts.push(part);
  }
  return parts;
}

// The line (degrees) as lines that do not cross the antimeridian, without
// stretches along it (where the outline's land is cut there, no coast).
function splitLineAtAntimeridian(line) {
  const onIt = (p) => Math.abs(p[0]) === 180;
  const lines = [[line[0]]];
  for (let i = 1; i < line.length; ++i) {
    const [a, b] = [line[i - 1], line[i]];
    if (Math.abs(b[0] - a[0]) > 180 || (onIt(a) && onIt(b))) lines.push([]);
    lines[lines.length - 1].push(line[i]);
  }
  return lines.filter((l) => l.length >= 2);
}

// Polygon (rings in degrees, outer first) to land pieces: whole when it lies
// in one cell, else halved along cell edges until each part does, so a large
// polygon is cut in time proportional to its size.
function landPieces(polygon, cell, pieces) {
  if (!cell) return addLand(polygon, pieces);
  const cut = (rings, x0, x1, y0, y1) => {
    const [w, s, e, n] = ringBounds(rings[0]);
    [x0, x1] = [Math.max(x0, cellRange(w, e, cell, -180)[0]), Math.min(x1, cellRange(w, e, cell, -180)[1])];
    [y0, y1] = [Math.max(y0, cellRange(s, n, cell, -90)[0]), Math.min(y1, cellRange(s, n, cell, -90)[1])];
    if (x1 <= x0 && y1 <= y0) return addLand(rings, pieces);
    const halves =
      x1 - x0 >= y1 - y0
        ? [[x0, Math.floor((x0 + x1) / 2), y0, y1], [Math.floor((x0 + x1) / 2) + 1, x1, y0, y1]]
        : [[x0, x1, y0, Math.floor((y0 + y1) / 2)], [x0, x1, Math.floor((y0 + y1) / 2) + 1, y1]];
    for (const [a0, a1, b0, b1] of halves) {
      const west = -180 + a0 * cell - Overlap;
      const east = -180 + (a1 + 1) * cell + Overlap;
      const south = -90 + b0 * cell - Overlap;
      const north = -90 + (b1 + 1) * cell + Overlap;
      const part = [];
      for (const ring of rings) {
        const inside = clipRing(ring, west, south, east, north);
        if (inside.length >= 3 && area(inside) > 0) part.push(inside);
        else if (part.length === 0) break;  // no outer ring here: nothing of the polygon
      }
      if (part.length) cut(part, a0, a1, b0, b1);
    }
  };
  cut(polygon, -Infinity, Infinity, -Infinity, Infinity);
}

// Line (degrees) to line pieces no larger than a cell.
function linePieces(line, cell, pieces) {
  const points = steps(line, false);
  const limit = [(cell || 360) / Grid.unit[0], (cell || 360) / Grid.unit[1]];
  let start = 0;
  while (start < points.length - 1) {
    let b = bounds([points[start]]);
    let end = start + 1;
    for (; end < points.length && end - start < MaxLinePoints; ++end) {
      const next = bounds([points[end]]);
      const grown = [Math.min(b[0], next[0]), Math.min(b[1], next[1]), Math.max(b[2], next[2]), Math.max(b[3], next[3])];
      if (end - start > 1 && (grown[2] - grown[0] > limit[0] || grown[3] - grown[1] > limit[1])) break;
      b = grown;
    }
    const piece = points.slice(start, end);
    pieces.push([...bounds(piece), encode(piece)]);
    start = end - 1;
  }
}

function polygonsOf(geometry) {
  if (geometry.type === "Polygon") return [geometry.coordinates];
  if (geometry.type === "MultiPolygon") return geometry.coordinates;
  return [];
}

function linesOf(geometry) {
  if (geometry.type === "LineString") return [geometry.coordinates];
  if (geometry.type === "MultiLineString") return geometry.coordinates;
  return [];
}

function main() {
  const [modules, out] = process.argv.slice(2);
  if (!modules || !out) throw new Error("usage: node LayOutline.js <node_modules folder> <outline.js>");
  const topojson = require(path.join(modules, "topojson-client"));
  const levels = Levels.map((level) => {
    const world = JSON.parse(fs.readFileSync(path.join(modules, "world-atlas", level.source), "utf8"));
    Grid = { unit: world.transform.scale, origin: world.transform.translate };
    const land = [];
    const coast = [];
    const borders = [];
    const landShape = topojson.feature(world, world.objects.land);
    for (const feature of landShape.features || [landShape])
      for (const polygon of polygonsOf(feature.geometry))
        for (const part of splitAtAntimeridian(polygon)) landPieces(part, level.cell, land);
    const lines = (object, filter, pieces) => {
      for (const line of linesOf(topojson.mesh(world, object, filter)))
        for (const part of splitLineAtAntimeridian(line)) linePieces(part, level.cell, pieces);
    };
    lines(world.objects.land, undefined, coast);
    lines(world.objects.countries, (a, b) => a !== b, borders);
    return { minZoom: level.minZoom, ...Grid, land: pack(land), coast: pack(coast), borders: pack(borders) };
  });
  const outline = { digits: Digits, levels };
  fs.writeFileSync(
    out,
    "// Natural Earth's land, coastline and borders (world-atlas), laid out by LayOutline.js.\n" +
      "window.MapOutline = " +
      JSON.stringify(outline) +
      ";\n"
  );
}

main();
