// Site symmetry of an atom with six bonded partners: the cubic, tetragonal
// and trigonal patterns (1 to 7) and the orthorhombic, monoclinic and lower
// ones (8 to 20).
#include <algorithm>
#include <cmath>

#include "modelview/model_view.h"
#include "sitesymmetry/site_symmetry.h"
#include "sitesymmetry/site_work.h"

namespace zerna {

using sitesym::SiteWork;

namespace {

using Nbr = std::array<int, 6>;

// Rotation tries: P(2..4) rotated left once per try; 5 and 6 never move.
constexpr int kRotations[3][6] = {{1, 3, 4, 2, 5, 6}, {1, 4, 2, 3, 5, 6}, {1, 2, 3, 4, 5, 6}};
constexpr int kArrangements[6][6] = {{1, 3, 4, 2, 5, 6}, {1, 4, 2, 3, 5, 6}, {1, 2, 3, 4, 5, 6},
                                     {1, 3, 2, 4, 5, 6}, {1, 4, 3, 2, 5, 6}, {1, 2, 4, 3, 5, 6}};
// Positions 1..3 kept, 4..6 in the order the recursive permutation gives.
constexpr int kTriangles[6][6] = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 6, 5}, {1, 2, 3, 5, 4, 6},
                                  {1, 2, 3, 5, 6, 4}, {1, 2, 3, 6, 5, 4}, {1, 2, 3, 6, 4, 5}};
constexpr int kPerm3[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}, {2, 0, 1}};

class Six : public SiteWork {
 public:
  Six(AxesContext& c, int centre, Nbr& nb, float d, float a, float p)
      : SiteWork(c, centre, nb.data(), 6, d, a, p), nbr(nb) {}
  Nbr& nbr;
  Nbr in_order(const int* p) const {
    return {list[p[0]], list[p[1]], list[p[2]], list[p[3]], list[p[4]], list[p[5]]};
  }
  Nbr as_passed() const { return {list[1], list[2], list[3], list[4], list[5], list[6]}; }

