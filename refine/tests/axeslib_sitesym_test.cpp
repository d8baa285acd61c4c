// Site-symmetry detection on ideal geometries: one molecule per request
// name of symmcheck4, symmcheck5 and symmcheck6, each placed in a triclinic
// cell under seeded random rotations, must give the label, axes code and
// partner order the tests promise with a score below 1; the partner orders
// the patterns exclude must fail. The same molecules, set on the symmetry
// elements of a large cubic (or hexagonal) P1 cell, give python3-spglib's
// site symmetry of the central atom: it must be the point group the label
// names, and a distortion beyond the tolerances takes both away together.
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <numeric>
#include <map>

#include "axeslib_fixture.h"
#include "sitesymmetry/site_symmetry.h"

namespace zerna {
namespace {

using namespace axtest;

// Offsets are in an unrotated frame whose mirrors and axes line up with the cell used for spglib.
// run() turns and shifts them into the triclinic cell, while spglib_site_groups() writes them as
// they are, so a new molecule must keep its symmetry elements along those of the cubic or
// hexagonal lattice.
struct Partner {
  std::string chem;
  V3 at;  // Cartesian offset from the centre, canonical orientation (A)
};

// The direction is normalised first, so its components need not be of unit length: P("Br", {-1, 0,
// 0.2}, 2.5) lies exactly 2.5 A from the centre. Cases that give a Partner in plain braces skip
// this, and there the vector itself sets the bond length.
inline Partner P(const std::string& chem, const V3& dir, double len) { return {chem, mul(unit(dir), len)}; }
// Unit vector from degrees, theta counted from +z and phi from +x: sph(90, 90) is +y. Two partners
// at theta and 180 - theta with the same phi are mirror images across the xy plane.
inline V3 sph(double theta, double phi) {
  return {std::sin(rad(theta)) * std::cos(rad(phi)), std::sin(rad(theta)) * std::sin(rad(phi)), std::cos(rad(theta))};
}

using OrderCheck = std::function<bool(const std::vector<int>& out, const std::vector<Partner>& p)>;

// One molecule and the answer expected for one request. The label and axes are padded with blanks
// to four and three characters, because the results are compared as whole strings. The label
// refers to the frame built from the axis atoms, not to the x, y, z of the partner list, so a
// mirror normal to y here may still be called "mx  ".
struct Case {
  std::string what;
  std::string centre;
  std::vector<Partner> partners;  // in the order passed
  std::string request;
  std::string label, axes;
  OrderCheck order;  // null: no promise on the order
  // Read by spglib_site_groups() alone; run() ignores it. It is set where a three-fold axis runs
  // along z, which a cubic cell cannot map onto itself. The tetrahedron and octahedron do without
  // it, since their three-fold axes lie along the cube's diagonals.
  bool hexagonal = false;
};

// The limit of -0.99 on the cosine means an angle above about 171.9 degrees, so a pair bent to 170
// degrees does not count as trans.
bool opposite(const std::vector<Partner>& p, int i, int j) { return dot(unit(p[i].at), unit(p[j].at)) < -0.99; }
bool is(const std::vector<Partner>& p, int i, const char* chem) { return p[static_cast<size_t>(i)].chem == chem; }

// Result of one call, the output order as indices into the partner list.
struct Outcome {
  bool found = false;
  std::string label, axes;
  // Starts at 2, above any accepted score, so a test can tell a request that left the score alone
  // from one that wrote it.
  float score = 2.0f;
  std::vector<int> out;
};

// Builds a fresh Model on each call, so no bond or label carries over between requests. A
// non-empty `partners` replaces the list of the case while its request stays, and the indices in
// `out` then refer to the replacement, not to c.partners.
Outcome run(const Case& c, const M3& rot, std::vector<Partner> partners = {}) {
  if (partners.empty()) partners = c.partners;
  Model m;
  const V3 o = m.geom.cart({0.37, 0.29, 0.61});
  const int centre = m.add("M", c.centre, o);
  std::vector<std::array<int, 2>> bonds;
  for (size_t k = 0; k < partners.size(); ++k) {
    const int a = m.add("P" + std::to_string(k + 1), partners[k].chem, add(o, rotate(rot, partners[k].at)));
    bonds.push_back({centre, a});
  }
  // Bonds can be set up once every atom has been added, as they refer to atoms by number.
  m.bond_pairs(bonds);
  Outcome r;
  std::string label, axes;
  float score = 2.0f;
  const size_t n = partners.size();
  std::vector<int> nb(n);
  // The centre is added first and is atom 1, so partner k is atom k + 2. Adding another atom
  // before the partners would break this and the reverse step at the end.
  for (size_t k = 0; k < n; ++k) nb[k] = static_cast<int>(k) + 2;
  AxesContext& cx = m.ctx();
  // A list must hold four, five or six partners: any other size falls to the last branch, which
  // reads nb[0] to nb[5].
  if (n == 4) {
    std::array<int, 4> a{nb[0], nb[1], nb[2], nb[3]};
    // The tolerances are 0.04 A on distances, 4 degrees on angles and 0.1 on the planarity ratio.
    // The distortion test picks its values on both sides of them, so they must change together.
    // The array is reordered in place, which is why it is copied back to nb afterwards.
    r.found = symmcheck4(cx, centre, a, c.request, 0.04f, 4.0f, 0.1f, label, axes, score);
    nb.assign(a.begin(), a.end());
  } else if (n == 5) {
    std::array<int, 5> a{nb[0], nb[1], nb[2], nb[3], nb[4]};
    r.found = symmcheck5(cx, centre, a, c.request, 0.04f, 4.0f, 0.1f, label, axes, score);
    nb.assign(a.begin(), a.end());
  } else {
    std::array<int, 6> a{nb[0], nb[1], nb[2], nb[3], nb[4], nb[5]};
    r.found = symmcheck6(cx, centre, a, c.request, 0.04f, 4.0f, 0.1f, label, axes, score);
    nb.assign(a.begin(), a.end());
  }
  r.label = label;
  r.axes = axes;
  r.score = score;
  // Back from atom numbers to list indices: atom 5 is partner 3.
  for (int e : nb) r.out.push_back(e - 2);
  return r;
}

// ---- the molecules

const V3 kTet[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};

// The position of some entries matters: other tests take the first as the regular tetrahedron and
// the second as the "D4h" square. New molecules belong after these.
std::vector<Case> four_cases() {
  std::vector<Case> v;
  auto same = [](const std::vector<int>& o, const std::vector<Partner>&) { return o == std::vector<int>{0, 1, 2, 3}; };
  v.push_back({"tetrahedron", "C", {P("C", kTet[0], 1.54), P("C", kTet[1], 1.54), P("C", kTet[2], 1.54), P("C", kTet[3], 1.54)},
               "Td", "-43m", "bZX", same});
  // For a square the first and last partners returned must be trans and the first two cis, so that
  // the first two can span the plane of the " XY" frame.
  const OrderCheck trans_last = [](const std::vector<int>& o, const std::vector<Partner>& p) {
    return opposite(p, o[0], o[3]) && !opposite(p, o[0], o[1]);
  };
  // The three orders put the partner trans to the first one second, third and fourth, which covers
  // every way to pair four places. The pattern must find the trans partner by itself and end in
  // the same arrangement each time.
  for (const auto& order : std::vector<std::array<V3, 4>>{{V3{1, 0, 0}, V3{-1, 0, 0}, V3{0, 1, 0}, V3{0, -1, 0}},
                                                          {V3{1, 0, 0}, V3{0, 1, 0}, V3{-1, 0, 0}, V3{0, -1, 0}},
                                                          {V3{1, 0, 0}, V3{0, 1, 0}, V3{0, -1, 0}, V3{-1, 0, 0}}})
    v.push_back({"square of one kind", "Pt", {P("Cl", order[0], 2.3), P("Cl", order[1], 2.3), P("Cl", order[2], 2.3),
                                              P("Cl", order[3], 2.3)},
                 "D4h", "4mmz", " XY", trans_last});
  // All four partners lie 20 degrees below the centre's plane. Partners 0 and 2 are across from
  // each other, so their bisector runs along the four-fold axis; a neighbouring pair such as 0 and
  // 1 would give a tilted Z.
  v.push_back({"square pyramid", "Pt",
               {P("C", sph(110, 0), 2.0), P("C", sph(110, 90), 2.0), P("C", sph(110, 180), 2.0), P("C", sph(110, 270), 2.0)},
               "C4v", "4m  ", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] == 0 && o[1] == 2; }});
  // Partners 0 and 3 are above the centre and 1 and 2 below. Two on one side make 130 degrees and
  // two on different sides about 100.3, so the angles fall into two groups and the four-bar axis
  // along z is unique.
  v.push_back({"flattened tetrahedron", "Cu",
               {P("Cl", sph(65, 0), 2.2), P("Cl", sph(115, 90), 2.2), P("Cl", sph(115, 270), 2.2), P("Cl", sph(65, 180), 2.2)},
               "D2d", "-42m", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) {
                 // Both axis atoms must be on one side of the xy plane, or their bisector would
                 // miss the four-bar axis.
                 return (p[o[0]].at[2] > 0) == (p[o[1]].at[2] > 0);
               }});
  // The oxygen on the axis is passed fourth, where this pattern expects it, and must come back
  // first to carry Z. The same molecule with oxygen passed first is refused in the test of
  // excluded orders.
  v.push_back({"POCl3", "P", {P("Cl", sph(108, 90), 2.0), P("Cl", sph(108, 210), 2.0), P("Cl", sph(108, 330), 2.0), P("O", {0, 0, 1}, 1.45)},
               "C3v", "3m  ", " ZX", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] == 3; }, true});
  // Here the atom on the axis is passed second and the request still succeeds: with three
  // hydrogens and one other partner the place of that partner is free, unlike in POCl3.
  v.push_back({"methyl", "C", {P("H", sph(109.5, 90), 1.09), P("Cl", {0, 0, 1}, 1.78), P("H", sph(109.5, 210), 1.09),
                               P("H", sph(109.5, 330), 1.09)},
               "C3v", "3m  ", " ZX", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] == 1; }, true});
  // The similarity tests compare only partners of one chemical type: the
  // two kinds of a planar D2h site are two bond lengths of one element.
  v.push_back({"square, trans pairs at two lengths", "Pt",
               {P("Cl", {1, 0, 0}, 2.3), P("Cl", {0, 1, 0}, 2.45), P("Cl", {-1, 0, 0}, 2.3), P("Cl", {0, -1, 0}, 2.45)},
               "mmm3", "mmm ", " XY", trans_last});
  // All bonds are 2.3 A, but neighbouring ones make 100 and 80 degrees in turn, so the two mirrors
  // normal to the plane run between the bonds and not along them. The frame therefore needs a
  // bisector, "bXY", where the square takes " XY".
  v.push_back({"rhombus", "Pt", {P("Cl", sph(90, 40), 2.3), P("Cl", sph(90, 140), 2.3), P("Cl", sph(90, 220), 2.3),
                                 P("Cl", sph(90, 320), 2.3)},
               "mmm1", "mmm ", "bXY", nullptr});
  // The mirror y -> -y holds O and N and swaps the carbons at 100 and 260 degrees. O must come out
  // first and N third.
  v.push_back({"planar two kinds, mirror through two", "C",
               {P("O", {1, 0, 0}, 1.25), P("N", {-1, 0, 0}, 1.40), P("C", sph(90, 100), 1.5), P("C", sph(90, 260), 1.5)},
               "m5m3", "mymz", " XY", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] == 0 && o[2] == 1; }});
  // No partner lies on the mirror y -> -y: it swaps O with O at 30 and -30 degrees and N with N at
  // 150 and 210. X is thus the bisector of a like pair, and the oxygens, the heavier ones, are
  // taken.
  v.push_back({"planar two kinds, mirror through the centre", "C",
               {P("O", sph(90, 30), 1.4), P("O", sph(90, -30), 1.4), P("N", sph(90, 150), 1.5), P("N", sph(90, 210), 1.5)},
               "m5m1", "mymz", "bXY",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return is(p, o[0], "O") && is(p, o[1], "O"); }});
  v.push_back({"CH2Cl2", "C", {P("Cl", kTet[0], 1.77), P("Cl", kTet[3], 1.77), P("H", kTet[1], 1.09), P("H", kTet[2], 1.09)},
               "m3m3", "mxmy", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return is(p, o[0], "Cl") && is(p, o[1], "Cl"); }});
  // The fluorines are passed first and the chlorines must still come out first, so the pattern
  // exchanges the pairs to lead with the heavier one.
  v.push_back({"CF2Cl2", "C", {P("F", kTet[0], 1.35), P("F", kTet[3], 1.35), P("Cl", kTet[1], 1.77), P("Cl", kTet[2], 1.77)},
               "m3m3", "mxmy", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return is(p, o[0], "Cl") && is(p, o[1], "Cl"); }});
  // Partners 1 and 2 opposite: the pair vectors then point the same way.
  v.push_back({"rectangle below the centre", "C",
               {P("C", {0.8, 1.1, -0.6}, 1.6), P("C", {-0.8, -1.1, -0.6}, 1.6), P("C", {0.8, -1.1, -0.6}, 1.6),
                P("C", {-0.8, 1.1, -0.6}, 1.6)},
               "m1m1", "mxmy", "3bZ", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] == 0; }});
  // The partners at 30 and 210 and at 100 and 280 degrees are related by inversion. The two bonds
  // of different kind make 70 or 110 degrees, neither 90 nor equal, so no mirror normal to the
  // plane remains.
  v.push_back({"planar centrosymmetric", "C",
               {P("O", sph(90, 30), 1.3), P("N", sph(90, 100), 1.45), P("O", sph(90, 210), 1.3), P("N", sph(90, 280), 1.45)},
               "2zmz", "2zmz", " XY", nullptr});
  v.push_back({"planar four kinds", "C",
               {P("F", sph(90, 0), 1.35), P("Cl", sph(90, 80), 1.75), P("Br", sph(90, 170), 1.9), P("I", sph(90, 260), 2.1)},
               "m5", "mz  ", " XY", nullptr});
  // The swapped pair is hydrogen, so the axis atoms are Cl and F, which lie in the mirror. In a
  // "bZX" frame X runs along the difference of the two bond directions and so stays in the mirror;
  // its normal is Y, hence "my  ".
  v.push_back({"CH2FCl", "C", {P("F", kTet[0], 1.35), P("Cl", kTet[3], 1.77), P("H", kTet[1], 1.09), P("H", kTet[2], 1.09)},
               "m3", "my  ", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return is(p, o[0], "Cl") && is(p, o[1], "F"); }});
  // The same request as for CH2FCl, but the pair swapped by the mirror is now fluorine and gives
  // the axis atoms. X then joins two mirror images and is normal to the mirror, hence "mx  ".
  v.push_back({"CHClF2", "C", {P("H", kTet[0], 1.09), P("Cl", kTet[3], 1.77), P("F", kTet[1], 1.35), P("F", kTet[2], 1.35)},
               "m3", "mx  ", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return is(p, o[0], "F") && is(p, o[1], "F"); }});
  v.push_back({"CBr2FCl", "C", {P("F", kTet[0], 1.35), P("Cl", kTet[3], 1.77), P("Br", kTet[1], 1.94), P("Br", kTet[2], 1.94)},
               "m3", "mx  ", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return is(p, o[0], "Br") && is(p, o[1], "Br"); }});
  // The mirror x -> -x swaps partners 0 and 1 and partners 2 and 3. Given in plain braces, the
  // bonds are about 1.33 A for O and 1.39 A for N.
  v.push_back({"trapezoid below the centre", "C",
               {{"O", {0.75, 0.95, -0.55}}, {"O", {-0.75, 0.95, -0.55}}, {"N", {0.55, -1.15, -0.55}}, {"N", {-0.55, -1.15, -0.55}}},
               "m1", "mx  ", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return is(p, o[0], "O") && is(p, o[1], "O"); }});
  // Turning by 180 degrees about z swaps 0 with 1 and 2 with 3. The vectors joining the pairs,
  // (1.8, 1.0, 0) and (0.6, -2.0, 0), are about 102 degrees apart: parallel or perpendicular ones
  // would let mirrors in.
  v.push_back({"two pairs about a two-fold axis", "C",
               {{"O", {0.9, 0.5, 0.6}}, {"O", {-0.9, -0.5, 0.6}}, {"N", {0.3, -1.0, -0.7}}, {"N", {-0.3, 1.0, -0.7}}},
               "C2", "2z  ", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return is(p, o[0], "O") && is(p, o[1], "O"); }});
  return v;
}

