// Working data and building blocks shared by symmcheck4, symmcheck5 and
// symmcheck6: the atom list (position 0 the central atom, 1..N the
// partners as passed), the sub-scores S1..S10, the three similarity tests
// on positions, the ordering rule for equivalent partners, and the angle,
// collinearity and direction measures of the patterns.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "localaxes/similarities.h"

namespace zerna::sitesym {

// Two difference vectors are parallel when the absolute cosine of their
// angle reaches the single-precision cosine of 4 degrees.
constexpr float kParallelCos = 0.99756408f;
// A partner pair straddling the centre at more than this angle is trans.
constexpr float kTransAngle = 165.0f;
// Partner distances closer than this are one distance for the ordering
// rule: coordinates written to 0.001 A move a bond length by that much.
constexpr float kTieDistance = 0.003f;

// The request without its trailing blanks.
std::string_view trimmed(std::string_view request);

class SiteWork {
 public:
  SiteWork(AxesContext& cx, int iat, const int* nbr, int n, float dtol, float atol, float ptol);

  AxesContext& cx;
  int iat;
  int n;
  int list[7] = {0, 0, 0, 0, 0, 0, 0};  // positions 0..n
  float dtol, atol, ptol;
  float S[11] = {};  // S[1]..S[10]

  // Similarity tests on positions of the list; the sub-score goes to S[slot].
  bool dist(std::initializer_list<Pair> pairs, int slot);
  bool ang(std::initializer_list<Triple> triples, int slot);
  // Angles at the central atom between the partners of each pair: (a, c)
  // stands for the triple (a, 0, c).
  bool angc(std::initializer_list<Pair> pairs, int slot);
  bool plane(int a, int b, int c, int d, int slot);
  // Plane test whose sub-score is not kept.
  bool plane_only(int a, int b, int c, int d);
  // Mean of S[1..k].
  float mean(int k) const;

  // Per entry: distance to the central atom, neighbour key, atomic number,
  // hydrogen test (chemical type "H   " or "D   ").
  float dcentre(int e);
  std::string key(int e) const;
  int z(int e) const;
  bool hydrogen(int e) const;
  // Angle e1 - centre - e2 (entries).
  float angle(int e1, int e2);
  // |angle e1 - centre - e2 - 180| within dtol read as degrees: with the
  // callers' 0.04 only pairs straight within 0.04 degrees count, which is
  // what tells a centred antiprism ("3min") from a nearly centred one
  // ("3mmz"); the labels of stored models rest on it.
  bool collinear(int e1, int e2);
  // Cosine between the difference vectors x(a) - x(b) and x(c) - x(d) of
  // entries placed by their symmetry codes, in the cell metric.
  float cosine(int a, int b, int c, int d);

  // The ordering rule on entries w[0..m): increasing distance to the
  // centre, then decreasing neighbour key, then (then_z) decreasing atomic
  // number, each sort stable so that the last decides. Distances within
  // kTieDistance of one another are one distance, and distinct atoms at
  // it come in atom order, so that riding hydrogens of one group do not
  // take the order the last digits of their file give them; images of one
  // atom keep the order passed.
  void order(int* w, int m, bool then_z = false);
  // The same on the 1-based slots from..to of a list of entries.
  template <size_t N>
  void order(std::array<int, N>& w, int from, int to, bool then_z = false) {
    order(w.data() + (from - 1), to - from + 1, then_z);
  }
};

// Stable sort of entries w[0..m) by decreasing atomic number.
void sort_by_z(const SiteWork& s, int* w, int m);

}  // namespace zerna::sitesym
