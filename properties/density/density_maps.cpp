// Map commands of the density and their shared grid sweep: every grid point
// is placed by the frame of the current grid kind and evaluated once;
// planes are shared out to threads (each point is independent, so the
// numbers do not depend on the thread count).
#include "properties/density/density_maps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/integration/basins.h"
#include "properties/core/run_io.h"
#include "properties/core/run_threads.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/density/critical.h"
#include "properties/density/density.h"
#include "properties/density/derivatives.h"
#include "properties/grids/fourier_maps.h"
#include "properties/grids/grids.h"
#include "properties/grids/reflections.h"
#include "properties/maps/contour.h"
#include "properties/model/cell.h"
#include "properties/model/library.h"
#include "properties/model/symmetry.h"
#include "properties/potential/energy.h"
#include "properties/potential/potential.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Minimum, maximum, statistics and, for a 3D grid, the integral.
void grid_results(VZernaState& st) {
  GridModule& g = st.gridmodule;
  // The extremes start at opposite ends of the double range, so the first ordinary value replaces
  // both. An empty grid would leave them inverted, and a NaN fails both comparisons and never
  // becomes an extreme.
  g.grmax = -std::numeric_limits<double>::max();
  g.grmin = std::numeric_limits<double>::max();
  for (double v : g.gridvalue) {
    if (v > g.grmax) g.grmax = v;
    if (v < g.grmin) g.grmin = v;
  }
  lst(st, fio::fmt("(/A,2F15.6)", {" min & max  of grid", g.grmin, g.grmax}));
  const long long n = static_cast<long long>(g.points());
  const GridStats s = statistic_3(st, g.gridvalue, g.nnx, g.nny, g.nnz, n, stream_of(st, Stream::listing),
                                  g.whole_cell);
  if (g.nnz > 1) {
    const Molecule& m = st.params.dens_molecul;
    // The integral is the point count times the volume of one step box times the mean: 1000
    // points, a box of 0.008 and a mean of 0.5 give 4. A grid with a single plane has no third
    // step to integrate over and skips this.
    const double dvol = get_cell_volume(st, {g.dux, g.duy, g.duz}, m.cell_abg);
    lst(st, fio::fmt("(/A,F15.6)", {" summation over volume :", static_cast<double>(n) * dvol * s.mean}));
    lst(st, fio::fmt("(/A,F15.6)", {" dvol", dvol}));
    lst(st, fio::fmt("(/A,I12)", {" Nxyz", n}));
  }
}

// The writer of the current grid kind (planes are written by the caller).
void write_box(VZernaState& st, bool xd_as_xplor) {
  const std::string k = vt::pad(st.calcul_option.grdmode, 2);
  // XD shares the XP writer only when the caller allows it. A kind outside XP, XD, CU and IN, PL
  // included, passes through without output, which is why callers deal with planes first.
  if (k == "XP" || (k == "XD" && xd_as_xplor)) gridxp(st);
  if (k == "CU" || k == "IN") gridcube(st);
}

// The type is kept blank-padded, as in the "TOT " that prolaplac stores, so it is trimmed before
// the comparison.
bool total_density(const VZernaState& st) { return vt::trim(st.calcul_option.denstype) == "TOT"; }

}  // namespace