std::vector<Case> five_cases() {
  std::vector<Case> v;
  // The apex is passed fifth, index 4, and must be returned first, as the atom that defines Z.
  const OrderCheck apex_first = [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] == 4; };
  v.push_back({"square pyramid of five", "Br",
               {P("F", sph(95, 0), 1.8), P("F", sph(95, 90), 1.8), P("F", sph(95, 180), 1.8), P("F", sph(95, 270), 1.8),
                P("F", {0, 0, 1}, 1.7)},
               "C4v", "4m  ", " ZX", apex_first});
  // The axial atoms are passed fourth and fifth, and either may come out first, since the mirror z
  // -> -z makes them equivalent.
  v.push_back({"trigonal bipyramid", "P",
               {P("F", sph(90, 90), 1.55), P("F", sph(90, 210), 1.55), P("F", sph(90, 330), 1.55), P("F", {0, 0, 1}, 1.6),
                P("F", {0, 0, -1}, 1.6)},
               "D3h", "3mmz", " ZX", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] >= 3; }, true});
  // The axial atoms are hydrogens here, so the frame comes from the fluorines of the equator: the
  // axes change to " XY" and the order stays as passed, while the label is that of the
  // all-fluorine molecule.
  v.push_back({"trigonal bipyramid, axial hydrogens", "Si",
               {P("F", sph(90, 90), 1.6), P("F", sph(90, 210), 1.6), P("F", sph(90, 330), 1.6), P("H", {0, 0, 1}, 1.48),
                P("H", {0, 0, -1}, 1.48)},
               "D3h", "3mmz", " XY",
               [](const std::vector<int>& o, const std::vector<Partner>&) { return o == std::vector<int>{0, 1, 2, 3, 4}; }, true});
  v.push_back({"three-fold axis, two kinds on it", "P",
               {P("F", sph(100, 90), 1.55), P("F", sph(100, 210), 1.55), P("F", sph(100, 330), 1.55), P("Cl", {0, 0, 1}, 2.0),
                P("Br", {0, 0, -1}, 2.2)},
               "C3v", "3m  ", " ZX", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] == 4; }, true});
  // Two pairs at 2.3 and 2.45 A lower the four-fold axis to a two-fold one. Both mirrors hold
  // bonds of the base, so a base atom can fix X and " ZX" is enough.
  v.push_back({"pyramid over a base of two pairs", "W",
               {P("Cl", sph(95, 0), 2.3), P("Br", sph(95, 90), 2.45), P("Cl", sph(95, 180), 2.3), P("Br", sph(95, 270), 2.45),
                P("O", {0, 0, 1}, 1.7)},
               "m4m4", "mxmy", " ZX", apex_first});
  // The mirrors now pass between the corners of the base, so no base atom lies on one. A plain
  // second axis atom would turn X away from them, hence the three-atom type "3ZB".
  v.push_back({"pyramid over a rectangle", "W",
               {P("Cl", {0.8, 1.1, -0.3}, 2.3), P("Cl", {-0.8, 1.1, -0.3}, 2.3), P("Cl", {-0.8, -1.1, -0.3}, 2.3),
                P("Cl", {0.8, -1.1, -0.3}, 2.3), P("O", {0, 0, 1}, 1.7)},
               "m2m2", "mxmy", "3ZB", apex_first});
  // The mirror y -> -y swaps the oxygens, which make 120 degrees at the centre. Their bisector
  // exists and lies in the mirror, so they are the axis atoms.
  v.push_back({"one mirror through three", "W",
               {P("F", {0, 0, 1}, 1.9), P("Cl", {1, 0, 0}, 2.3), P("Br", {-1, 0, 0.2}, 2.5), P("O", sph(120, 90), 1.7),
                P("O", sph(120, 270), 1.7)},
               "m4", "mx  ", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] >= 3 && o[1] >= 3; }});
  // The two oxygens are exactly opposite and leave no bisector. The frame is then set by atoms
  // within the mirror, which makes Z its normal, "mz  ".
  v.push_back({"one mirror through three, trans pair", "W",
               {P("F", {0, 0, 1}, 1.9), P("Cl", {1, 0, -0.1}, 2.3), P("Br", {-1, 0, -0.2}, 2.5), P("O", sph(90, 90), 1.7),
                P("O", sph(90, 270), 1.7)},
               "mz", "mz  ", " XY", nullptr});
  // The oxygen leans by 0.2 along y. It stays on the mirror x -> -x but leaves the z axis, so no
  // two-fold axis is present.
  v.push_back({"one mirror through the apex", "W",
               {P("Cl", {0.9, 0.6, -0.4}, 2.3), P("Cl", {-0.9, 0.6, -0.4}, 2.3), P("Br", {0.7, -0.9, -0.5}, 2.45),
                P("Br", {-0.7, -0.9, -0.5}, 2.45), P("O", {0, 0.2, 1}, 1.7)},
               "m2", "mx  ", "bZX", nullptr});
  v.push_back({"two-fold axis through the apex", "W",
               {P("Cl", {0.9, 0.6, -0.4}, 2.3), P("Cl", {-0.9, -0.6, -0.4}, 2.3), P("Br", {0.7, -0.9, -0.5}, 2.45),
                P("Br", {-0.7, 0.9, -0.5}, 2.45), P("O", {0, 0, 1}, 1.7)},
               "C2", "2z  ", " ZX", apex_first});
  return v;
}

