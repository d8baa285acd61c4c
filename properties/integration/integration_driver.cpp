// The integration driver: the save question and grid storage, the unit
// factor and cell volume of the property pair, the dispatch on the
// integration type, the nuclear term of energies, the grid file and the
// summary lines.
#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/grids/grids.h"
#include "properties/integration/basins.h"
#include "properties/integration/integration.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Turns a grid already prepared in the program state into one number: an electron count, an
// integrated potential or an interaction energy. The driver copies origin, steps and frame matrix
// into a GridFrame, picks unit factor and sign from which of the two keywords is UNI, and hands
// over to the rule named by type_integr. The basin types first choose an exact integrand, a fast
// form and the field whose basins are followed. Integrands read the keywords, density model and
// potential evaluator from the shared state, so the set-up must have run before. Energies gain
// their nuclear term after the electronic integral.
double Integrand::operator()(const std::array<double, 3>& r) const {
  if (dens_zero) return 0.0;
  double v = sign;
  if (!dens_unit) v *= density(*st, r);
  if (!pot_unit) v *= st->integration.potential.potentials(*st, r);
  return v;
}

// The keywords come from calcul_option, where they may be blank-padded ("TOT "), hence the trim.
// Only calc_kind sets the sign: ENER gives -rho V, the electrons' negative charge, anything else
// +1. NUC makes the integrand zero everywhere, which leaves an energy with its nuclear term alone.
Integrand make_integrand(VZernaState& st, const std::string& calc_kind) {
  Integrand f;
  f.st = &st;
  const std::string d = vt::trim(st.calcul_option.denstype), p = vt::trim(st.calcul_option.pottype);
  f.dens_unit = d == "UNI";
  f.dens_zero = d == "NUC";
  f.pot_unit = p == "UNI";
  f.sign = vt::pad(calc_kind, 4) == "ENER" ? -1.0 : 1.0;
  // Calling an empty std::function throws, so an absent potential is reported here and not in the
  // middle of a grid rule.
  if (!f.pot_unit && !st.integration.potential.potentials)
    errorw(st, 0, " COMMAND NOT AVAILABLE IN THIS BUILD OF VZerna :", "potential integrand",
           " the electrostatic potentials are not part of this build");
  return f;
}

namespace {

// The integrand, its fast form and the field whose basins are followed, for
// the basin types. The fast density is the total density: it stands for the
// integrand only when the total density is integrated.
void basin_types(VZernaState& st, const std::string& type, const GridFrame& f, bool keep, double& result,
                 const std::vector<char>& flags, int count, const ContribList& list) {
  const CalculOption& co = st.calcul_option;
  const std::string ct = vt::trim(co.calctyp);
  const PointFn fastrho = [&st](const Vec3& r) { return topo_fastrho(st, r); };
  const PointFn precise = [&st](const Vec3& r) { return density(st, r); };
  PointFn potential;
  // Stays empty without the service: a lambda around an absent function would itself count as
  // present and pass the test before the basin call.
  if (st.integration.potential.potentials)
    potential = [&st](const Vec3& r) { return st.integration.potential.potentials(st, r); };
  PointFn integrand, fast;
  if (ct == "V") {
    integrand = fast = potential;
  } else if (ct == "E") {
    // Captured by value, since the Integrand is local to this branch while the function outlives
    // it.
    const Integrand e = make_integrand(st, "ENER");
    integrand = fast = [e](const Vec3& r) { return e(r); };
  } else {
    integrand = precise;
    fast = vt::trim(co.denstype) == "TOT" ? fastrho : precise;
  }
  // Density basins of a density: every function only reads the model, so
  // the cells can be shared out to threads; the negative densities met are
  // noted afterwards in cell order. A potential over density basins: its
  // shared evaluator only reads the model, so those cells are shared too.
  // The potential's own basins (a potential or a density over them) follow
  // the shared evaluator too: their labels and cells go to the team.
  const PotentialServices& ps = st.integration.potential;
  // Whether the potential's own basins can follow the shared evaluator. An energy is excluded, and
  // so keeps its unshared integrand and runs with parallel false.
  const bool pot_basins = type == "ZV" && ct != "E" && ps.shared_potential;
  const bool dens_cells = (type == "ZC" || pot_basins) && ct != "V" && ct != "E";
  const bool pot_cells = (type == "ZC" || pot_basins) && ct == "V" && ps.shared_potential;
  // Taken once, after the potential set-up, because it reads the evaluator of the last set-up.
  const PointFn shared_pot = pot_cells || pot_basins ? ps.shared_potential(st) : PointFn();
  if (dens_cells) {
    const bool tot = vt::trim(co.denstype) == "TOT";
    const PointFn shared = [&st, tot](const Vec3& r) {
      const double rho = eval_density_value(st.densitymodule.model, r);
      if (rho < 0.0 && tot) {
        // With a sink in place the point is only collected, and the state is left untouched while
        // cells are being evaluated; otherwise it is noted at once. Only the total density is
        // watched: a partial one such as a deformation density is negative in places by nature.
        if (negative_density_sink != nullptr)
          negative_density_sink->push_back({r, rho});
        else
          note_negative_density(st, r, rho);
      }
      return rho;
    };
    integrand = shared;
    // For TOT, fast remains topo_fastrho; any other density must replace the unshared form here
    // too, or the threads would still call density().
    if (!tot) fast = shared;
  } else if (pot_cells) {
    integrand = fast = shared_pot;
  }
  const bool parallel = dens_cells || pot_cells;
  const PathField field = type == "ZC" ? fast_density_field(st) : pot_basins ? PathField(shared_pot) : PathField(potential);
  if (!integrand || !field)
    errorw(st, 0, " COMMAND NOT AVAILABLE IN THIS BUILD OF VZerna :", "INTE " + type + " with potentials",
           " the electrostatic potentials are not part of this build");
  // The origin goes in with w0 first, unlike the u, v, w order of GridFrame.
  topo_integor5zoom4x3basc(st, integrand, fast, field, f.w0, f.u0, f.v0, f.dV, f.factor, result, keep, flags, count,
                           list, parallel);
}

}  // namespace

