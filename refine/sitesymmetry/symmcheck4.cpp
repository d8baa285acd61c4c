// Site symmetry of an atom with four bonded partners: sixteen patterns, one
// per request name.
#include <algorithm>
#include <cmath>

#include "modelview/model_view.h"
#include "sitesymmetry/site_symmetry.h"
#include "sitesymmetry/site_work.h"

namespace zerna {

using sitesym::SiteWork;

namespace {

using Nbr = std::array<int, 4>;

// Trials of the three pairings: P(2..4) of (1,2,3,4) rotated left once per
// trial. P4 is trans to P1, P3 trans to P2.
constexpr int kPairings[3][4] = {{1, 3, 4, 2}, {1, 4, 2, 3}, {1, 2, 3, 4}};
// The six orderings and the six splits (two chosen, then the two others).
constexpr int kOrderings[6][4] = {{1, 3, 4, 2}, {1, 4, 2, 3}, {1, 2, 3, 4}, {1, 3, 2, 4}, {1, 4, 3, 2}, {1, 2, 4, 3}};
constexpr int kSplits[6][4] = {{1, 2, 3, 4}, {1, 3, 2, 4}, {1, 4, 2, 3}, {2, 3, 1, 4}, {2, 4, 1, 3}, {3, 4, 1, 2}};

class Four : public SiteWork {
 public:
  Four(AxesContext& c, int centre, Nbr& nb, float d, float a, float p)
      : SiteWork(c, centre, nb.data(), 4, d, a, p), nbr(nb) {}
  Nbr& nbr;

  Nbr in_order(const int* p) const { return {list[p[0]], list[p[1]], list[p[2]], list[p[3]]}; }

