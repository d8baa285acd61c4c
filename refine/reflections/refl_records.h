// Records of the reflection side of the refinement program: the observed
// reflections and their counts (`data`), the agreement results of the last
// R-factor computation (`stats`), the bulk-solvent grid (`solvant`) and the
// constant angular tables of the multipole terms (`harmonics`).
//
// Index base: every array is 0-based; what the messages call reflection i
// (1..nobs) is refl[i-1], shell k (1..nshell) is element [k-1], and the
// edge arrays bins/binf hold edge k at [k-1] (nshell + 1 edges).
//
// The settings that drive the reflection side live in the run options
// (`options`, refine/commands/run_records.h), the HKLI format and OMIT list
// in `hklsettings`, and the weighting scheme in `wsig` (model/records.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

// One observed reflection. Every field is 32 bits wide and the record has no
// padding, so that the structure-factor loops stream a compact array.
struct Reflection {
  float h = 0.0f, k = 0.0f, l = 0.0f;  // Miller indices (whole numbers)
  float yobs = 0.0f;          // observed value: F (fpower 1) or F^2 (fpower 2)
  float ycalc = 0.0f;         // scaled calculated value, anomalous, extinction, solvent
  // The structure factor A + iB of ycalc (with solvent); its phase is
  // formed where it is read (calc_phase): the passes never need it.
  float calc_a = 0.0f, calc_b = 0.0f;
  float ycalc_noanom = 0.0f;  // the same without anomalous dispersion and solvent
  float noanom_a = 0.0f, noanom_b = 0.0f;  // and its A + iB (noanom_phase)
  float sigma_obs = 0.0f;     // uncertainty of yobs as read
  float sigma_w = 0.0f;       // uncertainty the weight uses: w = 1/sigma_w^2
  float scale_k = 0.0f;       // scale factor applied to this reflection
  float sint_frac = 0.0f;     // fractional part of 20 s + 1
  float sint = 0.0f;          // s = sin(theta)/lambda (1/A)
  float sint_pos = 0.0f;      // 20 s + 1
  int32_t sint_index = 0;     // integer part of 20 s + 1
  float fsolv_a = 0.0f;       // bulk-solvent structure factor, real part
  float fsolv_b = 0.0f;       // and imaginary part
  int32_t free = 0;           // 1 free-R set, 0 working set
  float extinction_y = 1.0f;  // extinction factor, 1 = none
  float tbar = 0.0f;          // mean path length for extinction
  std::array<float, 6> beam_dir{};  // two beam directions (never filled)
  int32_t iwavl = 1;          // wavelength number (1 = the cell's)
};
static_assert(sizeof(Reflection) == 29 * 4, "reflection record must stay compact");

// One generated unique reflection with three calculated (A, B) pairs.
struct GenRefl {
  int32_t gen_h = 0, gen_k = 0, gen_l = 0;
  float gen_sint = 0.0f;
  float gen_a1 = 0.0f, gen_b1 = 0.0f, gen_a2 = 0.0f, gen_b2 = 0.0f, gen_a3 = 0.0f, gen_b3 = 0.0f;
};
static_assert(sizeof(GenRefl) == 40, "generated record must stay compact");

// `data`: the reflections of the current reflection file and their counts.
struct Data {
  float smax_read = 0.0f;  // largest s of all lines read, before cut-offs
  int32_t nvalid = 0;      // lines with a readable index triple (see the reader)
  int32_t nobs = 0;        // records in refl
  int32_t nfree = 0;       // free reflections
  int32_t nref = 0;        // working reflections of the last agreement computation
  int32_t noutlier = 0;    // counted by the structure-factor loops (DELF)
  int32_t ngen = 0;        // records in gen_refl
  int32_t nfcal = 0;       // kept for the structure-factor and CIF writers
  int32_t nrej_isig = 0;   // rejected by the I/sigma cut-off
  int32_t nycalc_low = 0;  // counted by the loops (ycalc below ycalc_lim)
  int32_t nrej_smax = 0;   // rejected: s > sintmax
  int32_t nrej_smin = 0;   // rejected: s < sintmin
  int32_t nrej_latt = 0;   // rejected: absent by the lattice centring
  int32_t cif_flag = 0;    // set by the CIF writer
  std::vector<Reflection> refl;  // nobs records, in file order
  // Y and sigma of each record as the file gave them (sigma mended), before
  // the conversion to the refinement quantity: the merged file holds these.
  // Empty when yobs no longer derives from the file (RADI DELY).
  std::vector<std::array<float, 2>> refl_as_read;
  bool refl_allocated = false;   // false until the first reading

  // Free-R set (FREE HKL) and its result tables (position p at [p-1]).
  int32_t free_set_on = 0;
  float free_ratio = 0.0f;   // one reflection out of n is free
  int32_t free_start = 0;    // first free reflection (0: n)
  std::array<float, 100> freetab_rf_free{}, freetab_wr2f_free{}, freetab_rf{}, freetab_wr2f{};
  std::array<bool, 100> freetab_recorded{};  // a WRIT RFAC # filled the position