// Expects grid, symmetry, contributing atoms and evaluators to be set up; flags and list serve the
// basin types only. netot is written by O1 alone and otherwise keeps the caller's value.
void integration(VZernaState& st, const std::string& dens_in, const std::string& pot_in, double& result,
                 double& netot, std::vector<char>& flags, int count, const ContribList& list) {
  GridModule& g = st.gridmodule;
  const Molecule& m = st.params.dens_molecul;
  CalculOption& co = st.calcul_option;
  const std::string dens = vt::pad(vt::head(dens_in, 3), 3), pot = vt::pad(vt::head(pot_in, 3), 3);
  chk(st, "start integration ");
  // Widened before multiplying: 2000 points a side make 8e9, beyond a 32-bit int.
  const long long npts = static_cast<long long>(g.nnx) * g.nny * g.nnz;
  std::string save;
  // The default answer turns to N above a million points: 100 x 100 x 100 still offers Y, 101 x
  // 101 x 101 (1030301) offers N.
  askanswer_char(st, save, 1, npts > 1000000 ? "N" : "Y", true, " Do you want to save the grid ? [Y]/N : ",
                 " saving Grid : ", 1, {"Y", "N"});
  int full = 0;
  if (save == "Y") {
    try {
      g.gridvalue.assign(static_cast<size_t>(npts), 0.0);
      full = 1;
    } catch (const std::bad_alloc&) {
      // Room for the whole grid was refused: the vector falls back to a single plane and full
      // stays 0, although the answer remains Y.
      g.gridvalue.clear();
      g.gridvalue.shrink_to_fit();
      try {
        g.gridvalue.assign(static_cast<size_t>(g.nnx) * g.nny, 0.0);
      } catch (const std::bad_alloc&) {
        erralloc(st, "GRIDVALUE", "integration");
      }
    }
  } else {
    g.gridvalue.assign(1, 0.0);
  }
  GridFrame f;
  matricedimopt(st, f.u0, f.v0);
  f.w0 = g.uuvvww[2];
  f.nnx = g.nnx;
  f.nny = g.nny;
  f.nnz = g.nnz;
  f.du = g.dux;
  f.dv = g.duy;
  f.dw = g.duz;
  f.M = st.atoplan.matrpass;
  std::string kind = "STAT";
  const bool du = dens == "UNI", pu = pot == "UNI";
  // Two real keywords make an energy in kJ/mol. A density alone, or two UNI, keeps STAT and the
  // factor 1, so that a constant integrand gives the volume.
  if (!du && !pu) {
    f.factor = constantes::eea_kj;
    chk(st, fio::fmt("(A,F9.3)", {" constant for energy conversion eeA -> kJ :", f.factor}));
    kind = "ENER";
  } else if (du && !pu) {
    // From e/A to volts: a potential of 0.1 e/A becomes 1.43994 V.
    f.factor = 14.3994;
    chk(st, fio::fmt("(A,F9.3)", {" constant for potential : ", f.factor}));
  }
  lst(st, fio::fmt("(A,F10.3)", {" constant for unit conversion eeA_kJ :", f.factor}));
  f.dV = get_cell_volume(st, {g.dux, g.duy, g.duz}, m.cell_abg);
  lst(st, fio::fmt("(A,E12.3,A)", {" grid elementary volume : ", f.dV, " A**3 "}));
  const std::string type = co.type_integr;
  chk_free(st, {"integration type : ", type});
  con_free(st, {"integration type : ", type, co.calctyp});
  const bool keep = save == "Y";
  if (type == "O1") {
    integration_xp(st, kind, full, f, keep, result, netot);
  } else if (type == "Z5") {
    integor5zoom4x3(st, kind, f, keep, result);
  } else if (type == "O7") {
    integration7(st, kind, full, f, keep, result);
  } else if (type == "N7") {
    int3or7(st, kind, full, f, keep, result);
  } else if (type == "ZC" || type == "ZV") {
    basin_types(st, type, f, keep, result, flags, count, list);
  } else {
    // The type question offers no other type: no integral is reported as 0.
    errorw(st, 0, " no integration rule exists for type " + type + "; nothing is integrated");
  }
  // Tested before the nuclear term is added, so that a bad integral is reported under its own
  // type; the energy is tested again after the sum.
  refuse_nonfinite(st, {result, netot}, "INTEGRAL OF TYPE " + type);
  con_free(st, {"INTEGRATION : end of selection"});
  if (kind == "ENER") {
    const PotentialServices& ps = st.integration.potential;
    const double enuc = ps.energy_nucleus ? ps.energy_nucleus(st, dens, f.factor) : 0.0;
    lst(st, fio::fmt("(/A)", {"E_tot = Q1_nuc * POT2 + Integration Q1_elec * POT2"}));
    lst(st, fio::fmt("(A,F16.6,A)", {" contribution of nucleus to energy:", enuc, " kJ/mol"}));
    menu_line(st, fio::fmt("(/A,F16.6,A)", {" contribution of nucleus_charges to energy:", enuc, " kJ/mol"}));
    menu_line(st, fio::fmt("(A,F16.6,A)", {" contribution of nucleus_charges to energy:", enuc * 0.0007197714006031685, " e^2/A/mol"}));
    menu_line(st, fio::free_line({"( E_nuclei = sum CHARGE(nucl1) * POT2  )"}));
    lst(st, fio::fmt("(A,F16.6,A)", {" contribution of nucleus to energy:", enuc, " kJ/mol  Q1_nuc * POT2"}));
    // The integral held only the electrons of the density atoms. The factor beside the printed
    // lines takes kJ/mol to e^2/A/mol: -1000 becomes about -0.7198.
    result += enuc;
    refuse_nonfinite(st, {result, result * 0.0007197714006031685}, "ENERGY DENS_" + vt::trim(dens) + " * POT_" + vt::trim(pot));
    lst(st, fio::fmt("(/5A,F16.6,A)", {" The energy for Rho", dens, " * V", pot, " is : ", result, " kJ/mol  "}));
    lst(st, fio::fmt("(5A,F16.6,A)", {" The energy for Rho", dens, " * V", pot, " is : ", result * 0.0007197714006031685, " e^2/A /mol "}));
  }
  // keep alone is not enough: after the one-plane fallback gridvalue holds nnx * nny values, while
  // the statistics are told npts.
  if (keep && full == 1) {
    statistic_3(st, g.gridvalue, g.nnx, g.nny, g.nnz, npts, stream_of(st, Stream::listing), g.whole_cell);
    gridxp(st);
  }
  // Energies had their lines above; two UNI keywords match neither test here.
  if (!du && pu) lst(st, fio::fmt("(3A,F16.6,A)", {" integrated density ", dens, "  is : ", result, "  e "}));
  if (du && !pu)
    lst(st, fio::fmt("(3A,F16.6,A)", {" The integrated potential ", pot, "  is : ", result, " Volt*Angstrom^3 "}));
  chk(st, "done integration");
  menu_line(st, fio::fmt("(/A)", {" end of INTEGRATION"}));
}

}  // namespace vzerna