// Fills the whole grid from f, plane by plane. With thread_safe set, f is called from several
// threads at once and must not change shared state; otherwise one thread does the work. The
// argument extremes selects the search per plane: 0 none, 1 only when the grid is a single plane,
// 2 on every plane. The value array must already hold nnx*nny*nnz elements, since nothing here
// resizes it.
void grid_sweep(VZernaState& st, const std::function<double(const Vec3&)>& f, bool thread_safe, int extremes) {
  GridModule& g = st.gridmodule;
  std::fill(g.gridvalue.begin(), g.gridvalue.end(), 0.0);
  double u0 = 0.0, v0 = 0.0;
  matricedimopt(st, u0, v0);
  // A local copy, taken after matricedimopt has run, so the workers share a constant matrix
  // instead of reading it from the state.
  const Mat3 M = st.atoplan.matrpass;
  const double w0 = g.uuvvww[2];
  // The run's thread limit.
  const int nthreads = thread_safe ? std::min(run_threads(st), std::max(g.nnx, 1)) : 1;
  for (int iz = 0; iz < g.nnz; ++iz) {
    const double w = w0 + iz * g.duz;
    loopnnz(st, iz + 1);
    // Handles the half-open range of ix from "from" up to but excluding "to". Ranges given to
    // different threads do not overlap, so no two of them write the same element and no lock is
    // needed.
    auto rows = [&](int from, int to) {
      for (int ix = from; ix < to; ++ix) {
        const double u = u0 + ix * g.dux;
        for (int iy = 0; iy < g.nny; ++iy) {
          const double v = v0 + iy * g.duy;
          // The point is built in grid coordinates (u, v, w) and turned by the matrix into the
          // coordinates f expects.
          g.at(ix, iy, iz) = f(mat_vec(M, {u, v, w}));
        }
      }
    };
    if (nthreads <= 1) {
      rows(0, g.nnx);
    } else {
      // Rounded up so that the chunks cover every row. With nnx = 10 and 4 threads the chunk is 3,
      // giving 0-3, 3-6, 6-9 and 9-10. With nnx = 5 the chunk is 2, and the fourth thread would
      // start at 6 with its end cut to 5, so its loop does nothing.
      const int chunk = (g.nnx + nthreads - 1) / nthreads;
      run_parallel(st, nthreads, [&](int t, int) { rows(t * chunk, std::min(g.nnx, t * chunk + chunk)); });
    }
    // Runs once the plane is filled. Planes lie one after another in the array, so plane iz starts
    // at nnx*nny*iz: 100 by 50 points put plane 2 at element 10000. The cast comes first so the
    // product is not formed in int.
    if (extremes == 2 || (extremes == 1 && g.nnz == 1))
      findmaxmin(st, g.nnx, g.nny, g.gridvalue.data() + static_cast<size_t>(g.nnx) * g.nny * iz, iz + 1, g.dux, g.duy);
  }
}

// Prepares the Fourier data, then wraps the transform as a field. The lambda keeps a reference to
// the state, so the field must not outlive it. No derivs is assigned here, and charj2grad looks at
// that member to decide on threads.
PointField fourier_point_field(VZernaState& st, const std::string& word) {
  chk(st, "fourier preparation for gradient ");
  std::string coef = "   ";
  four_prepar(st, "   ", coef);
  charj1four(st, word);
  hkldiffobscal(st);
  tf_prepare(st);
  PointField f;
  f.value = [&st](const Vec3& r) { return fourier_transform(st, r); };
  f.code = "DEN";
  f.nuclear = st.datamodule.nuclear;
  return f;
}

// Maps the density from the model already in the state, so that model must be prepared first, as
// prostatdens does through dens_prepar.
void charj2dens(VZernaState& st) {
  chk(st, " start charj2Dens");
  const DensityModel& dm = st.densitymodule.model;
  grid_sweep(st, [&dm](const Vec3& r) { return eval_density_value(dm, r); }, true, 1);
  // Negative total densities, reported in the order of the sweep.
  if (total_density(st)) {
    // A separate serial pass after the sweep: reporting from inside the worker threads would mix
    // the order of the points from run to run.
    GridModule& g = st.gridmodule;
    double u0 = 0.0, v0 = 0.0;
    // The sweep keeps its origin in local variables, so the same call is repeated to recover the
    // coordinates of each grid point.
    matricedimopt(st, u0, v0);
    for (int iz = 0; iz < g.nnz; ++iz)
      for (int ix = 0; ix < g.nnx; ++ix)
        for (int iy = 0; iy < g.nny; ++iy)
          if (g.at(ix, iy, iz) < 0.0)
            note_negative_density(st,
                                  mat_vec(st.atoplan.matrpass, {u0 + ix * g.dux, v0 + iy * g.duy, g.uuvvww[2] + iz * g.duz}),
                                  g.at(ix, iy, iz));
  }
  grid_results(st);
  chk(st, " end charj2Dens");
}

