// Interaction energy of the density of one contributing list with the
// potential of another: atom pairs within 5 A (or all pairs) by spherical
// integration around the density atom, farther pairs by the Buckingham
// multipole series from each copy's charge, dipole, quadrupole, octupole
// and hexadecapole; and the nuclear term of a grid-integrated energy.
// The moments come from the density code's own level polynomials of each
// copy (its frame, mirrored frames and operator included), so the series
// and the integration describe one density.
#include <array>
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/density_model.h"
#include "properties/density/harmonics.h"
#include "properties/density/local_axes.h"
#include "properties/grids/grid_records.h"
#include "properties/integration/pair_integration.h"
#include "properties/model/molecule.h"
#include "properties/model/species.h"
#include "properties/potential/energy.h"
#include "properties/potential/moments.h"
#include "properties/potential/potential.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// A pair at exactly 5.0 A is still integrated, as the test is r <= kSwitch. The limit has no
// effect when the caller does not ask for the series.
constexpr double kSwitch = 5.0;  // A: the series beyond, integration within

double factorial(int n) {
  double f = 1.0;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// (2l - 1)!! / l!: the Buckingham normalisation of the traceless moment.
double buckingham_factor(int l) {
  // The product runs over the odd numbers down to 3, so the factor is 1 for l = 1, 3/2 for l = 2,
  // 15/6 = 2.5 for l = 3 and 105/24 = 4.375 for l = 4.
  double d = 1.0;
  for (int k = 2 * l - 1; k > 1; k -= 2) d *= k;
  return d / factorial(l);
}

// What one type gives the series: the charge terms and the levels.
struct ChargeParts {
  double nuc = 0.0, core = 0.0, pval = 0.0, nval = 0.0;
  bool p00 = false, coulomb = false;
  // The default range is empty on purpose: with lmin 1 and lmax 0 every level fails the range test
  // in copy_moments, so a type that returns early brings no dipole or higher moment.
  int lmin = 1, lmax = 0;  // levels 1..4 that enter (dipole .. hexadecapole)
};

// The density keyword counts its levels from 1 for the monopole, so k = l + 1 and one is taken off
// here. A range kmin 1, kmax 5 sets p00 and gives l = 1 to 4; kmin 3, kmax 3 leaves p00 false and
// gives the quadrupole alone. A zero type still keeps its nuclear charge, because nuc is set
// before that return.
ChargeParts density_charge_parts(const std::string& kw) {
  const TypeParts t = type_parts(kw);
  ChargeParts c;
  if (t.unit) return c;
  c.nuc = density_has_nuclei(kw) ? 1.0 : 0.0;
  if (t.zero) return c;
  c.core = t.core;
  c.pval = t.pval;
  c.nval = t.nval;
  c.p00 = t.kmin <= 1 && t.kmax >= 1;
  c.lmin = std::max(t.kmin - 1, 1);
  c.lmax = std::min(t.kmax - 1, 4);
  return c;
}

// The potential keyword already counts its levels by l, so unlike the density side nothing is
// subtracted: lmin 0, lmax 4 sets p00 and gives l = 1 to 4. The coulomb flag is passed on and
// makes copy_moments use a plain point charge.
ChargeParts potential_charge_parts(const std::string& kw) {
  const PotTypeParts t = pot_type_parts(kw);
  ChargeParts c;
  if (t.unit) return c;
  c.coulomb = t.coulomb;
  c.nuc = t.nuc;
  c.core = t.core;
  c.pval = t.pval;
  c.nval = t.nval;
  c.p00 = t.lmin <= 0 && t.lmax >= 0;
  c.lmin = std::max(t.lmin, 1);
  c.lmax = std::min(t.lmax, 4);
  return c;
}

// Index of a 4-fold symmetric tensor component.
inline size_t i4(int i, int j, int k, int l) { return static_cast<size_t>(((i * 3 + j) * 3 + k) * 3 + l); }

}  // namespace