  bool twelve(const int* p, int slot) {
    return angc({{p[0], p[1]}, {p[0], p[2]}, {p[1], p[3]}, {p[2], p[3]}, {p[0], p[4]}, {p[1], p[4]}, {p[2], p[4]},
                 {p[3], p[4]}, {p[0], p[5]}, {p[1], p[5]}, {p[2], p[5]}, {p[3], p[5]}},
                slot);
  }
  bool square(const int* p, int slot) { return angc({{p[0], p[1]}, {p[0], p[2]}, {p[1], p[3]}, {p[2], p[3]}}, slot); }
  // Angle nbr(1) - centre - nbr(2) above 165 degrees: nbr(2) and nbr(3)
  // change places, and back when the new second is also nearly opposite.
  void trans_exchange(Nbr& w) {
    if (angle(w[0], w[1]) > sitesym::kTransAngle) {
      std::swap(w[1], w[2]);
      if (angle(w[0], w[1]) > sitesym::kTransAngle) std::swap(w[1], w[2]);
    }
  }
  // Slots 1,2 and 3,4 hold two pairs: the pair whose first atom comes first
  // by the ordering rule and atomic number leads (W(1) on a tie).
  void leading_pair(Nbr& w) {
    int lead[2] = {w[0], w[2]};
    order(lead, 2, true);
    if (lead[0] == w[2]) {
      std::swap(w[0], w[2]);
      std::swap(w[1], w[3]);
    }
  }
  // Both pair planes through 5 and the centre: a two-fold axis, not a mirror.
  bool pair_gate(const int* q) { return plane_only(0, q[0], q[1], q[4]) && plane_only(0, q[2], q[3], q[4]); }
  // All three couples of the pair difference vectors parallel within 4 degrees.
  bool all_parallel(const Nbr& w) {
    const int v[3][2] = {{w[0], w[3]}, {w[1], w[4]}, {w[2], w[5]}};
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j)
        if (std::fabs(cosine(v[i][0], v[i][1], v[j][0], v[j][1])) < sitesym::kParallelCos) return false;
    return true;
  }
  bool all_collinear(const Nbr& w) {
    return collinear(w[0], w[3]) && collinear(w[1], w[4]) && collinear(w[2], w[5]);
  }
  // Triangle order of patterns 5 and 6: the triangle of the smaller
  // neighbour key first, on equal keys the one nearer the centre.
  void key_order(Nbr& w) {
    const int c = key(w[3]).compare(key(w[0]));
    const float d1 = (dcentre(w[0]) + dcentre(w[1]) + dcentre(w[2])) / 3.0f;
    const float d2 = (dcentre(w[3]) + dcentre(w[4]) + dcentre(w[5])) / 3.0f;
    if (c < 0 || (c == 0 && d2 < d1)) swap_triangles(w);
  }
  static void swap_triangles(Nbr& w) {
    std::swap(w[0], w[3]);
    std::swap(w[1], w[4]);
    std::swap(w[2], w[5]);
  }
  // Tests of patterns 12 and 13 on a paired permutation (a1 a2 a3 b1 b2 b3).
  bool two_triangles(const int* a, const int* b) {
    return dist({{a[0], 0}, {b[0], 0}}, 1) && dist({{a[1], b[1]}, {a[2], b[2]}}, 2) &&
           dist({{a[1], 0}, {a[2], 0}, {b[1], 0}, {b[2], 0}}, 3) && angc({{a[1], a[2]}, {b[1], b[2]}}, 4) &&
           angc({{a[1], b[1]}, {a[2], b[2]}}, 5) && angc({{a[0], a[1]}, {a[0], a[2]}, {b[0], b[1]}, {b[0], b[2]}}, 6) &&
           angc({{b[0], a[1]}, {b[0], a[2]}, {a[0], b[1]}, {a[0], b[2]}}, 7);
  }
  // Tests of patterns 17 to 19 on a triangle pairing: three pairs of equal
  // bonds q1-q4, q2-q5, q3-q6.
  bool three_pairs(const int* q) {
    return dist({{q[0], 0}, {q[3], 0}}, 1) && dist({{q[1], 0}, {q[4], 0}}, 2) && dist({{q[2], 0}, {q[5], 0}}, 3) &&
           angc({{q[0], q[1]}, {q[3], q[4]}}, 4) && angc({{q[0], q[2]}, {q[3], q[5]}}, 5) &&
           angc({{q[1], q[2]}, {q[4], q[5]}}, 6) && angc({{q[0], q[4]}, {q[3], q[1]}}, 7) &&
           angc({{q[0], q[5]}, {q[3], q[2]}}, 8) && angc({{q[1], q[5]}, {q[4], q[2]}}, 9);
  }
  // Tests of patterns 14 and 20 on a rotation try from slot `s0`: p1, p3 and
  // p2, p4 each coplanar with 5 and 6, at equal bonds and angles.
  bool planes_through_56(const int* p, int s0, bool joint_angles) {
    if (!plane(p[0], p[2], p[4], p[5], s0) || !plane(p[1], p[3], p[4], p[5], s0 + 1) ||
        !dist({{p[0], 0}, {p[2], 0}}, s0 + 2) || !dist({{p[1], 0}, {p[3], 0}}, s0 + 3))
      return false;
    int k = s0 + 4;
    if (joint_angles) {
      if (!angc({{p[0], p[4]}, {p[0], p[5]}, {p[2], p[4]}, {p[2], p[5]}}, k++) ||
          !angc({{p[1], p[4]}, {p[1], p[5]}, {p[3], p[4]}, {p[3], p[5]}}, k++))
        return false;
    } else {
      if (!angc({{p[0], p[4]}, {p[2], p[4]}}, k++) || !angc({{p[0], p[5]}, {p[2], p[5]}}, k++) ||
          !angc({{p[1], p[4]}, {p[3], p[4]}}, k++) || !angc({{p[1], p[5]}, {p[3], p[5]}}, k++))
        return false;
    }
    return angc({{p[0], p[1]}, {p[2], p[3]}}, k) && angc({{p[0], p[3]}, {p[2], p[1]}}, k + 1);
  }
  // The triangle w[0..2] in a plane through the centre (a flat hexagon
  // read as an antiprism of no height): its bonds sum to nothing, so a
  // "3ZX" frame on it has no Z.
  bool flat(const Nbr& w) {
    float unused = 0.0f;
    return sameplane(cx, list[0], w[0], w[1], w[2], ptol, unused);
  }
  // (W5, W1, W3, W4, W2, W6): W1 <-> W2, then W5 <-> W1.
  static void five_first(Nbr& w) {
    std::swap(w[0], w[1]);
    std::swap(w[4], w[0]);
  }
};

