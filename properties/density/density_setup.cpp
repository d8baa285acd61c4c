// Set-up of a density calculation (kept operators, grid, contributing
// atoms, frames, multipole tables, the evaluator) and the density at a
// point as the commands call it.
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/density/multipoles.h"
#include "properties/grids/grids.h"
#include "properties/model/library.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Turns the run's options into a ready density evaluator and serves the density at a point from
// it. A command goes through the full preparation: symmetry operators, grid, removal of copies far
// from the grid, contributing list, then the multipole tables and the model. All of it lives in
// the shared state, so the point functions give the density of the last set-up and must come after
// it. An interpolation set-up adds a radial table for each contributing entry.
void note_negative_density(VZernaState& st, const Vec3& r, double rho) {
  int& n = st.calcul_option.neg_dens;
  ++n;
  // Points 1 to 99 are printed one by one, point 100 prints the closing line, and later ones are
  // only counted.
  if (n < 100)
    chk(st, fio::fmt("(A,3F8.3,A,F11.6)", {"At point r=", r[0], r[1], r[2], " total electron density is negative!", rho}));
  else if (n == 100)
    chk_free(st, {" etc... + more negative points ..."});
}

double density(VZernaState& st, const Vec3& r) {
  const double rho = eval_density_value(st.densitymodule.model, r);
  // Only the total density is expected to be positive; deformation types are differences and go
  // below zero normally. This branch changes the counter in st, so the call is not a pure read as
  // eval_density_value is.
  if (rho < 0.0 && vt::trim(st.calcul_option.denstype) == "TOT") note_negative_density(st, r, rho);
  return rho;
}

void density_derivs(VZernaState& st, const Vec3& r, DensityDerivs& out) {
  eval_density(st.densitymodule.model, r, 2, out);
}

// The lambdas hold st by reference, so the field must not outlive it, and they use whichever model
// is current when called. Because derivs is filled, the gradient and Hessian routines take the
// analytic path rather than stencils.
PointField density_field(VZernaState& st) {
  PointField f;
  f.value = [&st](const Vec3& r) { return density(st, r); };
  f.derivs = [&st](const Vec3& r, DensityDerivs& d) { density_derivs(st, r, d); };
  f.code = "DEN";
  return f;
}

CopyScope copy_scope(const std::string& kwdsym) {
  const std::string k = vt::trim(kwdsym);
  if (k == "AUTO") return CopyScope::crystal;
  if (k == "XTAL") return CopyScope::crystal_less_reference;
  return CopyScope::list;
}

void density_setup(VZernaState& st, ContribList list, int n, CopyScope scope) {
  Molecule& mol = st.params.dens_molecul;
  DensityModule& dm = st.densitymodule;
  // The replacement is written into the stored molecule, so every later step reads 1 too.
  for (AtomType& a : mol.atom)
    if (a.amu == 0.0) a.amu = 1.0;
  create_multipoles(st, dm.plmo, mol.natm);
  plm_rotation(st, dm.plmo, mol);
  AtomContribModule& ac = st.atom_contrib;
  destroy_atomcontrib(ac.contrib_dens);
  ac.contrib_dens = std::move(list);
  ac.natdens = n;
  const std::string t = vt::trim(st.calcul_option.denstype);
  // Column 0 is kept and the 49 others are cleared, which leaves these two types no angular terms.
  // The tables are cleared after their rotation and before they are written out and normalised.
  if (t == "SPH" || t == "NEU")
    for (auto& row : dm.plmo)
      for (size_t j = 1; j < 50; ++j) row[j] = 0.0;
  chempops(st);
  const auto& chem = st.atomtypemodule.chemicallist;
  for (int i = 0; i < mol.natm; ++i) {
    const AtomType& a = mol.atom[static_cast<size_t>(i)];
    // nsf counts from 1; a number outside the chemical list gives a valence of 0 instead of an
    // access out of range.
    const double nval = a.nsf >= 1 && static_cast<size_t>(a.nsf) <= chem.size() ? chem[static_cast<size_t>(a.nsf - 1)].nval : 0.0;
    chk(st, fio::fmt("(I4,2A,F6.0)", {i + 1, " NVAL ", vt::pad(a.atom, 5), nval}));
  }
  // Written before plm_normalised changes the table, so the output shows the values as they stood
  // before normalisation.
  write_multipol(dm.plmo, mol, stream_of(st, Stream::check));
  plm_normalised(dm.plmo, mol, "STAT");
  double sum = 0.0;
  for (const AtomType& a : mol.atom) sum += get_pop_val_1(chem, a.nsf, stream_of(st, Stream::listing));
  chk(st, fio::fmt("(A,F15.3)", {"sum val electron", sum}));
  // The list was placed by the grid frame of the current set-up.
  const bool grid = std::fabs(det3(st.planmodule.vecpl)) > 1e-12;
  // A singular vecpl means that no grid frame is set: the molecule's own orthogonal frame is used,
  // with a zero origin.
  const Mat3& P = grid ? st.planmodule.vecpl : mol.fract2orth;
  build_density_model(st, ac.contrib_dens, P, dm.model, scope, grid ? st.planmodule.tvx : Vec3{});
  dm.ready = true;
}

