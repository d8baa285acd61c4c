// Flattened and carved atoms, the inside flags and the exterior of the probe
// grid for the van der Waals worker.
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>

#include "Lib/elements.h"
#include "maps/vz3dVdw.h"

namespace {
// Unit vector of w; false when w has no direction.
bool unit(const arma::fvec3& w, arma::fvec3& out) {
  const float n = arma::norm(w);
  if (!(n > 0.f) || !std::isfinite(n)) return false;
  out = w / n;
  return true;
}
}  // namespace

void vz3dVdw::initFlattening(QList<float>& flatDepths, QList<arma::fvec3>& flatDirections,
                             QList<float>& flatCoefficients, bool& stopped) {
  const VdwOptions& o = options;
  const float r = o.probe ? o.probeRadius : 0.f;
  float HO = o.flatHO, HN = o.flatHN, O = o.flatO, N = o.flatN;
  if (o.probe) {
    HO = calculateCoefForRadiusProbe(r, 1.2f, HO);
    HN = calculateCoefForRadiusProbe(r, 1.2f, HN);
    N = calculateCoefForRadiusProbe(r, 1.65f, N);
    O = calculateCoefForRadiusProbe(r, 1.55f, O);
  }
  const float kO = float(1.52 / (1.52 - double(O)));
  const float kN = float(1.65 / (1.65 - double(N)));
  const float kHN = float(1.2 / (1.2 - double(HN)));
  const float kHO = float(1.2 / (1.2 - double(HO)));
  const arma::fvec3 cell{cellA, cellB, cellC};
  for (int i = 0; i < model.atoms.size(); ++i) {
    if (shouldStop.load()) {
      stopped = true;
      return;
    }
    const VdwAtom& atom = model.atoms[i];
    const QList<VdwNeighbour>& nb = atom.neighbours;
    const arma::fvec3 centre = atom.frac % cell;
    auto towards = [&](int j, arma::fvec3& u) { return unit(nb[j].frac % cell - centre, u); };
    arma::fvec3 dir, u1, u2, u3;
    float coef = 1.f, amount = 0.f;
    bool ok = false;
    auto hyd = [](const QString& c) { return zlib::is_hydrogen_isotope(c.toStdString()); };
    if (hyd(atom.chem)) {
      if (!nb.isEmpty() && (nb[0].chem == "N" || nb[0].chem == "O") && towards(0, dir)) {
        const bool toN = nb[0].chem == "N";
        ok = true, coef = toN ? kHN : kHO, amount = toN ? o.flatHN : o.flatHO;
      }
    } else if (atom.chem == "O") {
      if (nb.size() == 1 && nb[0].chem != "N") {
        ok = towards(0, dir), coef = kO, amount = o.flatO;
      } else if (nb.size() == 2 && !(nb[0].chem == "N" && nb[1].chem == "N") &&
                 (hyd(nb[0].chem) || hyd(nb[1].chem))) {
        ok = towards(0, u1) && towards(1, u2) && unit(u1 + u2, dir), coef = kO, amount = o.flatO;
      }
    } else if (atom.chem == "N") {
      if (nb.size() == 3 && hyd(nb[0].chem) && hyd(nb[1].chem) && hyd(nb[2].chem)) {
        if (towards(0, u1) && towards(1, u2) && towards(2, u3)) {
          const arma::fmat33 m = arma::join_rows(arma::join_rows(u1, u2), u3);
          const float det = std::fabs(arma::det(m));
          emit debug(tr("Determinant value of mat(vect1,vect2,vect3) == ") + QString::number(det, 'g', 6));
          if (det > 0.4f) {
            emit debug(tr("It is pyramidal !"));
            ok = unit(u1 + u2 + u3, dir), coef = kN, amount = o.flatN;
          }
        }
      } else if (nb.size() == 1 && nb[0].chem == "C") {
        ok = towards(0, dir), coef = kN, amount = o.flatN;
      } else if (nb.size() == 2) {
        ok = towards(0, u1) && towards(1, u2) && unit(u1 + u2, dir), coef = kN, amount = o.flatN;
      }
    }
    if (!ok) continue;
    flatDirections[i] = dir;
    flatCoefficients[i] = coef;
    flatDepths[i] = amount;
  }
}