bool done(std::string& label, std::string& axes, float& score, const char* l, const char* a, float s) {
  label = l;
  axes = a;
  score = s;
  return true;
}

// Patterns 18 ("m1") and 19 ("2_1"): the mirror or two-fold axis of three
// partner pairs, told apart by the pair difference vectors.
bool pairs_of_three(Six& s, bool mirror, std::string& label, std::string& axes, float& score) {
  for (const auto& q : kTriangles) {
    if (!s.three_pairs(q)) continue;
    // Written before the last check, which may still fail the call.
    score = s.mean(9);
    axes = "bZX";
    Nbr w = s.in_order(q);
    s.nbr = w;
    if (s.all_parallel(w) != mirror) return false;
    label = mirror ? "mx  " : "2z  ";
    Nbr& n = s.nbr;
    // Reorder the first three, each carrying its partner along.
    const Nbr before = n;
    s.order(n, 1, 3, true);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        if (before[static_cast<size_t>(i)] == n[static_cast<size_t>(j)])
          n[static_cast<size_t>(j + 3)] = before[static_cast<size_t>(i + 3)];
    // The first pair that is not collinear leads, its partner second; with
    // all three collinear the order stays.
    for (int k = 0; k < 3; ++k) {
      if (!s.collinear(n[static_cast<size_t>(k)], n[static_cast<size_t>(k + 3)])) {
        std::swap(n[0], n[static_cast<size_t>(k)]);
        std::swap(n[1], n[static_cast<size_t>(k + 3)]);
        break;
      }
    }
    s.order(n, 1, 2);
    s.order(n, 3, 6, true);
    return true;
  }
  return false;
}

}  // namespace

