// Probe centres of the van der Waals worker: where the depth grid passes
// the level -r along grid lines and plane diagonals, and their marker file.
#include <QFile>
#include <QTextStream>

#include <cmath>

#include "maps/vz3dVdw.h"

int vz3dVdw::getIndexFromMax(const float e[5]) {
  float m = e[0];
  for (int i = 1; i < 5; ++i)
    if (e[i] > m) m = e[i];
  for (int i = 4; i > 0; --i)
    if (e[i] == m) return i;
  return 0;
}

void vz3dVdw::findVirtualPoints(int p0, int q0, int s0, int p1, int q1, int s1, int axis,
                                const std::vector<float>& grid, float r, QList<arma::fvec3>& points,
                                bool underSampling) const {
  // (p, q, s) -> (x, y, z): axis 0 (z, y, x), axis 1 (z, x, y), axis 2 (x, y, z).
  auto value = [&](int p, int q, int s) {
    switch (axis) {
      case 0: return valueAt(grid, s, q, p);
      case 1: return valueAt(grid, q, s, p);
      default: return valueAt(grid, p, q, s);
    }
  };
  auto neighbourhood = [&](int p, int q, int s, bool forward, float e[5]) {
    e[0] = value(p, q, forward ? s + 1 : s - 1);
    e[1] = value(p - 1, q, s);
    e[2] = value(p + 1, q, s);
    e[3] = value(p, q - 1, s);
    e[4] = value(p, q + 1, s);
    for (int i = 0; i < 5; ++i)
      if (e[i] > -r) return true;
    return false;
  };
  auto add = [&](float t, int p, int q) {
    if (underSampling && (int(t) + p + q) % 3 != axis) return;
    switch (axis) {
      case 0: points.append(arma::fvec3{t, float(q), float(p)}); break;
      case 1: points.append(arma::fvec3{float(q), t, float(p)}); break;
      default: points.append(arma::fvec3{float(p), float(q), t}); break;
    }
  };
  float e[5];
  for (int p = p0; p < p1; ++p)
    for (int q = q0; q < q1; ++q) {
      for (int s = s0; s < s1; ++s) {
        if (!neighbourhood(p, q, s, true, e)) continue;
        if (getIndexFromMax(e) == 0) {
          const float va = value(p, q, s), vb = e[0];
          if (vb != va) add(float(s) + (-r - va) / (vb - va), p, q);
        }
        break;
      }
      for (int s = s1 - 1; s >= s0 + 1; --s) {
        if (!neighbourhood(p, q, s, false, e)) continue;
        if (getIndexFromMax(e) == 0) {
          const float va = e[0], vb = value(p, q, s);
          if (vb != va) add(float(s - 1) + (-r - va) / (vb - va), p, q);
        }
        break;
      }
    }
}