// Static density command. The density type is asked for before dens_prepar, and the grid kind then
// decides between plane output, with its atoms located in the plane, and the box writers.
void prostatdens(VZernaState& st) {
  CalculOption& co = st.calcul_option;
  co.calctyp = "D";
  co.cal_typ_prop = "M";
  menudens(st, co.denstype);
  set_library(st);
  dens_prepar(st, "STAT");
  charj2dens(st);
  const std::string k = vt::pad(co.grdmode, 2);
  if (k == "PL") {
    const AtomContribModule& ac = st.atom_contrib;
    atominplane(st, ac.contrib_dens, ac.natdens, st.params.dens_molecul.maskatom);
    GridModule& g = st.gridmodule;
    // For this plan kind a single row of points only gets a message, while a real plane may be
    // given another output format.
    if (g.txnbplan == "S") {
      if (g.nny == 1 && g.nnz == 1) {
        con(st, " 1-dimensional grid generation");
      } else {
        menu_output_format(st);
        // The grid kind is read again from the state here and in the next test, because the format
        // menu may have changed it; k still holds the earlier value. After a switch to CU the
        // plane writer is skipped.
        if (vt::pad(co.grdmode, 2) == "CU") writegridpl2cu(st);
      }
    }
    if (vt::pad(co.grdmode, 2) == "PL") {
      writegrid2d(st);
      display(st);
    }
    return;
  }
  write_box(st, true);
}

// Plane map of a chosen function. The branches differ in their questions, set-up and evaluator,
// but share the grid preparation, the sweep and the output. The grid kind is fixed to PL at the
// start.
void maper(VZernaState& st) {
  CalculOption& co = st.calcul_option;
  set_library(st);
  co.grdmode = "PL";
  co.cal_typ_prop = "M";
  con(st, "");
  con(st, "Function to calculate ");
  con(st, "");
  con(st, "STAT: Static electron density");
  con(st, "STIN: Static electron density (interpolated)");
  con(st, "ELEC: Electrostatic potential");
  con(st, "ENER: Electrostatic energy");
  con(st, "");
  std::string answer;
  askanswer_char(st, answer, 4, "STAT", true, "Your choice [STAT] : ", "Map type :", 4, {"STAT", "STIN", "ELEC", "ENER"});
  const bool elec = answer == "ELEC", ener = answer == "ENER", stin = answer == "STIN";
  if (elec) {
    menuelec(st, co.pottype, false);
    co.calctyp = "V   ";
  } else if (ener) {
    // The potential kind and its atoms, then the density kind.
    co.calctyp = "E   ";
    menuelec(st, co.pottype, false);
    select_mask_sym(st, st.symmmodule.pot, st.params.dens_molecul.natm, st.params.dens_molecul.ndum, st.params.dens_molecul.maskelec,
                    st.params.dens_molecul.maskdum);
    // The potential's symmetry keyword is stored apart because kwdsym is used again below for the
    // atoms contributing to the density.
    st.symmmodule.kwd_pot = st.symmmodule.kwdsym;
    menudens(st, co.denstype);
  } else {
    density_prev(st);
  }
  // set_geom: the symmetry and plane questions and the contributing atoms.
  chk(st, " start charj2func");
  symtokeep(st, nullptr, !elec);
  // The grid has to be laid out before the symmetry copies are chosen by their nearness to it.
  prepargrid(st);
  SymmModule& sm = st.symmmodule;
  Molecule& mol = st.params.dens_molecul;
  ContribList list;
  int n = 0;
  const CalcFrame frame{st.planmodule.vecpl, st.planmodule.tvx};
  bool whole = false;
  if (elec)
    whole = potential_copies_about_grid(st, list, n);
  else {
    // Done before the list is built, since the limit passed next is one entry per kept operation
    // and atom: 4 operations and 30 atoms allow 120.
    keep_copies_near_grid(st, mol);
    symopatome2(st, sm.keep, mol, list, n, "CONTRIB", sm.kwdsym, sm.keep.nsym * mol.natm, mol.maskatom, frame);
  }
  if (elec) {
    potentials_setup(st, list, n, whole);
    const PotentialModel& pm = st.potential.model;
    grid_sweep(st, [&pm](const Vec3& r) { return eval_potential(pm, r); }, true, 1);
  } else if (ener) {
    // Minus the density times the potential of the other selection.
    energy_setup(st, list, n);
    // Both models are bound after energy_setup and shared by reference among the threads, which
    // only evaluate them. A density of 0.5 and a potential of 0.2 store -0.1.
    const DensityModel& dm = st.densitymodule.model;
    const PotentialModel& pm = st.potential.model;
    grid_sweep(st, [&dm, &pm](const Vec3& r) { return -eval_density_value(dm, r) * eval_potential(pm, r); }, true, 1);
  } else if (stin) {
    // The tabulated fast density the basin integration traces.
    density_interp_setup(st, std::move(list), n);
    fast_density_setup(st);
    grid_sweep(st, [&st](const Vec3& r) { return topo_fastrho(st, r); }, true, 1);
  } else {
    // The list is handed over by move and must not be read afterwards; n remains usable as a plain
    // count.
    density_setup(st, std::move(list), n, copy_scope(sm.kwdsym));
    const DensityModel& dm = st.densitymodule.model;
    grid_sweep(st, [&dm](const Vec3& r) { return eval_density_value(dm, r); }, true, 1);
  }
  grid_results(st);
  const AtomContribModule& ac = st.atom_contrib;
  // Only the pure potential map marks the potential's atoms. The energy map falls to the other
  // branch and marks those of the density.
  if (elec)
    atominplane(st, ac.contrib_elec, ac.natelec, mol.maskatom);
  else
    atominplane(st, ac.contrib_dens, ac.natdens, mol.maskatom);
  writegrid2d(st);
  display(st);
  chk(st, " end charj2func");
}

