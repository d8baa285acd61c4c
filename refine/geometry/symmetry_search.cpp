// Symmetry codes in listing order and the atom pairs that one code brings
// within a distance: the images of a code are skipped at once when their
// bounding box stays clear of the atoms, else each image looks up the atoms
// near it in a cell grid.
#include "geometry/symmetry_search.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Lib/fortran_io.h"
#include "geometry/geom_common.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

// Symmetry operators are enumerated as text codes and read back into R and t by decodesym, so the
// listing order and the operators come from one loop, codes_within. symmetry_codes and
// symmetry_codes_reaching choose the shift range for that loop, the second from bounding boxes of
// the stored fractional positions. OperatorCodes keeps the unshifted codes and goes the other way,
// from a matrix and translation met along a bond chain to a code. The SymOp functions build and
// reduce such chains. ImagePairs sorts the first atoms into a grid once, at construction, after
// which find can be called for any number of operators.
std::string centring_suffix(char lattice, int c) {
  if (c == 2) {
    switch (lattice) {
      case 'A': case 'F': return "+A";
      case 'B': return "+B";
      case 'C': return "+C";
      case 'I': return "+I";
      case 'R': return "+R1";
      default: return "";
    }
  }
  if (lattice == 'F' && c == 3) return "+B";
  if (lattice == 'F' && c == 4) return "+C";
  if (lattice == 'R' && c == 3) return "+R2";
  return "";
}

namespace {

// The digits of a code hold cell shifts -4..+4.
constexpr int kWritableShift = 4;

// Shifts have to stay within -4..+4, because each one plus 5 must be a single digit 1..9 of the
// code. Both ends of lo and hi are included. NLAT and NCENT are raised to at least 1, so a zero
// there still gives one pass.
std::vector<SymCode> codes_within(ZernaState& st, const int lo[3], const int hi[3], int max_sum, bool with_identity) {
  const SymmModule& s = st.symmmodule;
  const char lattice = s.LATTICE.empty() ? 'P' : s.LATTICE[0];
  std::vector<SymCode> out;
  for (int c = 1; c <= std::max(s.NLAT, 1); ++c)
    for (int ta = lo[0]; ta <= hi[0]; ++ta)
      for (int tb = lo[1]; tb <= hi[1]; ++tb)
        for (int tc = lo[2]; tc <= hi[2]; ++tc) {
          // The limit is on the sum of magnitudes: with shifts -1..1 and max_sum 1, (0,-1,0) stays
          // and (1,1,0) goes, leaving 7 of the 27 shifts.
          if (std::abs(ta) + std::abs(tb) + std::abs(tc) > max_sum) continue;
          for (int op = 1; op <= s.NSYM; ++op)
            for (int pass = 1; pass <= std::max(s.NCENT, 1); ++pass) {
              // Every condition is needed: operator 1 without shift but with a centring
              // translation or in the inversion pass is a real image and stays.
              if (!with_identity && ta == 0 && tb == 0 && tc == 0 && op == 1 && pass == 1 && c == 1) continue;
              SymCode sc;
              // Shifts 0,+1,-1 with operator 3 in the second pass give "564" and 53, so "56453",
              // followed by the centring suffix if there is one.
              sc.code = std::to_string(ta + 5) + std::to_string(tb + 5) + std::to_string(tc + 5) +
                        fio::fmt_i(pass == 2 ? op + 50 : op, 2, 2) + centring_suffix(lattice, c);
              int status = 0;
              decodesym(st, sc.code, sc.R, sc.t, status);
              out.push_back(sc);
            }
        }
  return out;
}

}  // namespace

Vec3 apply_op(const SymOp& g, const Vec3& x) {
  Vec3 y{};
  for (int i = 0; i < 3; ++i) y[i] = g.R[i][0] * x[0] + g.R[i][1] * x[1] + g.R[i][2] * x[2] + g.t[i];
  return y;
}

// g(h(x)) = Rg Rh x + Rg th + tg, so the translation of the product is g applied to the
// translation of h.
SymOp compose_ops(const SymOp& g, const SymOp& h) {
  SymOp r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.R[i][j] = g.R[i][0] * h.R[0][j] + g.R[i][1] * h.R[1][j] + g.R[i][2] * h.R[2][j];
  r.t = apply_op(g, h.t);
  return r;
}