// Moments of every entry of a contributing list, in the frame of its
// positions: charge e, dipole e A, and the full symmetric quadrupole,
// octupole and hexadecapole (Buckingham's traceless moments).
std::vector<CopyMoments> copy_moments(VZernaState& st, const ContribList& list, int n, const std::string& kw,
                                      bool density_side) {
  const Molecule& mol = st.params.dens_molecul;
  const auto& chem = st.atomtypemodule.chemicallist;
  const ChargeParts cp = density_side ? density_charge_parts(kw) : potential_charge_parts(kw);
  // Every level of every copy in the frame of the list, as the density
  // code turns them.
  DensityModel dm;
  // The model is built under the total density whatever kw says, and the caller's denstype is put
  // back right after. The choice that kw makes is applied below, through the factors and the level
  // range in cp.
  const std::string saved = st.calcul_option.denstype;
  st.calcul_option.denstype = "TOT ";
  const Mat3& V = st.planmodule.vecpl;
  // The determinant tells whether the plane matrix holds a usable frame. If it is singular (1e-12
  // or less in size), the orthogonal axes of the molecule are used, so both lists of one run get
  // their moments in the same frame.
  const double detv = V[0][0] * (V[1][1] * V[2][2] - V[1][2] * V[2][1]) - V[0][1] * (V[1][0] * V[2][2] - V[1][2] * V[2][0]) +
                      V[0][2] * (V[1][0] * V[2][1] - V[1][1] * V[2][0]);
  build_density_model(st, list, std::fabs(detv) > 1e-12 ? V : mol.fract2orth, dm);
  st.calcul_option.denstype = saved;

  // Entry e of the result belongs to entry e of the list, and energy_calculation indexes it that
  // way. An entry without a copy in the model keeps zero moments instead of being dropped, which
  // would shift the ones after it.
  std::vector<CopyMoments> out(static_cast<size_t>(n));
  for (int e = 0; e < n && static_cast<size_t>(e) < dm.copies.size(); ++e) {
    const CopyDensity& c = dm.copies[static_cast<size_t>(e)];
    CopyMoments& m = out[static_cast<size_t>(e)];
    m.pos = c.pos;
    // c.atom counts from 0, whereas id_nato in the contributing lists counts from 1.
    const AtomType& a = mol.atom[static_cast<size_t>(c.atom)];
    const double w = occupancy_weight(a);
    const int s = a.nsf - 1;
    // nsf counts from 1. An atom whose species is outside the table keeps its position but has
    // zero charge and moments, so it adds nothing to the series.
    if (s < 0 || static_cast<size_t>(s) >= chem.size()) continue;
    // A Coulomb potential sees only the net charge in pa[0]; leaving here also skips the levels,
    // so the copy has no dipole or higher moment.
    if (cp.coulomb) {
      m.q = w * a.pa[0];
      continue;
    }
    // Nuclear charge counts positive and electrons negative. With z = 6, nval = 4, pa[0] = 4.1,
    // pa[1] = 0, weight 1 and the nuclear, core and pval factors 1, the others 0, the charge is 6
    // - 2 - 4.1 = -0.1 e.
    const double z = get_z_atomic_2(st, a.nsf, chem);
    const double nval = chem[static_cast<size_t>(s)].nval;
    // The core holds the electrons that are not valence.
    m.q = w * (cp.nuc * z - cp.core * (z - nval));
    // An atom flagged core_only has no valence terms; its charge stays at the nuclear and core
    // parts.
    if (!a.core_only) m.q -= w * (cp.pval * a.pa[0] + cp.nval * nval + (cp.p00 ? a.pa[1] : 0.0));
    const AtomDensity& ad = dm.atoms[static_cast<size_t>(c.atom)];
    // The coefficients of all levels of a copy lie one after the other in the pool, starting at
    // c.poly, and this index walks through them in the order of ad.levels.
    size_t at = c.poly;
    for (const LevelRadial& lv : ad.levels) {
      const int l = lv.l;
      HomPoly S;
      S.l = l;
      for (int k = 0; k < nmono(l); ++k) S.c[static_cast<size_t>(k)] = dm.pool[at + static_cast<size_t>(k)];
      // Each level is followed by further blocks sized by nmono(l - 1) and nmono(l - 2) that are
      // not needed here. The step must come before the range test below: a skipped level that did
      // not advance the index would make the next one read the wrong coefficients.
      at += static_cast<size_t>(nmono(l) + 3 * nmono(l - 1) + (l >= 2 ? 6 * nmono(l - 2) : 0));
      if (l < cp.lmin || l > cp.lmax) continue;
      // Electrons are negative charge.
      const double f = -buckingham_factor(l) * lv.c * factorial(lv.n + l + 2) / std::pow(lv.a, lv.n + l + 3);
      // The quotient in f is the radial integral of r^n exp(-a r) times r^l for the moment and r^2
      // for the volume, (n+l+2)! / a^(n+l+3); n = 2 and l = 1 give 5!/a^6. The angular part is a
      // harmonic of degree l, which is orthogonal to any trace term, so the plain products of
      // coordinates already give the traceless moment.
      for (int i = 0; i < 3; ++i) {
        if (l == 1) {
          m.mu[static_cast<size_t>(i)] = f * sphere_product(S, i == 0, i == 1, i == 2);
          continue;
        }
        for (int j = 0; j < 3; ++j) {
          if (l == 2) {
            m.Q[static_cast<size_t>(i * 3 + j)] =
                f * sphere_product(S, (i == 0) + (j == 0), (i == 1) + (j == 1), (i == 2) + (j == 2));
            continue;
          }
          for (int k = 0; k < 3; ++k) {
            // The tensor indices become exponents of x, y and z: i = 0, j = 0, k = 2 gives ax = 2,
            // ay = 0, az = 1, the moment over x x z. Permuted indices give the same exponents,
            // which makes the tensor symmetric with all its components filled.
            const int ax = (i == 0) + (j == 0) + (k == 0), ay = (i == 1) + (j == 1) + (k == 1),
                      az = (i == 2) + (j == 2) + (k == 2);
            if (l == 3) {
              m.O[static_cast<size_t>((i * 3 + j) * 3 + k)] = f * sphere_product(S, ax, ay, az);
              continue;
            }
            for (int q = 0; q < 3; ++q)
              m.H[i4(i, j, k, q)] = f * sphere_product(S, ax + (q == 0), ay + (q == 1), az + (q == 2));
          }
        }
      }
    }
  }
  return out;
}