// The octahedron must stay first, with the +z partner at index 4: the leaning octahedron and the
// bond-length test rely on it.
std::vector<Case> six_cases() {
  std::vector<Case> v;
  // Here mx, my and mz are the reversed unit vectors, not the mirror labels of the same spelling.
  const V3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, mx{-1, 0, 0}, my{0, -1, 0}, mz{0, 0, -1};
  v.push_back({"octahedron", "S", {P("F", x, 1.56), P("F", y, 1.56), P("F", mx, 1.56), P("F", my, 1.56), P("F", z, 1.56), P("F", mz, 1.56)},
               "Oh", "Oh  ", " ZX", nullptr});
  // The twelve angles are one similarity test, so the axial pair is of the
  // square's chemical type; with equal atomic numbers it carries the frame.
  v.push_back({"square and a longer axial pair", "Pt",
               {P("Cl", x, 2.3), P("Cl", y, 2.3), P("Cl", mx, 2.3), P("Cl", my, 2.3), P("Cl", z, 2.5), P("Cl", mz, 2.5)},
               "D4h", "4mmz", " ZX", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] >= 4; }});
  // The bromine is passed last and must be returned first; with two different atoms on the axis
  // the ends of Z are no longer equivalent, and the label drops from "4mmz" to "4m  ".
  v.push_back({"square and two axial kinds", "Pt",
               {P("Cl", x, 2.3), P("Cl", y, 2.3), P("Cl", mx, 2.3), P("Cl", my, 2.3), P("F", mz, 1.9), P("Br", z, 2.5)},
               "C4v", "4m  ", " ZX", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] == 5; }});
  // The trans pair at phi 0 and 180 is lifted to theta 60 and the other lowered to 120, so the
  // four-fold axis becomes a four-bar one along the fluorines.
  v.push_back({"square folded about the axial pair", "Pt",
               {P("Cl", sph(60, 0), 2.3), P("Cl", sph(120, 90), 2.3), P("Cl", sph(120, 270), 2.3), P("Cl", sph(60, 180), 2.3),
                P("F", z, 1.9), P("F", mz, 1.9)},
               "D2d", "-42m", " ZX", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] >= 4; }});
  std::vector<Partner> prism, antiprism, fac, twisted;
  // The first loop makes the upper triangle, places 0 to 2, and the second the lower one, places 3
  // to 5. The loops must stay separate, as merging them would mix the triangles in the order
  // passed.
  for (int k = 0; k < 3; ++k) {
    prism.push_back(P("F", sph(50, 90 + 120 * k), 1.9));
    antiprism.push_back(P("F", sph(55, 90 + 120 * k), 1.9));
    fac.push_back(P("F", sph(54.74, 90 + 120 * k), 1.9));
    twisted.push_back(P("F", sph(54.74, 90 + 120 * k), 1.9));
  }
  // The lower triangle decides the symmetry. At the same phi with theta 130 = 180 - 50 it mirrors
  // the upper one; at phi + 180 with theta 125 = 180 - 55 it is its inverse. At 290 instead of 270
  // degrees it is 20 degrees off the staggered position, which destroys the mirrors and leaves the
  // three-fold axis.
  for (int k = 0; k < 3; ++k) {
    prism.push_back(P("F", sph(130, 90 + 120 * k), 1.9));
    antiprism.push_back(P("F", sph(125, 270 + 120 * k), 1.9));
    fac.push_back(P("Cl", sph(125.26, 270 + 120 * k), 2.3));
    twisted.push_back(P("Cl", sph(125.26, 290 + 120 * k), 2.3));
  }
  // Prism and antiprism share the request "D3"; the label has to tell them apart, "3mmz" for
  // eclipsed and "3min" for staggered triangles.
  v.push_back({"trigonal prism", "W", prism, "D3", "3mmz", "3ZX", nullptr, true});
  v.push_back({"trigonal antiprism", "W", antiprism, "D3", "3min", "3ZX", nullptr, true});
  const OrderCheck heavy_triangle_first = [](const std::vector<int>& o, const std::vector<Partner>& p) {
    return is(p, o[0], "Cl") && is(p, o[1], "Cl") && is(p, o[2], "Cl");
  };
  // The chlorines form the triangle passed last, so the expected order needs the two triangles
  // exchanged.
  v.push_back({"fac-MX3Y3", "W", fac, "C3v", "3m  ", "3ZX", heavy_triangle_first, true});
  v.push_back({"twisted fac-MX3Y3", "W", twisted, "C3", "3z  ", "3ZX", heavy_triangle_first, true});
  v.push_back({"three pairs of kinds", "W",
               {P("F", x, 1.9), P("Cl", y, 2.3), P("Cl", my, 2.3), P("F", mx, 1.9), P("Br", z, 2.5), P("Br", mz, 2.5)},
               "mmm5", "mmm ", " ZX", nullptr});
  v.push_back({"rectangle and an axial pair", "W",
               {P("Cl", sph(90, 40), 2.3), P("Cl", sph(90, 140), 2.3), P("Cl", sph(90, 220), 2.3), P("Cl", sph(90, 320), 2.3),
                P("F", z, 1.9), P("F", mz, 1.9)},
               "mmm3", "mmm ", "bXY", nullptr});
  // The three fluorines lie along x, -x and z, the chlorines along y, -y and -z. Exchanging z and
  // -z would swap F for Cl, so just the mirrors normal to x and y remain.
  v.push_back({"mer-MX3Y3", "W",
               {P("F", x, 1.9), P("F", mx, 1.9), P("Cl", y, 2.3), P("Cl", my, 2.3), P("F", z, 1.9), P("Cl", mz, 2.3)},
               "m5m5", "mxmy", " ZX", nullptr});
  v.push_back({"cis-MX4Y2", "W",
               {P("Cl", x, 2.3), P("Cl", y, 2.3), P("F", my, 1.9), P("F", mx, 1.9), P("F", z, 1.9), P("F", mz, 1.9)},
               "m5m3", "mxmy", "bZX", nullptr});
  // Partners k and k + 3 are images across z -> -z, so all three pair vectors are parallel to z.
  // The second mirror, y -> -y, holds the chlorines and swaps the fluorines within each triangle.
  v.push_back({"two triangles, parallel pair vectors", "W",
               {P("Cl", {1, 0, 1}, 2.3), P("F", {-0.5, 0.9, 0.6}, 1.9), P("F", {-0.5, -0.9, 0.6}, 1.9), P("Cl", {1, 0, -1}, 2.3),
                P("F", {-0.5, 0.9, -0.6}, 1.9), P("F", {-0.5, -0.9, -0.6}, 1.9)},
               "m3m1", "mxmy", "bZX", nullptr});
  // Partners k and k + 3 are now related by the two-fold axis along z: (0.5, 0.7, 0.6) goes to
  // (-0.5, -0.7, 0.6). The mirror z -> -z swaps the fluorines of one triangle, and the two
  // together give the inversion.
  v.push_back({"two triangles about a two-fold axis and its mirror", "W",
               {P("Cl", {1, 0, 0}, 2.3), P("F", {0.5, 0.7, 0.6}, 1.9), P("F", {0.5, 0.7, -0.6}, 1.9), P("Cl", {-1, 0, 0}, 2.3),
                P("F", {-0.5, -0.7, 0.6}, 1.9), P("F", {-0.5, -0.7, -0.6}, 1.9)},
               "m3x2", "mz2z", "bZX", nullptr});
  v.push_back({"planar pairs and an axial pair", "W",
               {P("O", sph(90, 30), 1.8), P("N", sph(90, 100), 2.0), P("O", sph(90, 210), 1.8), P("N", sph(90, 280), 2.0),
                P("F", z, 1.9), P("F", mz, 1.9)},
               "m5x2", "mz2z", " ZX", nullptr});
  v.push_back({"four in the mirror, a pair across it", "W",
               {P("F", sph(90, 0), 1.9), P("Cl", sph(90, 95), 2.3), P("Br", sph(90, 185), 2.5), P("I", sph(90, 270), 2.7),
                P("O", {0.3, 0.2, 0.9}, 1.8), P("O", {0.3, 0.2, -0.9}, 1.8)},
               "m5", "mx  ", " ZX", nullptr});
  v.push_back({"two pairs across a mirror through two", "W",
               {P("F", {0.2, 0.9, 0.3}, 1.9), P("F", {0.2, -0.9, 0.3}, 1.9), P("Cl", {-0.3, 0.8, -0.4}, 2.3),
                P("Cl", {-0.3, -0.8, -0.4}, 2.3), P("O", {1, 0, 0.3}, 1.8), P("N", {-0.5, 0, -0.8}, 2.0)},
               "m3", "mx  ", "bZX", nullptr});
  // Three directions with no special angles between them, so inversion is the one operation that
  // the collinear pairs share.
  const V3 a{0.9, 0.3, 0.2}, b{-0.2, 0.8, 0.4}, c{0.3, -0.1, 0.9};
  v.push_back({"three collinear pairs", "W",
               {P("F", a, 1.9), P("Cl", b, 2.3), P("Br", c, 2.5), P("F", mul(a, -1), 1.9), P("Cl", mul(b, -1), 2.3),
                P("Br", mul(c, -1), 2.5)},
               "in", "in  ", "bZX", nullptr});
  v.push_back({"three pairs across a mirror", "W",
               {P("F", {0.9, 0.3, 0.4}, 1.9), P("Cl", {-0.2, 0.8, 0.5}, 2.3), P("Br", {-0.5, -0.6, 0.7}, 2.5),
                P("F", {0.9, 0.3, -0.4}, 1.9), P("Cl", {-0.2, 0.8, -0.5}, 2.3), P("Br", {-0.5, -0.6, -0.7}, 2.5)},
               "m1", "mx  ", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return p[o[0]].chem == p[o[1]].chem; }});
  // The upper three partners are those of the mirror case above; the other three are turned about
  // z instead of reflected. The two cases differ in the pair vectors alone: parallel for a mirror,
  // in different directions for a two-fold axis.
  v.push_back({"three pairs about a two-fold axis", "W",
               {P("F", {0.9, 0.3, 0.4}, 1.9), P("Cl", {-0.2, 0.8, 0.5}, 2.3), P("Br", {-0.5, -0.6, 0.7}, 2.5),
                P("F", {-0.9, -0.3, 0.4}, 1.9), P("Cl", {0.2, -0.8, 0.5}, 2.3), P("Br", {0.5, 0.6, 0.7}, 2.5)},
               "2_1", "2z  ", "bZX",
               [](const std::vector<int>& o, const std::vector<Partner>& p) { return p[o[0]].chem == p[o[1]].chem; }});
  v.push_back({"two pairs about a two-fold axis through two", "W",
               {P("F", {0.9, 0.5, 0.3}, 1.9), P("Cl", {0.2, -0.9, -0.3}, 2.3), P("F", {-0.9, -0.5, 0.3}, 1.9),
                P("Cl", {-0.2, 0.9, -0.3}, 2.3), P("O", z, 1.8), P("N", mz, 2.0)},
               "2_3", "2z  ", " ZX", [](const std::vector<int>& o, const std::vector<Partner>&) { return o[0] >= 4; }});
  return v;
}