// Maps the gradient norm of a field. The grid holds squared norms, then norms, then scaled norms,
// so the order of the steps decides what each report shows.
void charj2grad(VZernaState& st, const PointField& f) {
  chk(st, " start charj2grad");
  GridModule& g = st.gridmodule;
  // Threads are used only for a field that carries derivs. The extremes are switched off because
  // the grid still holds squares at this point.
  grid_sweep(st, [&f](const Vec3& r) { return gradient_norm2(r, f); }, static_cast<bool>(f.derivs), 0);
  // The clamp keeps a tiny negative square from turning into NaN under the root.
  for (double& v : g.gridvalue) v = std::sqrt(std::max(v, 0.0));
  for (int iz = 0; iz < g.nnz; ++iz)
    findmaxmin(st, g.nnx, g.nny, g.gridvalue.data() + static_cast<size_t>(g.nnx) * g.nny * iz, iz + 1, g.dux, g.duy,
               f.nuclear);
  statistic_3(st, g.gridvalue, g.nnx, g.nny, g.nnz, static_cast<long long>(g.points()), stream_of(st, Stream::listing),
              g.whole_cell);
  // Scaled last, so the extremes and statistics above refer to the unscaled norm while the writers
  // get a tenth of it: a square of 25 is reported as 5 and written as 0.5.
  for (double& v : g.gridvalue) v *= 0.1;
}