// Reads the local axes in densitymodule.dloc, so these must be set before the call;
// energy_calculation runs coordsys first. The axes are turned by S in fractional space and only
// then made Cartesian, and the angles are read from their components.
EulerAngles eulerian_rot(VZernaState& st, int atom, const Mat3& S) {
  const AtomType& a = st.params.dens_molecul.atom[static_cast<size_t>(atom - 1)];
  const AtomFrame& f = st.densitymodule.dloc[static_cast<size_t>(atom - 1)];
  EulerAngles r;
  // The determinant does not depend on the basis, so the sign found with the fractional operator
  // also holds for the Cartesian one.
  const double det = S[0][0] * (S[1][1] * S[2][2] - S[1][2] * S[2][1]) - S[0][1] * (S[1][0] * S[2][2] - S[1][2] * S[2][0]) +
                     S[0][2] * (S[1][0] * S[2][1] - S[1][1] * S[2][0]);
  if (det < 0.0) r.sign = -1;
  // Cartesian components in the cell-fixed frame are the dot products
  // with its axes.
  std::array<Vec3, 3> e;
  for (size_t k = 0; k < 3; ++k) {
    e[k] = mat_vec(st.cellmodule.mxo, mat_vec(S, f[k]));
    // An improper operator turns a right-handed set of axes into a left-handed one, which no Euler
    // angles can describe. Reversing all three axes makes it right-handed again, and r.sign tells
    // the caller that this was done.
    for (double& c : e[k]) c *= r.sign;
  }
  const Vec3 &ex = e[0], &ey = e[1], &ez = e[2];
  chk(st, fio::fmt("(5A)", {vt::pad(a.atom, 5), " ", std::string(1, a.axsgn), std::string(1, a.atax1),
                            std::string(1, a.atax2)}));
  r.cosbeta = ez[2];
  // Within about 2.6 degrees of the z axis, ex[2] and ey[2] are nearly zero and alpha and gamma
  // turn about almost the same line. The whole turn is then put in alpha and gamma is set to zero.
  if (std::fabs(r.cosbeta) > static_cast<double>(0.999f)) {
    r.alpha = atgt(st, r.cosbeta * ey[0], ex[0], atom);
    r.gamma = 0.0;
  } else {
    r.alpha = atgt(st, ey[2], ex[2], atom);
    r.gamma = atgt(st, ez[1], -ez[0], atom);
  }
  chk(st, fio::fmt("(A,3F12.6,A,I3)", {" alpha, cos beta, gamma (rad) :", r.alpha, r.cosbeta, r.gamma, "  sign", r.sign}));
  return r;
}

