// The potential set-up of a contributing list and the potential at a point:
// per atom the spherical parts the type keeps (nucleus, core, valence at
// kappa r, neutral valence) read from the species tables, per copy the
// multipole polynomials of the density turned into the calculation frame,
// each level times its tabulated radial potential at kappa' r.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/density/density_model.h"
#include "properties/density/harmonics.h"
#include "properties/density/multipoles.h"
#include "properties/grids/grid_records.h"
#include "properties/model/cell.h"
#include "properties/model/library.h"
#include "properties/potential/potential.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

constexpr double kTaperWidth = 0.5;
constexpr double kInner = 1.0e-6;

// Spherical table (steps in sqrt(r) from the nucleus) read at radius x
// about its nearest node.
inline double piam_at(const QuadTable& t, double x) {
  const double u = std::sqrt(x);
  int k = static_cast<int>(u / t.h + 0.5);
  k = k < t.kmin ? t.kmin : k > t.kmax ? t.kmax : k;
  return t(k, u);
}

inline double rval_at(const QuadTable& t, double x) {
  if (x > constantes::pot_limit) return 0.0;
  int k = static_cast<int>(10.0 * x + 0.01);
  k = k < 2 ? 2 : k > 349 ? 349 : k;
  return t(k - 1, x);
}

// Beyond this argument (A) of the radial tables no atom has density left:
// a level's radial potential is its exterior multipole c / x^(l+1). The
// last points of the level tables fall to 0 at 35 A, and the spherical
// ones end there, so no term reads them farther: a copy that counts at any
// distance, or an atom whose kappa stretches the argument past them within
// its window (a hydrogen's 1.2 at 29 A).
constexpr double kExterior = 34.0;

inline double piam_whole(const QuadTable& t, double x) {
  if (x <= kExterior) return piam_at(t, x);
  return piam_at(t, kExterior) * (kExterior / x);
}

inline double rval_whole(const QuadTable& t, double x, int l) {
  if (x <= kExterior) return rval_at(t, x);
  const double f = kExterior / x;
  double p = f;
  for (int i = 0; i < l; ++i) p *= f;
  return rval_at(t, kExterior) * p;
}

// The term of one copy at distance r, direction d / r, without weight.
inline double copy_term(const PotentialModel& pm, const CopyPotential& c, const Vec3& d, double r) {
  const AtomPotential& a = pm.atoms[static_cast<size_t>(c.atom)];
  if (pm.parts.coulomb) return a.q / r;
  const std::vector<QuadTable>& piam = *pm.piam;
  double v = a.z / r;
  if (a.sph >= 0) {
    const QuadTable& t = pm.sph_tables[static_cast<size_t>(a.sph)];
    v += piam_whole(t, r);
  }
  if (a.valk >= 0) {
    const QuadTable& t = piam[static_cast<size_t>(a.valk)];
    v += a.fvalk * piam_whole(t, a.kappa * r);
  }
  if (!a.levels.empty()) {
    const double ir = 1.0 / r;
    const Vec3 u{d[0] * ir, d[1] * ir, d[2] * ir};
    std::array<std::array<double, 28>, 7> mono;
    monomials(u, pm.lmax, mono);
    const double* P = pm.pool.data() + c.poly;
    const std::vector<QuadTable>& rval = *pm.rval;
    for (const AtomPotential::Level& lv : a.levels) {
      const int n = nmono(lv.l);
      const double* m = mono[static_cast<size_t>(lv.l)].data();
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += P[k] * m[k];
      const QuadTable& t = rval[static_cast<size_t>(lv.table)];
      v += s * rval_whole(t, lv.kp * r, lv.l);
      P += n;
    }
  }
  return v;
}

}  // namespace

