/*
 * Turns a block of grid cells into triangles on a worker thread. run() passes each cell to
 * Generate1c, which classifies its corners, looks up the cut edges in two tables and appends
 * interpolated vertices with normals to the triangle buffer. Positions stay in grid units until
 * orthogonalize_triangles converts the whole buffer once at the end. The value and gradient arrays
 * are only read, so several workers can share them.
 */
#include "maps/ThreadedMC.h"

#include <cmath>
#include <cstddef>
#include <tuple>
#include <utility>

// Indexed by the corner mask of a cell; bit e of an entry tells that the surface cuts edge e of
// kEdge.
const int ThreadedMC::TableDesAretes[256] = {
#include "maps/mc_edges.inc"
};

// Edge numbers in groups of three, one group per triangle, ended by -1. A row may name only edges
// set in TableDesAretes, since Generate1c fills no others.
const int ThreadedMC::TableDesTriangles[256][16] = {
#include "maps/mc_triangles.inc"
};

namespace {
// Corner b of a cell, as offsets from its lowest grid point.
constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                               {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
constexpr int kEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
}  // namespace

ThreadedMC::ThreadedMC(const std::vector<float>* values, const std::vector<float>* gradients,
                       int rowStride_, int sliceSize_, arma::ivec3 gridIntervals_,
                       arma::fvec3 origin, arma::fmat33 fract2orth)
    : mapValues(values),
      mapGradients(gradients),
      rowStride(rowStride_),
      sliceSize(sliceSize_),
      gridIntervals(gridIntervals_),
      origin_orth(origin),
      map_fract2orth(fract2orth) {}

// Waiting here lets run() finish before the buffer it writes to is destroyed.
ThreadedMC::~ThreadedMC() { wait(); }

// Reads outside the arrays give 0: a worker thread must not throw, and the
// owner checks the ranges before it starts the workers.
float ThreadedMC::value(int i, int j, int k) const {
  const std::size_t n = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * rowStride +
                        static_cast<std::size_t>(k) * sliceSize;
  return n < mapValues->size() ? (*mapValues)[n] : 0.f;
}

float ThreadedMC::gradient(int i, int j, int k, int c) const {
  // Without gradients the surface is still built, with zero normals.
  if (!mapGradients) return 0.f;
  const std::size_t n = 3 * (static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * rowStride +
                             static_cast<std::size_t>(k) * sliceSize) +
                        c;
  return n < mapGradients->size() ? (*mapGradients)[n] : 0.f;
}

void ThreadedMC::run() {
  // Emptying the buffer first lets the same worker be started again for another level.
  triangles.clear();
  for (int z = zStart; z < zEnd; ++z)
    for (int y = yStart; y < yEnd; ++y)
      for (int x = xStart; x < xEnd; ++x) Generate1c(x, y, z);
  orthogonalize_triangles();
}

void ThreadedMC::Generate1c(int x, int y, int z) {
  // One bounds test for the cell: its far corner is its largest index.
  const std::size_t base = std::size_t(x) + std::size_t(y) * std::size_t(rowStride) +
                           std::size_t(z) * std::size_t(sliceSize);
  const std::size_t dx = 1, dy = std::size_t(rowStride), dz = std::size_t(sliceSize);
  // This checks the end of the array, not of a row: the ranges must keep x + 1 below rowStride, or
  // a cell would join the end of one row to the start of the next.
  if (x < 0 || y < 0 || z < 0 || base + dx + dy + dz >= mapValues->size()) return;
  const float* v = mapValues->data() + base;
  // The order must be that of kCorner, because bit b of the mask stands for corner b.
  const float c[8] = {v[0], v[dx], v[dx + dz], v[dz], v[dy], v[dx + dy], v[dx + dy + dz], v[dy + dz]};
  int index = 0;
  // A corner exactly at the level counts as below. If just corners 0 and 1 are at or below it,
  // index is 3.
  for (int b = 0; b < 8; ++b)
    if (isoLevel >= c[b]) index |= 1 << b;
  // All corners lie on one side, so no surface passes through the cell.
  if (index == 0 || index == 255) return;
  float p[12][3], n[12][3];
  const int cut = TableDesAretes[index];
  for (int e = 0; e < 12; ++e) {
    if (!(cut & (1 << e))) continue;
    const int* a = kCorner[kEdge[e][0]];
    const int* b = kCorner[kEdge[e][1]];
    const arma::fvec3 v =
        Interpolate(isoLevel, x + a[0], y + a[1], z + a[2], x + b[0], y + b[1], z + b[2]);
    const arma::fvec3 g =
        Interpolategrad(isoLevel, x + a[0], y + a[1], z + a[2], x + b[0], y + b[1], z + b[2]);
    for (int c = 0; c < 3; ++c) {
      p[e][c] = v(c);
      n[e][c] = g(c);
    }
  }
  const int* row = TableDesTriangles[index];
  for (int t = 0; t < 16 && row[t] != -1; ++t) {
    const int e = row[t];
    triangles.insert(triangles.end(), {p[e][0], p[e][1], p[e][2], n[e][0], n[e][1], n[e][2]});
  }
}

// An edge shared by neighbouring cells is met in either direction; it is
// always interpolated from its lower grid point so that both cells put the
// vertex at the same bits and the surface closes exactly.
arma::fvec3 ThreadedMC::Interpolate(double level, int ax, int ay, int az, int bx, int by, int bz) const {
  if (std::make_tuple(bz, by, bx) < std::make_tuple(az, ay, ax)) {
    std::swap(ax, bx);
    std::swap(ay, by);
    std::swap(az, bz);
  }
  const float va = value(ax, ay, az), vb = value(bx, by, bz);
  // Nearly equal ends would make the division unstable, so the vertex goes to the lower grid
  // point.
  if (std::fabs(va - vb) < 1e-5f) return {float(ax), float(ay), float(az)};
  // Values 1 and 3 at level 1.5 give mu = 0.25, a quarter of the way from a to b.
  const float mu = static_cast<float>((level - va) / static_cast<double>(vb - va));
  return {ax + float(bx - ax) * mu, ay + float(by - ay) * mu, az + float(bz - az) * mu};
}

arma::fvec3 ThreadedMC::Interpolategrad(double level, int ax, int ay, int az, int bx, int by, int bz) const {
  if (std::make_tuple(bz, by, bx) < std::make_tuple(az, ay, ax)) {
    std::swap(ax, bx);
    std::swap(ay, by);
    std::swap(az, bz);
  }
  const float va = value(ax, ay, az), vb = value(bx, by, bz);
  // Swapped and weighted as in Interpolate, so the normal belongs to the same point. On a cut edge
  // one end is at or below the level and the other above it, so the divisor is not zero.
  const float mu = static_cast<float>((level - va) / static_cast<double>(vb - va));
  arma::fvec3 n;
  for (int c = 0; c < 3; ++c) {
    const float ga = gradient(ax, ay, az, c), gb = gradient(bx, by, bz, c);
    n(c) = ga + (gb - ga) * mu;
  }
  // The normal points to the lower values, out of a maximum's surface.
  if (level >= 0) n = -n;
  return n;
}

void ThreadedMC::orthogonalize_triangles() {
  const std::size_t m = triangles.size();
  if (m < 6 || m % 6) return;
  // Steps one vertex at a time and rewrites floats 0 to 2; the normal in floats 3 to 5 stays as it
  // is. A second call would transform the positions twice.
  for (std::size_t v = 0; v < m; v += 6) {
    const arma::fvec3 o = grid_to_orth(triangles[v], triangles[v + 1], triangles[v + 2]);
    triangles[v] = o(0);
    triangles[v + 1] = o(1);
    triangles[v + 2] = o(2);
  }
}

arma::fvec3 ThreadedMC::grid_to_orth(float gx, float gy, float gz) const {
  // Grid steps become cell fractions: step 10 of 40 intervals is 0.25.
  const arma::fvec3 f = {gx / float(gridIntervals(0)), gy / float(gridIntervals(1)),
                         gz / float(gridIntervals(2))};
  return map_fract2orth * f + origin_orth;
}
