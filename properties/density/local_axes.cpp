// Local axis frames: every multipolar atom's three axes from its axes type
// and axis atoms, built as the refinement program builds them, with the
// axes table of the check file and the crystal-fixed frame of the
// critical-point code.
#include "properties/density/local_axes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grid_records.h"
#include "properties/model/cell.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Turns the axis atoms of a multipolar atom into three unit axes held as fractional components, so
// lengths and cross products go through the direct tensor G and the reciprocal tensor G* instead
// of plain dot products. coordsys does the main work: it completes the second axis atom of dipole
// atoms, takes the axis vectors from xtrvct_vz, combines them by axes type and stores the frame in
// densitymodule.dloc, which vector_tables prints after the loop. Degenerate geometry travels as
// zero vectors from normalise to the length checks in coordsys. orth_3d_vec stands apart: it needs
// only the cell and fills the plane record.
double gdot(const Mat3& g, const Vec3& u, const Vec3& v) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += u[i] * g[i][j] * v[j];
  return s;
}

// Unit length in the metric; a vector shorter than 1e-5 A comes from
// aligned axis atoms and becomes zero (the frame is then reported).
void normalise(const Mat3& g, Vec3& u) {
  const double n = gdot(g, u, u);
  // n is the squared length, so 1e-10 here means 1e-5 A. The early return also avoids a division
  // by zero.
  if (n < 1.0e-10) {
    u = Vec3{};
    return;
  }
  const double r = std::sqrt(n);
  for (double& x : u) x /= r;
}

// sqrt(det G*) = 1/V, by which the cross product is divided.
double inverse_volume(const Mat3& gs) {
  const double det = gs[0][0] * (gs[1][1] * gs[2][2] - gs[1][2] * gs[2][1]) -
                     gs[0][1] * (gs[1][0] * gs[2][2] - gs[1][2] * gs[2][0]) +
                     gs[0][2] * (gs[1][0] * gs[2][1] - gs[1][1] * gs[2][0]);
  // A determinant that is not positive gives 1, which keeps the division in cross finite.
  return det > 0.0 ? std::sqrt(det) : 1.0;
}

