/*
 * Finds symmetry copies and duplicate atoms by coordinates alone and returns their codes or atom
 * pairs, leaving the model unchanged. The box search works in fractional coordinates and builds
 * each copy from an operator plus cell shifts; the contact search works in orthogonal Angstrom and
 * takes its copies from the marker list, which must therefore be built beforehand. Both read only
 * the asymmetric unit, while the duplicate search walks every atom in the model. Contact and
 * duplicate searches bin points in cubes as wide as the search distance, so a hit can only lie in
 * the 27 cubes around a point.
 */
#include "molecule/MateGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QDebug>

#include "molecule/Molecule.h"

namespace {

// Points binned in cubes of side `cell` (compressed rows of point indices),
// so that a contact query looks at 27 cubes instead of every point.
class CellList {
 public:
  // Keeps a reference to the points, so the vector must outlive the list and stay unchanged. The
  // rows are built by a counting sort: count per cube, running sum, then placement.
  CellList(const std::vector<arma::fvec3>& points, float cell) : points_(points), cell_(cell) {
    if (points.empty()) return;
    lo_ = points[0];
    arma::fvec3 hi = points[0];
    for (const arma::fvec3& p : points) {
      lo_ = arma::min(lo_, p);
      hi = arma::max(hi, p);
    }
    // The extra cube holds the highest point when the extent is an exact multiple of the side: 7.0
    // over 3.5 gives 2 + 1 = 3 cubes, and that point has index 2.
    for (int k = 0; k < 3; ++k) dims_[k] = static_cast<int>(std::floor((hi(k) - lo_(k)) / cell_)) + 1;
    const std::size_t n = std::size_t(dims_[0]) * std::size_t(dims_[1]) * std::size_t(dims_[2]);
    start_.assign(n + 1, 0);
    std::vector<std::size_t> slot(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      slot[i] = index(cellOf(points[i]));
      // Counting one place up lets the running sum leave the first member of cube c in start_[c]
      // and its end in start_[c + 1]: counts 2, 0, 3 become 0, 2, 2, 5.
      ++start_[slot[i] + 1];
    }
    for (std::size_t c = 0; c < n; ++c) start_[c + 1] += start_[c];
    members_.resize(points.size());
    // A separate write position per cube, because start_ must keep the row beginnings for the
    // queries.
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < points.size(); ++i) members_[fill[slot[i]]++] = static_cast<int>(i);
  }

  // True when a point lies closer than the cube side to p.
  bool anyWithin(const arma::fvec3& p) const {
    if (points_.empty()) return false;
    const std::array<int, 3> c = cellOf(p);
    // A point one cube outside the grid can still touch a border point; two cubes out, it is more
    // than a full side away.
    for (int k = 0; k < 3; ++k)
      if (c[k] < -1 || c[k] > dims_[k]) return false;
    const float r2 = cell_ * cell_;
    for (int x = std::max(c[0] - 1, 0); x <= std::min(c[0] + 1, dims_[0] - 1); ++x)
      for (int y = std::max(c[1] - 1, 0); y <= std::min(c[1] + 1, dims_[1] - 1); ++y)
        for (int z = std::max(c[2] - 1, 0); z <= std::min(c[2] + 1, dims_[2] - 1); ++z) {
          const std::size_t i = index({x, y, z});
          for (std::size_t m = start_[i]; m < start_[i + 1]; ++m) {
            const arma::fvec3 d = points_[std::size_t(members_[m])] - p;
            if (arma::dot(d, d) < r2) return true;
          }
        }
    return false;
  }

 private:
  std::array<int, 3> cellOf(const arma::fvec3& p) const {
    std::array<int, 3> c{};
    for (int k = 0; k < 3; ++k) c[k] = static_cast<int>(std::floor((p(k) - lo_(k)) / cell_));
    return c;
  }
  std::size_t index(const std::array<int, 3>& c) const {
    return std::size_t(c[0]) + std::size_t(dims_[0]) * (std::size_t(c[1]) + std::size_t(dims_[1]) * std::size_t(c[2]));
  }

  const std::vector<arma::fvec3>& points_;
  float cell_;
  arma::fvec3 lo_{arma::fill::zeros};
  std::array<int, 3> dims_{{0, 0, 0}};
  std::vector<std::size_t> start_;
  std::vector<int> members_;
};

int asymmetricCount(const Molecule& mol) {
  // The initial count is set independently of the atom list, so the smaller of the two keeps
  // getAtom(i) in range.
  return std::min(mol.getInitnbat(), mol.getNbAtomsInModel());
}

}  // namespace