void progradens(VZernaState& st) {
  CalculOption& co = st.calcul_option;
  co.cal_typ_prop = "M";
  const std::string title = " Gradient Norm";
  if (!st.filemodule.inpexist) {
    con(st, "");
    con(st, title + "  of Static  Electron  Density  [STAT]");
    con(st, std::string(15, ' ') + " of Electrostatic Potential    (ELEC)");
    con(st, std::string(15, ' ') + " of Fourier Electron Density   (FOUR)");
  }
  std::string answer;
  askanswer_char(st, answer, 4, "STAT", true, " Which type of " + vt::trim(title) + " [STAT] ? ", " Your choice is : ", 4,
                 {"STAT", "ELEC", "FOUR"});
  co.calctyp = "G";
  set_library(st);
  if (answer == "ELEC") {
    chk(st, "electrostatic preparation for gradient ");
    menuelec(st, co.pottype, true);
    require_point_potential(st, "GRAD");
    elec_prepar(st, "GRAD");
    chk(st, "call charj2grad POT & " + co.pottype);
    // One evaluator shared by the threads of the sweep.
    PointField f;
    const PotentialModel* pm = &st.potential.model;
    // The model is rebuilt only if its type differs from the requested one. It is rebuilt in
    // place, so the pointer captured by the lambda below stays valid.
    if (pm->type != vt::trim(co.pottype)) build_potential_model(st, co.pottype, st.potential.model, true);
    f.value = [pm](const Vec3& r) { return eval_potential(*pm, r); };
    f.code = "POT";
    charj2grad(st, f);
    if (vt::pad(co.grdmode, 2) == "PL") {
      const AtomContribModule& ac = st.atom_contrib;
      atominplane_simpl(st, ac.contrib_elec, ac.natelec, st.params.dens_molecul.maskatom);
      criticalpoint(st, "GRA2", f, "POT", st.atom_contrib.contrib_elec, st.atom_contrib.natelec);
      atominplane(st, ac.contrib_elec, ac.natelec, st.params.dens_molecul.maskatom);
      co.denstype = "ELE ";
      writegrid2d(st);
      display(st);
      return;
    }
    // The cube writer tells the potential's gradient by it, as the plane's.
    co.denstype = "ELE ";
    write_box(st, true);
    return;
  }
  const bool four = answer == "FOUR";
  PointField ff;
  std::string ftitle;
  if (four) {
    ftitle = " of Fourier Transform ";
    ff = fourier_point_field(st, "GRAD");
  } else {
    chk(st, "density preparation for gradient ");
    menudens(st, co.denstype);
    ftitle = " of Static " + co.denstype + " Electron Density ";
    dens_prepar(st, "GRAD");
  }
  if (!st.filemodule.inpexist) {
    con(st, "");
    con(st, "  Gradient" + ftitle);
    con(st, "");
  }
  chk(st, "Gradient" + ftitle);
  chk(st, "gradient start: " + zlib::printdatim());
  chk(st, four ? std::string("call charj2grad FOU & ") + "   " : "call charj2grad DEN & " + co.denstype);
  // The density field is made only here, after dens_prepar has run in the static branch; the
  // Fourier field was completed earlier.
  const PointField f = four ? ff : density_field(st);
  charj2grad(st, f);
  chk(st, "gradient end: " + zlib::printdatim());
  if (vt::pad(co.grdmode, 2) == "PL") {
    co.calctyp = "G";
    const AtomContribModule& ac = st.atom_contrib;
    atominplane_simpl(st, ac.contrib_dens, ac.natdens, st.params.dens_molecul.maskatom);
    criticalpoint(st, "GRA2", f, "DEN", st.atom_contrib.contrib_dens, st.atom_contrib.natdens);
    atominplane(st, ac.contrib_dens, ac.natdens, st.params.dens_molecul.maskatom);
    // The type becomes the first three letters of the answer and a blank, "STA " or "FOU ",
    // replacing the density type chosen in the menu. This waits until the map and critical points
    // are done.
    co.denstype = vt::head(answer, 3) + " ";
    writegrid2d(st);
    display(st);
    return;
  }
  if (four) co.denstype = "FOU ";
  write_box(st, true);
}

// Sweeps the Laplacian of the prepared density, searching extremes on every plane even in a 3D
// grid, unlike the plain density map.
void charj2lapl(VZernaState& st, const std::string& word) {
  chk(st, " start charj2lapl");
  (void)word;  // LAPL and LAPF give one Laplacian when the density is analytic
  grid_sweep(st, [&st](const Vec3& r) { return laplacian(st, r); }, true, 2);
  GridModule& g = st.gridmodule;
  statistic_3(st, g.gridvalue, g.nnx, g.nny, g.nnz, static_cast<long long>(g.points()), stream_of(st, Stream::listing),
              g.whole_cell);
}