// The results from spglib are matched to this list by index. The rotations are drawn in list order
// from a seeded generator, so a case inserted in the middle changes the rotations of those after
// it.
std::vector<Case> all_cases() {
  std::vector<Case> v = four_cases();
  for (auto& c : five_cases()) v.push_back(c);
  for (auto& c : six_cases()) v.push_back(c);
  return v;
}

std::string describe(const Case& c, const Outcome& r) {
  std::ostringstream s;
  s << c.what << " request \"" << c.request << "\": found " << r.found << " label \"" << r.label << "\" axes \""
    << r.axes << "\" score " << r.score << " order";
  for (int k : r.out) s << ' ' << k;
  return s.str();
}

TEST(SiteSymmetry, IdealGeometriesGiveTheirLabelAxesAndOrder) {
  std::mt19937 g(31415);
  for (const Case& c : all_cases()) {
    for (int trial = 0; trial < 3; ++trial) {
      const Outcome r = run(c, random_rotation(g));
      SCOPED_TRACE(describe(c, r));
      EXPECT_TRUE(r.found);
      EXPECT_EQ(r.label, c.label);
      EXPECT_EQ(r.axes, c.axes);
      EXPECT_LT(r.score, 1.0f);
      EXPECT_GE(r.score, 0.0f);
      // The returned order must be a permutation: sorted, it has to read 0, 1, 2 and so on, which
      // catches a partner lost or doubled by an exchange.
      std::vector<int> sorted = r.out;
      std::sort(sorted.begin(), sorted.end());
      for (size_t k = 0; k < sorted.size(); ++k) EXPECT_EQ(sorted[k], static_cast<int>(k));
      if (c.order) {
        EXPECT_TRUE(c.order(r.out, c.partners));
      }
    }
  }
}