// R points from the density copy to the potential copy and must not be zero, since every term
// divides by its length. Exchanging D and P reverses R, which is why the terms of odd rank carry
// opposite signs for the two copies. Charges of 0.5 and -0.5 e at 10 A give -0.025 e^2/A.
double buckingham_pair(const CopyMoments& D, const CopyMoments& P) {
  const Vec3 R{P.pos[0] - D.pos[0], P.pos[1] - D.pos[1], P.pos[2] - D.pos[2]};
  const double R2 = R[0] * R[0] + R[1] * R[1] + R[2] * R[2], r = std::sqrt(R2);
  const double r3 = R2 * r, r5 = r3 * R2, r7 = r5 * R2, r9 = r7 * R2;
  auto dl = [](int i, int j) { return i == j ? 1.0 : 0.0; };
  auto Ri = [&](int i) { return R[static_cast<size_t>(i)]; };
  double e = D.q * P.q / r;
  e += (P.q * (D.mu[0] * R[0] + D.mu[1] * R[1] + D.mu[2] * R[2]) -
        D.q * (P.mu[0] * R[0] + P.mu[1] * R[1] + P.mu[2] * R[2])) / r3;
  // The sums are grouped by the rank of the tensor in R, that is by l of D plus l of P. The series
  // stops at a total of 4, so an octupole meets charges and dipoles but no quadrupole.
  double t2 = 0.0, t3 = 0.0, t4 = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const size_t ij = static_cast<size_t>(i * 3 + j);
      const double T2 = (3 * Ri(i) * Ri(j) - R2 * dl(i, j)) / r5;
      // Each moment is divided by (2l - 1)!!, which is 1, 3, 15 and 105 for l = 1 to 4, and a
      // product of two moments by both: quadrupole with quadrupole by 9, dipole with octupole by
      // 15.
      t2 += ((P.q * D.Q[ij] + D.q * P.Q[ij]) / 3.0 - D.mu[static_cast<size_t>(i)] * P.mu[static_cast<size_t>(j)]) * T2;
      for (int k = 0; k < 3; ++k) {
        const size_t jk = static_cast<size_t>(j * 3 + k), ijk = static_cast<size_t>((i * 3 + j) * 3 + k);
        const double T3 =
            (5 * Ri(i) * Ri(j) * Ri(k) - R2 * (Ri(i) * dl(j, k) + Ri(j) * dl(i, k) + Ri(k) * dl(i, j))) / r7;
        t3 += (P.mu[static_cast<size_t>(i)] * D.Q[jk] / 3.0 - D.mu[static_cast<size_t>(i)] * P.Q[jk] / 3.0 +
               D.q * P.O[ijk] / 15.0 - P.q * D.O[ijk] / 15.0) *
              T3;
        for (int l = 0; l < 3; ++l) {
          const size_t kl = static_cast<size_t>(k * 3 + l), jkl = static_cast<size_t>((j * 3 + k) * 3 + l);
          const double T4 = (35 * Ri(i) * Ri(j) * Ri(k) * Ri(l) -
                             5 * R2 *
                                 (dl(i, j) * Ri(k) * Ri(l) + dl(i, k) * Ri(j) * Ri(l) + dl(i, l) * Ri(j) * Ri(k) +
                                  dl(j, k) * Ri(i) * Ri(l) + dl(j, l) * Ri(i) * Ri(k) + dl(k, l) * Ri(i) * Ri(j)) +
                             R2 * R2 * (dl(i, j) * dl(k, l) + dl(i, k) * dl(j, l) + dl(i, l) * dl(j, k))) /
                            r9;
          t4 += (D.Q[ij] * P.Q[kl] / 9.0 + (P.q * D.H[i4(i, j, k, l)] + D.q * P.H[i4(i, j, k, l)]) / 105.0 -
                 (D.mu[static_cast<size_t>(i)] * P.O[jkl] + P.mu[static_cast<size_t>(i)] * D.O[jkl]) / 15.0) *
                T4;
        }
      }
    }
  // T3 and T4 are computed without their common factors -3 and 3, which are applied once here.
  return e + t2 - 3.0 * t3 + 3.0 * t4;
}

