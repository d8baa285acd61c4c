// WRIT DIPO and QUAD: the dipole and traceless quadrupole of an atom
// selection about its centre of mass or of coordinates, from each atom's
// net charge and the first two multipole levels of its density (the
// populations turned into the frame as the density code turns them, with
// the moments of the level's own radial function), the neutralisation of
// a selection, and the files the viewer draws the moments from.
#include "properties/potential/moments.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/density/density_model.h"
#include "properties/density/harmonics.h"
#include "properties/density/local_axes.h"
#include "properties/density/multipoles.h"
#include "properties/grids/grid_records.h"
#include "properties/model/cell.h"
#include "properties/model/library.h"
#include "properties/model/molecule.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Factors between units: 1 e A is 4.803 Debye, 1 e A^2 is 16.0218 in units of 10^-40 C m^2, and
// kQuadBack is the reciprocal of the latter. The last two must change together, or eigenvalues
// converted to SI and back no longer agree with the e A^2 tensor printed before them.
constexpr float kDebye = 4.803f;
constexpr float kQuadSI = 16.0218f;
constexpr float kQuadBack = 0.0624149628f;

// Arguments 0 and 1 give 1. The product is kept in double because the radial moment divides it by
// a power of zeta at once, and the argument n + 2 + l would soon overflow an int.
double factorial(int n) {
  double f = 1.0;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm3(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

std::string vec_line(const std::string& label, const Vec3& v, const std::string& unit = "") {
  return label + fio::fmt("(3F11.4)", {v[0], v[1], v[2]}) + unit;
}

// The head must hold exactly the 30 columns before the coordinates, since the three F8.3 fields
// follow it directly. The two tails differ in where the carriage return falls; tail_a is used for
// the origin, the total dipole and the quadrupole axis points, the other for the two partial
// dipoles.
std::string atom_record(const std::string& head, const Vec3& p, bool tail_a) {
  const std::string xyz = fio::fmt("(3F8.3)", {p[0], p[1], p[2]});
  return head + xyz + (tail_a ? std::string("  1.00  5.00\r        X") : std::string("  1.00\r        5.00        X"));
}

// A point of the moment frame in the model's own Cartesian frame (b in the
// xy plane), where the viewer and the other Cartesian outputs put the
// atoms: the two frames part when cos(alpha) != cos(beta) cos(gamma), and
// a moment file in the moment frame would be drawn off the molecule.
Vec3 in_model_frame(const Molecule& mol, const Mat3& T, const Vec3& p) { return mat_vec(mol.fract2orth, mat_vec(T, p)); }

// Mass of an atom for the MASS origin; an unknown element weighs 0.
double atom_mass(VZernaState& st, const AtomType& a, bool& unknown) {
  const int z = zlib::zatomic(vt::trim(a.chemat));
  unknown = z < 0 || z > zlib::MendelModule::nchem;
  if (unknown) {
    con(st, " WARNING : no element for the chemical type " + vt::trim(a.chemat) + " of atom " + vt::trim(a.atom) +
                ": it weighs 0 in the centre of mass");
    lst(st, " WARNING : no element for the chemical type " + vt::trim(a.chemat) + " of atom " + vt::trim(a.atom) +
                ": it weighs 0 in the centre of mass");
    return 0.0;
  }
  return static_cast<double>(zlib::mendelmodule.mendelmass[static_cast<size_t>(z)]);
}

}  // namespace

// Integral of x^a y^b z^c over the unit sphere.
double sphere_monomial(int a, int b, int c) {
  // An odd power cancels between opposite halves of the sphere, so the exact 0 is returned without
  // calling the Gamma function.
  if (a % 2 || b % 2 || c % 2) return 0.0;
  // Closed form in Gamma functions. For a = b = c = 0 it gives 4 pi, the area of the sphere; for
  // x^2 it gives 4 pi / 3, a third of that, as x^2 + y^2 + z^2 = 1 there.
  return 2.0 * std::tgamma((a + 1) / 2.0) * std::tgamma((b + 1) / 2.0) * std::tgamma((c + 1) / 2.0) /
         std::tgamma((a + b + c + 3) / 2.0);
}

// Integral over the sphere of x^a y^b z^c times a homogeneous polynomial.
double sphere_product(const HomPoly& p, int a, int b, int c) {
  const auto& ex = mono_table().exps[static_cast<size_t>(p.l)];
  double s = 0.0;
  for (int k = 0; k < nmono(p.l); ++k) {
    const double cf = p.c[static_cast<size_t>(k)];
    if (cf != 0.0) s += cf * sphere_monomial(ex[static_cast<size_t>(k)][0] + a, ex[static_cast<size_t>(k)][1] + b,
                                             ex[static_cast<size_t>(k)][2] + c);
  }
  return s;
}

void moment_frame(VZernaState& st, Mat3& M, Mat3& T) {
  const Molecule& mol = st.params.dens_molecul;
  const Mat3& F = mol.fract2orth;
  const Vec3 a = mat_vec(F, {1, 0, 0}), c = mat_vec(F, {0, 0, 1});
  // The order c x a, not a x c, makes e2 point along +b* for a right-handed cell; reversing it
  // would flip the second and third axes.
  Vec3 e1 = a, e2 = cross(c, a);  // b* is normal to a and c
  const double n1 = norm3(e1), n2 = norm3(e2);
  for (int k = 0; k < 3; ++k) {
    e1[static_cast<size_t>(k)] /= n1;
    e2[static_cast<size_t>(k)] /= n2;
  }
  const Vec3 e3 = cross(e1, e2);
  // The unit vectors are the rows of R, so R projects a model Cartesian vector on them;
  // multiplying by F first turns a fractional vector into that Cartesian one.
  const Mat3 R{e1, e2, e3};
  M = mat_mul(R, F);
  inverse_matrice3_3(st, M, T);
}

// Returns one entry per atom of the mask, in atom order: position in the moment frame, occupancy
// weight, net charge, dipole and traceless quadrupole about the atom's own nucleus. Library,
// populations and local axes are set up first, because the loop reads the chemical list, the
// populations and dloc. These calls act on the state, so callers that read dloc afterwards rely on
// this one having run.
std::vector<AtomMoments> selected_atom_moments(VZernaState& st) {
  Molecule& mol = st.params.dens_molecul;
  set_library(st);
  chempops(st);
  // A multiplicity of 0 counts as 1. It is written back into the stored atoms here, whereas neut
  // makes the same substitution in a local value.
  for (AtomType& a : mol.atom)
    if (a.amu == 0.0) a.amu = 1.0;
  coordsys(st);
  Mat3 M{}, T{};
  moment_frame(st, M, T);
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  const auto& chem = st.atomtypemodule.chemicallist;
  const int nchem = static_cast<int>(chem.size());
  AtomContrib self;
  // The identity rotation stands for the stored atom itself, so its local frame is used without a
  // symmetry operation.
  self.id_rot = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::vector<AtomMoments> out;
  for (int ia = 0; ia < mol.natm; ++ia) {
    if (!mol.maskatom[static_cast<size_t>(ia)]) continue;
    const AtomType& a = mol.atom[static_cast<size_t>(ia)];
    AtomMoments m;
    // Atom numbers are kept 1-based; code that indexes mol.atom with them subtracts 1.
    m.atom = ia + 1;
    m.pos = mat_vec(M, a.xyz);
    m.w = occupancy_weight(a);
    const int s = a.nsf - 1;
    const double nval = s >= 0 && s < nchem ? chem[static_cast<size_t>(s)].nval : 0.0;
    // Net charge is valence electrons of the neutral atom less the valence and monopole
    // populations, all times the weight. With weight 0.5, nval 4, pa[0] = 4.1 and pa[1] = 0.1 it
    // is 0.5 * (4 - 4.2) = -0.1 e. A chemical type outside the library gives nval 0, which leaves
    // just the electrons.
    m.q = m.w * nval - m.w * (a.pa[1] + a.pa[0]);
    // The radial functions come from the valence species, which may differ from the atom's own
    // type; when it lies outside the library the atom's type is used instead. If that is outside
    // too, or the atom is core_only, the atom keeps its net charge but gets no atomic dipole or
    // quadrupole.
    int v = valence_species(mol, ia + 1) - 1;
    if (v < 0 || v >= nchem) v = s;
    if (v >= 0 && v < nchem && !a.core_only) {
      const ChemicalType& cv = chem[static_cast<size_t>(v)];
      // nfk is a 1-based number into the kappa sets; an atom without a valid set uses kappa' = 1
      // and skips the elliptical term.
      const bool kset = a.nfk >= 1 && a.nfk <= static_cast<int>(mol.kappa.size());
      // npol counts the levels from l = 0 up, so 2 admits the dipole level and 3 the quadrupole
      // level too. Levels above l = 2 are left out, as a harmonic of degree l has no moment of
      // lower degree about its own centre.
      for (int l = 1; l <= 2 && l + 1 <= a.npol; ++l) {
        HomPoly loc;
        loc.l = l;
        bool any = false;
        for (int row = 1; row <= 2 * l + 1; ++row) {
          // The populations of level l start after the l * l of the lower levels and the valence
          // one: pa[2] to pa[4] for l = 1, pa[5] to pa[9] for l = 2.
          const double pop = a.pa[static_cast<size_t>(l * l + row)];
          if (pop == 0.0) continue;
          any = true;
          const HomPoly d = deformation_function(l, row);
          // All functions of a level share one radial part, so they are summed into a single
          // polynomial in the local frame, and one transform and one radial integral then serve
          // the whole level.
          for (int k = 0; k < nmono(l); ++k) loc.c[static_cast<size_t>(k)] += pop * d.c[static_cast<size_t>(k)];
        }
        if (!any) continue;
        // From here on the polynomial is expressed in the moment frame, so that its integrals
        // against x, y and z are directly the components along a, b* and a x b*.
        const HomPoly S = transform(loc, copy_frame_matrix(st, self, st.densitymodule.dloc[static_cast<size_t>(ia)], G, T));
        const double kp = kset ? mol.kappa[static_cast<size_t>(a.nfk - 1)].kap2[static_cast<size_t>(l)] : 1.0;
        const int n = cv.nl_slater[static_cast<size_t>(l)];
        const double zeta = cv.alpha_slater[static_cast<size_t>(l)] * kp;
        // Radial moment of the level's density: c int r^(n + 2 + l) exp(-zeta r) dr / kappa'^l.
        const double rad = cv.coef_slater[static_cast<size_t>(l)] * std::pow(kp, n + 3) * factorial(n + 2 + l) /
                           std::pow(zeta, n + 3 + l);
        // Electrons are negative charge.
        if (l == 1) {
          m.mu = {-m.w * rad * sphere_product(S, 1, 0, 0), -m.w * rad * sphere_product(S, 0, 1, 0),
                  -m.w * rad * sphere_product(S, 0, 0, 1)};
        } else {
          // The quadrupole convention is theta_ij = 1/2 sum q (3 x_i x_j - r^2 delta_ij), stored
          // as xx, yy, zz, xy, xz, yz. Subtracting r2 makes the three diagonal terms sum to 0.
          // total_moments relies on both the factor and the order.
          const double f = -0.5 * m.w * rad;
          const double xx = sphere_product(S, 2, 0, 0), yy = sphere_product(S, 0, 2, 0), zz = sphere_product(S, 0, 0, 2);
          const double r2 = xx + yy + zz;
          m.theta = {f * (3 * xx - r2), f * (3 * yy - r2), f * (3 * zz - r2), f * 3 * sphere_product(S, 1, 1, 0),
                     f * 3 * sphere_product(S, 1, 0, 1), f * 3 * sphere_product(S, 0, 1, 1)};
        }
      }
      // A spherical valence shell has no traceless second moment, so this term is needed just for
      // sets with the elliptical flag. It is added to theta, and must come after the level loop,
      // which assigns theta at l = 2.
      if (kset && mol.kappa[static_cast<size_t>(a.nfk - 1)].ell) {
        // The valence shell of an elliptical set, rho(|A K x|) |det K|, has
        // the second moment (Pval <r^2> / 3) C C^T with C = M K^-1 A^-1.
        Mat3 Ki{};
        inverse_matrice3_3(st, kappa_tensor(mol.kappa[static_cast<size_t>(a.nfk - 1)]), Ki);
        const Mat3 C = mat_mul(mat_mul(M, Ki), mol.orth2fract);
        const double s2 = m.w * a.pa[0] * valence_mean_r2(st, v) / 3.0;
        // Q is the full second moment, with its trace. For Q = diag(1, 1, 4) the trace is 6 and
        // the added terms are 1.5, 1.5 and -3: electrons drawn out along z make zz negative.
        Mat3 Q{};
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            Q[i][j] = s2 * (C[i][0] * C[j][0] + C[i][1] * C[j][1] + C[i][2] * C[j][2]);
        const double tr = Q[0][0] + Q[1][1] + Q[2][2];
        const double f = -0.5;  // electrons are negative charge
        const std::array<double, 6> e{f * (3 * Q[0][0] - tr), f * (3 * Q[1][1] - tr), f * (3 * Q[2][2] - tr),
                                      f * 3 * Q[0][1],        f * 3 * Q[0][2],        f * 3 * Q[1][2]};
        for (size_t k = 0; k < 6; ++k) m.theta[k] += e[k];
      }
    }
    out.push_back(m);
  }
  return out;
}

// Returns the weighted mean position in the moment frame. The weight is the occupancy weight,
// times the atomic mass for MASS; another kind counts atoms equally apart from occupancy. Full
// atoms of mass 12 at x = 0 and mass 4 at x = 1.6 give x = 4 * 1.6 / 16 = 0.4.
Vec3 moment_origin(VZernaState& st, const std::vector<AtomMoments>& atoms, const std::string& kind) {
  const Molecule& mol = st.params.dens_molecul;
  double total = 0.0;
  Vec3 o{};
  for (const AtomMoments& a : atoms) {
    bool unknown = false;
    const double m = kind == "MASS" ? atom_mass(st, mol.atom[static_cast<size_t>(a.atom - 1)], unknown) : 1.0;
    total += m * a.w;
    for (int k = 0; k < 3; ++k) o[static_cast<size_t>(k)] += m * a.w * a.pos[static_cast<size_t>(k)];
  }
  // The test comes before the division. Written as a negation it also catches a NaN total, and an
  // empty selection ends here too because its total is 0.
  if (!(total > 0.0))
    errorw(st, 0, " the origin of the moments is undefined:",
           " the " + std::string(kind == "MASS" ? "masses times occupancies" : "occupancies") +
               " of the selected atoms sum to 0",
           " select atoms of non-zero occupancy (and mass)");
  for (double& x : o) x /= total;
  return o;
}

// Moves each atom's moments from its nucleus to the common origin and adds them up. The outputs
// are cleared first, so an empty list gives zeros. dq comes from the net charges and da from the
// atomic dipoles; their sum is the dipole. When the total charge is not 0, dq depends on the
// origin chosen.
void total_moments(const std::vector<AtomMoments>& atoms, const Vec3& origin, Vec3& dq, Vec3& da,
                   std::array<double, 6>& th, double& charge) {
  dq = da = Vec3{};
  th.fill(0.0);
  charge = 0.0;
  static constexpr int pj[3] = {0, 0, 1}, pk[3] = {1, 2, 2};  // xy xz yz
  for (const AtomMoments& a : atoms) {
    const Vec3 R{a.pos[0] - origin[0], a.pos[1] - origin[1], a.pos[2] - origin[2]};
    const double R2 = R[0] * R[0] + R[1] * R[1] + R[2] * R[2];
    const double Rmu = R[0] * a.mu[0] + R[1] * a.mu[1] + R[2] * a.mu[2];
    charge += a.q;
    for (size_t j = 0; j < 3; ++j) {
      da[j] += a.mu[j];
      dq[j] += a.q * R[j];
      // The shift adds the charge's own quadrupole and the cross terms between position and atomic
      // dipole, and keeps the trace at 0. A charge of +1 at R = (0, 0, 2) gives zz = 0.5 * (12 -
      // 4) = 4 and xx = yy = -2.
      th[j] += a.theta[j] + 0.5 * a.q * (3 * R[j] * R[j] - R2) + 3 * R[j] * a.mu[j] - Rmu;
    }
    for (size_t p = 0; p < 3; ++p) {
      const size_t j = static_cast<size_t>(pj[p]), k = static_cast<size_t>(pk[p]);
      // Slots 3, 4 and 5 hold xy, xz and yz, picked through pj and pk. The cross term is
      // symmetrical in the two axes, and no R2 or R.mu part appears off the diagonal.
      th[3 + p] += a.theta[3 + p] + 1.5 * (a.q * R[j] * R[k] + R[k] * a.mu[j] + R[j] * a.mu[k]);
    }
  }
}

// Makes the selection neutral by adding one common shift to the valence population of the selected
// atoms. The stored model is changed, so later calculations see the shifted values as well.
void neut(VZernaState& st, Molecule& mol) {
  chk_free(st, {"start  subroutine neut  "});
  con_free(st, {" neutralize molecule electrically "});
  set_library(st);
  const auto& chem = st.atomtypemodule.chemicallist;
  // n0 is the number of valence electrons of the neutral atoms and n the number the populations
  // hold, both weighted by occupancy / multiplicity. wsum is the sum of these weights and not the
  // atom count, because a shift on an atom of weight 0.5 alters the total by half of it.
  float n0 = 0.0f, n = 0.0f, wsum = 0.0f;
  int count = 0;
  for (int i = 0; i < mol.natm; ++i) {
    if (!mol.maskatom[static_cast<size_t>(i)]) continue;
    const AtomType& a = mol.atom[static_cast<size_t>(i)];
    const float w = static_cast<float>(a.occ / (a.amu == 0.0 ? 1.0 : a.amu));
    const double nval = a.nsf >= 1 && static_cast<size_t>(a.nsf) <= chem.size() ? chem[static_cast<size_t>(a.nsf - 1)].nval : 0.0;
    n0 += static_cast<float>(w * nval);
    n += static_cast<float>(w * (a.pa[1] + a.pa[0]));
    wsum += w;
    ++count;
  }
  con(st, fio::fmt("(/A)", {std::string("!! WARNING !! this will change your parameter ") + "\r" +
                            "   file (Pval values will be shifted)"}));
  con(st, fio::fmt("(/A,F12.3)", {" charge of neutral molecule ", static_cast<double>(n0)}));
  con(st, fio::fmt("(A,F12.3)", {" actual charge of molecule ", static_cast<double>(n)}));
  chk_free(st, {" number of atoms selected ", count, " /", mol.natm});
  chk_free(st, {" sum of occupancies of atoms selected  :", static_cast<double>(wsum)});
  chk_free(st, {" number of valence electrons, initially  :", static_cast<double>(n)});
  chk_free(st, {" nb valence electrons, group neutralized  :", static_cast<double>(n0)});
  // Has to precede the division by wsum, and the change of Pval comes after it.
  if (!(wsum != 0.0f))
    errorw(st, 0, " the selection cannot be neutralised:", " the occupancies of the selected atoms sum to 0",
           " Pval is left unchanged");
  // With n0 = 10, n = 9.4 and wsum = 3, every selected atom gains 0.2 electrons, which adds 3 *
  // 0.2 = 0.6 in total.
  const float shift = (n0 - n) / wsum;
  chk_free(st, {"charge shift to apply to each atom", n0 > 0.0f ? "+ " : "  ", static_cast<double>(shift)});
  con(st, fio::fmt("(/A,F12.5)", {" shift applied on each atom ", static_cast<double>(shift)}));
  // The mask must be the one the sums were taken over, otherwise the shift no longer closes the
  // difference.
  for (int i = 0; i < mol.natm; ++i)
    if (mol.maskatom[static_cast<size_t>(i)]) mol.atom[static_cast<size_t>(i)].pa[0] += static_cast<double>(shift);
  chk(st, fio::fmt("(/A)", {"done neut  "}));
}

namespace {

// The trace of the frame angles of each selected atom: its name and axis
// kind, written again for an atom whose local z lies along the frame's z
// within 0.26 degrees, whose angles are then taken in the frame (z, x, y).
void eulerian_trace(VZernaState& st) {
  const Molecule& mol = st.params.dens_molecul;
  const auto& dloc = st.densitymodule.dloc;
  Mat3 M{}, T{};
  moment_frame(st, M, T);
  for (int i = 0; i < mol.natm; ++i) {
    if (!mol.maskatom[static_cast<size_t>(i)]) continue;
    const AtomType& a = mol.atom[static_cast<size_t>(i)];
    const std::string line = vt::head(vt::pad(a.atom, 5), 5) + " " + a.axsgn + a.atax1 + a.atax2;
    chk(st, line);
    // An atom for which no local axes were stored gets its line once and no axis test. The axes
    // are those present in the state when this runs, which is why both callers compute the atoms'
    // moments first.
    if (static_cast<size_t>(i) >= dloc.size()) continue;
    // The third row of dloc is the local z in fractional components, so M turns it into the moment
    // frame; its length is divided out before comparing with the frame's z.
    const Vec3 z = mat_vec(M, dloc[static_cast<size_t>(i)][2]);
    const double n = norm3(z);
    // The absolute value takes both directions, parallel and antiparallel. The arc cosine of
    // 0.99999 is about 0.0045 rad, the 0.26 degrees named above, and n > 0 keeps a null axis from
    // being divided by its length.
    if (n > 0.0 && std::fabs(z[2] / n) > 0.99999) chk(st, line);
  }
}

// The origin question and the atoms' moments.
std::string ask_origin(VZernaState& st, std::string& label) {
  std::string kind;
  askanswer_char(st, kind, 4, "MASS", true, "Origin?     COOR, [MASS] :", " Your choice :", 4, {"COOR", "MASS"});
  kind = vt::trim(kind);
  // Both labels are padded to 22 characters, so report lines that hold them have the same width
  // for either answer. An empty answer takes MASS.
  label = vt::pad(kind == "COOR" ? "center of coordinates" : "center of mass", 22);
  return kind;
}

// An atom on a special position enters with occupancy / multiplicity, its
// images by the site symmetry are not added: the moments are those of the
// stored atoms, for a molecule on a 2-fold axis or a mirror those of its
// asymmetric part, which need not point along the symmetry element.
void moments_site_notice(VZernaState& st, const std::vector<AtomMoments>& atoms) {
  std::vector<int> ids;
  for (const AtomMoments& a : atoms) ids.push_back(a.atom);
  site_weight_notice(st, ids,
                     {" NOTICE: moments of the selected atoms of the asymmetric unit; atoms on special",
                      "         positions count with occupancy / multiplicity and their symmetry images",
                      "         are not added (for a molecule on a symmetry element this is the moment",
                      "         of the asymmetric part, not of the whole molecule):"});
  // A molecule on an inversion centre has no atom on it, but its stored
  // half has a moment the whole molecule has not.
  const Molecule& mol = st.params.dens_molecul;
  if (mol.neqsym < 1) return;
  std::string codes;
  // The codes are gathered once and the notice is then written twice, first to the terminal and
  // then to the listing.
  for (int k = 0; k < mol.neqsym; ++k) codes += " " + vt::trim(mol.equiv_ortep_sym[static_cast<size_t>(k)]);
  for (int pass = 0; pass < 2; ++pass) {
    auto out = [&](const std::string& l) { pass == 0 ? con(st, l) : lst(st, l); };
    out("");
    out(" NOTICE: the copies of the EQUIV codes are not added:" + codes);
    out("         (for a molecule the codes complete, this is the moment of its stored part)");
  }
}

}  // namespace

// Computes the dipole of the masked atoms, reports it on terminal and listing, and writes the
// points to draw it. The moments come first, then the origin, since the origin needs the atoms'
// positions and weights. dipole (e A) and origin (A) go back to the caller in the moment frame,
// not in the model's Cartesian frame.
void write_dipo(VZernaState& st, Molecule& mol, Vec3& dipole, Vec3& origin) {
  (void)mol;
  chk_free(st, {"start  subroutine writ_dipo  "});
  con(st, fio::fmt("(/A/)", {" Compute dipole moment of fragment "}));
  rotmultipole_trace(st, st.params.dens_molecul);
  const std::vector<AtomMoments> atoms = selected_atom_moments(st);
  Mat3 M{}, T{};
  moment_frame(st, M, T);
  con(st, " Choose origin ? Center of MASS or center of COORdinates : ");
  std::string label;
  const std::string kind = ask_origin(st, label);
  origin = moment_origin(st, atoms, kind);
  eulerian_trace(st);
  Vec3 dq{}, da{};
  std::array<double, 6> th{};
  double charge = 0.0;
  total_moments(atoms, origin, dq, da, th, charge);
  moments_site_notice(st, atoms);
  const Vec3 d{dq[0] + da[0], dq[1] + da[1], dq[2] + da[2]};
  dipole = d;
  // The tip of a vector is drawn with 1 e A as 1 A, so an origin at x = 2 and a dipole of 0.5 e A
  // along a puts the tip at x = 2.5.
  auto plus = [&](const Vec3& v) { return Vec3{origin[0] + v[0], origin[1] + v[1], origin[2] + v[2]}; };
  const Vec3 frac = mat_vec(T, origin);
  const double kd = static_cast<double>(kDebye);
  // A neutralised selection leaves rounding, whose sign means nothing.
  const double shown = std::fabs(charge) < 5e-6 ? 0.0 : charge;
  con(st, fio::fmt("(/A,F9.5,A)", {" Total charge:", shown, " e "}));
  con_free(st, {"orthogonal coordinates a/a  b*/b*  axb*/(ab*)"});
  // The check stands before the first vector is printed and before the file is asked for, so a NaN
  // or infinity reaches neither the report nor the file.
  refuse_nonfinite(st, {dq[0], dq[1], dq[2], da[0], da[1], da[2], d[0], d[1], d[2], origin[0], origin[1], origin[2]},
                   "DIPOLE MOMENT");
  con(st, vec_line(" dipole moment derived from monopoles     :", dq, " (eA)"));
  con(st, vec_line(" dipole moment derived from atomic dipoles:", da, " (eA)"));
  con(st, vec_line(" total dipole moment                      :", d, " (eA)"));
  con(st, fio::fmt("(/A/)", {"--------------- origin ---------------"}));
  con(st, " " + label + " in orthogonal coordinates [A] ");
  con(st, fio::fmt("(3F11.4)", {origin[0], origin[1], origin[2]}));
  con(st, " " + label + " in fractional coordinates [A]");
  con(st, fio::fmt("(3F11.4)", {frac[0], frac[1], frac[2]}));
  con(st, fio::fmt("(/2A)", {"--extremity of dipole vector, with origin at ", label}));
  con(st, " orthogonal coordinates (A) (+eA) ");
  con(st, vec_line(" monopoles derived dipole ", plus(dq)));
  con(st, vec_line(" dipoles derived dipole   ", plus(da)));
  con(st, vec_line(" total  dipole moment     ", plus(d)));
  con(st, fio::fmt("(/A/)", {"------------- dipole in eA  -----------"}));
  con(st, fio::fmt("(A,F9.4)", {" module of dipole derived from atomic monopoles [eA]", norm3(dq)}));
  con(st, fio::fmt("(A,F9.4)", {" module of dipole derived from atomic dipoles   [eA]", norm3(da)}));
  con(st, fio::fmt("(A,F32.4)", {" module of total dipole [eA] ", norm3(d)}));
  con(st, fio::fmt("(/A/)", {"------------ dipole in Debye ----------"}));
  con(st, fio::fmt("(A,F9.4)", {" module of dipole derived from atomic monopoles [Debye]", kd * norm3(dq)}));
  con(st, fio::fmt("(A,F9.4)", {" module of dipole derived from atomic dipoles   [Debye]", kd * norm3(da)}));
  con(st, fio::fmt("(A,F33.4)", {" module of total dipole [Debye]", kd * norm3(d)}));
  lst(st, fio::fmt("(/A)", {"--------------- origin ---------------"}));
  lst(st, " " + label + " in orthogonal coordinates [A] ");
  lst(st, fio::fmt("(3F11.4)", {origin[0], origin[1], origin[2]}));
  lst(st, " " + label + " in fractional coordinates    ");
  lst(st, fio::fmt("(3F11.4)", {frac[0], frac[1], frac[2]}));
  lst(st, fio::fmt("(/2A)", {"--extremity of dipole vector, with origin at ", label}));
  lst(st, " orthogonal coordinates (A) (+eA) ");
  lst(st, vec_line(" monopoles derived dipole ", plus(dq)));
  lst(st, vec_line(" dipoles derived dipole   ", plus(da)));
  lst(st, vec_line(" total  dipole moment     ", plus(d)));
  std::fstream f;
  std::string name;
  askopenfile(st, 33, f, name, "  Dipole moment File Name ? ", "new");
  // The terminal and listing reports are complete by now, so a file that cannot be opened costs
  // just the drawing.
  if (!f.is_open()) errorw(st, 0, "vzerna program cannot open the dipole file: ", name);
  const std::string rule = "REMARK ---------------------------------------";
  const Molecule& model = st.params.dens_molecul;
  // The reports give coordinates in the moment frame, but the points in the file go through this
  // conversion so that they fall on the atoms as drawn.
  auto at = [&](const Vec3& p) { return in_model_frame(model, T, p); };
  // The file holds four points: the origin as residue 1 and the tips of the charge, atomic and
  // total dipoles as residues 2 to 4. The bond commands at its end pick the points by these
  // residue numbers and by the atom names f and q, so records and commands must change together.
  f << "REMARK Origin at " << label << '\n'
    << atom_record("ATOM      1  f     E     1    ", at(origin), true) << '\n'
    << rule << '\n'
    << "REMARK *****   dipole due to charges   *****" << '\n'
    << fio::fmt("(A,F11.2)", {"REMARK  module [eA]:   ", norm3(dq)}) << '\n'
    << atom_record("ATOM      2  q     E     2    ", at(plus(dq)), false) << '\n'
    << rule << '\n'
    << "REMARK *****   dipole atomic dipoles   *****" << '\n'
    << fio::fmt("(A,F11.2)", {"REMARK module [eA]:   ", norm3(da)}) << '\n'
    << "REMARK dipole coordinates   " << '\n'
    << atom_record("ATOM      2  q     E     3    ", at(plus(da)), false) << '\n'
    << rule << '\n'
    << "REMARK *****   total dipole   *****" << '\n'
    << fio::fmt("(A,F11.2)", {"REMARK module [eA]:   ", norm3(d)}) << '\n'
    << atom_record("ATOM      2  q     E     4    ", at(plus(d)), true) << '\n'
    << rule << '\n'
    << "REMARK for visualisation in pymol, type" << '\n'
    << "REMARK > bond 1/f,2/q <" << '\n'
    << "REMARK > bond 1/f,3/q <" << '\n'
    << "REMARK > bond 1/f,4/q <" << '\n';
  close_output(st, f, name);
  con(st, fio::fmt("(/A/)", {"  The dipole file is written "}));
  chk(st, fio::fmt("(/A)", {"done  write_dipo "}));
}

// Cyclic Jacobi diagonalisation of a symmetric matrix given as its packed upper triangle. On
// return d holds the eigenvalues in no particular order, v the eigenvectors one after the other,
// vector k at v[k * n], and nrot the number of rotations. The elements of a above the diagonal are
// used up.
void sjacob3(std::vector<float>& a, int n, std::vector<float>& d, std::vector<float>& v, int& nrot) {
  // Packed by columns, a11 a12 a22 a13 a23 a33: element (2, 3) is at 3 * 2 / 2 + 2 - 1 = 4. With i
  // > j the formula would land on another element, so every call must keep i <= j.
  auto A = [&](int i, int j) -> float& { return a[static_cast<size_t>(j * (j - 1) / 2 + i - 1)]; };  // i <= j, 1-based
  auto V = [&](int i, int j) -> float& { return v[static_cast<size_t>((j - 1) * n + i - 1)]; };
  v.assign(static_cast<size_t>(n * n), 0.0f);
  d.assign(static_cast<size_t>(n), 0.0f);
  std::vector<float> b(static_cast<size_t>(n)), z(static_cast<size_t>(n), 0.0f);
  for (int i = 1; i <= n; ++i) {
    V(i, i) = 1.0f;
    // The running diagonal lives in d. b keeps its value at the start of a sweep and z collects
    // the changes made during it, while the diagonal in a is not updated.
    b[static_cast<size_t>(i - 1)] = d[static_cast<size_t>(i - 1)] = A(i, i);
  }
  nrot = 0;
  // Same as g' = c g - s h and h' = s g + c h, with tau = s / (1 + c). Written as a small
  // correction to the old values it loses less precision in float. Both old values are saved
  // first, because g and h are references that are overwritten.
  auto rotate = [](float& g, float& h, float s, float tau) {
    const float gg = g, hh = h;
    g = gg - s * (hh + gg * tau);
    h = hh + s * (gg - hh * tau);
  };
  for (int sweep = 1; sweep <= 50; ++sweep) {
    float sm = 0.0f;
    for (int q = 2; q <= n; ++q)
      for (int p = 1; p < q; ++p) sm += std::fabs(A(p, q));
    // This is the normal way out: the elements above the diagonal have been set to, or have
    // underflowed to, exactly 0.
    if (sm == 0.0f) return;
    // In the first three sweeps small elements are passed over, so the work goes to the large
    // ones; for n = 3 and sm = 9 the limit is 0.2. From the fourth sweep on each non-zero element
    // is treated.
    const float tresh = sweep < 4 ? 0.2f * sm / static_cast<float>(n * n) : 0.0f;
    for (int q = 2; q <= n; ++q)
      for (int p = 1; p < q; ++p) {
        float& dp = d[static_cast<size_t>(p - 1)];
        float& dq = d[static_cast<size_t>(q - 1)];
        const float g = 100.0f * std::fabs(A(p, q));
        // After four sweeps an element so small that a hundred times its size changes neither
        // diagonal value in float is set to 0 without a rotation. Without this, sm might take many
        // more sweeps to reach exactly 0.
        if (sweep > 4 && std::fabs(dp) + g == std::fabs(dp) && std::fabs(dq) + g == std::fabs(dq)) {
          A(p, q) = 0.0f;
          continue;
        }
        if (!(std::fabs(A(p, q)) > tresh)) continue;
        float h = dq - dp, t;
        // When the diagonal difference dwarfs the element, t = a / h is exact to float precision
        // and theta, whose square could overflow, is not formed.
        if (std::fabs(h) + g == std::fabs(h)) {
          t = A(p, q) / h;
        } else {
          const float theta = 0.5f * h / A(p, q);
          // Takes the smaller root of t^2 + 2 theta t - 1 = 0, a rotation of at most 45 degrees,
          // which is what makes the method converge. For a block with both diagonals 2 and element
          // 1, theta = 0 and t = 1, giving eigenvalues 1 and 3.
          t = 1.0f / (std::fabs(theta) + std::sqrt(theta * theta + 1.0f));
          if (theta < 0.0f) t = -t;
        }
        const float c = 1.0f / std::sqrt(t * t + 1.0f), s = t * c, tau = s / (1.0f + c);
        h = t * A(p, q);
        z[static_cast<size_t>(p - 1)] -= h;
        z[static_cast<size_t>(q - 1)] += h;
        dp -= h;
        dq += h;
        A(p, q) = 0.0f;
        // Three loops, for j below p, between p and q, and above q, so that row and column indices
        // stay in the stored upper triangle. The eigenvector matrix is stored in full and needs a
        // single loop.
        for (int j = 1; j < p; ++j) rotate(A(j, p), A(j, q), s, tau);
        for (int j = p + 1; j < q; ++j) rotate(A(p, j), A(j, q), s, tau);
        for (int j = q + 1; j <= n; ++j) rotate(A(p, j), A(q, j), s, tau);
        for (int j = 1; j <= n; ++j) rotate(V(j, p), V(j, q), s, tau);
        ++nrot;
      }
    for (int i = 0; i < n; ++i) {
      // Rebuilding d from the sweep's start value plus the summed changes keeps rounding from
      // piling up over the single rotations.
      b[static_cast<size_t>(i)] += z[static_cast<size_t>(i)];
      d[static_cast<size_t>(i)] = b[static_cast<size_t>(i)];
      z[static_cast<size_t>(i)] = 0.0f;
    }
  }
  // Reached when sm never became 0, as with a NaN in the matrix. The message goes to the error
  // stream and the caller gets d and v as they stand, so it has to check them itself.
  std::cerr << "   50 iterations should never happen in JACOB3" << '\n';
}

// Orders three values by rising absolute value and keeps their signs, so the largest in size ends
// as zz. (3, -1, -2) becomes (-1, -2, 3).
void sortquad(std::array<float, 3>& e) {
  float& a = e[0];
  float& b = e[1];
  float& c = e[2];
  if (std::fabs(a) >= std::fabs(b)) std::swap(a, b);
  // After the first swap |a| <= |b|, so when c is no larger than a the order is c, a, b and the
  // three values move round at once: (2, -3, 1) becomes (1, 2, -3).
  if (std::fabs(a) >= std::fabs(c)) {
    const float t = c;
    c = b;
    b = a;
    a = t;
  }
  if (std::fabs(b) >= std::fabs(c)) std::swap(b, c);
}

// Follows the same steps as write_dipo up to the sums, then diagonalises the quadrupole and writes
// its principal axes as pairs of points. The tensor refers to the chosen origin, which matters as
// soon as the selection has a charge or a dipole.
void write_quad(VZernaState& st, Molecule& mol) {
  (void)mol;
  chk_free(st, {"start  subroutine writ_quad  "});
  rotmultipole_trace(st, st.params.dens_molecul);
  const std::vector<AtomMoments> atoms = selected_atom_moments(st);
  Mat3 M{}, T{};
  moment_frame(st, M, T);
  con(st, fio::fmt("(/A/)", {" compute quadrupole moment of molecule"}));
  con(st, " Choose origin ? Center of MASS or center of COORdinates : ");
  std::string label;
  const std::string kind = ask_origin(st, label);
  con(st, fio::fmt("(/2A/)", {" Your choice was ", vt::pad(kind, 4)}));
  const Vec3 o = moment_origin(st, atoms, kind);
  eulerian_trace(st);
  Vec3 dq{}, da{};
  std::array<double, 6> th{};
  double charge = 0.0;
  total_moments(atoms, o, dq, da, th, charge);
  moments_site_notice(st, atoms);
  const Vec3 d{dq[0] + da[0], dq[1] + da[1], dq[2] + da[2]};
  const Vec3 frac = mat_vec(T, o);
  const double kd = static_cast<double>(kDebye);
  const int count = static_cast<int>(atoms.size());
  // Dipole and origin reports: terminal block, then the listing's.
  for (int pass = 0; pass < 2; ++pass) {
    auto out = [&](const std::string& l) { pass == 0 ? con(st, l) : lst(st, l); };
    const bool t = pass == 0;
    out(fio::fmt("(/A,I5)", {" Number of atoms used for calculation", count}));
    out(fio::fmt(t ? "(/A/)" : "(/A)", {"------------- dipole in eA  -----------"}));
    out(fio::fmt("(A,F11.2)", {t ? " module charge dipole [eA]" : " module charge dipole [eA]    ", norm3(dq)}));
    out(fio::fmt("(A,F11.2)", {t ? " module atomic dipole [eA]" : " module atomic dipole [eA]    ", norm3(da)}));
    out(fio::fmt("(A,F11.2)", {t ? " module total dipole  [eA]" : " module total dipole [eA]     ", norm3(d)}));
    out(fio::fmt(t ? "(/A/)" : "(/A)", {"------------ dipole in Debye ----------"}));
    out(fio::fmt("(A,F11.2)", {t ? " module monopoles    derived dipole [Debye]" : " module charge dipole [Debye] ", kd * norm3(dq)}));
    out(fio::fmt("(A,F11.2)", {t ? " module atom dipoles derived dipole [Debye]" : " module atomic dipole [Debye] ", kd * norm3(da)}));
    out(fio::fmt("(A,F11.2)", {t ? " module total dipole moment         [Debye]" : " module total dipole [Debye]  ", kd * norm3(d)}));
    out(fio::fmt("(/A)", {"--------------- origin ---------------"}));
    out(" " + label + " in orthogonal coordinates [A] ");
    out(fio::fmt("(3F11.4)", {o[0], o[1], o[2]}));
    out(" " + label + " in fractional coordinates [A] ");
    out(fio::fmt("(3F11.4)", {frac[0], frac[1], frac[2]}));
  }
  con(st, fio::fmt("(/A/)", {"------ teta tensor (e A**2)  -- (a b* axb*) ------"}));
  con(st, fio::fmt("(A,F9.2)", {" xx", th[0]}));
  con(st, fio::fmt("(A,F9.2)", {" xy", th[3]}));
  con(st, fio::fmt("(A,F9.2)", {" yy", th[1]}));
  con(st, fio::fmt("(A,F9.2)", {" xz", th[4]}));
  con(st, fio::fmt("(A,F9.2)", {" yz", th[5]}));
  con(st, fio::fmt("(A,F9.2)", {" zz", th[2]}));
  // Diagonalisation in 10^-40 C m^2.
  const double f = static_cast<double>(kQuadSI);
  // theta is stored as xx, yy, zz, xy, xz, yz, but sjacob3 wants xx, xy, yy, xz, yz, zz, hence the
  // indices 0, 3, 1, 4, 5, 2. A zz of 4 e A^2 enters as about 64.09.
  std::vector<float> packed{static_cast<float>(th[0] * f), static_cast<float>(th[3] * f), static_cast<float>(th[1] * f),
                            static_cast<float>(th[4] * f), static_cast<float>(th[5] * f), static_cast<float>(th[2] * f)};
  std::vector<float> lam, vec;
  int nrot = 0;
  sjacob3(packed, 3, lam, vec, nrot);
  // sjacob3 may return without converging, so its results are tested before they are printed,
  // sorted or turned into coordinates.
  for (size_t k = 0; k < 9 && k < vec.size(); ++k) refuse_nonfinite(st, {vec[k]}, "QUADRUPOLE MOMENT EIGENVECTOR");
  refuse_nonfinite(st, {lam[0], lam[1], lam[2]}, "QUADRUPOLE MOMENT EIGENVALUE");
  // A copy is sorted for the tables. lam itself keeps the solver's order, because eigenvector k in
  // vec is matched with lam[k] by index.
  std::array<float, 3> sorted{lam[0], lam[1], lam[2]};
  sortquad(sorted);
  const char* names[3] = {" xx", " yy", " zz"};
  for (int pass = 0; pass < 2; ++pass) {
    auto out = [&](const std::string& l) { pass == 0 ? con(st, l) : lst(st, l); };
    const std::string title = pass == 0 ? "(/A/)" : "(/A)";
    out(fio::fmt(title, {"-------  diagonalized teta tensor (10**(-40) Cm**2)  -------"}));
    for (int k = 0; k < 3; ++k) out(fio::fmt("(A,F11.2)", {names[k], static_cast<double>(sorted[static_cast<size_t>(k)])}));
    out(fio::fmt(title, {"----------  diagonalized teta tensor (eA**2)  ----------"}));
    for (int k = 0; k < 3; ++k)
      out(fio::fmt("(A,F11.2)", {names[k], static_cast<double>(sorted[static_cast<size_t>(k)] * kQuadBack)}));
  }
  lst(st, fio::fmt("(/A)", {"----------  eigenvector coordinates  ----------"}));
  // Gives the point on principal axis k at a distance of scale times the eigenvalue from the
  // origin, using the eigenvalue in 10^-40 C m^2. A negative eigenvalue puts the point for a
  // positive scale on the side opposite to the eigenvector.
  auto axis_point = [&](int k, float scale) {
    Vec3 p = o;
    for (int i = 0; i < 3; ++i)
      p[static_cast<size_t>(i)] += static_cast<double>(scale * lam[static_cast<size_t>(k)] * vec[static_cast<size_t>(k * 3 + i)]);
    return p;
  };
  const char* labels[3] = {"xx", "yy", "zz"};
  for (int k = 0; k < 3; ++k) {
    lst(st, labels[k]);
    const Vec3 p = axis_point(k, 1.0f);
    lst(st, fio::fmt("(3F11.4)", {p[0], p[1], p[2]}));
  }
  std::fstream file;
  std::string name;
  askopenfile(st, 34, file, name, " Quadrupole moment File Name ? ", "new");
  if (!file.is_open()) errorw(st, 0, "vzerna program cannot open the quadrupole file: ", name);
  const std::string rule = "REMARK ---------------------------------------";
  file << '\n' << "REMARK   EIGENVECTORS OF QUADRUPOLAR TRACELESS" << '\r' << " TENSOR" << '\n';
  file << "REMARK Origin at " << label << '\n';
  // The axis points are computed in the moment frame around o and are converted only when written,
  // as for the dipole file.
  auto at = [&](const Vec3& p) { return in_model_frame(st.params.dens_molecul, T, p); };
  file << atom_record("ATOM      1  q     E     1    ", at(o), true) << '\n';
  const char* upper[3] = {"XX", "YY", "ZZ"};
  for (int k = 0; k < 3; ++k) {
    file << rule << '\n' << "REMARK teta_" << upper[k] << '\n';
    file << fio::fmt("(A,F11.2)", {"REMARK  eigenvalue [eA^2]:  ", static_cast<double>(lam[static_cast<size_t>(k)] * kQuadBack)})
         << '\n';
    file << "REMARK eigenvector of teta_" << upper[k] << " (+ and -)" << '\n';
    // The factor 0.01 brings the axes to the size of a molecule: an eigenvalue of 64 gives points
    // 0.64 A on either side of the origin. Axis k takes residues 2k + 2 and 2k + 3, thus 2 to 7 in
    // all, the numbers the bond commands below run through.
    file << atom_record("ATOM      2  q     E     " + std::to_string(2 * k + 2) + "    ", at(axis_point(k, 0.01f)), true)
         << '\n';
    file << atom_record("ATOM      2  q     E     " + std::to_string(2 * k + 3) + "    ", at(axis_point(k, -0.01f)), true)
         << '\n';
  }
  file << rule << '\n' << "REMARK for visualisation in pymol, type" << '\n';
  for (int k = 2; k <= 7; ++k) file << "REMARK > bond 1/q," << k << "/q <" << '\n';
  close_output(st, file, name);
  con(st, fio::fmt("(/A/)", {"  The quadrupole file is written "}));
  chk(st, fio::fmt("(/A)", {"done  write_quad   "}));
}

// Asks for the property, the atoms and the neutralisation in that order and hands over to the
// matching writer. The atoms must be settled before neut, which works on the mask, and neut must
// run before the moments, which read the shifted populations.
void write_property(VZernaState& st) {
  Molecule& mol = st.params.dens_molecul;
  lst_free(st, {"Write Property"});
  prt_free(st, {"Write Property"});
  con(st, fio::fmt("(/A/A/A/A/A/A/A)", {" ---------------------------------------", " Compute properties of atom selection",
                                        " ---------------------------------------", " NONE  : back to main menu",
                                        " AXIS  : helix axis (based on Calpha carbon coordinates)",
                                        " DIPO  : dipole moment", " QUAD  : quadrupole moment"}));
  std::string prop;
  askanswer_char(st, prop, 4, "QUAD", true, " Compute Property         NONE, AXIS, DIPO, [QUAD] :", " Your choice :", 4,
                 {"NONE", "DIPO", "QUAD", "AXIS", "DIAX"});
  prop = vt::trim(prop);
  if (prop == "NONE") return;
  if (prop == "DIAX") {
    con(st, "not implemented yet");
    return;
  }
  if (!st.filemodule.inpexist)
    con(st, fio::fmt("(/A)", {prop == "AXIS" ? std::string("  Selection of fragment for calculation of helixaxis :   The "
                                                           "selection must contain Calpha carbons,   as the calculation "
                                                           "is based on the CA coordinates ")
                                             : std::string("  Selection of Atoms for calculation of electric moments : ")}));
  // Decides just the wording of the question: whether the present mask covers all atoms or a part
  // of them. Either way Y keeps the mask as it is.
  const bool every = std::all_of(mol.maskatom.begin(), mol.maskatom.end(), [](char c) { return c != 0; });
  std::string same;
  if (every)
    askanswer_char(st, same, 1, "Y", true, " Calculation using all atoms ? [Y]/ N : ", "  Your choice : ", 1, {"Y", "N"});
  else
    askanswer_char(st, same, 1, "Y", true,
                   " Calculation with the same atoms selection as for property calculation ?      [Y] / N : ",
                   "  Your choice : ", 1, {"Y", "N"});
  if (vt::trim(same) == "N") {
    std::vector<int> show(static_cast<size_t>(mol.natm), 0), dshow(static_cast<size_t>(mol.ndum), 0);
    int nsel = 0, ndsel = 0;
    selection(st, nsel, ndsel, show, dshow);
    // The new choice replaces the mask in the stored model, so it remains in force after this
    // property. The dummy atoms chosen in dshow play no part in it.
    for (int i = 0; i < mol.natm; ++i) mol.maskatom[static_cast<size_t>(i)] = show[static_cast<size_t>(i)] == 1;
  }
  // The helix axis rests on coordinates and needs no charges, so it branches off before the
  // neutralisation question and leaves the populations alone.
  if (prop == "AXIS") {
    std::array<float, 3> a1{}, b2{};
    write_helixaxis(st, mol, a1, b2);
    return;
  }
  std::string neu;
  askanswer_char(st, neu, 1, "N", true, " Neutralize selection?      Y, [N] :", " Your choice :", 1, {"Y", "N"});
  if (vt::trim(neu) == "Y") neut(st, mol);
  if (prop == "QUAD") {
    write_quad(st, mol);
  } else {
    // The dipole and origin that write_dipo returns are dropped here; what the user keeps is the
    // printed report and the file.
    Vec3 d{}, o{};
    write_dipo(st, mol, d, o);
  }
}

}  // namespace vzerna