void keep_copies_near_grid(VZernaState& st, const Molecule& mol) {
  SymmModule& sm = st.symmmodule;
  // The explicit codes were listed as given; CELL lists none.
  if (copy_scope(sm.kwdsym) == CopyScope::list) return;
  const std::string kind = vt::pad(st.calcul_option.grdmode, 2);
  if (kind == "XP" || kind == "XD" || kind == "CU" || kind == "IN" || kind == "PL") {
    const GridModule& g = st.gridmodule;
    double u0 = 0.0, v0 = 0.0;
    matricedimopt(st, u0, v0);
    if (std::fabs(det3(st.atoplan.matrpass)) > 1e-12) {
      const Vec3 lo{u0, v0, g.uuvvww[2]};
      // n points span n - 1 steps: with nnx = 101 and dux = 0.1 the box ends 10 beyond u0.
      const Vec3 hi{u0 + (g.nnx - 1) * g.dux, v0 + (g.nny - 1) * g.duy, g.uuvvww[2] + (g.nnz - 1) * g.duz};
      const CalcFrame frame{st.planmodule.vecpl, st.planmodule.tvx};
      sm.keep = copies_near_box(st, sm.keep, mol, mol.maskatom, frame, st.atoplan.matrpass, lo, hi,
                                AtomContribModule::lim_dist);
      // Repeated because the kept set has just been replaced, and its derived matrices must match
      // the reduced list.
      transformatrix(st, sm.keep.rot, sm.keep.trans, sm.keep.nsym);
    }
  }
  list_kept_operators(st);
}

void dens_prepar(VZernaState& st, const std::string& keyword) {
  chk(st, "start Dens_prepar");
  prepar_sym(st, keyword, true);
  SymmModule& sm = st.symmmodule;
  Molecule& mol = st.params.dens_molecul;
  prepargrid(st);
  ContribList list;
  int n = 0;
  // Read after prepargrid, so that the copies are placed in the frame of the current grid.
  const CalcFrame frame{st.planmodule.vecpl, st.planmodule.tvx};
  // CRIT does not trim the copies to a grid box; it only lists the operators it keeps.
  if (keyword != "CRIT")
    keep_copies_near_grid(st, mol);
  else if (copy_scope(sm.kwdsym) != CopyScope::list)
    list_kept_operators(st);
  symopatome2(st, sm.keep, mol, list, n, "CONTRIB", sm.kwdsym, sm.keep.nsym * mol.natm,
              mol.maskatom, frame);
  density_setup(st, std::move(list), n, copy_scope(sm.kwdsym));
  chk(st, "done Dens_prepar");
}

void density_interp_setup(VZernaState& st, ContribList list, int n) {
  density_setup(st, std::move(list), n);
  AtomContribModule& ac = st.atom_contrib;
  // The spherical total density of each entry (its own atom only).
  const std::string saved = st.calcul_option.denstype;
  // build_density_model takes the type from the options, so the type is switched for this one
  // build and put back right after it.
  st.calcul_option.denstype = "SPHC";
  DensityModel sph;
  const Mat3& P = std::fabs(det3(st.planmodule.vecpl)) > 1e-12 ? st.planmodule.vecpl : st.params.dens_molecul.fract2orth;
  const ContribList one = ac.contrib_dens;
  build_density_model(st, one, P, sph);
  st.calcul_option.denstype = saved;
  ac.rfunc.assign(static_cast<size_t>(ac.natdens) * 161, 0.0);
  // Each copy's whole spherical density, out to the 8 A of the table.
  for (size_t i = 0; i < sph.copies.size() && i < static_cast<size_t>(ac.natdens); ++i)
    for (int h = 0; h < 161; ++h) {
      // The density sampled is spherical, so stepping along x alone gives the whole radial
      // profile. The 160 steps cover 8 A, 0.05 A each, so h = 20 lies 1 A from the centre.
      const Vec3 p{sph.copies[i].pos[0] + h * AtomContribModule::step, sph.copies[i].pos[1], sph.copies[i].pos[2]};
      // Each entry owns 161 consecutive values: entry 2 at h = 10 is element 332.
      ac.rfunc[i * 161 + static_cast<size_t>(h)] = eval_copy_density(sph, i, p);
    }
}

}  // namespace vzerna
