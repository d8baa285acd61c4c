// The refinement section of the CIF: computing items, the parameter file as
// refinement instructions, the least-squares description and weighting
// scheme, extinction, counts of reflections, parameters and restraints,
// goodness of fit, R factors and shift/su; with the goodness of fit for
// three parameter counts in the listing.
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "commands/cmd_text.h"
#include "exports/cif_atoms.h"
#include "exports/cif_numbers.h"
#include "exports/cif_parts.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "reflections/reflections.h"
#include "scattering/extinction.h"
#include "solvers/sele_command.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

// The model the extinction factors were computed with: the anisotropic
// forms and the particle-size and mixed types are named as such, not as
// the default isotropic mosaic model.
std::string extinction_method_text(const ZernaState& st) {
  const Params& p = st.params;
  const int m = std::abs(extin_code(st));
  const int t = m > 1 ? m - 1 : p.EXTTYPE;
  std::string text = m > 1 ? "Anisotropic" : "Isotropic";
  if (t != 2) text += p.EXTDIST == 2 ? " Lorentzian" : " Gaussian";
  if (t == 2) text += " type 2";
  if (t == 3) text += " type 1+2";
  return "'" + text + "'";
}

// The absolute structure when the last least-squares refinement determined
// the f'' multiplier eta: the inversion-twin fraction it stands for,
// x = (1 - eta)/2, with s.u. su(eta)/2. Otherwise unknown: also when eta
// was refined on data that cannot tell the hands apart (centrosymmetric
// crystal, no Friedel pair), whose s.u. means nothing.
void abs_structure_items(const ZernaState& st, ExportFile& f) {
  const int pos = st.indices.fmult.empty() ? 0 : st.indices.fmult[0];
  const int ns = st.params.NSCALE;
  const float su = pos > 0 ? parameter_su(st, linked_variances(st), pos) : 0.0f;
  if (su <= 0.0f || ns < 1 || ns > static_cast<int>(st.params.SCALEF.size()) || fmult_undetermined(st)) {
    f.lines({"_refine_ls_abs_structure_details     ?", "_refine_ls_abs_structure_Flack       ?"});
    return;
  }
  const float eta = st.params.SCALEF[static_cast<size_t>(ns - 1)];
  int nn2 = 5;
  const std::string eta_text = cmdtext::trim(sig_cif_nn12(eta, su, 3, nn2));
  nn2 = 5;
  const std::string x_text = cmdtext::trim(sig_cif_nn12(0.5f * (1.0f - eta), 0.5f * su, 3, nn2));
  f.line("_refine_ls_abs_structure_details");
  f.line(";");
  f.line(" x = (1 - eta)/2 from the multiplier eta of f'' refined by least");
  f.line(" squares, eta = " + eta_text);
  f.line(";");
  f.line("_refine_ls_abs_structure_Flack       " + f.num(x_text, "abs_structure_Flack", 0.5 * (1.0 - eta)));
}

}  // namespace