TEST(SiteSymmetry, OrdersThePatternsExcludeFail) {
  std::mt19937 g(99);
  const M3 rot = random_rotation(g);
  std::map<std::string, Case> by;
  // emplace keeps the first entry of a repeated key. The three squares share one name and request,
  // so just the first of them can be reached here.
  for (const Case& c : all_cases()) by.emplace(c.what + "/" + c.request, c);
  struct Excluded {
    std::string key;
    std::vector<int> order;  // partners passed in this order instead
  };
  const std::vector<Excluded> cases = {
      {"octahedron/Oh", {0, 1, 2, 4, 3, 5}},                      // 5 and 6 adjacent
      {"square pyramid of five/C4v", {4, 1, 2, 3, 0}},            // apex not fifth
      {"POCl3/C3v", {3, 0, 1, 2}},                                // the axis atom not fourth
      {"CH2Cl2/m3m3", {2, 0, 1, 3}},                              // a hydrogen first
      {"rectangle below the centre/m1m1", {0, 2, 1, 3}},          // partners 1 and 2 adjacent
      {"pyramid over a base of two pairs/m4m4", {4, 1, 2, 3, 0}},  // apex not fifth
      {"trigonal bipyramid/D3h", {0, 1, 3, 2, 4}},                // an axial atom among 1..3
  };
  for (const Excluded& e : cases) {
    // Stops with the key shown, before by.at() would throw on a name that no longer matches a
    // case.
    ASSERT_TRUE(by.count(e.key)) << e.key;
    const Case& c = by.at(e.key);
    ASSERT_EQ(e.order.size(), c.partners.size()) << e.key;
    std::vector<Partner> p;
    // Entry j of the order names the original partner passed in place j: {3, 0, 1, 2} puts the
    // oxygen of POCl3 first.
    for (int k : e.order) p.push_back(c.partners[static_cast<size_t>(k)]);
    const Outcome r = run(c, rot, p);
    EXPECT_FALSE(r.found) << describe(c, r);
    EXPECT_EQ(r.label, "    ");
  }
}

