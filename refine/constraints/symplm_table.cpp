// The table of multipole populations that a local point symmetry forbids.
// Zeros only, but for the cubic keyword and the three-fold axes along x
// and y, whose ties the SYMPLM pass holds.
#include "constraints/symplm_table.h"

#include <cctype>
#include <initializer_list>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

void say(ZernaState& st, int unit, const std::string& text) {
  const std::string line = fio::free_line({text});
  switch (unit) {
    case UNIT_LISTING: st.io.to_listing(line); break;
    case UNIT_CHECK: st.io.to_check(line); break;
    case UNIT_RESTRAINTS_LOG:
      if (st.logs.restraints.is_open()) st.logs.restraints << line << '\n';
      break;
    case UNIT_CONSTRAINTS_LOG:
      if (st.logs.constraints.is_open()) st.logs.constraints << line << '\n';
      break;
    default: st.io.to_console(line); break;
  }
}

void zero(PlmFlags& f, std::initializer_list<int> idx) {
  for (int i : idx) f[static_cast<size_t>(i - 1)] = 0;
}

}  // namespace

std::string symplm_keyword(const std::string& label) {
  const std::string t = ptext::rtrim(label);
  std::string low = t;
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Oh with z and x along bonds: its D4h subgroup about z. An octahedron
  // of the chemistry may sit on a lower site; m-3m is taken where the
  // check against the site finds the site cubic.
  if (low == "oh") return "4mmz";
  // D2d with -4 along z and its mirrors normal to x and y: the mm2 of
  // those mirrors; every keyword with -4 or a mirror normal to z forces
  // P20 or P32+ to zero.
  if (low == "-42m") return "mxmy";
  return t;
}

bool symplm_cubic(const std::string& keyword) {
  const std::string k = ptext::rtrim(keyword);
  return k == "m-3m" || k == "m3m";
}

const std::vector<PlmTie>& symplm_ties(const std::string& keyword) {
  static const std::vector<PlmTie> none, cubic = {{kCubicP40, kCubicP44, kCubicP44Ratio}};
  // -43m's frame (z along -4, x on the bisector of two bonds) is the cubic
  // one turned by 45 degrees about z, which changes the sign of P44+.
  static const std::vector<PlmTie> tetrahedral = {{kCubicP40, kCubicP44, -kCubicP44Ratio}};
  // A three-fold axis along x is 3z with the axes turned (x, y, z) ->
  // (y, z, x): its functions 3x^2 - r^2, x(2x^2 - 3y^2 - 3z^2), y^3 - 3yz^2,
  // 3y^2z - z^3, 35x^4 - 30x^2 + 3, xy(y^2 - 3z^2), xz(3y^2 - z^2) are each
  // the sum of two or three components of the angular table. The ratios
  // are those of their coefficients divided by the table's row scales
  // (P22+ = -3 sqrt(3)/pi P20); along y, (x, y, z) -> (z, x, y), the same
  // numbers with other signs and the x and y functions exchanged.
  static const std::vector<PlmTie> along_x = {{4, 7, -1.6539867f},   {9, 12, 0.7345613f},  {10, 14, -1.2579451f},
                                              {11, 15, -0.2515890f}, {16, 19, -1.3998657f}, {16, 23, 1.7277251f},
                                              {20, 24, 0.3526308f},  {17, 21, 1.5224961f}};
  static const std::vector<PlmTie> along_y = {{4, 7, 1.6539867f},    {9, 12, -0.7345613f}, {10, 14, -0.2515890f},
                                              {11, 15, -1.2579451f}, {16, 19, 1.3998657f}, {16, 23, 1.7277251f},
                                              {20, 24, -0.3526308f}, {18, 22, 1.5224961f}};
  const std::string k = ptext::rtrim(keyword);
  if (symplm_cubic(k)) return cubic;
  // Td keeps at l = 4 the one cubic harmonic of m-3m.
  if (k == "-43m") return tetrahedral;
  if (k == "3x") return along_x;
  if (k == "3y") return along_y;
  return none;
}

