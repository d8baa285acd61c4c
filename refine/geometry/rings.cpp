// Ring search of WRIT CYCL. A ring is known by its sorted members: two
// different rings whose entry numbers happen to have the same sum are both
// kept, and the ring table grows with the rings found.
#include "geometry/rings.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Lib/fortran_io.h"
#include "geometry/connectivity.h"
#include "geometry/geom_common.h"
#include "geometry/geom_primitives.h"
#include "geometry/geom_state.h"
#include "model/atom_lookup.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

constexpr int kDepth = 9;  // longest path, so rings of 4 to 9 atoms

// Depth-first search for rings over connectivity entries, which may be symmetry images as well as
// stored atoms. The rows found are kept from one start atom to the next, so a ring reached again
// from another member is recognised as a repeat. The connectivity is held by reference and must
// outlive the search.
class RingSearch {
 public:
  RingSearch(ZernaState& st, const Connectivity& c) : st_(st), c_(c) {}

  // Grows one chain from start, taking the first admissible neighbour at every step, and looks for
  // a ring in it. If that gives no new ring, the chain is cut back one position at a time and
  // regrown through other neighbours. found_ is tested only after the first chain, so the retries
  // run to the end and can add several rings.
  void from(int start) {
    path_.fill(0);
    depth_.fill(0);
    first_.fill(0);
    found_ = false;
    excluded_ = 0;
    recording_ = true;
    n_ = 1;
    path_[1] = depth_[1] = first_[1] = start;
    extend(1);
    closure();
    if (found_ || n_ < 2) return;
    // Retry from each atom of the path, backwards, through each of its
    // neighbours in turn, without the atom that followed it.
    const int n0 = n_;
    for (int k = n0 - 1; k >= 1; --k) {
      const int pk = path_[static_cast<size_t>(k)];
      const int nb = pk ? c_.nbonds[static_cast<size_t>(pk - 1)] : 0;
      for (int s = 1; s <= nb; ++s) {
        // Must be read before the tail is cleared. For s = 1 this is the atom that followed k in
        // the first chain; for later s it is the one placed there by the previous try, or 0 if
        // that try added nothing.
        excluded_ = path_[static_cast<size_t>(k + 1)];
        recording_ = false;
        for (int m = k + 1; m <= kDepth; ++m) path_[static_cast<size_t>(m)] = 0;
        // extend continues from position n_, so the chain has to be shortened to k first.
        // Positions 1 to k still hold the first chain, because k only moves downwards.
        n_ = k;
        extend(s);
        closure();
      }
    }
  }

  std::vector<RingRow>& rows() { return rows_; }

 private:
  bool in(const std::array<int, 11>& list, int e) const {
    for (int k = 1; k <= kDepth; ++k)
      if (list[static_cast<size_t>(k)] == e) return true;
    return false;
  }

  bool admissible(int e) const {
    const size_t i = static_cast<size_t>(e - 1);
    // An entry with fewer than two non-hydrogen neighbours is a chain end and cannot lie in a
    // ring.
    if (c_.nbonds[i] - c_.nbond_h[i] < 2) return false;
    const AtomRec& a = atom_rec(st_, c_.equiv[i]);
    if (a.OCC < 1.0f || a.MULT > 1.0f) return false;
    // Barring the atoms of the first chain keeps a retry from walking back over it. Those up to
    // position k remain in path_, so closure can still close a ring onto them.
    return e != excluded_ && !in(depth_, e) && !in(first_, e);
  }

  // startpos is the 1-based neighbour slot where the search for the first added atom begins; later
  // atoms are searched from slot 1. Growth stops at kDepth or when no neighbour is admissible,
  // without backtracking, which is left to from.
  void extend(int startpos) {
    int pos = startpos;
    while (n_ < kDepth) {
      const size_t cur = static_cast<size_t>(path_[static_cast<size_t>(n_)] - 1);
      int chosen = 0;
      for (int k = pos; k <= c_.nbonds[cur] && !chosen; ++k) {
        const int e = c_.bond[cur][static_cast<size_t>(k - 1)];
        if (e && admissible(e)) chosen = e;
      }
      if (!chosen) return;
      ++n_;
      path_[static_cast<size_t>(n_)] = depth_[static_cast<size_t>(n_)] = chosen;
      if (recording_) first_[static_cast<size_t>(n_)] = chosen;
      pos = 1;
    }
  }

  static RingRow sorted(RingRow r) {
    std::sort(r.begin(), r.end(), std::greater<int>());
    return r;
  }