TEST(SiteSymmetry, UnknownRequestsAndRepeatedCalls) {
  std::mt19937 g(5);
  const M3 rot = random_rotation(g);
  Case td = four_cases().front();
  // Requests are matched exactly: a leading blank, lower case or a label-like name is refused.
  // "C3" is a valid name for six partners but not for four.
  for (const char* bad : {" Td", "td", "mmm", "4mm", "C3", ""}) {
    td.request = bad;
    const Outcome r = run(td, rot);
    EXPECT_FALSE(r.found) << bad;
    // Even an unknown request resets label and axes to blanks, but it leaves the score and the
    // order of the partners alone.
    EXPECT_EQ(r.label, "    ");
    EXPECT_EQ(r.axes, "   ");
    EXPECT_EQ(r.score, 2.0f);
    EXPECT_EQ(r.out, (std::vector<int>{0, 1, 2, 3}));
  }
  td.request = "Td  ";  // trailing blanks do not count
  // Both runs use the same rotation and a new Model, so even the score must agree exactly.
  const Outcome a = run(td, rot), b = run(td, rot);
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.label, b.label);
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(a.out, b.out);
  td.request = "D4h";  // the tetrahedron is not planar
  EXPECT_FALSE(run(td, rot).found);
}

// The partners of a case with partner k stretched by dl (A) and turned by
// da (degrees) about an axis normal to it.
std::vector<Partner> distorted(const Case& c, size_t k, double dl, double da) {
  std::vector<Partner> p = c.partners;
  const V3 u = unit(p[k].at);
  // The fixed vector just supplies some direction to build a normal from. It must not be parallel
  // to the bond, as the cross product would be zero and could not be normalised.
  V3 n = cross(u, {0.31, -0.52, 0.79});
  n = unit(n);
  const double len = std::sqrt(dot(p[k].at, p[k].at)) + dl;
  // Rotation of u about n; the usual third term vanishes because n is normal to u. The result has
  // unit length, so the new bond length is exactly the old one plus dl.
  const V3 w = add(mul(u, std::cos(rad(da))), mul(cross(n, u), std::sin(rad(da))));
  p[k].at = mul(w, len);
  return p;
}