bool symmcheck6(AxesContext& cx, int iat, std::array<int, 6>& nbr, std::string_view request_in, float dtol,
                float atol, float ptol, std::string& label, std::string& axes, float& score) {
  label = "    ";
  axes = "   ";
  Six s(cx, iat, nbr, dtol, atol, ptol);
  const std::string_view r = sitesym::trimmed(request_in);

  // ---- 1: octahedron, 5 and 6 the axial pair
  if (r == "Oh" || r == "m3m") {
    if (!s.dist({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}, 1)) return false;
    for (const auto& p : kRotations) {
      if (!s.twelve(p, 2)) continue;
      Nbr w = s.in_order(p);
      s.order(w, 1, 4);
      s.order(w, 5, 6);
      Nbr n = {w[0], w[4], w[1], w[2], w[3], w[5]};
      s.order(n, 1, 2);
      s.order(n, 3, 6);
      nbr = n;
      return done(label, axes, score, "Oh  ", " ZX", s.mean(2));
    }
    return false;
  }

  // ---- 2: square and an equal axial pair
  if (r == "4mmz" || r == "D4h") {
    if (!s.dist({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1) || !s.dist({{5, 0}, {6, 0}}, 2)) return false;
    for (const auto& p : kRotations) {
      if (!s.twelve(p, 3)) continue;
      Nbr w = s.in_order(p);
      if (s.z(w[0]) > s.z(w[4])) {
        s.order(w, 2, 3);
        s.order(w, 5, 6);
        nbr = w;
        return done(label, axes, score, "4mmz", " XY", s.mean(3));
      }
      Nbr n = {w[4], w[0], w[1], w[2], w[3], w[5]};
      s.order(n, 3, 6);
      nbr = n;
      return done(label, axes, score, "4mmz", " ZX", s.mean(3));
    }
    return false;
  }

  // ---- 3: square and two axial atoms that may differ
  if (r == "C4v" || r == "4m") {
    if (!s.dist({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1) || !s.angc({{1, 5}, {2, 5}, {3, 5}, {4, 5}}, 2) ||
        !s.angc({{1, 6}, {2, 6}, {3, 6}, {4, 6}}, 3))
      return false;
    for (const auto& p : kRotations) {
      if (!s.square(p, 4)) continue;
      Nbr w = s.in_order(p);
      s.order(w, 1, 4);
      s.order(w, 5, 6, true);
      Nbr n = {w[4], w[0], w[1], w[2], w[3], w[5]};
      s.order(n, 3, 6);
      nbr = n;
      return done(label, axes, score, "4m  ", " ZX", s.mean(4));
    }
    return false;
  }

  // ---- 4: square and an equal axial pair at alternating angles
  if (r == "D2d" || r == "-42m") {
    if (!s.dist({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1) || !s.dist({{5, 0}, {6, 0}}, 2)) return false;
    for (const auto& p : kRotations) {
      if (!s.square(p, 3) || !s.angc({{p[0], p[4]}, {p[3], p[4]}, {p[1], p[5]}, {p[2], p[5]}}, 4) ||
          !s.angc({{p[1], p[4]}, {p[2], p[4]}, {p[0], p[5]}, {p[3], p[5]}}, 5))
        continue;
      Nbr w = s.in_order(p);
      s.order(w, 1, 4);
      s.order(w, 5, 6);
      Nbr n = {w[4], w[0], w[1], w[2], w[3], w[5]};
      s.order(n, 3, 6);
      nbr = n;
      return done(label, axes, score, "-42m", " ZX", s.mean(5));
    }
    return false;
  }

  // ---- 5: two equal triangles, six equal bonds (prism or antiprism)
  if (r == "3mmz" || r == "-6m2" || r == "D3h" || r == "3min" || r == "-3m" || r == "D3d" || r == "D3") {
    if (!s.dist({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}, 1) ||
        !s.dist({{1, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6}, {5, 6}}, 2) ||
        !s.angc({{1, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6}, {5, 6}}, 3))
      return false;
    for (const auto& q : kTriangles) {
      if (!s.dist({{q[0], q[3]}, {q[1], q[4]}, {q[2], q[5]}}, 4) ||
          !s.angc({{q[0], q[4]}, {q[0], q[5]}, {q[3], q[1]}, {q[3], q[2]}}, 5) ||
          !s.angc({{q[1], q[3]}, {q[1], q[5]}, {q[4], q[0]}, {q[4], q[2]}}, 6) ||
          !s.angc({{q[2], q[3]}, {q[2], q[4]}, {q[5], q[0]}, {q[5], q[1]}}, 7) ||
          !s.angc({{q[0], q[3]}, {q[1], q[4]}, {q[2], q[5]}}, 8))
        continue;
      Nbr w = s.in_order(q);
      if (s.flat(w)) return false;
      // Three collinear partner pairs: a centre of inversion. The distance
      // tolerance is read as degrees here; that keeps antiprisms that are
      // only nearly centred apart from the centred ones.
      label = s.all_collinear(w) ? "3min" : "3mmz";
      s.order(w, 1, 3);
      s.order(w, 4, 6);
      s.key_order(w);
      nbr = w;
      axes = "3ZX";
      score = s.mean(8);
      return true;
    }
    return false;
  }

  // ---- 6 and 7: two triangles that may differ
  const bool c3 = r == "3z" || r == "C3";
  if (c3 || r == "3m" || r == "C3v") {
    if (!s.dist({{1, 0}, {2, 0}, {3, 0}}, 1) || !s.dist({{4, 0}, {5, 0}, {6, 0}}, 2) ||
        !s.angc({{1, 2}, {1, 3}, {2, 3}}, 3) || !s.angc({{4, 5}, {4, 6}, {5, 6}}, 4))
      return false;
    for (const auto& q : kTriangles) {
      if (!s.dist({{q[0], q[3]}, {q[1], q[4]}, {q[2], q[5]}}, 5) ||
          !s.angc({{q[0], q[3]}, {q[1], q[4]}, {q[2], q[5]}}, 6))
        continue;
      if (!c3 && (!s.angc({{q[0], q[4]}, {q[0], q[5]}, {q[1], q[3]}, {q[2], q[3]}}, 7) ||
                  !s.angc({{q[1], q[3]}, {q[1], q[5]}, {q[0], q[4]}, {q[2], q[4]}}, 8) ||
                  !s.angc({{q[2], q[3]}, {q[2], q[4]}, {q[0], q[5]}, {q[1], q[5]}}, 9)))
        continue;
      Nbr w = s.in_order(q);
      s.order(w, 1, 3);
      s.order(w, 4, 6);
      const int z1 = s.z(w[0]), z4 = s.z(w[3]);
      if (z4 > z1)
        Six::swap_triangles(w);
      else if (z4 == z1)
        s.key_order(w);
      if (s.flat(w)) continue;
      nbr = w;
      return done(label, axes, score, c3 ? "3z  " : "3m  ", "3ZX", s.mean(c3 ? 6 : 9));
    }
    return false;
  }

  // ---- 8: three pairs of equal bonds
  if (r == "mmm5" || r == "D2h5") {
    if (!s.dist({{5, 0}, {6, 0}}, 1)) return false;
    for (const auto& p : kRotations) {
      if (!s.dist({{p[0], 0}, {p[3], 0}}, 2) || !s.dist({{p[1], 0}, {p[2], 0}}, 3) ||
          !s.angc({{p[0], p[1]}, {p[0], p[2]}, {p[3], p[1]}, {p[3], p[2]}}, 4) ||
          !s.angc({{p[0], p[4]}, {p[3], p[4]}, {p[0], p[5]}, {p[3], p[5]}}, 5) ||
          !s.angc({{p[1], p[4]}, {p[2], p[4]}, {p[1], p[5]}, {p[2], p[5]}}, 6))
        continue;
      Nbr w = s.in_order(p);
      s.order(w, 1, 6, true);
      s.trans_exchange(w);
      nbr = w;
      return done(label, axes, score, "mmm ", " ZX", s.mean(6));
    }
    return false;
  }

  // ---- 9: four equal bonds at equal angles to an equal pair
  if (r == "mmm3" || r == "D2h3") {
    if (!s.dist({{5, 0}, {6, 0}}, 1) || !s.dist({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 2) ||
        !s.angc({{1, 5}, {2, 5}, {3, 5}, {4, 5}, {1, 6}, {2, 6}, {3, 6}, {4, 6}}, 3))
      return false;
    for (const auto& p : kRotations) {
      if (!s.angc({{p[0], p[1]}, {p[2], p[3]}}, 4) || !s.angc({{p[0], p[3]}, {p[1], p[2]}}, 5) ||
          !s.angc({{p[0], p[2]}, {p[1], p[3]}}, 6))
        continue;
      Nbr w = s.in_order(p);
      s.order(w, 1, 4);
      s.order(w, 5, 6);
      s.trans_exchange(w);
      s.order(w, 3, 6, true);
      nbr = w;
      return done(label, axes, score, "mmm ", "bXY", s.mean(6));
    }
    return false;
  }

  // ---- 10: two pairs of equal bonds, 5 and 6 in place
  if (r == "m5m5") {
    for (const auto& p : kRotations) {
      if (!s.dist({{p[0], 0}, {p[1], 0}}, 1) || !s.dist({{p[2], 0}, {p[3], 0}}, 2) ||
          !s.angc({{p[0], p[2]}, {p[1], p[2]}, {p[0], p[3]}, {p[1], p[3]}}, 3) ||
          !s.angc({{p[0], p[4]}, {p[1], p[4]}}, 4) || !s.angc({{p[2], p[4]}, {p[3], p[4]}}, 5) ||
          !s.angc({{p[0], p[5]}, {p[1], p[5]}}, 6) || !s.angc({{p[2], p[5]}, {p[3], p[5]}}, 7))
        continue;
      Nbr w = s.in_order(p);
      s.order(w, 1, 4, true);
      s.order(w, 5, 6, true);
      std::swap(w[0], w[4]);
      s.order(w, 2, 6, true);
      s.trans_exchange(w);
      nbr = w;
      return done(label, axes, score, "mxmy", " ZX", s.mean(7));
    }
    return false;
  }

  // ---- 11: two pairs of equal bonds, 1 to 4 coplanar
  if (r == "m5m3") {
    if (!s.plane(1, 2, 3, 4, 1)) return false;
    for (const auto& q : kArrangements) {
      if (s.pair_gate(q)) continue;
      if (!s.dist({{q[0], 0}, {q[1], 0}}, 2) || !s.dist({{q[2], 0}, {q[3], 0}}, 3) ||
          !s.angc({{q[0], q[2]}, {q[1], q[3]}}, 4) ||
          !s.angc({{q[0], q[4]}, {q[1], q[4]}, {q[0], q[5]}, {q[1], q[5]}}, 5) ||
          !s.angc({{q[2], q[4]}, {q[3], q[4]}, {q[2], q[5]}, {q[3], q[5]}}, 6))
        continue;
      Nbr w = s.in_order(q);
      s.order(w, 1, 2);
      s.order(w, 3, 4);
      s.leading_pair(w);
      s.order(w, 3, 6, true);
      nbr = w;
      return done(label, axes, score, "mxmy", "bZX", s.mean(6));
    }
    return false;
  }

  // ---- 12 and 13: two triangles, told apart by the pair vectors
  if (r == "m3m1" || r == "m3x2") {
    const bool m3m1 = r == "m3m1";
    for (const auto& pa : kPerm3) {
      for (const auto& pb : kPerm3) {
        const int a[3] = {1 + pa[0], 1 + pa[1], 1 + pa[2]};
        const int b[3] = {4 + pb[0], 4 + pb[1], 4 + pb[2]};
        if (!s.two_triangles(a, b)) continue;
        Nbr w = {s.list[a[0]], s.list[a[1]], s.list[a[2]], s.list[b[0]], s.list[b[1]], s.list[b[2]]};
        // The first row that passes decides; no further row is tried.
        if (s.all_collinear(w)) return false;
        if (s.all_parallel(w) != m3m1) return false;
        if (m3m1) {
          std::swap(w[1], w[3]);
          s.order(w, 1, 2);
          s.order(w, 3, 6);
          nbr = w;
          return done(label, axes, score, "mxmy", "bZX", s.mean(7));
        }
        std::swap(w[0], w[4]);
        std::swap(w[3], w[5]);
        Nbr n = w;
        s.order(n, 1, 4);
        // The partner of the atom now first goes second: b2 with a2, a3 with b3.
        if (n[0] == w[0])
          n = {w[0], w[1], w[2], w[3], n[4], n[5]};
        else if (n[0] == w[1])
          n = {w[1], w[0], w[2], w[3], n[4], n[5]};
        else if (n[0] == w[2])
          n = {w[2], w[3], w[0], w[1], n[4], n[5]};
        else
          n = {w[3], w[2], w[0], w[1], n[4], n[5]};
        s.order(n, 3, 6, true);
        nbr = n;
        return done(label, axes, score, "mz2z", "bZX", s.mean(7));
      }
    }
    return false;
  }

  // ---- 14: equal pair 5, 6; 1 to 4 coplanar; two planes through 5 and 6
  if (r == "m5x2") {
    if (!s.dist({{5, 0}, {6, 0}}, 1) || !s.plane(1, 2, 3, 4, 2)) return false;
    for (const auto& p : kRotations) {
      if (!s.planes_through_56(p, 3, true)) continue;
      Nbr w = s.in_order(p);
      s.order(w, 1, 4, true);
      s.order(w, 5, 6);
      Six::five_first(w);
      s.order(w, 3, 6, true);
      nbr = w;
      return done(label, axes, score, "mz2z", " ZX", s.mean(10));
    }
    return false;
  }

  // ---- 15: equal pair 5, 6; 1 to 4 coplanar, each at equal angles to 5 and 6
  if (r == "m5") {
    if (!s.dist({{5, 0}, {6, 0}}, 1) || !s.plane(1, 2, 3, 4, 2)) return false;
    for (int k = 1; k <= 4; ++k)
      if (!s.angc({{k, 5}, {k, 6}}, k + 2)) return false;
    Nbr w = s.as_passed();
    s.order(w, 1, 4, true);
    s.order(w, 5, 6);
    std::swap(w[1], w[4]);
    s.order(w, 3, 6, true);
    nbr = w;
    return done(label, axes, score, "mx  ", " ZX", s.mean(6));
  }

  // ---- 16: two pairs of equal bonds, six arrangements
  if (r == "m3") {
    for (const auto& q : kArrangements) {
      if (s.pair_gate(q)) continue;
      if (!s.dist({{q[0], 0}, {q[1], 0}}, 1) || !s.dist({{q[2], 0}, {q[3], 0}}, 2) ||
          !s.angc({{q[0], q[2]}, {q[1], q[3]}}, 3) || !s.angc({{q[0], q[4]}, {q[1], q[4]}}, 4) ||
          !s.angc({{q[0], q[5]}, {q[1], q[5]}}, 5) || !s.angc({{q[2], q[4]}, {q[3], q[4]}}, 6) ||
          !s.angc({{q[2], q[5]}, {q[3], q[5]}}, 7))
        continue;
      Nbr w = s.in_order(q);
      s.order(w, 1, 2, true);
      s.order(w, 3, 4, true);
      s.order(w, 5, 6, true);
      const char* l = "mx  ";
      if (s.z(w[4]) > s.z(w[0]) && s.z(w[4]) > s.z(w[2])) {
        l = "my  ";
        std::swap(w[0], w[4]);
        std::swap(w[1], w[5]);
      } else {
        s.leading_pair(w);
      }
      s.order(w, 3, 6, true);
      nbr = w;
      return done(label, axes, score, l, "bZX", s.mean(7));
    }
    return false;
  }

  // ---- 17: three collinear pairs of equal bonds
  if (r == "in") {
    for (const auto& q : kTriangles) {
      if (!s.three_pairs(q)) continue;
      Nbr w = s.in_order(q);
      if (!s.all_collinear(w)) return false;
      s.order(w, 1, 3, true);
      s.order(w, 3, 6, true);
      nbr = w;
      return done(label, axes, score, "in  ", "bZX", s.mean(9));
    }
    return false;
  }

  // ---- 18 and 19
  if (r == "m1") return pairs_of_three(s, true, label, axes, score);
  if (r == "2_1") return pairs_of_three(s, false, label, axes, score);

  // ---- 20: two pairs of equal bonds, each coplanar with 5 and 6
  if (r == "2_3") {
    for (const auto& p : kRotations) {
      if (!s.planes_through_56(p, 1, false)) continue;
      Nbr w = s.in_order(p);
      s.order(w, 1, 4, true);
      s.order(w, 5, 6, true);
      Six::five_first(w);
      s.order(w, 3, 6, true);
      nbr = w;
      return done(label, axes, score, "2z  ", " ZX", s.mean(10));
    }
    return false;
  }

  return false;
}

}  // namespace zerna