// V G* (u x v): the Cartesian cross product in fractional components
// (inv_volume = 1/V). Without the cell volume its length would fall as 1/V,
// and in a large cell the degeneracy floor of normalise would zero the axes
// of well-defined frames.
Vec3 cross(const Mat3& gs, double inv_volume, const Vec3& u, const Vec3& v) {
  // w holds the components of u x v along the reciprocal axes; G* turns them into fractional ones.
  // Example: in a cubic cell of 10 A, u = (0.1, 0, 0) and v = (0, 0.1, 0) are 1 A long; w = (0, 0,
  // 0.01), G* w = (0, 0, 0.0001), and dividing by 1/V = 0.001 gives (0, 0, 0.1), again 1 A.
  const Vec3 w{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  Vec3 r = mat_vec(gs, w);
  for (double& x : r) x /= inv_volume;
  return r;
}

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 neg(const Vec3& a) { return {-a[0], -a[1], -a[2]}; }

// Numbers run from 1 through the atoms and on through the dummies; the sign only marks a reversed
// direction and is dropped. With natm = 10, n = -12 is the second dummy. Zero, or a number past
// the last dummy, gives an empty name, so a table can print an axis that is not set.
std::string axis_name(const Molecule& m, int n) {
  const int a = std::abs(n);
  if (a >= 1 && a <= m.natm) return m.atom[static_cast<size_t>(a - 1)].atom;
  if (a > m.natm && a <= m.natm + m.ndum) return m.dummy[static_cast<size_t>(a - m.natm - 1)].name;
  return "";
}

// Dummies and unset axes have no residue and give 0.
int axis_nres(const Molecule& m, int n) {
  const int a = std::abs(n);
  return a >= 1 && a <= m.natm ? m.atom[static_cast<size_t>(a - 1)].nres : 0;
}

// Blank and 55501 both name the atom itself.
std::string own_code(const std::string& code) {
  const std::string c = vt::trim(code);
  return c == "55501" ? std::string() : c;
}

// The second axis atom of a dipole atom, as the refinement program
// substitutes it: one of atoms 1, 2, 3 that is neither the atom itself nor
// its first axis atom (an axis atom is the same as another only with the
// same symmetry code).
void repair_second_axis(AtomType& a, int i) {
  // The old symmetry code belonged to the replaced atom, so it goes with it and the substitute is
  // taken at its listed position.
  auto set = [&](int n) {
    a.nay = n;
    a.isymy.clear();
  };
  const std::string first = own_code(a.isymx);
  auto is_first = [&] { return a.nay == a.nax && own_code(a.isymy) == first; };
  auto is_self = [&] { return a.nay == i && own_code(a.isymy).empty(); };
  // Example: atom 1 with first axis atom 2 and no second one. set(1) names the atom itself, so
  // set(2) follows; that is the first axis atom, so 1 is tried again, is the atom itself, and 3
  // remains.
  if (a.nay == 0) set(1);
  if (is_self()) {
    set(1);
    if (is_self()) set(2);
  }
  // Must follow the self test, because replacing the atom itself can land on the first axis atom.
  // At most two of the atoms 1, 2, 3 are excluded, so the final set(3) needs no further test.
  if (is_first()) {
    set(1);
    if (is_first()) set(2);
    if (is_self()) set(3);
  }
}

// Any non-zero population of the dipoles or above, up to the atom's level.
bool carries_multipoles(const AtomType& a) {
  // Entry 1 is the monopole, so the scan starts at 2, and level npol ends at entry npol squared.
  // For npol = 3 it covers entries 2 to 9, dipoles and quadrupoles; for npol = 1 it covers none.
  const int last = std::min(a.npol * a.npol, static_cast<int>(a.pa.size()) - 1);
  for (int k = 2; k <= last; ++k)
    if (a.pa[static_cast<size_t>(k)] != 0.0) return true;
  return false;
}

// Needs dloc filled for the current model. Both tables take the atom number and nine axis
// components from row and differ in what they append: the first adds the axes type and atom name,
// the second the name alone.
void vector_tables(VZernaState& st) {
  const Molecule& m = st.params.dens_molecul;
  const auto& dloc = st.densitymodule.dloc;
  chk(st, fio::fmt("(/2A)", {"LOCAL AXES  : ORTHOGONAL VECTORS ", " in (a,b*,axc*) basis"}));
  chk_free(st, {"       V1a    V1b    V1c", "     V2a    V2b    V2c", "     V3a    V3b    V3c"});
  const int n = std::min(m.natm, 30);
  auto row = [&](int i) {
    std::vector<fio::Value> v{i};
    for (const Vec3& e : dloc[static_cast<size_t>(i - 1)])
      for (double x : e) v.emplace_back(x);
    return v;
  };
  for (int i = 1; i <= n; ++i) {
    const AtomType& a = m.atom[static_cast<size_t>(i - 1)];
    std::vector<fio::Value> v = row(i);
    v.emplace_back(std::string(1, a.axsgn));
    v.emplace_back(std::string(1, a.atax1));
    v.emplace_back(std::string(1, a.atax2));
    v.emplace_back(a.atom);
    chk(st, fio::fmt("(I5,1X,3(3F7.3,1X),3A,1X,A)", v));
  }
  chk(st, fio::fmt("(/A)", {"Local axes system (max 30 atoms) printed:"}));
  chk(st, fio::fmt("(3(16X,A))", {"vecX", "vecY", "vecZ"}));
  for (int i = 1; i <= n; ++i) {
    std::vector<fio::Value> v = row(i);
    v.emplace_back(m.atom[static_cast<size_t>(i - 1)].atom);
    chk(st, fio::fmt("(I5,1X,3(3F7.3,1X),3X,A)", v));
  }
}

}  // namespace

// Any other character gives 0, which fits neither the cyclic nor the anticyclic pairs in coordsys.
// The B of a type such as 3ZB also gives 0, so the three-atom types have to be recognised by their
// full name.
int decodax(char c) {
  switch (c) {
    case 'x': case 'X': case '1': return 1;
    case 'y': case 'Y': case '2': return 2;
    case 'z': case 'Z': case '3': return 3;
    default: return 0;
  }
}