// A tetrahedron flattened along z so that its two kinds of bond angle
// differ by `spread` degrees.
Case flattened_tetrahedron(double spread) {
  // Bisection on t, with a = 2t for two partners on one side and b = acos(-cos^2 t) across. At 45
  // degrees b - a is 30, at 54.7356 it is 0, and it falls in between, so spread must lie between 0
  // and 30. A spread of 3 ends near t = 53.74, with angles of about 107.5 and 110.5.
  double lo = 45.0, hi = 54.7356;  // half the pair angle; 54.7356 is ideal
  for (int it = 0; it < 60; ++it) {
    const double t = 0.5 * (lo + hi);
    const double a = 2 * t, b = deg(std::acos(-std::cos(rad(t)) * std::cos(rad(t))));
    (b - a > spread ? lo : hi) = t;
  }
  const double t = 0.5 * (lo + hi);
  return {"flattened by " + std::to_string(spread) + " deg", "C",
          {P("C", sph(t, 0), 1.54), P("C", sph(180 - t, 90), 1.54), P("C", sph(180 - t, 270), 1.54), P("C", sph(t, 180), 1.54)},
          "Td", "-43m", "bZX", nullptr};
}

// An octahedron whose axial partner 5 leans towards partner 1 by half of
// `spread`: its angles to 1 and to 3 then differ by `spread` degrees.
Case leaning_octahedron(double spread) {
  Case c = six_cases().front();
  // For a spread of 3 the partner leans 1.5 degrees towards +x: its angles become 88.5 to partner
  // 1 and 91.5 to partner 3. The bond length stays 1.56, so the angle tolerance alone is tested.
  c.partners[4].at = mul(sph(spread / 2, 0), 1.56);
  c.what = "octahedron leaning by " + std::to_string(spread) + " deg";
  return c;
}

TEST(SiteSymmetry, DistortionsWithinAndBeyondTheTolerances) {
  std::mt19937 g(11);
  const M3 rot = random_rotation(g);
  auto check = [&](const Case& c, bool pass) {
    const Outcome r = run(c, rot);
    SCOPED_TRACE(describe(c, r));
    EXPECT_EQ(r.found, pass);
    if (!pass) {
      EXPECT_EQ(r.score, 2.0f);  // untouched
      std::vector<int> passed(c.partners.size());
      // A refused request must hand back the partners in the order passed, so the caller can try
      // the next name on the same list.
      std::iota(passed.begin(), passed.end(), 0);
      EXPECT_EQ(r.out, passed);
      EXPECT_EQ(r.label, "    ");
    } else {
      EXPECT_LT(r.score, 1.0f);
    }
  };
  // Spreads of 3 and 5 degrees lie on either side of the 4-degree tolerance that run() passes.
  check(flattened_tetrahedron(3.0), true);
  check(flattened_tetrahedron(5.0), false);
  check(leaning_octahedron(3.0), true);
  check(leaning_octahedron(5.0), false);
  // One bond longer by 0.03 A passes, by 0.05 A fails.
  for (const Case& c : {four_cases()[0], six_cases()[0]}) {
    for (const auto& d : std::vector<std::pair<double, bool>>{{0.03, true}, {0.05, false}}) {
      Case s = c;
      // Lengthens the last bond along its own direction, so no angle changes: 1.54 A becomes 1.57
      // or 1.59 for the tetrahedron, on either side of the 0.04 A tolerance.
      s.partners.back().at = mul(unit(s.partners.back().at), std::sqrt(dot(s.partners.back().at, s.partners.back().at)) + d.first);
      check(s, d.second);
    }
  }
  // Out of plane beyond the planarity tolerance: the centre of a square
  // lifted until the volume ratio of centre and three partners passes 0.1.
  Case sq = four_cases()[1];
  ASSERT_EQ(sq.request, "D4h");
  for (Partner& p : sq.partners) p.at = add(p.at, {0, 0, -0.25});
  check(sq, false);
  // This shift adds to the one before: -0.25 + 0.2 leaves the partners 0.05 A below the centre,
  // which is still planar within the tolerance.
  for (Partner& p : sq.partners) p.at = add(p.at, {0, 0, 0.2});
  check(sq, true);
}

// A pattern may write its axes and score before its last check and then refuse. A score below 1 or
// a filled axes code is therefore no sign of success; the return value and the label are.
TEST(SiteSymmetry, LastChecksThatFailKeepWhatWasWritten) {
  std::mt19937 g(3);
  const M3 rot = random_rotation(g);
  // Two pairs about a two-fold axis whose pair vectors are parallel: the
  // arrangement of a mirror, so "C2" refuses it at its direction check.
  Case c{"parallel pairs", "C",
         {{"O", {0.9, 0.5, 0.6}}, {"O", {-0.9, 0.5, 0.6}}, {"N", {0.6, -1.0, -0.7}}, {"N", {-0.6, -1.0, -0.7}}},
         "C2", "", "", nullptr};
  Outcome r = run(c, rot);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.label, "    ");
  EXPECT_EQ(r.axes, "bZX");
  EXPECT_LT(r.score, 1.0f);
  // The same atoms under the mirror request are accepted, which shows that the refusal above came
  // from the direction of the pairs and not from lengths or angles.
  c.request = "m1";
  r = run(c, rot);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.label, "mx  ");
  // Six partners: three pairs across a mirror refused by "2_1" after its
  // outputs were written.
  for (const Case& s : six_cases()) {
    // Matches one case, the three pairs across a mirror, whose pair vectors are all parallel to z.
    if (s.request != "m1") continue;
    Case t = s;
    t.request = "2_1";
    r = run(t, rot);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.axes, "bZX");
    EXPECT_LT(r.score, 1.0f);
  }
}

// ---- independent truth