  // Second part: reading limits, generated list, path length.
  float smax_used = 0.0f;   // largest s of the reflections kept
  float smin_used = 2.0f;   // smallest s of the reflections kept
  std::vector<GenRefl> gen_refl;  // ngen records (hklgen)
  bool gen_allocated = false;
  bool gen_by_fcal = false;  // gen_refl is the list of a WRIT FCAL (or FDEF)
  std::vector<GenRefl> gen_noextin;  // generated list without systematic absences
  bool noextin_built = false;
  float tbar_mean = 0.02f;  // TBAR of the reflection file

  // Bookkeeping of the reflection side.
  int32_t data_used = 0;     // FILE DATA generation last read
  int32_t solv_used = 0;     // FILE SOLV generation last read
  int32_t reso_given = 0;    // a resolution range was given (RESO, SINT or default)
  int32_t reso_default = 0;  // that range is prepdata's default, from the file read then
  int32_t merge_on = 0;      // 1 while WRIT MERG runs
  int32_t fi_test_done = 0;  // the F-or-I data check ran
  int32_t extinct_told = 0;  // FILE DATA generation whose extinct reflections were looked for
  float gauss_range_told = 0.0f;  // largest s warned about for the Gaussian scatterers' fit range
  int32_t delf_list_on = 1;  // list disagreeable reflections at the next R-factor pass
  float delf_list_lim = 10.0f;
  int32_t nwavl = 1;         // wavelengths of the last reading
  // Symmetry count (currentstatus.NSYMMREAD) for which the equivalence
  // flags of the symmetry record were last found; -1: never.
  int32_t symflags_read = -1;
};

// Agreement values of one resolution shell or amplitude bin.
struct RfacRec {
  float r_f = 0.0f, r_f_free = 0.0f, wr2_f = 0.0f, wr2_f_free = 0.0f;
  float r_i = 0.0f, wr2_i = 0.0f, mean_wdf = 0.0f;
};

// `stats`: results of the last agreement computation (fractions).
struct Stats {
  float sum_wres2 = 0.0f;  // minimised sum of the cycle: (w (Yo - Yc))^2 over the working set, restraints added
  float gof_shift = 0.0f;  // goodness of fit of the last shift step
  float gof = 0.0f, gof_free = 0.0f;
  float gof_refined = 0.0f;  // goodness of fit on the refined quantity (F or F^2) of the working set
  float r_f = 0.0f, r_f_free = 0.0f;
  float wr2_f = 0.0f, wr2_f_free = 0.0f;
  float r_i = 0.0f, wr2_i = 0.0f;

  // Sums of one pass (columns c at [c-1]) and the shell and bin arrays.
  std::array<float, 14> term{};
  std::vector<std::array<float, 19>> sterm;  // per s shell
  std::vector<std::array<float, 18>> fterm;  // per amplitude bin
  std::vector<int32_t> nb, nbfree, nbf, nbffree;
  std::vector<float> bins, binf;  // nshell + 1 edges
  std::vector<RfacRec> r_sh, r_shf;
  std::vector<float> gof_sh, gof_shf;

  float weight_g = 0.0f;  // goodness of fit of the last GOF1 weight update

  // Per-reflection terms of the agreement pass, formed on the run's team;
  // kept from pass to pass for their memory.
  std::vector<std::array<float, 8>> hkl_terms;  // the terms of `term` (outliers' too)
  std::vector<int8_t> hkl_kind;                 // 0 outlier, 1 working, 2 free
  std::vector<float> hkl_sigma_w;               // the sigma_w the terms were weighted with
};

// One node of the bulk-solvent grid: Ksol, Bsol and the three agreement
// factors in percent.
struct SolgridPoint {
  float ksol = 0.0f, bsol = 0.0f, r = 0.0f, wr2 = 0.0f, rfree = 0.0f;
};

// `solvant`: the bulk-solvent grid and the range of the solvent file.
struct Solvant {
  float ksol_start = 0.0f, ksol_end = 0.0f, ksol_step = 0.0f;
  float bsol_start = 0.0f, bsol_end = 0.0f, bsol_step = 0.0f;
  float fsolv_smin = 5.0f, fsolv_smax = 0.0f;
  // Model structure factors of the grid search, (A, B) of reflection i at
  // [2(i-1)], [2(i-1)+1]: the grid loop of the structure-factor side fills
  // them (sum over atoms and operators, no scale, extinction or solvent).
  std::vector<float> fmodel;
};

// Angular tables of the multipole terms: table n (order 1..5) has 2n + 1
// rows (m = 0, 1 cos, 1 sin, ...) of (n + 1)(n + 2)/2 monomial coefficients,
// monomials by decreasing power of x, then of y; row r, column c at
// [r * ncol + c].
struct HarmonicTables {
  std::array<float, 3 * 3> T1{};
  std::array<float, 5 * 6> T2{};
  std::array<float, 7 * 10> T3{};
  std::array<float, 9 * 15> T4{};
  std::array<float, 11 * 21> T5{};
  bool filled = false;
};

}  // namespace zerna