double energy_calculation(VZernaState& st, const std::string& dens_in, const std::string& pot_in, bool buckingham) {
  const std::string dens = vt::trim(dens_in), pot = vt::trim(pot_in);
  chk(st, "start energy_calculation " + dens + " " + pot);
  AtomContribModule& ac = st.atom_contrib;
  // amu divides the occupancy, so a zero would spoil the weights. The change is made in the shared
  // model and remains after the return.
  for (AtomType& a : st.params.dens_molecul.atom)
    if (a.amu == 0.0) a.amu = 1.0;
  std::vector<CopyMoments> md, mp;
  // The frame angles of every multipolar copy, for the check file.
  chk_free(st, {"start rotmultipole"});
  coordsys(st);
  const std::pair<const ContribList*, int> sides[2] = {{&ac.contrib_dens, ac.natdens}, {&ac.contrib_elec, ac.natelec}};
  for (const auto& [list, n] : sides)
    for (int e = 0; e < n; ++e) {
      const AtomContrib& c = (*list)[static_cast<size_t>(e)];
      // An atom with npol below 2 has no angles written. The returned angles are not used: the
      // energy takes its orientation from the density model.
      if (st.params.dens_molecul.atom[static_cast<size_t>(c.id_nato - 1)].npol >= 2) eulerian_rot(st, c.id_nato, c.id_rot);
    }
  // Without the series these lists stay empty, and the loop below then never reads them.
  if (buckingham) {
    md = copy_moments(st, ac.contrib_dens, ac.natdens, dens, true);
    mp = copy_moments(st, ac.contrib_elec, ac.natelec, pot, false);
  }
  const PairPotential vpot = [&st](const Vec3& p, int ib, const std::string& kw) {
    return atom_potential(st, p, ib, kw);
  };
  const PairNucleus vnuc = [&st](int ib, const std::string& kw, Vec3& pos) { return atom_nucleus(st, ib, kw, pos); };
  double esph = 0.0, ebuck = 0.0, apart = 0.0;
  long long nsph = 0, nbuck = 0;
  PairWalk pw;
  const Molecule& mol = st.params.dens_molecul;
  auto part_of = [&](const AtomContrib& c) { return disorder_part(mol.atom[static_cast<size_t>(c.id_nato - 1)]); };
  // The roles are not symmetric: i gives the density and j the potential. Two atoms that are in
  // both lists therefore meet twice, once in each role.
  for (int i = 0; i < ac.natdens; ++i) {
    const Vec3& a = ac.contrib_dens[static_cast<size_t>(i)].atomuv;
    const int pa = part_of(ac.contrib_dens[static_cast<size_t>(i)]);
    for (int j = 0; j < ac.natelec; ++j) {
      const Vec3& b = ac.contrib_elec[static_cast<size_t>(j)].atomuv;
      const double r = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
      // An atom in both lists under one operator, or meeting its own copy
      // on a special position, is not a pair.
      if (same_site(a, b)) {
        ++pw.skipped;
        continue;
      }
      double e = 0.0;
      if (r <= kSwitch || !buckingham) {
        // The integration takes positions in the lists counted from 1, whereas md and mp are
        // indexed from 0.
        e = integra_atompairwise_spheric(st, i + 1, j + 1, dens, pot, vpot, vnuc);
        esph += e;
        ++nsph;
      } else {
        e = buckingham_pair(md[static_cast<size_t>(i)], mp[static_cast<size_t>(j)]);
        ebuck += e;
        ++nbuck;
      }
      // Alternative sites never meet, yet their pair is summed as the
      // occupancies weight it: say how much of the energy it is.
      if (!parts_coexist(pa, part_of(ac.contrib_elec[static_cast<size_t>(j)]))) {
        ++pw.apart;
        // This energy is already in esph or ebuck; apart only records its share for the report and
        // is not taken out of the result.
        apart += e;
      }
    }
  }
  // A sphere of whole copies carries the surface terms that make its sum
  // the periodic one; the density meets them through its moments, exactly,
  // as the added potential is quadratic.
  const PotentialModel& model = st.potential.model;
  const bool sphere = model.whole_copies && !model.parts.unit && model.type == pot;
  double esurf = 0.0;
  if (sphere) {
    // When every pair was integrated the moments have not been computed yet. Charge, dipole and
    // quadrupole are enough, as a quadratic potential has no derivatives that would meet the
    // octupole or beyond.
    if (md.empty()) md = copy_moments(st, ac.contrib_dens, ac.natdens, dens, true);
    for (const CopyMoments& m : md) esurf += sphere_correction_energy(model, m.pos, m.q, m.mu, m.Q);
  }
  const double result = (esph + ebuck + esurf) * constantes::eea_kj;
  // The parts are checked before their sum, so that the message names the part that went wrong,
  // and before any energy is written to the listing.
  refuse_nonfinite(st, {esph * constantes::eea_kj}, "ENERGY OF THE PAIRS INTEGRATED SPHERICALLY");
  refuse_nonfinite(st, {ebuck * constantes::eea_kj}, "ENERGY OF THE PAIRS BY THE MULTIPOLE SERIES");
  refuse_nonfinite(st, {esurf * constantes::eea_kj}, "ENERGY OF THE SURFACE TERMS OF THE SPHERE OF COPIES");
  refuse_nonfinite(st, {result}, "ELECTROSTATIC ENERGY");
  lst(st, fio::fmt("(/A,I10,A,F16.4,A)", {" pairs integrated spherically   :", nsph, "  energy", esph * constantes::eea_kj, " kJ/mol"}));
  if (buckingham)
    lst(st, fio::fmt("(A,I10,A,F16.4,A)", {" pairs by the multipole series  :", nbuck, "  energy", ebuck * constantes::eea_kj, " kJ/mol"}));
  if (sphere)
    lst(st, fio::fmt("(A,10X,A,F16.4,A)", {" surface terms of the sphere    :", "  energy", esurf * constantes::eea_kj, " kJ/mol"}));
  report_pairs(pw, apart * constantes::eea_kj, "kJ/mol", [&st](const std::string& w) {
    lst(st, w);
    con(st, w);
  });
  chk(st, fio::fmt("(A,F15.3,A)", {"done energy_calculation, E = ", result, " kJ/mol"}));
  return result;
}