void vz3dVdw::findVirtualPoints_diag(int axis, int planeCount, int wLimit, int uLimit, const std::vector<float>& grid,
                                     float r, QList<arma::fvec3>& points, int dir, int mod,
                                     bool underSampling) const {
  // (u, w, plane) -> (x, y, z): axis 0 (u, w, plane), 1 (plane, u, w), 2 (w, plane, u).
  auto index = [&](int u, int w, int plane) {
    if (u < 0 || w < 0) return -1;
    int x, y, z;
    switch (axis) {
      case 0: x = u, y = w, z = plane; break;
      case 1: x = plane, y = u, z = w; break;
      default: x = w, y = plane, z = u; break;
    }
    return inGrid(x, y, z) ? flatIndex(x, y, z) : -1;
  };
  const int size = int(grid.size());
  auto add = [&](float U, float W, int plane) {
    if (underSampling && (int(U) + plane + int(W)) % 3 != mod) return;
    switch (axis) {
      case 0: points.append(arma::fvec3{U, W, float(plane)}); break;
      case 1: points.append(arma::fvec3{float(plane), U, W}); break;
      default: points.append(arma::fvec3{W, float(plane), U}); break;
    }
  };
  auto cross = [&](int u, int w, float vb, int u2, int w2, float va, int plane) {
    const float U = (float(u) * (-va - r) + float(u2) * (vb + r)) / (vb - va);
    const float W = (float(w) * (-va - r) + float(w2) * (vb + r)) / (vb - va);
    add(U, W, plane);
  };
  const int sFirst = dir >= 1 ? -wLimit : 0;
  const int sEnd = dir >= 1 ? uLimit : wLimit + uLimit;
  for (int plane = 0; plane < planeCount; ++plane)
    for (int s = sFirst; s < sEnd; ++s) {
      int lo, hi;
      if (dir >= 1)
        lo = std::abs(s), hi = wLimit + uLimit;
      else if (s <= wLimit)
        lo = -s, hi = s;
      else
        lo = s - wLimit - uLimit - 1, hi = 2 * uLimit - s;
      // Forward from the start of the diagonal.
      for (int m = 0;; m += 2) {
        const int u = (lo + s + m) / 2, w = dir * ((lo - s + m) / 2);
        if (u > uLimit || w > wLimit) break;
        const int i = index(u, w, plane);
        if (i < 0 || i >= size) break;
        const float vb = grid[std::size_t(i)];
        if (vb > -r) {
          const int u2 = (lo + s + m - 2) / 2, w2 = dir * ((lo - s + m - 2) / 2);
          const int i2 = m >= 2 ? index(u2, w2, plane) : -1;
          if (i2 > 0 && i2 < size && grid[std::size_t(i2)] < -r) cross(u, w, vb, u2, w2, grid[std::size_t(i2)], plane);
          break;
        }
        if (!(lo + m + 2 < hi)) break;
      }
      // Backward from its far end.
      int f;
      if (dir >= 1)
        f = s >= -1 ? hi - (s + 1) : hi + s + 1;
      else
        f = s < uLimit ? s : 2 * uLimit - s;
      auto running = [&](int ff) {
        if (dir >= 1) return ff > 0;
        return s < uLimit ? ff > -s : ff > s - wLimit - uLimit - 1;
      };
      for (; running(f); f -= 2) {
        const int u = (s + f) / 2, w = dir * ((f - s) / 2);
        if (u >= uLimit || s + f < 2 || !(w > 0 && w < wLimit)) continue;
        const int i = index(u, w, plane);
        if (!(i > 0 && i < size)) continue;
        const float vb = grid[std::size_t(i)];
        if (!(vb > -r)) continue;
        const int u2 = (s + f + 2) / 2, w2 = dir * ((f - s + 2) / 2);
        const int i2 = index(u2, w2, plane);
        if (i2 > 0 && i2 < size && grid[std::size_t(i2)] < -r) cross(u, w, vb, u2, w2, grid[std::size_t(i2)], plane);
        break;
      }
    }
}

bool vz3dVdw::writePointsInFile(int nAtoms, int nPoints, const QList<arma::fvec3>& points) const {
  const QString path = model.workdir + "/" + "pointSVDW.xyz";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  QTextStream out(&file);
  out.setCodec("UTF-8");
  out << "\t" << nAtoms + nPoints << "\n" << path << "\n";
  out.flush();
  auto line = [&](const char* tag, const arma::fvec3& v) {
    out << tag << "      " << QString::number(v(0), 'G', 5) << "      " << QString::number(v(1), 'G', 5) << "      "
        << QString::number(v(2), 'G', 5) << "      ABE      1\n";
    out.flush();
  };
  for (int i = 0; i < nPoints && i < points.size(); ++i) {
    const arma::fvec3& p = points[i];
    const arma::fvec3 frac{(p(0) * stepX + minX) / cellA, (p(1) * stepY + minY) / cellB, (p(2) * stepZ + minZ) / cellC};
    line("O", arma::fvec3(model.fracToOrth * frac));
  }
  for (int i = 0; i < nAtoms && i < model.atoms.size(); ++i) line("N", model.atoms[i].orth);
  return true;
}