float vz3dVdw::getCarvedPoint(float rho, float carveRadius, float t, const QList<float>& radii, float h,
                              float depth, float coefficient, float v, int atom, bool* hit) {
  if (!(v < 0.f)) return v;
  if (atom < 0 || atom >= radii.size()) return v;
  const float d = rho - carveRadius;
  const float Rn = float(double(radii[atom]) + (0.3 + double(t)));
  const float T = float(double(depth) + (0.3 + double(t)));
  const float e = (h - Rn) / coefficient + t;
  const float g = float(double(T + e) + 0.01);
  if (0.5f * t > d && e < 0.f && g > 0.f) {
    if (d < 0.f && hit) *hit = true;
    return d;
  }
  if (double(d - t) >= -0.5 * double(t) && 0.5 * double(t) > double(d - t) && e < 0.f && g > 0.f) return t - d;
  if (d > 0.f && t > d && double(g) < 0.1) {
    const double a = double(d) - 0.5 * double(t);
    return float(0.5 * double(t) - std::sqrt(a * a + double(g) * double(g)));
  }
  return v;
}

void vz3dVdw::initInOutGridAndCarvePoint(std::vector<char>& flags, const std::vector<float>& grid,
                                         QList<int>& carveAtoms, float t) {
  for (std::size_t i = 0; i < grid.size() && i < flags.size(); ++i)
    if (double(grid[i]) > 0.5 * double(t)) flags[i] = 1;
  for (int e = 0; e < carveAtoms.size();) {
    const int q = carveAtoms[e];
    if (q < 0 || q >= model.atoms.size()) {
      ++e;
      continue;
    }
    const VdwAtom& atom = model.atoms[q];
    const int X = int((atom.frac(0) * cellA - minX) / stepX);
    const int Y = int((atom.frac(1) * cellB - minY) / stepY);
    const int Z = int((atom.frac(2) * cellC - minZ) / stepZ);
    // An atom outside the grid cannot be judged: it stays.
    if (!inGrid(X, Y, Z)) {
      ++e;
      continue;
    }
    const float g = grid[std::size_t(flatIndex(X, Y, Z))];
    if (double(atom.elementRadius) + 0.3 >= double(g)) {
      ++e;
      continue;
    }
    emit debug("value of the grid for atom number " + QString::number(q) + " | g value == " +
               QString::number(g, 'g', 6));
    carveAtoms.removeAt(e);
  }
}

void vz3dVdw::recalculateAX(const QList<int>& carveAtoms, const std::vector<float>& grid,
                            QList<arma::fvec3>& directions) {
  for (int q : carveAtoms) {
    if (q < 0 || q >= model.atoms.size() || q >= directions.size()) continue;
    const VdwAtom& atom = model.atoms[q];
    const int X = int((atom.frac(0) * cellA - minX) / stepX);
    const int Y = int((atom.frac(1) * cellB - minY) / stepY);
    const int Z = int((atom.frac(2) * cellC - minZ) / stepZ);
    // The cube round the atom must lie in the grid; else the direction stays.
    if (!inGrid(X - 1, Y - 1, Z - 1) || !inGrid(X + 1, Y + 1, Z + 1)) continue;
    auto at = [&](int i, int j, int k) { return grid[std::size_t(flatIndex(i, j, k))]; };
    float sx = 0.f, sy = 0.f, sz = 0.f;
    for (int a : {-1, 1})
      for (int b : {-1, 1}) {
        sx += at(X + 1, Y + a, Z + b) - at(X - 1, Y + a, Z + b);
        sy += at(X + a, Y + 1, Z + b) - at(X + a, Y - 1, Z + b);
        sz += at(X + a, Y + b, Z + 1) - at(X + a, Y + b, Z - 1);
      }
    const arma::fvec3 grad{-0.25f * sx * (stepX / cellA), -0.25f * sy * (stepY / cellB), -0.25f * sz * (stepZ / cellC)};
    arma::fvec3 n;
    const arma::fvec3 o = directions[q];
    if (unit(arma::fvec3(model.fracToOrth * grad), n) && arma::dot(n, o) > -0.5f)
      directions[q] = n;
    else
      directions[q] = arma::fvec3{arma::fill::zeros};
  }
}