  // Looks for a bond from position q back to position p and records the stretch between them, at
  // most one new ring per call. For the chain 5, 8, 9, 12, 14 with 14 bonded to 8, p = 2 and q = 5
  // give the ring 8, 9, 12, 14.
  void closure() {
    for (int p = 1; p <= n_; ++p)
      for (int q = p; q <= n_; ++q) {
        const size_t e = static_cast<size_t>(path_[static_cast<size_t>(q)] - 1);
        for (int k = 0; k < c_.nbonds[e]; ++k) {
          // q - p of at least 3 means four members or more, which also skips the ordinary chain
          // bonds and three-membered rings.
          if (c_.bond[e][static_cast<size_t>(k)] != path_[static_cast<size_t>(p)] || q - p < 3) continue;
          RingRow ring{};
          for (int m = p; m <= q; ++m) ring[static_cast<size_t>(m - p)] = path_[static_cast<size_t>(m)];
          const RingRow key = sorted(ring);
          const bool repeat = std::any_of(rows_.begin(), rows_.end(), [&](const RingRow& r) { return sorted(r) == key; });
          if (repeat) continue;
          rows_.push_back(ring);
          found_ = true;
          return;
        }
      }
  }

  ZernaState& st_;
  const Connectivity& c_;
  // path_ is the current chain. depth_ takes the same entries but is not cleared on a retry, so an
  // entry from an earlier try stays barred until its position is overwritten. first_ keeps the
  // first chain of the start atom.
  std::array<int, 11> path_{}, depth_{}, first_{};  // positions 1..9
  int n_ = 0, excluded_ = 0;
  bool recording_ = true, found_ = false;
  std::vector<RingRow> rows_;
};

int ring_size(const RingRow& r) { return static_cast<int>(std::count_if(r.begin(), r.end(), [](int e) { return e != 0; })); }

}  // namespace

// Returns the rings largest first, members in ascending entry number and zeros behind them. The
// order around the ring is lost, so neighbouring members of a row need not be bonded.
std::vector<RingRow> find_rings(ZernaState& st) {
  const Connectivity& c = molec(st);
  RingSearch search(st, c);
  for (int a = 1; a <= st.params.NATOM; ++a) search.from(a);
  std::vector<RingRow>& rows = search.rows();
  for (RingRow& r : rows) std::sort(r.begin(), r.end(), std::greater<int>());
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t s = r + 1; s < rows.size(); ++s)
      if (ring_size(rows[s]) > 0 && rows[s] == rows[r]) rows[s].fill(0);
  // The envelope test below relies on this order, since it looks for the two covering rings only
  // among later rows.
  std::stable_sort(rows.begin(), rows.end(), [](const RingRow& a, const RingRow& b) { return ring_size(a) > ring_size(b); });
  for (RingRow& r : rows) std::sort(r.begin(), r.begin() + ring_size(r));
  // A ring all of whose members belong to two later (smaller) rings is the
  // envelope of those two fused rings.
  for (size_t r = 0; r < rows.size(); ++r) {
    if (ring_size(rows[r]) == 0) continue;
    bool envelope = false;
    // A six- and a five-membered ring sharing one bond have an outline of 6 + 5 - 2 = 9 atoms. All
    // nine lie in one or other of the smaller rings, so the outline is dropped.
    for (size_t s = r + 1; s < rows.size() && !envelope; ++s)
      for (size_t t = s + 1; t < rows.size() && !envelope; ++t)
        envelope = std::all_of(rows[r].begin(), rows[r].end(), [&](int e) {
          return std::find(rows[s].begin(), rows[s].end(), e) != rows[s].end() ||
                 std::find(rows[t].begin(), rows[t].end(), e) != rows[t].end();
        });
    if (envelope) rows[r].fill(0);
  }
  std::vector<RingRow> out;
  for (const RingRow& r : rows)
    if (r[1] != 0) out.push_back(r);
  return out;
}