PotTypeParts pot_type_parts(const std::string& pottype) {
  const std::string t = vt::trim(pottype);
  PotTypeParts p;
  auto levels = [&](int a, int b) {
    p.lmin = a;
    p.lmax = b;
  };
  if (t == "TOT") {
    p.nuc = p.core = p.pval = 1.0;
    levels(0, 6);
  } else if (t == "DEF") {
    p.pval = 1.0;
    p.nval = -1.0;
    levels(0, 6);
  } else if (t == "DPS" || t == "DFS") {
    p.pval = 1.0;
    p.nval = -1.0;
    levels(0, t == "DPS" ? 1 : 0);
  } else if (t == "DFV") {
    p.pval = 1.0;
    p.nval = -1.0;
  } else if (t == "VAL") {
    p.pval = 1.0;
    levels(0, 6);
  } else if (t == "SPH") {
    p.nuc = p.core = p.pval = 1.0;
    levels(0, 0);
  } else if (t == "NEU") {
    p.nuc = p.core = p.nval = 1.0;
  } else if (t == "NVA") {
    p.nval = 1.0;
  } else if (t == "NCV") {
    p.core = p.nval = 1.0;
  } else if (t == "NUC") {
    p.nuc = 1.0;
  } else if (t == "COR") {
    p.core = 1.0;
  } else if (t == "C+N") {
    p.nuc = p.core = 1.0;
  } else if (t == "MUL") {
    levels(1, 6);
  } else if (t == "COU") {
    p.coulomb = true;
  } else if (t == "P00" || t == "DIP" || t == "QUA" || t == "OCT" || t == "HEX" || t == "32P" || t == "64P") {
    const int l = t == "P00" ? 0 : t == "DIP" ? 1 : t == "QUA" ? 2 : t == "OCT" ? 3 : t == "HEX" ? 4 : t == "32P" ? 5 : 6;
    levels(l, l);
  } else {
    p.unit = true;  // UNI, CRY and any other word
  }
  return p;
}