// Counts of each kind of operation of a point group: proper rotations of
// order 1, 2, 3, 4, 6, inversion, mirror and improper rotations -3, -4, -6.
std::string group_counts(const std::string& label) {
  // The counts add up to the order of the group, 24 for "-43m" and 48 for "Oh  ". Labels that
  // differ just in orientation share their counts, such as "mxmy" and "mymz", so this comparison
  // checks the kind of group and not the direction of its elements. A label without an entry makes
  // at() throw.
  static const std::map<std::string, std::string> groups = {
      {"-43m", "1:1 2:3 3:8 -4:6 m:6"}, {"Oh  ", "1:1 2:9 3:8 4:6 -1:1 m:9 -3:8 -4:6"},
      {"4mmz", "1:1 2:5 4:2 -1:1 m:5 -4:2"}, {"4m  ", "1:1 2:1 4:2 m:4"},
      {"-42m", "1:1 2:3 -4:2 m:2"}, {"3mmz", "1:1 2:3 3:2 m:4 -6:2"},
      {"3min", "1:1 2:3 3:2 -1:1 m:3 -3:2"}, {"3m  ", "1:1 3:2 m:3"},
      {"3z  ", "1:1 3:2"}, {"mmm ", "1:1 2:3 -1:1 m:3"},
      {"mxmy", "1:1 2:1 m:2"}, {"mymz", "1:1 2:1 m:2"},
      {"2zmz", "1:1 2:1 -1:1 m:1"}, {"mz2z", "1:1 2:1 -1:1 m:1"},
      {"mx  ", "1:1 m:1"}, {"my  ", "1:1 m:1"}, {"mz  ", "1:1 m:1"},
      {"2z  ", "1:1 2:1"}, {"in  ", "1:1 -1:1"}};
  return groups.at(label);
}

// Sorting makes the comparison independent of the order of the counts: the table lists "-4:6 m:6"
// for "-43m", while the script prints the mirrors first.
std::vector<std::string> tokens(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  std::sort(t.begin(), t.end());
  return t;
}

// spglib's site symmetry of the central atom of each molecule, the molecule
// alone in a 20 A cubic or hexagonal P1 cell, centre at the origin.
std::vector<std::string> spglib_site_groups(const std::vector<Case>& cases,
                                            const std::vector<std::vector<Partner>>& geometries) {
  std::ostringstream py;
  // The script sorts operations by determinant and trace, which do not depend on the basis:
  // determinant -1 with trace 1 is a mirror. It counts an operation if it brings atom 0 back to
  // its place up to a lattice translation, so the result is the site group and not the group of
  // the whole cell.
  py << "import numpy as np, spglib\n"
     << "def kind(r):\n"
     << "    d = int(round(np.linalg.det(r))); t = int(round(np.trace(r)))\n"
     << "    return {1: {3: '1', -1: '2', 0: '3', 1: '4', 2: '6'}, -1: {-3: '-1', 1: 'm', 0: '-3', -1: '-4', -2: '-6'}}[d][t]\n"
     << "order = ['1', '2', '3', '4', '6', '-1', 'm', '-3', '-4', '-6']\n"
     << "def site(hexa, atoms):\n"
     << "    lat = np.array([[20, 0, 0], [-10, 10 * 3 ** 0.5, 0], [0, 0, 20]]) if hexa else np.eye(3) * 20\n"
     << "    names = sorted(set(a[0] for a in atoms))\n"
     << "    pos = [np.linalg.solve(lat.T, np.array(a[1])) for a in atoms]\n"
     << "    num = [names.index(a[0]) + 1 for a in atoms]\n"
     << "    ds = spglib.get_symmetry_dataset((lat, pos, num), symprec=1e-3)\n"
     << "    n = {}\n"
     << "    for r, t in zip(ds['rotations'], ds['translations']):\n"
     << "        x = r @ pos[0] + t - pos[0]\n"
     << "        if np.allclose(x - np.round(x), 0, atol=1e-4):\n"
     << "            n[kind(r)] = n.get(kind(r), 0) + 1\n"
     << "    print(' '.join('%s:%d' % (k, n[k]) for k in order if k in n))\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    // The centre is written first because the script takes atom 0 as the site to examine.
    py << "site(" << (cases[i].hexagonal ? "True" : "False") << ", [('" << cases[i].centre << "', (0, 0, 0))";
    for (const Partner& p : geometries[i])
      py << ", ('" << p.chem << "', (" << std::setprecision(12) << p.at[0] << ", " << p.at[1] << ", " << p.at[2] << "))";
    py << "])\n";
  }
  testsupport::TempDir dir("zerna_spg_");
  std::istringstream in(testsupport::run_python(py.str(), dir.path()));
  std::vector<std::string> out;
  // One line is printed per molecule, so line i belongs to case i.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(SiteSymmetry, LabelsNameTheSiteGroupSpglibFinds) {
  const std::vector<Case> cases = all_cases();
  std::vector<std::vector<Partner>> ideal, bent;
  for (const Case& c : cases) {
    ideal.push_back(c.partners);
    // The last partner, which every pattern tests but the five-partner "3m"
    // (its fifth partner may lie anywhere), moved beyond every tolerance.
    const size_t k = c.request == "C3v" && c.partners.size() == 5 ? 0 : c.partners.size() - 1;
    // Both amounts exceed the tolerances that run() passes, 0.04 A and 4 degrees.
    bent.push_back(distorted(c, k, 0.05, 8.0));
  }
  const std::vector<std::string> got = spglib_site_groups(cases, ideal);
  const std::vector<std::string> lost = spglib_site_groups(cases, bent);
  // The loop below indexes both lists by case, so a missing line has to stop the test here; the
  // last line received is shown as a hint to what went wrong.
  ASSERT_EQ(got.size(), cases.size()) << (got.empty() ? "" : got.back());
  ASSERT_EQ(lost.size(), cases.size());
  std::mt19937 g(2718);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what + " request " + cases[i].request);
    EXPECT_EQ(tokens(got[i]), tokens(group_counts(cases[i].label)));
    // Moved by 0.05 A and 8 degrees, the partner breaks the group, and the
    // request fails, except where the pattern's hydrogen shortcut does not
    // look at the hydrogens' geometry.
    EXPECT_NE(tokens(lost[i]), tokens(group_counts(cases[i].label)));
    // In these three the partner moved is a hydrogen, so the request still succeeds although
    // spglib has lost the group. The bipyramid with axial hydrogens also ends in a hydrogen, but
    // its pattern does check it and must fail.
    const bool blind = cases[i].what == "methyl" || cases[i].what == "CH2FCl" || cases[i].what == "CH2Cl2";
    EXPECT_EQ(run(cases[i], random_rotation(g), bent[i]).found, blind);
  }
}

}  // namespace
}  // namespace zerna