// i is 1-based and not checked. na is checked before it serves as an index, so the lookup relies
// on errorw not returning.
Vec3 xtrvct_vz(VZernaState& st, int i, int k, int na, const std::string& symcode) {
  const Molecule& m = st.params.dens_molecul;
  const std::string digit = std::to_string(k);
  const double sign = na < 0 ? -1.0 : 1.0;
  const int a = std::abs(na);
  const AtomType& at = m.atom[static_cast<size_t>(i - 1)];
  const std::string who = "for atom " + vt::pad(at.atom, 5) + " " + vt::pad(std::to_string(at.nres), 15) + "   #";
  if (a == 0)
    errorw(st, i, who, "Atom not found for local axes, direction #" + digit,
           "Notice, if residue number is different from atom, it needs to be specified, e.g.  C_4");
  if (a > m.natm + m.ndum)
    errorw(st, i, who, "atom number is too large in local axes, direction #" + digit,
           "notice, if residue number is different from atom, it needs to be specified, e.g.  C_5");
  Vec3 xa = a <= m.natm ? m.atom[static_cast<size_t>(a - 1)].xyz : m.dummy[static_cast<size_t>(a - m.natm - 1)].xyz;
  // xa is a copy, so the symmetry operation moves only this image and leaves the position in the
  // model alone. A blank code keeps the listed position.
  if (!vt::blank(symcode)) sym_xyz(st, xa, symcode, xa);
  const Vec3& xi = at.xyz;
  const Vec3 v{sign * (xa[0] - xi[0]), sign * (xa[1] - xi[1]), sign * (xa[2] - xi[2])};
  std::ostream& l = stream_of(st, Stream::listing);
  // Direction 1 leaves its listing line open and direction 2 ends it, so the two calls must come
  // in that order; direction 3 gets a line of its own.
  if (k == 1)
    l << fio::fmt("(A,I6,2A,I5,2A,4X,A,I5)", {"#", i, "   atom ", at.atom, at.nres, "     direction ", digit,
                                               axis_name(m, a), axis_nres(m, a)})
      << std::string(6, ' ');
  else
    l << fio::fmt("(5X,2A,4X,A,I5)", {"direction ", digit, axis_name(m, a), axis_nres(m, a)}) << '\n';
  flush_all(st);
  return v;
}

