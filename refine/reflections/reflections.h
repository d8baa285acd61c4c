// Routines of the reflection side of the refinement program: reading and
// checking the reflection file, resolution limits and generated reflections,
// free-R set, agreement factors and their breakdowns, merging, Friedel pairs,
// Wilson plot, bulk solvent and systematic absences. Every routine works on
// the records of the state it receives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reflections/refl_records.h"
#include "reflections/weighting.h"

namespace zerna {

struct ZernaState;

// ---- reflection file
// Reads the reflection file declared by FILE DATA into data.refl (two passes,
// cut-offs, conversion to the refinement quantity, checks, summary).
void readdata_zer(ZernaState& st);
// Makes sure the reflections, resolution range, atomic tables, solvent
// structure factors and weights are ready for a job that needs them.
void prepdata(ZernaState& st);
// Warns about duplicate, symmetry-related and Friedel-related reflections
// among the first stored ones.
void check_data_hkl(ZernaState& st);
// The wavelength (A) a reflection of wavelength number iwavl was measured
// at: its WAVL block's, the cell's for 1 (and for a number no reading made).
float reflection_wavelength(const ZernaState& st, int iwavl);

// ---- resolution, generation, symmetry classes
// RESO / SINT: keyword "RESO" or "SINT", the whole command line.
void hkl_resol(ZernaState& st, const std::string& keyword, const std::string& line);
// Unique reflections with smin <= s <= smax into data.gen_refl.
void hklgen(ZernaState& st, float smin, float smax);
// Fills the angular tables of the multipole terms (harmonics).
void hklpro(ZernaState& st);
// Point-group flags of the symmetry record from the images of (3, 4, 5).
void hkl_determ_sym(ZernaState& st);

// ---- free-R set
void genfreehkl(ZernaState& st, const std::string& line, const std::string& loop_name, int loop_repeat);
void freehkl(ZernaState& st);
void write_free_rfac(ZernaState& st);

// ---- agreement factors
// mode 0: refinement cycle; 1: report; 2: report recorded for the free set.
void rfactorw(ZernaState& st, int mode);
void rfactorw_delf(ZernaState& st);
struct CustomRfac {
  float rf = 0, ri = 0, wrf = 0, wri = 0;
  float rf_free = 0, ri_free = 0, wrf_free = 0, wri_free = 0;
  std::array<int32_t, 2> counts{};  // working, free
  int32_t ndel = 0;
  float gof = 0, gof_free = 0;
};
CustomRfac rfactorw_custom(ZernaState& st, float cut_dev, float cut_isig);
float getgof(ZernaState& st, int npar);
// The same with the restraints' squared weighted residuals added to the
// reflections' sum: the restrained goodness of fit of the current model.
float getgof_restrained(ZernaState& st, int npar, float restraint_sumsq, bool count_restraints = true);
// The reflections' own S, sqrt(sum w (Yo - Yc)^2 / (N - npar)): neither the
// restraints' residuals nor their count, as the CIF's goodness of fit is.
float getgof_reflections(ZernaState& st, int npar);
// Weighted R over all reflections and over those with Yo >= mult sigma_w.
void get_wrfactor(ZernaState& st, float mult, float& wr_all, float& wr_obs);
void rfactorw_i_or_f(ZernaState& st);
// Pass and breakdowns of one agreement computation.
void rfactorw_bin(ZernaState& st);
void rfactorw_hkl(ZernaState& st, int mode);
void rfactorw_reso(ZernaState& st, int mode);
void rfactorw_int(ZernaState& st);
void rfactorw_fo_over_fc(ZernaState& st);
void rfactorw_yoyc(ZernaState& st);

// ---- counts for the CIF writer
void hkl_sint_count(ZernaState& st, float smin, float smax, int& n_before, int& n_after, int verbose);
void fcal_sint_count(ZernaState& st, float smin, float smax, int& n);
void hklfc_truncate_s(ZernaState& st, float smax);

// ---- Wilson plot and scale by resolution
void writwilson(ZernaState& st);
void write_scale(ZernaState& st);

// ---- merging (WRIT MERG); the line is upper-cased in place
void hkl_merge(ZernaState& st, std::string& line);

// ---- Friedel pairs and the Flack parameter
void rfactorw_flack(ZernaState& st);
// True when some stored acentric reflection h has -h, or an equivalent of
// -h by the rotations of the symmetry record, stored too (Friedel mates kept
// apart); false for merged data. Mates count within one wavelength block
// unless `within_wavelength` is false.
bool friedel_mates_stored(const ZernaState& st, bool within_wavelength = true);
// True when no observation can tell h from -h, so that neither ETA nor the
// absolute structure follows from the data: neutron data, a table read with
// every f'' 0, or a centrosymmetric crystal. `why` gets the reason for a
// message, `key` what tells one case from another.
bool anomalous_signal_absent(const ZernaState& st, std::string* why = nullptr, std::string* key = nullptr);
// Weighted R of n pairs for Flack parameter x; arrays hold the first
// members at [0..n-1] and their mates at [n..2n-1].
float rfacfried(int n, const float* fo, const float* fc, const float* sg, const float* ph, float x);

// ---- delta-Y and the calculated-value threshold
void hkl_min_ycalc(ZernaState& st, const std::string& line);

// ---- bulk solvent
void readsdat(ZernaState& st);
// GRID SOL. The model structure factors come from the grid loop of the
// structure-factor side (l_loof_grid, into solvant.fmodel), or, with
// model_given, from solvant.fmodel as the caller left it.
void solgrid(ZernaState& st, const std::string& line, bool model_given = false);
// R(F), wR2(F) and Rfree(F) (fractions) of the current ycalc over s <= fsolv_smax.
void rfloggrid(ZernaState& st, float& r, float& wr, float& rfree);
void dcont(ZernaState& st, float vmin, float vmax, const std::string& name,
           const std::vector<SolgridPoint>& grid, int nk, int nb, int column);

// ---- systematically extinct observed reflections
void fobs_extin_count(ZernaState& st, int& n_allowed, int& n_obs_extinct);
// The rule by which the CIF writer takes a reflection for systematically
// absent (by a screw axis, a glide plane or the centring): a zero index and
// a calculated amplitude F, symmetry multiplicity included, below 0.001.
inline bool fcalc_extinct(int h, int k, int l, float F) { return F < 0.001f && h * k * l == 0; }
// Whether the space group forbids a reflection, by its operators (the
// centring, screw axes, glide planes); fcalc_extinct where no operators are
// read. For the counts and messages that say the space group forbids it.
bool space_group_extinct(const ZernaState& st, int h, int k, int l, float F);
// Once per declared reflection file, with the structure factors of the
// first refinement pass: one warning with the count of the stored
// reflections that fcalc_extinct takes for absent and the strongest of them.
void warn_extinct_observed(ZernaState& st);

}  // namespace zerna