void cif_refinement_section(ZernaState& st, ExportFile& f, float r_gt, const std::string& h_treatment) {
  const Options& o = st.options;
  const int power = o.NREFMODE == 2 ? 2 : 1;
  f.lines({"_computing_data_collection           ? ", "_computing_cell_refinement           ? ",
           "_computing_data_reduction            ? ", "_computing_structure_solution        ? "});
  f.line("_computing_structure_refinement      'Zerna (multipolar pseudo-atom refinement suite)'");
  f.lines({"_computing_molecular_graphics        ? ", "_computing_publication_material      ? "});
  f.line("_iucr_refine_instructions_details  ");
  f.line("; ");
  {
    std::ifstream in(current_par(st));
    std::string l;
    while (std::getline(in, l)) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l.size() > 199) l.resize(199);
      zlib::remove_dble_space(l);
      l = rtrim(l);
      if (l.size() < 80) {
        f.line("#" + l);
      } else {
        f.line("#" + l.substr(0, 79));
        f.line("##" + rtrim(l.substr(79)));
      }
    }
  }
  f.line("; ");
  f.line("_refine_special_details              ");
  f.line(";");
  f.line(" Refinement of F^" + std::to_string(power) + "^ against reflections.");
  for (const char* t : {"The threshold expression of F^2^ > 2sigma(F^2^) is", "used for calculating R-factors(gt) and is not",
                        "relevant to the choice of reflections for refinement.",
                        "R-factors based on F^2^ are statistically about twice",
                        "as large as those based on F, and R-factors based on", "ALL data will be even larger."})
    f.free({t});
  f.line(";");
  f.line(std::string("_refine_ls_structure_factor_coef     F") + (power == 2 ? "sqd " : "  "));
  f.line(std::string("_refine_ls_matrix_type      ") + (o.SPARSEPOS > 0 ? "          sparse" : "          full"));
  f.line("_refine_ls_weighting_scheme" + std::string(10, ' ') + weight_scheme_word(st));
  const std::string details = weight_text(st, false);
  if (trim(details).empty()) {
    f.line("_refine_ls_weighting_details " + std::string("        ?"));
  } else if (details.size() <= 60) {
    f.line("_refine_ls_weighting_details ");
    f.line("     'calc w =" + rtrim(details) + "'");
  } else {
    // Too long for a quoted line: a text field, the definitions of the
    // formula's symbols on a line of their own.
    const size_t where = details.find(" where ");
    f.line("_refine_ls_weighting_details ");
    f.line(";");
    f.line(" calc w =" + details.substr(0, where));
    if (where != std::string::npos) f.line(" " + details.substr(where + 1));
    f.line(";");
  }
  f.lines({"_atom_sites_solution_primary      direct ", "_atom_sites_solution_secondary    difmap ",
           "_atom_sites_solution_hydrogens    difmap "});
  f.line("_refine_ls_hydrogen_treatment    " + h_treatment);
  f.line("# refall refxyz refU noref constr mixed undef ");
  f.line("");
  const float ext = st.params.EXTINC[0];
  f.line("_refine_ls_extinction_method" + std::string(8, ' ') +
         (ext != 0.0f ? extinction_method_text(st) : cmdtext::pad("'none'", 20)));
  if (ext != 0.0f) f.line("_refine_ls_extinction_coef " + f.F(ext, 17, 5, "extinction_coef"));
  abs_structure_items(st, f);
  f.line("_refine_ls_number_reflns          " + f.I(st.data.nref, 8, "number_reflns"));

  const int nall = countpar(st);
  // The parameters are those solved for: a variable that a constraint
  // folds into another, or pins, is not one.
  const int nvar = independent_nvar(st.refinement);
  const int nvec = st.param_ref.NPAR;
  st.io.to_listing("");
  st.io.to_listing(fio::fmt("(A,I9)", {"number of variables in last refinement   :", st.refinement.NVAR}));
  if (st.refinement.nvar_folded > 0)
    st.io.to_listing(fio::fmt("(A,I9)", {"  of them independent (not constrained)  :", nvar}));
  st.io.to_listing(fio::fmt("(A,I9)", {"total_number_parameters in molecular file:", nall}));
  st.io.to_listing("Assuming 3 refined coordinates per atom");
  st.io.to_listing("UIJ/Uiso OCC/=1 KP1/=1 KP2/=1 VAL PLM/=0");
  st.io.to_listing(fio::fmt("(A,I9)", {"total_number_parameters including zeros :", nvec}));
  // Without a refinement of the model in the run there is no refined
  // parameter count, so neither a goodness of fit nor shifts: unknown.
  const bool refined = st.refinement.refined;
  const auto unknown = [](int w) { return std::string(static_cast<size_t>(w - 1), ' ') + "?"; };
  f.line("_refine_ls_number_parameters" + (refined ? f.I(nvar, 14, "number_parameters") : unknown(14)));
  f.line("_refine_ls_number_restraints" + f.I(st.restr.nrest_applied, 14, "number_restraints"));
  const std::string label = power == 1 ? "GOF(F) assuming" : "GOF(I) assuming";
  const int nsxu = countpar_sxu(st);
  const float gof_all = getgof(st, nall), gof_sxu = getgof(st, nsxu), gof_var = getgof(st, nvar);
  st.io.to_listing("");
  st.io.to_listing(fio::fmt("(A,I6,A,F28.4)", {label, nall, " all parameters refined:", gof_all}));
  st.io.to_listing(fio::fmt("(A,I6,A,F9.4)", {label, nsxu, " all SCA XYZ UIJ ANH EXT variables refined:", gof_sxu}));
  st.io.to_listing(fio::fmt("(A,I6,A,F30.4)", {label, nvar, " variables refined   :", gof_var}));
  float wr = 0.0f, wr_gt = 0.0f;
  get_wrfactor(st, 2.0f, wr, wr_gt);
  f.line("# R-factors: R(F)  &  wR2(I) ");
  f.line("_refine_ls_R_factor_all " + f.F(st.stats.r_f, 19, 4, "R_factor_all"));
  const bool rejected = st.data.nrej_isig > 0 &&
                        ((o.OBSLETTER == 'I' && o.SIGCUT > -3.0f) || (o.OBSLETTER == 'F' && o.SIGCUT > 0.0f));
  if (rejected) f.line("## R_factor_all computed for  I/sigmaI >" + fio::fmt_f(o.SIGCUT, 7, 2));
  f.line("_refine_ls_R_factor_gt  " + f.F(r_gt, 19, 4, "R_factor_gt"));
  st.io.to_listing("");
  st.io.to_listing(fio::fmt("(A,I1,A,2F9.4)", {"Weighted Rfactors WR2, WR2_GT (F^", power, ")", wr, wr_gt}));
  f.line("_refine_ls_wR_factor_ref" + f.F(wr, 19, 4, "wR_factor_ref"));
  f.line("_refine_ls_wR_factor_gt " + f.F(wr_gt, 19, 4, "wR_factor_gt"));
  // The dictionary's S of the reflections: the listing's goodness of fit
  // counts the restraints among the observations without their residuals.
  const float gof_ref = getgof_reflections(st, nvar);
  f.line("_refine_ls_goodness_of_fit_ref  " + (refined ? f.F(gof_ref, 10, 3, "goodness_of_fit") : unknown(10)));
  f.line("# GOF computed assuming  all parameters refined:" + fio::fmt_i(nall, 8));
  // That of the model written: the last cycle's goodness of fit, which
  // scales the s.u.s, predicts the sum before damping and the corrections
  // that follow the shift.
  if (!refined) {
    f.line("_refine_ls_restrained_S_all " + unknown(14));
    f.line("_refine_ls_shift/su_max  " + unknown(17));
    f.line("_refine_ls_shift/su_mean " + unknown(17));
    return;
  }
  const float s_all = getgof_restrained(st, nvar, st.restr.model_sumsq);
  f.line("_refine_ls_restrained_S_all " + f.F(s_all, 14, 3, "restrained_S_all"));
  f.line("_refine_ls_shift/su_max  " + f.F(std::fabs(st.cycle.shift_su_max), 17, 3, "shift/su_max"));
  f.line("_refine_ls_shift/su_mean " + f.F(st.cycle.shift_su_mean, 17, 3, "shift/su_mean"));
}

}  // namespace zerna