// The model is changed as well as read: repair_second_axis writes its substitute into the atom,
// and later readers of the model see that atom as the second axis.
void coordsys(VZernaState& st) {
  Molecule& m = st.params.dens_molecul;
  chk(st, fio::fmt("(A,I8)", {"Starting Subroutine COORDSYS", m.natm}));
  // G measures fractional vectors in A; G* and 1/V serve only the cross products.
  const Mat3 G = get_direct_tensor(m.cell_abc, m.cell_abg);
  const Mat3 Gs = get_recip_tensor(st, m.cell_abc, m.cell_abg);
  const double inv_volume = inverse_volume(Gs);
  // Sized for the current model at every call: a later model may have more atoms.
  auto& dloc = st.densitymodule.dloc;
  // The zero fill is also the final frame of the atoms skipped below for having no dipole level.
  dloc.assign(static_cast<size_t>(m.natm), AtomFrame{});
  chk(st, " COORDINATES AXES SYSTEM of ATOMS");
  chk(st, std::string("ATOM   RES NRES     NA  AXIS ") + "Nax1 Nax2 Nax3 " + " Ax1   Ax1Sym   Ax2   Ax2Sym   Ax3   Ax3Sym" +
              "   Dx      Dy      Dz" + "      Ang(xy)  Ang(xz)  Ang(yz)");
  for (int i = 1; i <= m.natm; ++i) {
    AtomType& a = m.atom[static_cast<size_t>(i - 1)];
    if (a.npol < 2) {
      chk(st, fio::fmt("(A,2X,A3,I5,I7)", {a.atom, a.amino, a.nres, a.nato}));
      continue;
    }
    // Only the dipole level gets a substitute; at a higher level a missing second axis atom is
    // refused further down.
    if (a.npol == 2) repair_second_axis(a, i);
    const std::string type = std::string(1, a.axsgn) + a.atax1 + a.atax2;
    const std::string T = vt::upper(type);
    // The prefix selects how the two directions combine: b, m and n use the bisector, while i, -
    // and n flip the third axis, so n does both. Three-atom types start with 3 and fall in neither
    // group.
    const char c0 = static_cast<char>(std::tolower(static_cast<unsigned char>(a.axsgn)));
    const bool three = T == "3ZB" || T == "3ZX" || T == "3BZ";
    const bool bisector = c0 == 'b' || c0 == 'm' || c0 == 'n';
    const bool reversed = c0 == 'i' || c0 == '-' || c0 == 'n';
    // The indices of three different axes add up to 6, so Z and X (3 and 1) leave 2, the Y axis.
    // If a letter decodes to 0, k3 has no meaning, but then the type is refused below or is a
    // three-atom type, which does not use k3.
    const int k1 = decodax(a.atax1), k2 = decodax(a.atax2), k3 = 6 - k1 - k2;
    const bool cyclic = (k1 == 1 && k2 == 2) || (k1 == 2 && k2 == 3) || (k1 == 3 && k2 == 1);
    const bool anticyclic = (k1 == 2 && k2 == 1) || (k1 == 3 && k2 == 2) || (k1 == 1 && k2 == 3);
    if (reversed)
      chk(st, fio::fmt("(3A,/A)", {type, ": Notice for right handed axes system like ",
                                   "vectors are the same as forthe left handed system",
                                   " but the concerned multipoles have their sign changed"}));
    // Letters that name no two different axes would leave the frame
    // undefined: refused, as the refinement program refuses them.
    if (!three && !cyclic && !anticyclic)
      errorw(st, i, "UNKNOWN LOCAL AXES TYPE \"" + type + "\" ON ATOM", fullatom(st, i),
             " axes letters must name two different axes among X Y Z ");
    const std::string who = vt::pad(a.atom, 5) + " " + vt::pad(std::to_string(a.nres), 15) + "   #";
    if (a.nax == 0)
      errorw(st, i, "For atom " + who, "Atom not found for local axes, direction #1",
             "Notice, if residue number is different from atom, it needs to be specified, e.g.:  C3_2");
    if (a.nay == 0 && a.npol > 2)
      errorw(st, i, "for atom " + who, "Atom not found for local axes, Direction #2",
             "Notice, if residue number is different from atom, it needs to be specified, e.g.:  C1_3");
    double d1 = dist_sym(st, i, a.nax, a.isymx), d2 = dist_sym(st, i, a.nay, a.isymy);
    // The warning prints the measured distance, then d is raised to 1e-4 for the table. The axis
    // vectors come from the coordinates, so this floor does not alter the frame.
    auto short_axis = [&](const char* which, const char* tag, int na, double& d) {
      if (d >= 1.0e-4) return;
      con(st, fio::fmt("(A,I5,6X,4A,F7.3)", {std::string(" WARNING !! short ") + which + " axis on atom #", i, a.atom,
                                              "-", axis_name(m, na), tag, d}));
      d = 1.0e-4;
    };
    short_axis("1st", "  distance(Atom,AtomAx1)=", a.nax, d1);
    short_axis("2nd", "  distance(Atom,AtomAx2)=", a.nay, d2);
    Vec3 u1 = xtrvct_vz(st, i, 1, a.nax, a.isymx);
    Vec3 u2 = xtrvct_vz(st, i, 2, a.nay, a.isymy);
    Vec3 u3{};
    double d3 = 0.0;
    if (three) {
      if (a.naz == 0)
        lst_free(st, {"WARNING  ", "3rd atom for local axes for atom ", a.atom, a.nres, " does not exist"});
      d3 = dist_sym(st, i, a.naz, a.isymz);
      // Unlike d1 and d2, a short d3 is reported but not raised, so the table shows the measured
      // value.
      if (d3 < static_cast<double>(1.0e-4f)) lst_free(st, {"WARNING  ", "short 3rd axis on atom ", a.atom, a.nres});
      u3 = xtrvct_vz(st, i, 3, a.naz, a.isymz);
      // Two axis atoms on one site still sum to a finite Z, but not along
      // the axis the three bonds define: refused, as the refinement program
      // refuses a repeated axis atom.
      auto same_site = [&](const Vec3& p, const Vec3& q) {
        const Vec3 d = sub(p, q);
        // This is a squared distance, so the limit is 1e-4 A. The vectors must still have their
        // full length here: once normalised, two different atoms lying in the same direction would
        // look like one site.
        return gdot(G, d, d) < 1.0e-8;
      };
      if (carries_multipoles(a) && (same_site(u1, u2) || same_site(u1, u3) || same_site(u2, u3)))
        errorw(st, i, " same axis atom twice in local axes,  atom :" + fullatom(st, i),
               " the three axis atoms of a " + type + " frame are not three different atoms ",
               " give three different axis atoms ");
      normalise(G, u3);
    }
    // With unit vectors a long bond weighs no more than a short one in the sums and differences
    // below.
    normalise(G, u1);
    normalise(G, u2);
    Vec3 A{}, B{}, C{};
    AtomFrame f{};
    if (T == "3ZX") {
      // Z is the sum of the three unit bonds, Y is perpendicular to Z and the first bond, and X =
      // Y x Z. Three coplanar bonds at 120 degrees sum to zero; B and A then vanish too, and the
      // length checks catch it.
      C = add(add(u1, u2), u3);
      B = cross(Gs, inv_volume, C, u1);
      normalise(G, B);
      A = cross(Gs, inv_volume, B, C);
    } else if (T == "3BZ") {
      // X joins the tips of the first two unit bonds and Z is normal to the plane through all
      // three tips, so it makes equal angles with the bonds. This still works for a planar atom,
      // where the sum used by 3ZX vanishes. Swapping axis atoms 2 and 3 reverses Z.
      A = sub(u2, u1);
      C = cross(Gs, inv_volume, sub(u2, u1), sub(u3, u1));
      normalise(G, C);
      B = cross(Gs, inv_volume, C, A);
    } else if (T == "3ZB") {
      // A, the first bond, becomes Z; C is normal to the plane of that bond and the sum of the
      // other two, and B lies in this plane at right angles to the bond.
      A = u1;
      C = cross(Gs, inv_volume, u1, add(u2, u3));
      normalise(G, C);
      B = cross(Gs, inv_volume, C, u1);
    } else if (bisector) {
      // The sum and the difference are perpendicular only because u1 and u2 have equal length:
      // their product is |u2|^2 - |u1|^2 = 0. Hence the normalisation must come first.
      A = add(u1, u2);
      B = sub(u2, u1);
      C = cross(Gs, inv_volume, A, B);
    } else {
      A = u1;
      Vec3 Cp = cross(Gs, inv_volume, u1, u2);
      normalise(G, Cp);
      // Cp x u1 is the direction of the part of u2 perpendicular to u1, so the second axis lies in
      // the plane of the two bonds, on the side of u2.
      B = cross(Gs, inv_volume, Cp, u1);
      // The sign keeps the frame right-handed before any reversal. For letters XY, Z = X x Y = Cp;
      // for XZ, X x Z = -Y, so Y must be -Cp.
      C = cyclic ? Cp : neg(Cp);
    }
    normalise(G, A);
    normalise(G, B);
    normalise(G, C);
    // After normalise a squared length is 1 up to rounding or exactly 0, so 0.99 just tells the
    // two apart.
    const double q1 = gdot(G, A, A), q2 = gdot(G, B, B), q3 = gdot(G, C, C);
    if (q1 * q2 < 0.99)
      lst(st, " WARNING: local axis is short even after normalization: check local axes system for atom " +
                  fullatom(st, i) + " (atoms used for axes definition may be aligned)");
    else if (q3 < 0.99)
      lst(st, " WARNING: 3rd direction of local axes system cannot be defined for atom " + fullatom(st, i));
    // A zero axis would drop the atom's multipoles from every density,
    // potential and moment without a word; an atom without multipoles
    // needs no frame and keeps only the warning.
    if (std::min({q1, q2, q3}) < 0.99 && carries_multipoles(a))
      errorw(st, i, " zero length axis vector,  atom :" + fullatom(st, i),
             " the axis atoms are the atom itself, the same atom, or aligned with the atom ",
             " give two axis atoms that define a plane through the atom ");
    // Negating one axis changes the handedness; the two axes named by the letters stay as they
    // are.
    if (reversed) C = neg(C);
    if (T == "3ZX" || T == "3BZ") {
      f = {A, B, C};
    } else if (T == "3ZB") {
      // Here A is the Z axis, so the slots are X = B, Y = C, Z = A.
      f = {B, C, A};
    } else {
      // The letters choose the slots: for ZX, A goes to Z, B to X and C to the remaining Y.
      f[static_cast<size_t>(k1 - 1)] = A;
      f[static_cast<size_t>(k2 - 1)] = B;
      f[static_cast<size_t>(k3 - 1)] = C;
    }
    dloc[static_cast<size_t>(i - 1)] = f;

    const std::string n1 = axis_name(m, a.nax), n2 = axis_name(m, a.nay);
    if (a.npol == 2) {
      chk(st, fio::fmt("(A,2X,A3,I5,I7,3X,A3,I5,12X,A5,1X,A7,30X,F8.4)",
                       {a.atom, a.amino, a.nres, a.nato, type, a.nax, n1, vt::head(a.isymx, 7), d1}));
    } else if (a.naz == 0) {
      // Without a third axis atom, blanks stand in for its name, its distance and the two angles
      // that need it.
      chk(st, fio::fmt("(A,2X,A3,I5,I7,3X,A3,3I5,2X,2(A5,1X,A7,2X),A5,1X,A7,2F8.4,A8,F9.1)",
                       {a.atom, a.amino, a.nres, a.nato, type, a.nax, a.nay, a.naz, n1, vt::head(a.isymx, 7), n2,
                        vt::head(a.isymy, 7), "     ", vt::head(a.isymz, 7), d1, d2, "        ",
                        angle_sym(st, a.nax, i, a.nay, a.isymy)}));
    } else {
      chk(st, fio::fmt("(A,2X,A3,I5,I7,3X,A3,3I5,2X,2(A5,1X,A7,2X),A5,1X,A7,3F8.4,3F9.1)",
                       {a.atom, a.amino, a.nres, a.nato, type, a.nax, a.nay, a.naz, n1, vt::head(a.isymx, 7), n2,
                        vt::head(a.isymy, 7), axis_name(m, a.naz), vt::head(a.isymz, 7), d1, d2, d3,
                        angle_sym(st, a.nax, i, a.nay, a.isymy), angle_sym(st, a.nax, i, a.naz, a.isymz),
                        angle_sym(st, a.nay, i, a.naz, a.isymz)}));
    }
  }
  vector_tables(st);
  chk(st, "Done Subroutine COORDSYS");
  flush_all(st);
}