void build_potential_model(VZernaState& st, const std::string& type, PotentialModel& pm, bool taper) {
  const Molecule& mol = st.params.dens_molecul;
  const auto& chem = st.atomtypemodule.chemicallist;
  const int nchem = static_cast<int>(chem.size());
  PotentialModule& mod = st.potential;
  pm = PotentialModel();
  pm.type = vt::trim(type);
  pm.parts = pot_type_parts(type);
  pm.piam = &mod.piam_q;
  pm.rval = &mod.rval_q;
  pm.taper = taper;
  pm.whole_copies = mod.whole_copies;
  const PotTypeParts& tp = pm.parts;
  pm.atoms.assign(static_cast<size_t>(mol.natm), AtomPotential{});
  for (int ia = 0; ia < mol.natm; ++ia) {
    const AtomType& a = mol.atom[static_cast<size_t>(ia)];
    AtomPotential& ap = pm.atoms[static_cast<size_t>(ia)];
    const double w = occupancy_weight(a);
    ap.q = w * a.pa[0];
    const int s = a.nsf - 1;
    if (tp.unit || tp.coulomb || s < 0 || s >= nchem) continue;
    int v = valence_species(mol, ia + 1) - 1;
    if (v < 0 || v >= nchem) v = s;
    const ChemicalType& cs = chem[static_cast<size_t>(s)];
    const bool kset = a.nfk >= 1 && a.nfk <= static_cast<int>(mol.kappa.size());
    const double kappa = kset ? mol.kappa[static_cast<size_t>(a.nfk - 1)].kap1 : 1.0;
    std::array<double, 7> kp{1, 1, 1, 1, 1, 1, 1};
    if (kset) kp = mol.kappa[static_cast<size_t>(a.nfk - 1)].kap2;
    ap.z = tp.nuc * w * get_z_atomic_2(st, a.nsf, chem);
    if (tp.core != 0.0) {
      ap.core = 2 * s;
      ap.fcore = tp.core * w;
    }
    if (a.core_only) {  // such an atom is its core alone
      if (ap.core >= 0) {
        QuadTable t = mod.piam_q[static_cast<size_t>(ap.core)];
        for (double& c : t.c) c *= ap.fcore;
        ap.sph = static_cast<int>(pm.sph_tables.size());
        pm.sph_tables.push_back(std::move(t));
      }
      continue;
    }
    if (tp.pval != 0.0 && kset && mol.kappa[static_cast<size_t>(a.nfk - 1)].ell)
      errorw(st, ia + 1, "THE POTENTIAL OF AN ELLIPTICAL KAPPA SET IS NOT COMPUTED: ATOM " + fullatom(st, ia + 1),
             "its valence shell has no spherical potential table",
             "give the atom a spherical kappa set for the potential");
    if (tp.pval != 0.0) {
      ap.valk = 2 * v + 1;
      ap.kappa = kappa;
      ap.fvalk = tp.pval * w * kappa * a.pa[0];
    }
    if (tp.nval != 0.0) {
      ap.valn = 2 * s + 1;
      ap.fvaln = tp.nval * w * cs.nval;
    }
    if (ap.core >= 0 || ap.valn >= 0) {
      const QuadTable& ref = mod.piam_q[static_cast<size_t>(ap.core >= 0 ? ap.core : ap.valn)];
      QuadTable t = ref;
      for (size_t k = 0; k < t.c.size(); ++k)
        t.c[k] = (ap.core >= 0 ? ap.fcore * mod.piam_q[static_cast<size_t>(ap.core)].c[k] : 0.0) +
                 (ap.valn >= 0 ? ap.fvaln * mod.piam_q[static_cast<size_t>(ap.valn)].c[k] : 0.0);
      ap.sph = static_cast<int>(pm.sph_tables.size());
      pm.sph_tables.push_back(std::move(t));
    }
    // Levels: P00 always, higher orders up to the atom's own level.
    for (int l = std::max(tp.lmin, 0); l <= tp.lmax && l <= kMaxOrder; ++l) {
      if (l >= 1 && l + 1 > a.npol) continue;
      HomPoly poly;
      poly.l = l;
      bool any = false;
      if (l == 0) {
        any = a.pa[1] != 0.0;
        poly.c[0] = a.pa[1] * 0.07957747154594767;  // P00 / (4 pi)
      } else {
        for (int row = 1; row <= 2 * l + 1; ++row) {
          const double pop = a.pa[static_cast<size_t>(l * l + row)];
          if (pop == 0.0) continue;
          any = true;
          const HomPoly d = deformation_function(l, row);
          for (int m = 0; m < nmono(l); ++m) poly.c[static_cast<size_t>(m)] += pop * d.c[static_cast<size_t>(m)];
        }
      }
      if (!any) continue;
      const double kl = kp[static_cast<size_t>(l)];
      for (double& c : poly.c) c *= constantes::fpi * kl * w;
      ap.levels.push_back({l, kl, 7 * v + l});
      ap.local.push_back(poly.c);
      pm.lmax = std::max(pm.lmax, l);
    }
  }
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  Mat3 Pinv{};
  inverse_matrice3_3(st, mod.frame, Pinv);
  const auto& dloc = st.densitymodule.dloc;
  for (const AtomContrib& e : st.atom_contrib.contrib_elec) {
    const int ia = e.id_nato - 1;
    if (ia < 0 || ia >= mol.natm) continue;
    CopyPotential c;
    c.pos = e.atomuv;
    c.atom = ia;
    c.poly = pm.pool.size();
    const AtomPotential& ap = pm.atoms[static_cast<size_t>(ia)];
    if (!ap.levels.empty()) {
      const Mat3 M = copy_frame_matrix(st, e, dloc[static_cast<size_t>(ia)], G, Pinv);
      for (size_t q = 0; q < ap.levels.size(); ++q) {
        HomPoly loc;
        loc.l = ap.levels[q].l;
        loc.c = ap.local[q];
        const HomPoly S = loc.l == 0 ? loc : transform(loc, M);
        for (int m = 0; m < nmono(S.l); ++m) pm.pool.push_back(S.c[static_cast<size_t>(m)]);
      }
    }
    pm.copies.push_back(c);
  }
}

void potentials_setup(VZernaState& st, const ContribList& contrib, int nat, bool whole_copies) {
  chk(st, "start electrostatic potential preparation: ");
  Molecule& mol = st.params.dens_molecul;
  chempops(st);
  eleradial(st);
  eleiampot(st);
  DensityModule& dm = st.densitymodule;
  create_multipoles(st, dm.plmoe, mol.natm);
  plm_rotation(st, dm.plmoe, mol);
  AtomContribModule& ac = st.atom_contrib;
  if (&contrib != &ac.contrib_elec) ac.contrib_elec = contrib;
  ac.natelec = nat;
  write_multipol(dm.plmoe, mol, stream_of(st, Stream::check));
  plm_normalised(dm.plmoe, mol, "ELEC");
  const Mat3& V = st.planmodule.vecpl;
  chk(st, fio::fmt("(/A/)", {" TRANSFORM ATOM (XYZ) TO V-AXES, A-UNITS"}));
  for (int r = 0; r < 3; ++r) chk(st, fio::fmt("(3(E15.6))", {V[r][0], V[r][1], V[r][2]}));
  PotentialModule& pm = st.potential;
  // The list was placed by the grid frame of the current set-up.
  pm.frame = std::fabs(det3(V)) > 1e-12 ? V : mol.fract2orth;
  pm.whole_copies = whole_copies;
  build_potential_model(st, st.calcul_option.pottype, pm.model, true);
  // The one-entry terms belong to the list just set up.
  pm.atom_model = PotentialModel();
  pm.ready = true;
  chk(st, "done electrostatic potential preparation");
}