void vz3dVdw::removeExternalShell(int outerCount, int innerCount, int lineLength, float radius, int axis,
                                  std::vector<float>& grid) const {
  const float h = 0.5f * radius;
  auto index = [&](int i, int j, int k) {
    switch (axis) {
      case 0: return flatIndex(k, i, j);
      case 1: return flatIndex(j, k, i);
      default: return flatIndex(i, j, k);
    }
  };
  auto mark = [&](int i, int j, int k) {
    const int p = index(i, j, k);
    if (p < 0 || std::size_t(p) >= grid.size()) return false;
    float& v = grid[std::size_t(p)];
    if (!(std::fabs(v) > h)) return false;
    v = -std::fabs(v);
    return true;
  };
  for (int i = 0; i < outerCount; ++i)
    for (int j = 0; j < innerCount; ++j) {
      for (int k = 0; k < lineLength && mark(i, j, k); ++k) {
      }
      for (int k = lineLength - 1; k >= 1 && mark(i, j, k); --k) {
      }
    }
}

void vz3dVdw::carveProbeGrid(const QList<int>& carveAtoms, const QList<arma::ivec6>& boxes, const QList<float>& radii,
                             const QList<float>& flatDepths, const QList<arma::fvec3>& flatDirections,
                             const QList<float>& flatCoefficients, const std::vector<char>& insideFlags,
                             std::vector<float>& probeGrid, float t) {
  const VdwOptions& o = options;
  const float carveDepth = o.carve ? o.carveDepth : 0.f;
  const QString path = model.workdir + "/" + "pointCarving.xyz";
  QFile file(path);
  const bool open = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
  QTextStream out(&file);
  out.setCodec("UTF-8");
  if (!open)
    emit debug("error writing in file");
  else
    out << "\t" << 2 * carveAtoms.size() << "\n" << path << "\n";
  emit debug("Number of atom to carve == " + QString::number(carveAtoms.size()));
  const arma::fvec3 cell{cellA, cellB, cellC};
  std::vector<int> counter(probeGrid.size(), 0);
  for (int pass = 0; pass < 2; ++pass)
    for (int q : carveAtoms) {
      if (q < 0 || q >= boxes.size()) continue;
      const arma::fvec3 C = model.atoms[q].frac % cell;
      const arma::fvec3 n = flatDirections[q];
      const float k = flatCoefficients[q];
      const arma::ivec6& b = boxes[q];
      for (int x = int(b(0)); x < int(b(1)); ++x)
        for (int y = int(b(2)); y < int(b(3)); ++y)
          for (int z = int(b(4)); z < int(b(5)); ++z) {
            if (!inGrid(x, y, z)) continue;
            const std::size_t p = std::size_t(flatIndex(x, y, z));
            if (!insideFlags[p]) continue;
            const arma::fvec3 v = C - arma::fvec3{float(x) * stepX + minX, float(y) * stepY + minY,
                                                  float(z) * stepZ + minZ};
            const float d2 = getDist(v);
            float a = arma::dot(n, v);
            const float p2 = std::max(d2 - a * a, 0.f);
            if (a > 0.f) a *= k;
            bool hit = false;
            const float cur = probeGrid[p];
            const float res =
                getCarvedPoint(std::sqrt(p2), o.carveRadius, t, radii, a, carveDepth, k, cur, q, &hit);
            if (pass == 0) {
              if (hit) ++counter[p];
            } else if (res != cur && counter[p] == 0) {
              probeGrid[p] = std::max(res, cur);
            }
          }
    }
  if (!open) return;
  auto line = [&](const char* tag, const arma::fvec3& v) {
    out << tag << "      " << QString::number(v(0), 'G', 5) << "      " << QString::number(v(1), 'G', 5) << "      "
        << QString::number(v(2), 'G', 5) << "      ABE      1\n";
  };
  for (int q : carveAtoms) {
    const arma::fvec3 C = model.atoms[q].frac % cell;
    line("N", C - flatDirections[q] * (radii[q] - flatDepths[q]));
    line("O", C);
  }
}