// Sums potential times nuclear charge times occupancy weight over the density copies that fall in
// the grid. A density keyword without nuclei skips all of this and returns 0. The positions are
// those of the list, not grid points, so the potential is taken at the nucleus itself.
double energy_nucleus(VZernaState& st, const std::string& dens_in, double conversion) {
  chk(st, " start energy_nucleus ");
  const std::string dens = vt::trim(dens_in);
  double result = 0.0;
  if (dens == "C+N" || dens == "SPH" || dens == "NEU" || dens == "TOT" || dens == "NUC") {
    GridModule& g = st.gridmodule;
    const Molecule& mol = st.params.dens_molecul;
    double u0 = 0.0, v0 = 0.0;
    matricedimopt(st, u0, v0);
    const double w0 = g.uuvvww[2];
    Mat3 Mi{};
    inverse_matrice3_3(st, st.atoplan.matrpass, Mi);
    // The nuclear terms are added to the map only if the values of the whole grid are held in
    // memory. The cast on nnx makes the product run in size_t, so a large grid does not overflow
    // int.
    const bool kept = g.gridvalue.size() == static_cast<size_t>(g.nnx) * g.nny * g.nnz && g.gridvalue.size() > 1;
    const AtomContribModule& ac = st.atom_contrib;
    for (int e = 0; e < ac.natdens; ++e) {
      const AtomContrib& c = ac.contrib_dens[static_cast<size_t>(e)];
      const Vec3 x = c.atomuv;
      const Vec3 u = mat_vec(Mi, x);
      // Index trunc(t) + 1 within 0 .. n, that is t in (-2, n).
      const double tu = (u[0] - u0) / g.dux, tv = (u[1] - v0) / g.duy, tw = (u[2] - w0) / g.duz;
      // A nucleus up to two steps before the first point still counts: t = -1.5 truncates to -1
      // and gives index 0. Written as a negated test, it also drops a position that is not a
      // number.
      if (!(tu > -2.0 && tu < g.nnx && tv > -2.0 && tv < g.nny && tw > -2.0 && tw < g.nnz)) continue;
      const int iu = static_cast<int>(tu) + 1, iv = static_cast<int>(tv) + 1, iw = static_cast<int>(tw) + 1;
      const AtomType& a = mol.atom[static_cast<size_t>(c.id_nato - 1)];
      const int z = get_z_atomic_2(st, a.nsf, st.atomtypemodule.chemicallist);
      const double v = potentials(st, x);
      const double ei = v * z * occupancy_weight(a);
      chk_free(st, {"nucleus value =", z, a.chemat, c.id_nato});
      chk_free(st, {" potential =", v});
      result += ei;
      chk_free(st, {" E_nucleus =", ei, " e^2/A "});
      // Index 0 lies before the first point and has no place in the map, so such a nucleus counts
      // in the energy only. The first grid index runs fastest: iu = 1, iv = 2, iw = 1 with nnx =
      // 10 is element 10.
      if (kept && iu >= 1 && iv >= 1 && iw >= 1)
        g.gridvalue[static_cast<size_t>(iu - 1) +
                    static_cast<size_t>(g.nnx) * (static_cast<size_t>(iv - 1) + static_cast<size_t>(g.nny) * static_cast<size_t>(iw - 1))] +=
            ei * conversion;
    }
    // The conversion is applied to the sum after the loop, while the map received it term by term,
    // so both end in the same unit.
    result *= conversion;
    refuse_nonfinite(st, {result, result / constantes::eea_kj}, "ENERGY OF THE NUCLEI IN THE POTENTIAL");
    const std::string pt = vt::pad(st.calcul_option.pottype, 3);
    lst(st, "Energy computation results : ");
    lst(st, fio::fmt("(A,F13.3,1X,3A)", {" Energy from Nuclei charge density only:", result, "  kJ/mol (Q_nuc * V_", pt, ")"}));
    lst(st, fio::fmt("(A,F13.3,1X,3A)", {" Energy from Nuclei charge density only:", result / constantes::eea_kj,
                                          " e^2/mol (Q_nuc * V_", pt, ")"}));
  }
  chk(st, fio::fmt("(A,F15.3,A)", {"done energy_nucleus, Enucleus = ", result, "kJ/mol"}));
  return result;
}

}  // namespace vzerna
