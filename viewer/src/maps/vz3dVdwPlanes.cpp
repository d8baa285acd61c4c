// Cut planes of the van der Waals worker: the side of a point, the index
// range they leave, the atom boxes and the cutting of grid values.
#include <algorithm>
#include <cmath>
#include <limits>

#include "maps/vz3dVdw.h"

float vz3dVdw::planeSide(bool firstPlane, bool inf, float x, float y, float z) const {
  const float h = firstPlane ? plane1UnitH : plane2UnitH;
  const float k = firstPlane ? plane1UnitK : plane2UnitK;
  const float l = firstPlane ? plane1UnitL : plane2UnitL;
  const float a = firstPlane ? plane1UnitA : plane2UnitA;
  // A plane without a normal cuts nothing.
  if (h == 0.f && k == 0.f && l == 0.f) return std::numeric_limits<float>::max();
  // The unit form puts a plane with one non-zero index at u = A/H, where the
  // dialog draws it, and keeps H's sign for the side.
  const float upper = h * x + k * y + l * z - a;
  return inf ? -upper : upper;
}

void vz3dVdw::setLimitGridFromCutPlane(bool firstPlane, bool inf) {
  const float H = firstPlane ? plane1H : plane2H;
  const float K = firstPlane ? plane1K : plane2K;
  const float L = firstPlane ? plane1L : plane2L;
  const float A = firstPlane ? plane1A : plane2A;
  int axis = -1;
  float coef = 0.f;
  if (H != 0.f && K == 0.f && L == 0.f) axis = 0, coef = H;
  else if (H == 0.f && K != 0.f && L == 0.f) axis = 1, coef = K;
  else if (H == 0.f && K == 0.f && L != 0.f) axis = 2, coef = L;
  if (axis < 0) return;
  const float position = A / coef;
  // A negative index turns the kept side over.
  const bool keepBelow = inf != (coef < 0.f);
  const char* names[3] = {"X", "Y", "Z"};
  const char* lower[3] = {"x", "y", "z"};
  const char* idx[3] = {"hh", "kk", "ll"};
  float min = 0.f, step = 1.f;
  int origin = 0, extent = 0, size = 0;
  int* start = nullptr;
  int* stop = nullptr;
  switch (axis) {
    case 0: min = minX, step = stepX, origin = originX, extent = extentX, size = sizeX, start = &startX, stop = &stopX; break;
    case 1: min = minY, step = stepY, origin = originY, extent = extentY, size = sizeY, start = &startY, stop = &stopY; break;
    default: min = minZ, step = stepZ, origin = originZ, extent = extentZ, size = sizeZ, start = &startZ, stop = &stopZ; break;
  }
  const QString n(names[axis]);
  if (keepBelow) {
    const int ilim = int((position - min) / step + 2.f);
    if (firstPlane) {
      emit debug(QString(" ") + lower[axis] + "min == " + QString::number(min, 'g', 6));
      emit debug(" aa == " + QString::number(position, 'g', 6) + " | d" + lower[axis] + " == " +
                 QString::number(step, 'g', 6));
      emit debug(QString(" ") + idx[axis] + " != 0 | ilim ==" + QString::number(ilim) + " | end" + n + " == " +
                 QString::number(extent));
      emit debug("istopGrid" + n + " == " + QString::number(*stop));
      emit debug("igrid" + n + " == " + QString::number(size));
    }
    *stop = std::max(0, std::min(*stop, ilim));
    if (firstPlane) emit debug("final Value : istopGrid" + n + " == " + QString::number(*stop));
  } else {
    const int ilim = int((double(position) - 0.5) / double(step));
    if (firstPlane)
      emit debug(QString(" ") + idx[axis] + " != 0 max de origin" + n + " _ ilim ==" + QString::number(ilim));
    *start = std::min(size, std::max(*start, std::max(ilim, origin) - origin));
    if (firstPlane && axis == 0) emit debug("istartGridX == " + QString::number(*start));
  }
}

arma::ivec6 vz3dVdw::getGridLimit(float probeRadius) const {
  const int m = int(double(3.f * probeRadius) + 0.5);
  const int start[3] = {startX, startY, startZ}, stop[3] = {stopX, stopY, stopZ}, size[3] = {sizeX, sizeY, sizeZ};
  const float step[3] = {stepX, stepY, stepZ};
  arma::ivec6 g;
  for (int a = 0; a < 3; ++a) {
    const int widen = int(float(m) / step[a]);
    g(a) = start[a] == 0 ? 0 : std::max(0, start[a] - widen);
    g(a + 3) = stop[a] == size[a] ? size[a] : std::min(size[a], stop[a] + widen);
  }
  return g;
}

arma::ivec6 vz3dVdw::atomBox(float x, float y, float z, float reach, const arma::ivec6& limit) const {
  // Every point within reach, whole steps outward; the top bound is one past
  // the last point so that the boxes' exclusive ends keep it.
  const float c[3] = {x, y, z}, min[3] = {minX, minY, minZ}, step[3] = {stepX, stepY, stepZ};
  arma::ivec6 b;
  for (int a = 0; a < 3; ++a) {
    const int lo = int(std::floor((c[a] - reach - min[a]) / step[a]));
    const int hi = int(std::ceil((c[a] + reach - min[a]) / step[a])) + 1;
    b(2 * a) = std::max(lo, int(limit(a)));
    b(2 * a + 1) = std::min(hi, int(limit(a + 3)));
  }
  return b;
}

void vz3dVdw::cutPlane(bool inf, bool firstPlane, float x, float y, float z, std::vector<float>& grid, int index,
                       float threshold) const {
  if (index < 0 || std::size_t(index) >= grid.size()) return;
  const float s = planeSide(firstPlane, inf, x, y, z);
  float& u = grid[std::size_t(index)];
  if (threshold > s)
    u = std::min(s, u);
  else if (double(threshold) + 0.5 > double(s))
    u = u * 2.f * s;
}

void vz3dVdw::radiusProbeCutPlanes(bool plane1On, bool plane2On, std::vector<float>& grid, bool inf1,
                                   bool inf2) const {
  for (int i = 0; i < sizeX; ++i)
    for (int j = 0; j < sizeY; ++j)
      for (int k = 0; k < sizeZ; ++k) {
        const int index = flatIndex(i, j, k);
        const float x = float(i) * stepX + minX, y = float(j) * stepY + minY, z = float(k) * stepZ + minZ;
        if (plane1On) cutPlane(inf1, true, x, y, z, grid, index, 0.f);
        if (plane2On) cutPlane(inf2, false, x, y, z, grid, index, 0.f);
      }
}