  // Five plane tests into S1..S5: the partners coplanar and the centre in
  // the plane of every three cyclically consecutive partners.
  bool full_plane() {
    return plane(1, 2, 3, 4, 1) && plane(0, 1, 2, 3, 2) && plane(0, 2, 3, 4, 3) && plane(0, 3, 4, 1, 4) &&
           plane(0, 4, 1, 2, 5);
  }
  bool four_bonds(int slot) { return dist({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, slot); }
  bool cis(const int* p, int slot) {
    return ang({{p[0], 0, p[1]}, {p[0], 0, p[2]}, {p[1], 0, p[3]}, {p[2], 0, p[3]}}, slot);
  }
  // Mirror-pair test of a row X into three slots from `slot`.
  bool mirror_pair(const int* x, int slot) {
    return dist({{x[0], 0}, {x[1], 0}}, slot) && dist({{x[2], 0}, {x[3], 0}}, slot + 1) &&
           ang({{x[0], 0, x[2]}, {x[1], 0, x[3]}}, slot + 2);
  }
  // Slots 1,2 and 3,4 each by the ordering rule.
  void pair_ordering(Nbr& w) {
    order(w, 1, 2);
    order(w, 3, 4);
  }
  // The heavier pair first; `or_trans` also swaps when slots 1 and 2 are
  // nearly opposite.
  void heavier_pair_first(Nbr& w, bool or_trans = false) {
    if (z(w[0]) < z(w[2]) || (or_trans && angle(w[0], w[1]) > sitesym::kTransAngle)) {
      std::swap(w[0], w[2]);
      std::swap(w[1], w[3]);
    }
  }
  // Order of the square patterns: P order, the cis partners of slot 1 by
  // the ordering rule, its trans partner last.
  Nbr square_order(const int* p) {
    Nbr w = in_order(p);
    order(w, 2, 3);
    return w;
  }
};

bool done(std::string& label, std::string& axes, float& score, const char* l, const char* a, float s) {
  label = l;
  axes = a;
  score = s;
  return true;
}

}  // namespace

bool symmcheck4(AxesContext& cx, int iat, std::array<int, 4>& nbr, std::string_view request_in, float dtol,
                float atol, float ptol, std::string& label, std::string& axes, float& score) {
  label = "    ";
  axes = "   ";
  Four s(cx, iat, nbr, dtol, atol, ptol);
  const std::string_view r = sitesym::trimmed(request_in);
  const float trans = sitesym::kTransAngle;

  if (r == "Td" || r == "-43m") {
    if (!s.four_bonds(1) || !s.ang({{1, 0, 2}, {1, 0, 3}, {1, 0, 4}, {2, 0, 3}, {2, 0, 4}, {3, 0, 4}}, 2))
      return false;
    return done(label, axes, score, "-43m", "bZX", s.mean(2));
  }

  if (r == "D4h" || r == "4mmz" || r == "C4v" || r == "4m" || r == "mmm3" || r == "mmm1") {
    const bool d4h = r == "D4h" || r == "4mmz", c4v = r == "C4v" || r == "4m";
    int divisor = 0;
    if (d4h || r == "mmm3" || r == "mmm1") {
      if (!s.full_plane()) return false;
      divisor = 5;
    } else {
      if (!s.plane(1, 2, 3, 4, 1)) return false;
      divisor = 1;
    }
    if (r != "mmm3") {
      if (!s.four_bonds(++divisor)) return false;
    }
    const int base = divisor;
    for (const auto& p : kPairings) {
      bool ok;
      if (d4h || c4v) {
        ok = s.cis(p, base + 1);
        divisor = base + 1;
      } else if (r == "mmm3") {
        ok = s.dist({{p[0], 0}, {p[3], 0}}, base + 1) && s.dist({{p[1], 0}, {p[2], 0}}, base + 2) &&
             s.cis(p, base + 3);
        divisor = base + 3;
      } else {
        ok = s.ang({{p[0], 0, p[1]}, {p[2], 0, p[3]}}, base + 1) && s.ang({{p[0], 0, p[2]}, {p[1], 0, p[3]}}, base + 2);
        divisor = base + 2;
      }
      if (!ok) continue;
      Nbr w = s.square_order(p);
      if (c4v) w = {w[0], w[3], w[1], w[2]};
      nbr = w;
      if (d4h) return done(label, axes, score, "4mmz", " XY", s.mean(divisor));
      if (c4v) return done(label, axes, score, "4m  ", "bZX", s.mean(divisor));
      return done(label, axes, score, "mmm ", r == "mmm3" ? " XY" : "bXY", s.mean(divisor));
    }
    return false;
  }

  if (r == "D2d" || r == "-42m") {
    if (!s.four_bonds(1)) return false;
    for (const auto& p : kPairings) {
      if (!s.cis(p, 2) || !s.ang({{p[0], 0, p[3]}, {p[1], 0, p[2]}}, 3)) continue;
      Nbr w = s.square_order(p);
      nbr = {w[0], w[3], w[1], w[2]};
      return done(label, axes, score, "-42m", "bZX", s.mean(3));
    }
    return false;
  }

  if (r == "C3v" || r == "3m") {
    if (hydrogen_partners(cx.bonds(), iat) == 3) {
      // A methyl-like group: the heavy partner on the axis, no geometry asked.
      Nbr w = nbr;
      s.order(w.data(), 4, true);
      nbr = w;
      return done(label, axes, score, "3m  ", " ZX", 0.0f);
    }
    if (!s.ang({{1, 0, 4}, {2, 0, 4}, {3, 0, 4}}, 1) || !s.ang({{1, 0, 2}, {1, 0, 3}, {2, 0, 3}}, 2) ||
        !s.dist({{1, 0}, {2, 0}, {3, 0}}, 3))
      return false;
    nbr = {s.list[4], s.list[1], s.list[3], s.list[2]};
    return done(label, axes, score, "3m  ", " ZX", s.mean(3));
  }

  if (r == "m5m3") {
    if (!s.full_plane() || !s.dist({{3, 0}, {4, 0}}, 6) || !s.ang({{1, 0, 3}, {1, 0, 4}}, 7) ||
        !s.ang({{2, 0, 3}, {2, 0, 4}}, 8))
      return false;
    Nbr w = nbr;
    s.pair_ordering(w);
    sitesym::sort_by_z(s, w.data(), 2);
    std::swap(w[1], w[2]);
    nbr = w;
    return done(label, axes, score, "mymz", " XY", s.mean(8));
  }

  if (r == "m5m1" || r == "m1") {
    const bool m5m1 = r == "m5m1";
    const int base = m5m1 ? 5 : 1;
    if (m5m1 ? !s.full_plane() : !s.plane(1, 2, 3, 4, 1)) return false;
    for (const auto& q : kOrderings) {
      if (!s.mirror_pair(q, base + 1)) continue;
      Nbr w = s.in_order(q);
      s.pair_ordering(w);
      s.heavier_pair_first(w);
      nbr = w;
      axes = m5m1 ? "bXY" : "bZX";
      score = s.mean(base + 3);
      // The result stands only when the two pair vectors are parallel.
      if (std::fabs(s.cosine(w[0], w[1], w[2], w[3])) < sitesym::kParallelCos) return false;
      label = m5m1 ? "mymz" : "mx  ";
      return true;
    }
    return false;
  }

  if (r == "m3m3") {
    const bool two_h = hydrogen_partners(cx.bonds(), iat) == 2;
    for (const auto& p : kPairings) {
      float sc = 0.0f;
      if (two_h) {
        // Two hydrogens: only their partners' bonds are compared, and only
        // with the hydrogens at P3 and P4.
        if (!s.hydrogen(s.list[p[2]]) || !s.hydrogen(s.list[p[3]])) continue;
        if (!s.dist({{p[0], 0}, {p[1], 0}}, 1)) return false;
        sc = s.S[1];
      } else {
        if (!s.dist({{p[0], 0}, {p[1], 0}}, 1) || !s.dist({{p[2], 0}, {p[3], 0}}, 2) ||
            !s.ang({{p[0], 0, p[2]}, {p[1], 0, p[2]}, {p[0], 0, p[3]}, {p[1], 0, p[3]}}, 3))
          continue;
        sc = s.mean(3);
      }
      Nbr w = s.in_order(p);
      if (s.z(w[0]) < s.z(w[2]) || s.angle(w[0], w[1]) > trans) {
        std::swap(w[0], w[2]);
        std::swap(w[1], w[3]);
      }
      s.pair_ordering(w);
      if (s.angle(w[0], w[1]) > trans) {
        // Both pairs trans (a planar trans-MX2Y2 centre): the bisector of
        // either pair is the null vector. Z along the heavier pair, X
        // towards the other one: the two-fold axis of mxmy stays on Z.
        if (s.z(w[0]) < s.z(w[2])) {
          std::swap(w[0], w[2]);
          std::swap(w[1], w[3]);
        }
        nbr = {w[0], w[2], w[1], w[3]};
        return done(label, axes, score, "mxmy", " ZX", sc);
      }
      nbr = w;
      return done(label, axes, score, "mxmy", "bZX", sc);
    }
    return false;
  }

  if (r == "m1m1") {
    if (!s.four_bonds(1) || !s.plane(1, 2, 3, 4, 2)) return false;
    for (const auto& p : kPairings) {
      if (!s.ang({{p[0], 0, p[1]}, {p[2], 0, p[3]}}, 3) || !s.ang({{p[0], 0, p[2]}, {p[1], 0, p[3]}}, 4)) continue;
      Nbr w = s.square_order(p);
      nbr = w;
      axes = "3bZ";
      score = s.mean(4);
      // Both pair vectors must point the same way.
      if (s.cosine(w[0], w[1], w[2], w[3]) < sitesym::kParallelCos) return false;
      label = "mxmy";
      return true;
    }
    return false;
  }

  if (r == "2zmz" || r == "C2h" || r == "C2") {
    const bool c2h = r != "C2";
    const int base = c2h ? 5 : 0;
    if (c2h && !s.full_plane()) return false;
    for (const auto& q : kSplits) {
      if (!s.mirror_pair(q, base + 1) || !s.ang({{q[0], 0, q[3]}, {q[1], 0, q[2]}}, base + 4)) continue;
      Nbr w = s.in_order(q);
      s.pair_ordering(w);
      s.heavier_pair_first(w, !c2h);
      if (c2h) std::swap(w[1], w[2]);
      nbr = w;
      axes = c2h ? " XY" : "bZX";
      score = s.mean(base + 4);
      // A two-fold axis: the pair vectors must not be parallel.
      const float c = c2h ? s.cosine(w[0], w[2], w[1], w[3]) : s.cosine(w[0], w[1], w[2], w[3]);
      if (std::fabs(c) >= sitesym::kParallelCos) return false;
      label = c2h ? "2zmz" : "2z  ";
      return true;
    }
    return false;
  }

  if (r == "m5") {
    if (!s.full_plane()) return false;
    score = s.mean(5);
    label = "mz  ";
    axes = " XY";
    // The second axis atom: the first partner not nearly opposite the first.
    for (int k = 2; k <= 4; ++k) {
      if (s.angle(s.list[1], s.list[k]) <= trans) {
        std::swap(nbr[1], nbr[static_cast<size_t>(k - 1)]);
        break;
      }
    }
    return true;
  }

  if (r == "m3") {
    const int nh = hydrogen_partners(cx.bonds(), iat);
    if (nh == 2 && s.hydrogen(s.list[3]) && s.hydrogen(s.list[4])) {
      Nbr w = nbr;
      s.pair_ordering(w);
      sitesym::sort_by_z(s, w.data(), 2);
      nbr = w;
      return done(label, axes, score, "my  ", "bZX", 0.0f);
    }
    if (!s.dist({{3, 0}, {4, 0}}, 1)) return false;
    if (nh == 1 && (s.hydrogen(s.list[1]) || s.hydrogen(s.list[2]))) {
      const int heavy = s.hydrogen(s.list[1]) ? 2 : 1;
      if (!s.ang({{heavy, 0, 3}, {heavy, 0, 4}}, 2)) return false;
      Nbr w = nbr;
      s.pair_ordering(w);
      sitesym::sort_by_z(s, w.data(), 2);
      std::swap(w[0], w[2]);
      std::swap(w[1], w[3]);
      nbr = w;
      return done(label, axes, score, "mx  ", "bZX", s.mean(2));
    }
    if (!s.ang({{1, 0, 3}, {1, 0, 4}}, 2) || !s.ang({{2, 0, 3}, {2, 0, 4}}, 3)) return false;
    Nbr w = nbr;
    s.pair_ordering(w);
    sitesym::sort_by_z(s, w.data(), 2);
    const char* l = "my  ";
    if (s.z(w[0]) < s.z(w[2]) || s.angle(w[0], w[1]) > trans) {
      std::swap(w[0], w[2]);
      std::swap(w[1], w[3]);
      l = "mx  ";
    }
    nbr = w;
    return done(label, axes, score, l, "bZX", s.mean(3));
  }

  return false;
}

}  // namespace zerna