void sym_plm_nul(ZernaState& st, const std::string& keyword_in, PlmFlags& f, int atom, int unit) {
  const std::string k = ptext::rtrim(keyword_in.substr(0, std::min<size_t>(9, keyword_in.size())));
  auto again = [&](const char* e) { sym_plm_nul(st, e, f, atom, unit); };
  const std::string label = fullatom(st, atom);
  if (k == "1") return;
  if (k == "mz") return zero(f, {3, 5, 6, 9, 12, 13, 17, 18, 21, 22});
  if (k == "my") return zero(f, {2, 6, 8, 11, 13, 15, 18, 20, 22, 24});
  if (k == "mx") return zero(f, {1, 5, 8, 10, 13, 14, 17, 20, 21, 24});
  if (k == "in" || k == "i" || k == "-1") return zero(f, {1, 2, 3, 9, 10, 11, 12, 13, 14, 15});
  if (k == "2x") return zero(f, {2, 3, 5, 8, 9, 11, 12, 15, 17, 20, 21, 24});
  if (k == "2y") return zero(f, {1, 3, 6, 8, 9, 10, 12, 14, 18, 20, 22, 24});
  if (k == "2z") return zero(f, {1, 2, 5, 6, 10, 11, 14, 15, 17, 18, 21, 22});
  if (k == "-43m") {
    // -4 along z, the mirrors normal to x and y (the frame "bZX" of a
    // tetrahedron): z(x2-y2), and z4 with x4+y4, are all it allows.
    say(st, unit, "-43m  tetraedral symmetry, Z axis has -4 sym ");
    return zero(f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 17, 18, 19, 20, 21, 22, 24});
  }
  if (k == "3m") {
    again("3z");
    again("my");
    return;
  }
  if (k == "3z") {
    say(st, unit, "  3m  symmetry  around Z axis " + label);
    return zero(f, {1, 2, 5, 6, 7, 8, 10, 11, 12, 13, 17, 18, 19, 20, 23, 24});
  }
  // The three-fold axis along x or y, as "3z" along z (a mirror is not
  // part of these keywords): what the rotation alone forbids; the rest
  // rides on one component of each function it allows (symplm_ties).
  if (k == "3x") {
    say(st, unit, "  3m  symmetry  around X axis " + label);
    return zero(f, {2, 3, 5, 6, 8, 13, 18, 22});
  }
  if (k == "3y") {
    say(st, unit, "  3m  symmetry  around Y axis " + label);
    return zero(f, {1, 3, 5, 6, 8, 13, 17, 21});
  }
  if (k == "3zin" || k == "in3z") {
    again("3z");
    again("in");
    return;
  }
  if (k == "3min" || k == "in3m") {
    again("3m");
    again("in");
    return;
  }
  if (symplm_cubic(k)) {
    // D4h about z and the three-fold axes: P20 goes too, P44+ rides on P40.
    say(st, unit, " m-3m  cubic symmetry, P44+ = 0.74045 P40 " + label);
    again("4mmz");
    return zero(f, {4});
  }
  if (k == "4mmz" || k == "4zmz" || k == "mz4m" || k == "mz4z") {
    again("4m");
    again("mz");
    return;
  }
  if (k == "4m" || k == "4z") {
    say(st, unit, " 4z  symmetry  around Z axis " + label);
    say(st, unit, " (not programmed fully, only mx & my) ");
    again("mx");
    again("my");
    return zero(f, {7, 12, 19});
  }
  if (k == "mz3m" || k == "mz3z" || k == "3mmz" || k == "3zmz") {
    again("3m");
    again("mz");
    return;
  }
  if (k == "cy") {
    again("3m");
    again("my");
    again("mx");
    return;
  }
  if (k == "mmm") {
    again("mx");
    again("my");
    again("mz");
    return;
  }
  if (k == "222") {
    again("2x");
    again("2y");
    again("2z");
    return;
  }
  // A keyword built of elements: each found is applied. The inversion
  // counts among them ("myin" is 2/m), and text that is no element is
  // named, so that a site is never taken as lower than the user wrote.
  std::string rest = k, applied;
  for (const char* e : {"mx", "my", "mz", "2x", "2y", "2z", "in"}) {
    const size_t at = rest.find(e);
    if (at == std::string::npos) continue;
    again(e);
    applied += std::string(applied.empty() ? "" : " ") + e;
    for (size_t p = at; p != std::string::npos; p = rest.find(e)) rest.replace(p, 2, "  ");
  }
  if (applied.empty()) {
    warning(st, unit, "unknown SYMPLM symmetry: " + k, "example of keywords: ",
            "1 mx my mz i -1 2x 2y 2z 3m 3x 3y 3z 3m mmm cy 222 -43m mz3m");
  } else if (!ptext::trim(rest).empty()) {
    warning(st, unit, "SYMPLM symmetry " + k + ": '" + ptext::trim(rest) + "' is no symmetry element",
            "only " + applied + " applied" + (label.empty() ? "" : " to " + ptext::trim(label)),
            "elements: mx my mz 2x 2y 2z in");
  }
}

}  // namespace zerna