void charj2_eigenval(VZernaState& st, const std::string& word) {
  chk(st, " start charj2_eigenval");
  const std::string w = vt::pad(word, 4);
  // LMAX gives 1, LMED gives 2 and any other word gives 3, so an unknown word is treated as the
  // last eigenvalue.
  const int k = w == "LMAX" ? 1 : w == "LMED" ? 2 : 3;
  grid_sweep(st, [&st, k](const Vec3& r) { return lambda_eigenvalue(st, r, k); }, true, 2);
  GridModule& g = st.gridmodule;
  statistic_3(st, g.gridvalue, g.nnx, g.nny, g.nnz, static_cast<long long>(g.points()), stream_of(st, Stream::listing),
              g.whole_cell);
}

void charj2_nci(VZernaState& st, const std::string&) {
  chk(st, " start charj2_nci");
  con(st, std::string("NCI isocontour surfaces may be colored") + " according to Lambda2 sign");
  grid_sweep(st, [&st](const Vec3& r) { return non_cov_int(st, r); }, true, 2);
  GridModule& g = st.gridmodule;
  statistic_3(st, g.gridvalue, g.nnx, g.nny, g.nnz, static_cast<long long>(g.points()), stream_of(st, Stream::listing),
              g.whole_cell);
}

// Shared command for the Laplacian, the eigenvalues and NCI: one density preparation serves them,
// and the word only selects the sweep and the calculation type.
void prolaplac(VZernaState& st, const std::string& word_in) {
  const std::string word = vt::pad(word_in, 4);
  CalculOption& co = st.calcul_option;
  // Gradient or basin lines only cause a warning; the contour option stays as it is and the
  // calculation goes on.
  const std::string cg = vt::trim(co.contgrad);
  if (cg == "G" || cg == "B") {
    con(st, "");
    con(st, " !!! WARNING !!! ");
    con(st, cg == "G" ? std::string(" Gradient Lines Option is activated in Contouring :") + " not pertinent for Laplacian"
                      : std::string(" Basin Lines Option is activated in Contouring :") + " not pertinent for Laplacian");
    con(st, "");
  }
  co.denstype = "TOT ";
  co.calctyp = "L";
  co.cal_typ_prop = "M";
  chk(st, "  property: " + word);
  menudens(st, co.denstype);
  set_library(st);
  dens_prepar(st, "LAPL");
  if (word == "LAPL" || word == "LAPF") {
    if (!st.filemodule.inpexist) {
      con(st, "");
      con(st, "  Laplacian of Static Total Electron Density");
      con(st, "");
    }
    chk(st, "  Laplacian of Static Total Electron Density");
    charj2lapl(st, word);
  } else if (word == "NCI ") {
    con(st, "  Non Covalent Interactions  " + word);
    co.calctyp = word;
    charj2_nci(st, word);
  } else {
    con(st, "  Lambda eigenvalue " + word);
    // Replaces the "L" set above, so later steps see the eigenvalue word as the calculation type.
    // A word not recognised earlier also arrives here.
    co.calctyp = word;
    charj2_eigenval(st, word);
  }
  if (vt::pad(co.grdmode, 2) == "PL") {
    const AtomContribModule& ac = st.atom_contrib;
    atominplane_simpl(st, ac.contrib_dens, ac.natdens, st.params.dens_molecul.maskatom);
    // The critical points are sought with the density field itself, whichever derived property
    // fills the grid.
    criticalpoint(st, "LAP2", density_field(st), "DEN", st.atom_contrib.contrib_dens, st.atom_contrib.natdens);
    atominplane(st, ac.contrib_dens, ac.natdens, st.params.dens_molecul.maskatom);
    writegrid2d(st);
    display(st);
    return;
  }
  write_box(st, true);
}

}  // namespace vzerna