double eval_potential(const PotentialModel& pm, const Vec3& x) {
  if (pm.parts.unit) return 1.0;
  const double lim = constantes::pot_limit, lim2 = lim * lim, start = lim - kTaperWidth;
  double sum = 0.0;
  if (pm.whole_copies) {
    for (const CopyPotential& c : pm.copies) {
      const Vec3 d{x[0] - c.pos[0], x[1] - c.pos[1], x[2] - c.pos[2]};
      const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (r2 < kInner * kInner) continue;
      sum += copy_term(pm, c, d, std::sqrt(r2));
    }
    return sum;
  }
  for (const CopyPotential& c : pm.copies) {
    const Vec3 d{x[0] - c.pos[0], x[1] - c.pos[1], x[2] - c.pos[2]};
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (r2 > lim2 || r2 < kInner * kInner) continue;
    const double r = std::sqrt(r2);
    double w = 1.0;
    if (pm.taper && r > start) w = (std::cos(constantes::tpi * (r - start)) + 1.0) * 0.5;
    sum += w * copy_term(pm, c, d, r);
  }
  return sum;
}

double potentials(VZernaState& st, const Vec3& xyz) {
  PotentialModule& pm = st.potential;
  if (pm.model.type != vt::trim(st.calcul_option.pottype))
    build_potential_model(st, st.calcul_option.pottype, pm.model, true);
  return eval_potential(pm.model, xyz);
}

PointField potential_field(VZernaState& st) {
  PointField f;
  f.value = [&st](const Vec3& r) { return potentials(st, r); };
  f.code = "POT";
  return f;
}

double atom_potential(VZernaState& st, const Vec3& xyz, int ic, const std::string& type) {
  PotentialModel& one = st.potential.atom_model;  // rebuilt when the type or the list changes
  // Called per quadrature point: compare the trimmed type without a copy.
  std::string_view t(type);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (std::string_view(one.type) != t || one.piam != &st.potential.piam_q ||
      one.copies.size() != st.atom_contrib.contrib_elec.size())
    build_potential_model(st, std::string(t), one, false);
  if (one.parts.unit) return 1.0;
  if (ic < 1 || static_cast<size_t>(ic) > one.copies.size()) return 0.0;
  const CopyPotential& c = one.copies[static_cast<size_t>(ic - 1)];
  const Vec3 d{xyz[0] - c.pos[0], xyz[1] - c.pos[1], xyz[2] - c.pos[2]};
  const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (r < kInner) return 0.0;
  return copy_term(one, c, d, r);
}

double potentialspheric(VZernaState& st, double r, int s, double kappa, double p, double occ, const std::string& type) {
  const auto& q = st.potential.piam_q;
  const std::string t = vt::trim(type);
  const QuadTable& core = q[static_cast<size_t>(2 * (s - 1))];
  const QuadTable& val = q[static_cast<size_t>(2 * (s - 1) + 1)];
  const double z = get_z_atomic_2(st, s, st.atomtypemodule.chemicallist);
  double v;
  if (t == "NUC")
    v = z / r;
  else if (t == "COR")
    v = piam_at(core, r);
  else if (t == "C+N")
    v = z / r + piam_at(core, r);
  else if (t == "VAL" || t == "NVA")
    v = kappa * p * piam_at(val, kappa * r);
  else if (t == "NCV")
    v = piam_at(core, r) + kappa * p * piam_at(val, kappa * r);
  else
    v = z / r + piam_at(core, r) + kappa * p * piam_at(val, kappa * r);
  return v * occ;
}

}  // namespace vzerna