QList<int> mateCodesInBox(const Molecule& mol, const arma::fvec3& low, const arma::fvec3& high) {
  QList<int> codes;
  const float s = mol.getMolSize();
  const arma::fvec3 cell = mol.getCellLengths();
  arma::fvec3 margin;
  // Half the molecule size as a fraction of each edge: size 20 on an edge of 40 gives 0.25. A zero
  // edge gets no margin instead of a division by zero.
  for (int k = 0; k < 3; ++k) margin(k) = cell(k) > 0.0f ? s / (2.0f * cell(k)) : 0.0f;
  const arma::fvec3 centre = mol.getOrthToFrac() * mol.getCenter();
  const int n = asymmetricCount(mol);
  std::vector<arma::fvec3> frac(std::size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) frac[std::size_t(i)] = mol.getAtom(i)->getFracCoords();
  for (const Symop* op : mol.getSymops()) {
    const arma::fmat33 R = op->get_rot();
    const arma::fvec3 t = op->get_trans();
    const arma::fvec3 c0 = R * centre + t;
    for (int tx = -1; tx <= 2; ++tx)
      for (int ty = -1; ty <= 2; ++ty)
        for (int tz = -1; tz <= 2; ++tz) {
          const arma::fvec3 shift{float(tx), float(ty), float(tz)};
          const arma::fvec3 c = c0 + shift;
          bool near = true;
          for (int k = 0; k < 3 && near; ++k) near = c(k) > low(k) - margin(k) && c(k) < high(k) + margin(k);
          if (!near) continue;
          bool confirmed = false;
          for (int i = 0; i < n && !confirmed; ++i) {
            const arma::fvec3 f = R * frac[std::size_t(i)] + t + shift;
            confirmed = true;
            // The half-open test gives an atom on a face to one side only: in a box from 0 to 1, f
            // = 1.0 is out and its translate at 0.0 is in.
            for (int k = 0; k < 3 && confirmed; ++k) confirmed = f(k) >= low(k) && f(k) < high(k);
          }
          if (!confirmed) continue;
          const int code = Molecule::shiftedOrtep(op->get_ortep(), tx, ty, tz);
          if (codes.contains(code)) {
            qDebug() << "Already done : " << code;
            continue;
          }
          codes << code;
        }
  }
  return codes;
}

QList<QPair<int, int>> coincidentCopies(const Molecule& mol) {
  QList<QPair<int, int>> out;
  const float tol = 0.01f;
  // Kept atoms binned in cubes of the tolerance; a new atom looks at the 27
  // cubes around its own.
  std::unordered_map<long long, std::vector<int>> bins;
  // Two cubes may share a key; that only adds atoms to compare, since name and distance decide
  // afterwards.
  auto key = [](long long x, long long y, long long z) { return (x * 2000003LL + y) * 2000003LL + z; };
  const int n = mol.getNbAtomsInModel();
  for (int i = 0; i < n; ++i) {
    const Atom* a = mol.getAtom(i);
    if (!a->getIsVisible()) continue;
    const arma::fvec3 p = a->getCoords();
    long long c[3];
    // floor keeps all bins equally wide across zero: -0.005 goes to bin -1, where a plain cast
    // would put it in bin 0.
    for (int k = 0; k < 3; ++k) c[k] = static_cast<long long>(std::floor(p(k) / tol));
    int kept = -1;
    for (long long dx = -1; dx <= 1 && kept < 0; ++dx)
      for (long long dy = -1; dy <= 1 && kept < 0; ++dy)
        for (long long dz = -1; dz <= 1 && kept < 0; ++dz) {
          const auto it = bins.find(key(c[0] + dx, c[1] + dy, c[2] + dz));
          if (it == bins.end()) continue;
          for (int j : it->second) {
            const Atom* b = mol.getAtom(j);
            if (b->getName() == a->getName() && arma::norm(b->getCoords() - p) < tol) {
              kept = j;
              break;
            }
          }
        }
    // A duplicate is not binned, so pairs point to a kept atom and never to another duplicate:
    // atoms 4, 9 and 12 on one spot give (9, 4) and (12, 4).
    if (kept >= 0) out << qMakePair(i, kept);
    else bins[key(c[0], c[1], c[2])].push_back(i);
  }
  return out;
}

QList<int> clusterCodes(const Molecule& mol, float contact) {
  QList<int> accepted;
  const int n = asymmetricCount(mol);
  if (n <= 0 || contact <= 0.0f) return accepted;
  const arma::fvec3 m = mol.getCenter();
  const float s = mol.getMolSize();
  std::vector<arma::fvec3> orth(static_cast<std::size_t>(n)), frac(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    orth[std::size_t(i)] = mol.getAtom(i)->getCoords();
    frac[std::size_t(i)] = mol.getAtom(i)->getFracCoords();
  }
  const CellList near(orth, contact);
  const arma::fmat33 F = mol.getFracToOrth();
  for (const symMarks& mark : mol.getSymmatescenters()) {
    const float d = arma::norm(mark.center - m);
    // The lower limit drops markers that sit on the molecule itself, and the negated form also
    // rejects a distance that is not a number.
    if (!(d > 1.0f && d < s + 3.0f)) continue;
    const std::unique_ptr<arma::fmat> S = mol.getSymopFromOrtep(QString::number(mark.ortep));
    if (!S) continue;
    // Multiplying by F here takes fractional atoms straight to orthogonal coordinates, the frame
    // of the binned points.
    const arma::fmat33 R = F * S->cols(0, 2);
    const arma::fvec3 t = F * arma::fvec3(S->col(3));
    for (int l = 0; l < n; ++l)
      if (near.anyWithin(R * frac[std::size_t(l)] + t)) {
        if (!accepted.contains(mark.ortep)) accepted << mark.ortep;
        break;
      }
  }
  return accepted;
}