// Returns the square of the planarity index, 27 det(M) / trace(M)^3. A flat ring has det = 0 and
// gives 0; equal spread in three directions gives 1. Principal moments 4, 4, 1 give 27 * 16 / 729
// = 0.59. The members are connectivity entries, not atom numbers, so they must be looked up in a
// table with the same numbering.
float plancycl(ZernaState& st, const RingRow& ring) {
  // Cartesian positions of the ring's entries (images where the ring runs
  // through symmetry copies), unit weights.
  const Connectivity& c = molec(st);
  const zgeom::GeomModel gm = geom_model(st);
  const Mat3 O = orth_matrix(st);
  std::vector<Vec3> x;
  for (int e : ring)
    if (e > 0) x.push_back(mat_vec(O, zgeom::image(gm, c.equiv[static_cast<size_t>(e - 1)], c.ibcent[static_cast<size_t>(e - 1)])));
  if (x.empty()) return 0.0f;
  Vec3 m{};
  for (const Vec3& p : x)
    for (int k = 0; k < 3; ++k) m[k] += p[k] / static_cast<float>(x.size());
  double M[3][3] = {};
  for (const Vec3& p : x)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) M[i][j] += static_cast<double>(p[i] - m[i]) * (p[j] - m[j]);
  // The floor avoids a division by zero when all positions coincide.
  const double T = std::max(M[0][0] + M[1][1] + M[2][2], 1.0e-9);
  const double det = M[0][0] * M[1][1] * M[2][2] + 2 * M[0][1] * M[0][2] * M[1][2] - M[2][2] * M[0][1] * M[0][1] -
                     M[0][0] * M[1][2] * M[1][2] - M[1][1] * M[0][2] * M[0][2];
  return static_cast<float>(27.0 * det / (T * T * T));
}

void showcycl(ZernaState& st) {
  const Connectivity& c = molec(st);
  const std::vector<RingRow> rings = find_rings(st);
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  int number = 0;
  for (const RingRow& r : rings) {
    ++number;
    const int n = ring_size(r);
    const float p2 = plancycl(st, r);
    L(fio::free_line({" "}));
    L(fio::fmt("(A,I4)", {"cycle number  #", number}));
    L(fio::fmt("(A,I6)", {"number of atoms:", n}));
    // Rounding can make the determinant of a flat ring slightly negative, hence the clamp before
    // the root.
    L(fio::fmt("(A,F9.5)", {"planarity index: p =", std::sqrt(std::max(p2, 0.0f))}));
    if (number == 1) {
      L(fio::free_line({"0.<p<1.   planar => p=0. "}));
      L(fio::free_line({"p is computed using  sqrt(det(M))", " where Mij= sum_atoms (Xia-Ximean)*(Xja-Xjmean)"}));
    }
    std::string text;
    int nh = 0;
    bool copies = false;  // an atom of the ring, or one of its hydrogens, is a symmetry copy
    for (int k = 0; k < n; ++k) {
      const int e = r[static_cast<size_t>(k)];
      const int a = c.equiv[static_cast<size_t>(e - 1)];
      copies = copies || !zgeom::identity_code(c.ibcent[static_cast<size_t>(e - 1)]);
      L(fio::free_line({fullatom(st, a)}));
      text += " " + ptext::pad(atom_rec(st, a).NAME, 5);
      // Hydrogens are sought in the first four bond slots, and an empty slot ends the search.
      // Their names follow that of the ring atom carrying them.
      for (int m = 0; m < 4; ++m) {
        const int h = c.bond[static_cast<size_t>(e - 1)][static_cast<size_t>(m)];
        if (h == 0) break;
        const int ha = c.equiv[static_cast<size_t>(h - 1)];
        if (!is_hydrogen(st, ha)) continue;
        copies = copies || !zgeom::identity_code(c.ibcent[static_cast<size_t>(h - 1)]);
        text += " " + ptext::pad(atom_rec(st, ha).NAME, 5);
        ++nh;
      }
    }
    // A restraint line names atoms of the asymmetric unit at their stored
    // places: for a ring through symmetry copies (a ring across an inversion
    // centre) it would hold half the ring twice and restrain that half alone.
    if (copies && p2 < 0.002f && n > 2 && nh > 0) {
      L(fio::free_line({"ring through symmetry copies: no PLANAR line (a restraint holds stored atoms only)"}));
    } else if (p2 < 0.002f && n > 2 && nh > 0) {
      // The limit 0.002 applies to the squared index, so p must be below about 0.045. The line
      // takes its residue number from the last member, the one with the highest entry number, and
      // its atom count includes the hydrogens.
      const int last = c.equiv[static_cast<size_t>(r[static_cast<size_t>(n - 1)] - 1)];
      L(fio::free_line({"PLANAR", n + nh, atom_rec(st, last).NRES, " ", text.substr(0, 199), " 0.01"}));
    }
  }
  L("");
  L("");
  if (rings.empty()) L(fio::free_line({"no cycle found"}));
  else L(fio::free_line({"----->", number, rings.size() == 1 ? "cycle FOUND" : "cycles FOUND"}));
}

}  // namespace zerna
