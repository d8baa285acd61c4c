// Site symmetry of an atom with five bonded partners: eight patterns.
#include <algorithm>

#include "Lib/elements.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "sitesymmetry/site_symmetry.h"
#include "sitesymmetry/site_work.h"

namespace zerna {

using sitesym::SiteWork;

namespace {

using Nbr = std::array<int, 5>;

constexpr int kRotations[3][5] = {{1, 3, 4, 2, 5}, {1, 4, 2, 3, 5}, {1, 2, 3, 4, 5}};
constexpr int kArrangements[6][5] = {{1, 3, 4, 2, 5}, {1, 4, 2, 3, 5}, {1, 2, 3, 4, 5},
                                     {1, 3, 2, 4, 5}, {1, 4, 3, 2, 5}, {1, 2, 4, 3, 5}};
constexpr int kPairings[10][5] = {{1, 2, 3, 4, 5}, {1, 3, 2, 4, 5}, {1, 4, 2, 3, 5}, {1, 5, 2, 3, 4},
                                  {2, 3, 1, 4, 5}, {2, 4, 1, 3, 5}, {2, 5, 1, 3, 4}, {3, 4, 1, 2, 5},
                                  {3, 5, 1, 2, 4}, {4, 5, 1, 2, 3}};

class Five : public SiteWork {
 public:
  Five(AxesContext& c, int centre, Nbr& nb, float d, float a, float p)
      : SiteWork(c, centre, nb.data(), 5, d, a, p), nbr(nb) {}
  Nbr& nbr;
  Nbr in_order(const int* p) const { return {list[p[0]], list[p[1]], list[p[2]], list[p[3]], list[p[4]]}; }
  Nbr as_passed() const { return {list[1], list[2], list[3], list[4], list[5]}; }
};

bool done(std::string& label, std::string& axes, float& score, const char* l, const char* a, float s) {
  label = l;
  axes = a;
  score = s;
  return true;
}

}  // namespace

bool symmcheck5(AxesContext& cx, int iat, std::array<int, 5>& nbr, std::string_view request_in, float dtol,
                float atol, float ptol, std::string& label, std::string& axes, float& score) {
  label = "    ";
  axes = "   ";
  Five s(cx, iat, nbr, dtol, atol, ptol);
  const std::string_view r = sitesym::trimmed(request_in);

  if (r == "C4v" || r == "4m") {  // square pyramid, apex at 5
    if (!s.dist({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1) || !s.ang({{1, 0, 5}, {2, 0, 5}, {3, 0, 5}, {4, 0, 5}}, 2))
      return false;
    for (const auto& p : kRotations) {
      if (!s.ang({{p[0], 0, p[1]}, {p[0], 0, p[2]}, {p[1], 0, p[3]}, {p[2], 0, p[3]}}, 3)) continue;
      Nbr w = s.in_order(p);
      s.order(w, 1, 4);
      nbr = {w[4], w[0], w[1], w[2], w[3]};
      return done(label, axes, score, "4m  ", " ZX", s.mean(3));
    }
    return false;
  }

  const bool d3h = r == "3mm" || r == "-6m2" || r == "D3h";
  if (d3h || r == "3m" || r == "C3v") {  // 1..3 equatorial, 4 and 5 on the axis
    int k = 0;
    if (d3h && !s.plane(0, 1, 2, 3, ++k)) return false;
    if (!s.dist({{1, 0}, {2, 0}, {3, 0}}, ++k)) return false;
    if (d3h && !s.dist({{4, 0}, {5, 0}}, ++k)) return false;
    if (!s.ang({{1, 0, 2}, {1, 0, 3}, {2, 0, 3}}, ++k) || !s.ang({{1, 0, 4}, {2, 0, 4}, {3, 0, 4}}, ++k)) return false;
    if (d3h && !s.ang({{1, 0, 5}, {2, 0, 5}, {3, 0, 5}}, ++k)) return false;
    Nbr w = s.as_passed();
    s.order(w, 1, 3);
    s.order(w, 4, 5, !d3h);
    label = d3h ? "3mmz" : "3m  ";
    score = s.mean(k);
    // A hydrogen on the axis cannot carry the frame: x along the first
    // equatorial partner instead, the list as passed.
    if (zlib::is_hydrogen_isotope(chem_type(cx.params, unique_atom(cx, s.list[4])))) {
      axes = " XY";
    } else {
      axes = " ZX";
      nbr = {w[3], w[0], w[1], w[2], w[4]};
    }
    return true;
  }

  if (r == "m4m4") {  // apex 5, base of two opposite pairs
    for (const auto& p : kRotations) {
      if (!s.dist({{p[0], 0}, {p[1], 0}}, 1) || !s.dist({{p[2], 0}, {p[3], 0}}, 2) ||
          !s.ang({{p[0], 0, p[2]}, {p[1], 0, p[2]}, {p[0], 0, p[3]}, {p[1], 0, p[3]}}, 3) ||
          !s.ang({{p[0], 0, 5}, {p[1], 0, 5}}, 4) || !s.ang({{p[2], 0, 5}, {p[3], 0, 5}}, 5))
        continue;
      Nbr w = s.in_order(p);
      std::swap(w[0], w[4]);
      s.order(w, 2, 5, true);
      nbr = w;
      return done(label, axes, score, "mxmy", " ZX", s.mean(5));
    }
    return false;
  }

  if (r == "m2m2") {  // apex 5, four equal base bonds
    if (!s.dist({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 1) || !s.ang({{1, 0, 5}, {2, 0, 5}, {3, 0, 5}, {4, 0, 5}}, 2))
      return false;
    for (const auto& p : kRotations) {
      if (!s.ang({{p[0], 0, p[1]}, {p[2], 0, p[3]}}, 3) || !s.ang({{p[0], 0, p[2]}, {p[1], 0, p[3]}}, 4)) continue;
      Nbr w = s.in_order(p);
      std::swap(w[0], w[4]);
      s.order(w, 2, 3);
      s.order(w, 4, 5);
      std::swap(w[1], w[3]);
      s.order(w, 2, 3);
      s.order(w, 4, 5);
      nbr = w;
      return done(label, axes, score, "mxmy", "3ZB", s.mean(4));
    }
    return false;
  }

  if (r == "mx" || r == "mz" || r == "m4") {  // 1..3 in the mirror with the centre
    if (!s.plane(0, 1, 2, 3, 1)) return false;
    for (int k = 1; k <= 3; ++k)
      if (!s.ang({{k, 0, 4}, {k, 0, 5}}, k + 1)) return false;
    if (!s.dist({{4, 0}, {5, 0}}, 5)) return false;
    Nbr w = s.as_passed();
    s.order(w, 1, 3, true);
    s.order(w, 4, 5);
    score = s.mean(5);
    if (s.angle(w[3], w[4]) > sitesym::kTransAngle) {
      label = "mz  ";
      axes = " XY";
      nbr = w;
    } else {
      label = "mx  ";
      axes = "bZX";
      nbr = {w[3], w[4], w[0], w[1], w[2]};
    }
    return true;
  }

  if (r == "m2") {  // a mirror through 5 exchanging two pairs
    for (const auto& q : kArrangements) {
      // Both pairs coplanar with 5 and the centre: a two-fold axis, not a mirror.
      if (s.plane_only(0, q[0], q[1], q[4]) && s.plane_only(0, q[2], q[3], q[4])) continue;
      if (!s.dist({{q[0], 0}, {q[1], 0}}, 1) || !s.dist({{q[2], 0}, {q[3], 0}}, 2) ||
          !s.ang({{q[0], 0, q[2]}, {q[1], 0, q[3]}}, 3) || !s.ang({{q[0], 0, q[4]}, {q[1], 0, q[4]}}, 4) ||
          !s.ang({{q[2], 0, q[4]}, {q[3], 0, q[4]}}, 5))
        continue;
      Nbr w = s.in_order(q);
      s.order(w, 1, 2);
      s.order(w, 3, 4);
      int lead[2] = {w[0], w[2]};
      s.order(lead, 2, true);
      if (lead[0] == w[2]) {
        std::swap(w[0], w[2]);
        std::swap(w[1], w[3]);
      }
      s.order(w, 3, 5, true);
      nbr = w;
      return done(label, axes, score, "mx  ", "bZX", s.mean(5));
    }
    return false;
  }

  if (r == "C2") {  // a two-fold axis through 5
    for (const auto& q : kPairings) {
      if (!s.plane_only(0, q[0], q[1], 5) && !s.plane_only(0, q[2], q[3], 5)) continue;
      // Rows whose first pair holds 5 compare an angle with that of 5 with
      // itself, which is 0: they never pass, so only pairs around the axis
      // atom 5 are found.
      if (!s.dist({{q[0], 0}, {q[1], 0}}, 1) || !s.dist({{q[2], 0}, {q[3], 0}}, 2) ||
          !s.ang({{q[0], 0, q[2]}, {q[1], 0, q[3]}}, 3) || !s.ang({{q[0], 0, q[3]}, {q[1], 0, q[2]}}, 4) ||
          !s.ang({{q[0], 0, 5}, {q[1], 0, 5}}, 5) || !s.ang({{q[2], 0, 5}, {q[3], 0, 5}}, 6))
        continue;
      Nbr w = {s.list[q[0]], s.list[q[1]], s.list[q[2]], s.list[q[3]], s.list[5]};
      std::swap(w[0], w[4]);
      s.order(w, 2, 5, true);
      nbr = w;
      return done(label, axes, score, "2z  ", " ZX", s.mean(6));
    }
    return false;
  }

  return false;
}

}  // namespace zerna