// Axis numbers are printed without their sign, so a reversed direction does not show here. A
// missing third atom appears as -- for a type starting with 3 and as blanks otherwise.
void write_axes_info(VZernaState&, const Molecule& m, std::ostream& out) {
  out << "ATOM  NRES  RES    AXE  NAT   NAX   NAY   NAZ   ATOMX   ATOMY" << "   ATOMZ" << '\n';
  for (const AtomType& a : m.atom) {
    const std::string nz = a.naz != 0 ? vt::pad(axis_name(m, a.naz), 5)
                                      : (a.axsgn == '3' ? std::string("--   ") : std::string(5, ' '));
    out << fio::fmt("(A,I5,2X,A,4X,A,4(I5,1X),2X,2(A,3X),A)",
                    {vt::pad(a.atom, 5), a.nres, vt::pad(a.amino, 3), std::string(1, a.axsgn) + a.atax1 + a.atax2,
                     a.nato, std::abs(a.nax), std::abs(a.nay), std::abs(a.naz), vt::pad(axis_name(m, a.nax), 5),
                     vt::pad(axis_name(m, a.nay), 5), nz})
        << '\n';
  }
}

void orth_3d_vec(VZernaState& st) {
  const Molecule& m = st.params.dens_molecul;
  PlanModule& pm = st.planmodule;
  const Mat3 G = get_direct_tensor(m.cell_abc, m.cell_abg);
  Vec3 w1{1, 0, 0}, w2{0, 1, 0};
  const double n1 = std::sqrt(gdot(G, w1, w1));
  for (double& x : w1) x /= n1;
  const double n2 = std::sqrt(gdot(G, w2, w2));
  for (double& x : w2) x /= n2;
  // Removes from b its part along a. With gamma = 120 degrees p = -0.5, so w2 gains half of w1 and
  // keeps a squared length of 0.75; the test below must come before the division by n3.
  const double p = gdot(G, w1, w2);
  for (int i = 0; i < 3; ++i) w2[i] -= p * w1[i];
  if (gdot(G, w2, w2) < static_cast<double>(1.0e-20f))
    errorw(st, 0, "ERROR IN PLANE DEFINITION:", " zero vectorial product: V1 X V2 = 0");
  const double n3 = std::sqrt(gdot(G, w2, w2));
  for (double& x : w2) x /= n3;
  const Mat3& mxo = st.cellmodule.mxo;
  const Vec3 c1 = mat_vec(mxo, w1), c2 = mat_vec(mxo, w2);
  auto len2 = [](const Vec3& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; };
  if (len2(c1) < 1.0e-20) errorw(st, 0, "ERROR IN PLANE DEFINITION : VECTOR U1=0");
  if (len2(c2) < 1.0e-20) errorw(st, 0, "ERROR IN PLANE DEFINITION : VECTOR U2=0");
  Mat3 v{};
  for (int i = 0; i < 3; ++i) {
    v[0][i] = c1[i] / std::sqrt(len2(c1));
    v[1][i] = c2[i] / std::sqrt(len2(c2));
  }
  Vec3 r3{};
  crosuv(v[0], v[1], r3);
  if (len2(r3) < 1.0e-20) errorw(st, 0, "ERROR in PLANE DEFINITION : VECTOR V3 = 0");
  for (int i = 0; i < 3; ++i) v[2][i] = r3[i] / std::sqrt(len2(r3));
  Vec3 r2{};
  // The second axis is computed again from the third and first, which makes the rows of v
  // orthogonal to rounding even if c1 and c2 were slightly off.
  crosuv(v[2], v[0], r2);
  if (len2(r2) < 1.0e-20) errorw(st, 0, "ERROR IN PLANE DEFINITION : VECTOR V2 = 0");
  for (int i = 0; i < 3; ++i) v[1][i] = r2[i] / std::sqrt(len2(r2));
  // mxo takes fractional components to Cartesian ones and the rows of v project them on the new
  // axes, so vec3d does both in one product; vec3d_inv leads back.
  pm.vec3d = mat_mul(v, mxo);
  auto print = [&](const std::string& t, const Mat3& a) {
    std::vector<fio::Value> val{t};
    for (double x : storage_order(a)) val.emplace_back(x);
    chk(st, fio::fmt("(A,3(/3F9.5))", val));
  };
  print("orth_3D_vec  VEC3D ", pm.vec3d);
  print("orth_3D_vec  MOX   ", st.cellmodule.mox);
  print("orth_3D_vec  MXO   ", mxo);
  inverse_matrice3_3(st, pm.vec3d, pm.vec3d_inv);
  std::vector<fio::Value> val{"Vector VEC3D_INV:"};
  for (double x : storage_order(pm.vec3d_inv)) val.emplace_back(x);
  chk(st, fio::fmt("(A,3(/9X,3F9.5))", val));
  chk(st, "done ORTH_3D_VEC");
  chk(st, "");
}

}  // namespace vzerna