// Cofactors, transposed, over the determinant. R must not be singular.
SymOp inverse_op(const SymOp& g) {
  const Mat3& m = g.R;
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  SymOp r;
  r.R[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r.R[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r.R[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r.R[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r.R[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r.R[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r.R[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r.R[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r.R[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  // From y = R x + t follows x = R^-1 y - R^-1 t, so this needs the finished inverse rotation in
  // r.R.
  for (int i = 0; i < 3; ++i) r.t[i] = -(r.R[i][0] * g.t[0] + r.R[i][1] * g.t[1] + r.R[i][2] * g.t[2]);
  return r;
}

// The translation is compared as it stands, without removing whole cells: a shift of (1,0,0) with
// unit rotation is not the identity.
bool is_identity_op(const SymOp& g) {
  bool identity = true;
  for (int i = 0; i < 3; ++i) {
    identity = identity && std::fabs(g.t[i]) < 1.0e-3f;
    for (int j = 0; j < 3; ++j) identity = identity && std::fabs(g.R[i][j] - (i == j ? 1.0f : 0.0f)) < 1.0e-3f;
  }
  return identity;
}

// With no shift allowed, each stored code begins with "555", the three characters that code()
// overwrites.
OperatorCodes::OperatorCodes(ZernaState& st) {
  const int none[3] = {0, 0, 0};
  base_ = codes_within(st, none, none, 0, true);
}

// Looks for the same rotation first, then for a translation that differs by whole cells; the first
// operator that passes both gives the code.
std::string OperatorCodes::code(const Mat3& R, const Vec3& t) const {
  constexpr float tol = 1.0e-3f;
  for (const SymCode& b : base_) {
    bool same = true;
    for (int i = 0; i < 3 && same; ++i)
      for (int j = 0; j < 3 && same; ++j) same = std::fabs(R[i][j] - b.R[i][j]) < tol;
    if (!same) continue;
    int shift[3] = {0, 0, 0};
    for (int k = 0; k < 3 && same; ++k) {
      // The difference must be near a whole number: 0.9996 gives shift 1 with 0.0004 left over and
      // matches, while 0.5 leaves a half and is refused. An operator that differs by a centring
      // translation is thus left to its own entry.
      const float d = t[k] - b.t[k];
      shift[k] = static_cast<int>(std::lround(d));
      same = std::fabs(d - static_cast<float>(shift[k])) < tol;
    }
    if (!same) continue;
    std::string c = b.code;
    for (int k = 0; k < 3; ++k) {
      // The search ends here instead of trying further operators, since a single digit cannot hold
      // the shift.
      if (std::abs(shift[k]) > kWritableShift) return "";
      // Only the first three characters change, so shifts 0,+1,-1 turn "55502" into "56402" and a
      // centring suffix is kept.
      c[static_cast<size_t>(k)] = static_cast<char>('5' + shift[k]);
    }
    return c;
  }
  return "";
}

std::vector<SymCode> symmetry_codes(ZernaState& st, int range, int max_sum, bool with_identity) {
  const int lo[3] = {-range, -range, -range}, hi[3] = {range, range, range};
  return codes_within(st, lo, hi, max_sum, with_identity);
}

// One shift range serves all operators: it is the union of what each of them needs, so some
// returned codes may bring no atom within reach. If either atom list is empty, the plain
// -range..range is used.
std::vector<SymCode> symmetry_codes_reaching(ZernaState& st, const std::vector<int>& first,
                                             const std::vector<int>& second, float reach, int range,
                                             bool with_identity, std::vector<UnwritableImage>* beyond) {
  int lo[3] = {-range, -range, -range}, hi[3] = {range, range, range};
  // Cleared before the test for empty lists, so entries of an earlier call do not survive.
  if (beyond) beyond->clear();
  if (!first.empty() && !second.empty()) {
    // A sphere of radius r spans r * a* (b*, c*) along each fractional axis.
    double fmin[3], fmax[3], r[3];
    for (int k = 0; k < 3; ++k) {
      fmin[k] = 1e300;
      fmax[k] = -1e300;
      // The 0.01 A margin is the one ImagePairs adds to its cutoff. A reach of 3.99 with a* = 0.1
      // gives 0.4 of a cell.
      r[k] = (static_cast<double>(reach) + 0.01) * static_cast<double>(st.cellmodule.RCPABC[static_cast<size_t>(k)]);
    }
    for (int i : first)
      for (int k = 0; k < 3; ++k) {
        fmin[k] = std::min(fmin[k], static_cast<double>(atom_rec(st, i).XYZ[static_cast<size_t>(k)]));
        fmax[k] = std::max(fmax[k], static_cast<double>(atom_rec(st, i).XYZ[static_cast<size_t>(k)]));
      }
    const int none[3] = {0, 0, 0};
    std::unique_ptr<ImagePairs> pairs;
    std::vector<std::pair<int, int>> found;
    for (const SymCode& op : codes_within(st, none, none, 0, true)) {
      double ymin[3] = {1e300, 1e300, 1e300}, ymax[3] = {-1e300, -1e300, -1e300};
      for (int j : second) {
        const Vec3& x = atom_rec(st, j).XYZ;
        for (int k = 0; k < 3; ++k) {
          const double y = static_cast<double>(op.R[k][0] * x[0] + op.R[k][1] * x[1] + op.R[k][2] * x[2] + op.t[k]);
          ymin[k] = std::min(ymin[k], y);
          ymax[k] = std::max(ymax[k], y);
        }
      }
      int need_lo[3], need_hi[3];
      bool wide = false;
      for (int k = 0; k < 3; ++k) {
        // A shift counts when the moved image box overlaps the box of `first` grown by r. With
        // first 0.1..0.9, image 1.3..1.7 and r = 0.3, the limits -1.9 and -0.1 round inwards to -1
        // and -1. If no whole number fits, need_lo exceeds need_hi and the loops below do not run.
        need_lo[k] = static_cast<int>(std::ceil(fmin[k] - ymax[k] - r[k]));
        need_hi[k] = static_cast<int>(std::floor(fmax[k] - ymin[k] + r[k]));
        wide = wide || need_lo[k] < -kWritableShift || need_hi[k] > kWritableShift;
        // The range can only grow from -range..range, and a need beyond the writable shift is cut
        // off at it.
        lo[k] = std::min(lo[k], std::max(need_lo[k], -kWritableShift));
        hi[k] = std::max(hi[k], std::min(need_hi[k], kWritableShift));
      }
      if (!wide || !beyond) continue;
      // The box is wide; only an image really within reach counts.
      if (!pairs) pairs = std::make_unique<ImagePairs>(st, first, second, reach);
      for (int ta = need_lo[0]; ta <= need_hi[0]; ++ta)
        for (int tb = need_lo[1]; tb <= need_hi[1]; ++tb)
          for (int tc = need_lo[2]; tc <= need_hi[2]; ++tc) {
            // Shifts that fit the digits on all three axes are already covered by the returned
            // codes.
            if (std::max({std::abs(ta), std::abs(tb), std::abs(tc)}) <= kWritableShift) continue;
            const Vec3 t{op.t[0] + static_cast<float>(ta), op.t[1] + static_cast<float>(tb),
                         op.t[2] + static_cast<float>(tc)};
            pairs->find(op.R, t, found);
            if (found.empty()) continue;
            UnwritableImage u;
            // find sorts its pairs, so the front one has the lowest atom number, then the lowest
            // partner.
            u.atom = found.front().first;
            u.partner = found.front().second;
            u.shift = {ta, tb, tc};
            u.op = op.code;
            u.R = op.R;
            // Stored without the cell shift; the translation of the image itself is t plus shift.
            u.t = op.t;
            beyond->push_back(u);
          }
    }
  }
  // The sum limit of 12 is three axes at 4 each, so it rejects no shift that the digits can hold.
  return codes_within(st, lo, hi, 3 * kWritableShift, with_identity);
}

// Atoms of `first` are put into grid cells by a counting sort: start_ holds where each cell begins
// in members_. Those of `second` stay fractional, because find must apply the operator before
// converting them.
ImagePairs::ImagePairs(ZernaState& st, const std::vector<int>& first, const std::vector<int>& second, float cutoff)
    : first_(first), second_(second), orth_(orth_matrix(st)), cut_(cutoff + 0.01) {
  for (int j : second_) frac2_.push_back(atom_rec(st, j).XYZ);
  for (int i : first_) {
    const Vec3 c = mat_vec(orth_, atom_rec(st, i).XYZ);
    cart1_.push_back({c[0], c[1], c[2]});
  }
  if (cart1_.empty()) return;
  for (int k = 0; k < 3; ++k) {
    lo_[k] = hi_[k] = cart1_[0][static_cast<size_t>(k)];
    for (const auto& p : cart1_) {
      lo_[k] = std::min(lo_[k], p[static_cast<size_t>(k)]);
      hi_[k] = std::max(hi_[k], p[static_cast<size_t>(k)]);
    }
  }
  // The cell edge must not be smaller than the cutoff, because find looks no further than the
  // adjacent cells. The floor of 0.5 keeps a tiny cutoff from asking for a very fine grid.
  h_ = std::max(cut_, 0.5);
  for (;;) {
    long long cells = 1;
    for (int k = 0; k < 3; ++k) {
      // The cap keeps the conversion to int in range and the product of three dimensions within a
      // long long.
      dim_[k] = static_cast<int>(std::min(1.0e6, std::floor((hi_[k] - lo_[k]) / h_))) + 1;
      cells *= dim_[k];
    }
    // Bounds the memory for widely scattered atoms: 10 atoms may have up to 1080 cells. Doubling
    // the edge keeps it at or above the cutoff.
    if (cells <= 8 * static_cast<long long>(cart1_.size()) + 1000) break;
    h_ *= 2.0;
  }
  auto cell_of = [&](const std::array<double, 3>& p) {
    size_t idx = 0;
    for (int k = 0; k < 3; ++k) {
      const int c = std::min(std::max(static_cast<int>(std::floor((p[static_cast<size_t>(k)] - lo_[k]) / h_)), 0), dim_[k] - 1);
      idx = idx * static_cast<size_t>(dim_[k]) + static_cast<size_t>(c);
    }
    return idx;
  };
  const size_t ncell = static_cast<size_t>(dim_[0]) * dim_[1] * dim_[2];
  start_.assign(ncell + 1, 0);
  std::vector<size_t> cell(cart1_.size());
  // Counts go one slot up, so that the running sum turns them into starts: counts 2,0,1 become
  // 0,2,2,3, and the equal neighbours mark the middle cell as empty.
  for (size_t i = 0; i < cart1_.size(); ++i) ++start_[(cell[i] = cell_of(cart1_[i])) + 1];
  for (size_t c = 0; c < ncell; ++c) start_[c + 1] += start_[c];
  members_.resize(cart1_.size());
  // A separate copy serves as write positions, because start_ must keep the cell limits for find.
  std::vector<size_t> fill(start_.begin(), start_.end() - 1);
  for (size_t i = 0; i < cart1_.size(); ++i) members_[fill[cell[i]]++] = static_cast<int>(i);
}

// Replaces the contents of out. The distance includes the margin, and an atom in both lists pairs
// with itself under the identity.
void ImagePairs::find(const Mat3& R, const Vec3& t, std::vector<std::pair<int, int>>& out) const {
  out.clear();
  if (cart1_.empty() || frac2_.empty()) return;
  std::vector<std::array<double, 3>> img(frac2_.size());
  double blo[3] = {1e300, 1e300, 1e300}, bhi[3] = {-1e300, -1e300, -1e300};
  for (size_t j = 0; j < frac2_.size(); ++j) {
    const Vec3& x = frac2_[j];
    Vec3 y{};
    for (int r = 0; r < 3; ++r) y[r] = R[r][0] * x[0] + R[r][1] * x[1] + R[r][2] * x[2] + t[r];
    const Vec3 c = mat_vec(orth_, y);
    for (int k = 0; k < 3; ++k) {
      img[j][static_cast<size_t>(k)] = c[k];
      blo[k] = std::min(blo[k], static_cast<double>(c[k]));
      bhi[k] = std::max(bhi[k], static_cast<double>(c[k]));
    }
  }
  for (int k = 0; k < 3; ++k)
    if (blo[k] > hi_[k] + cut_ || bhi[k] < lo_[k] - cut_) return;  // the images stay clear
  for (size_t j = 0; j < img.size(); ++j) {
    const auto& p = img[j];
    int c[3];
    bool outside = false;
    for (int k = 0; k < 3; ++k) {
      // Left unclamped to judge distance: an image one cell outside the grid can still reach atoms
      // at its edge, while one further out is more than a cell edge, hence more than the cutoff,
      // away.
      const double f = std::floor((p[static_cast<size_t>(k)] - lo_[k]) / h_);
      if (f < -1.0 || f > dim_[k]) outside = true;
      c[k] = static_cast<int>(std::min(std::max(f, -1.0), static_cast<double>(dim_[k])));
    }
    if (outside) continue;
    for (int x = std::max(c[0] - 1, 0); x <= std::min(c[0] + 1, dim_[0] - 1); ++x)
      for (int y = std::max(c[1] - 1, 0); y <= std::min(c[1] + 1, dim_[1] - 1); ++y)
        for (int z = std::max(c[2] - 1, 0); z <= std::min(c[2] + 1, dim_[2] - 1); ++z) {
          // Must number the cells as cell_of does, with z running fastest: in a 2 x 3 x 4 grid,
          // cell (1,2,3) is (1*3+2)*4+3 = 23, the last one.
          const size_t cell = (static_cast<size_t>(x) * dim_[1] + y) * dim_[2] + z;
          for (size_t m = start_[cell]; m < start_[cell + 1]; ++m) {
            const auto& q = cart1_[static_cast<size_t>(members_[m])];
            const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
            if (dx * dx + dy * dy + dz * dz <= cut_ * cut_)
              out.emplace_back(first_[static_cast<size_t>(members_[m])], second_[j]);
          }
        }
  }
  // Makes the order independent of the grid; symmetry_codes_reaching relies on it for its first
  // pair.
  std::sort(out.begin(), out.end());
}

}  // namespace zerna
