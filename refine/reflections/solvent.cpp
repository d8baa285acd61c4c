// Bulk solvent: the solvent-envelope structure factors of FILE SOLV attached
// to the reflections, and GRID SOL, the search of Ksol and Bsol on a grid
// with its table, minima and contour plots.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unordered_map>

#include "Lib/text.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "commands/services.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"
#include "scattering/extinction.h"
#include "sfloops/sfloops.h"

namespace zerna {

using namespace refl;

namespace {

// The key is a number in base 200001 with one digit for each index. An index from -100000 to
// 100000 becomes a digit from 0 to 200000, so within that range no two triples share a key. The
// largest key is near 8e15, which needs 64 bits, hence the cast on the first factor.
long long pack(int h, int k, int l) {
  return (static_cast<long long>(h + 100000) * 200001 + (k + 100000)) * 200001 + (l + 100000);
}

// The amplitude and phase of a line are stored as a = F cos(phi) and b = F sin(phi), so that
// solgrid can add them to the model's A and B without trigonometry at each grid node.
struct SolvEntry {
  int h, k, l;
  float a, b;
};

// The two layouts of VZerna's GRID FFT reflection file, eight values a
// line: FS "h k l |F| 1. 0 s phi", FP "h k l s A B |F| phi". Read as
// h k l F phi, the fifth value (the unit sigma, or A) would be taken for
// the phase. Returns "FS", "FP" or "" for a line in neither layout.
std::string grid_fft_layout(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  // An ordinary h k l F phi line has five words and leaves here, before any number is parsed.
  if (w.size() != 8) return "";
  double v[8];
  for (int i = 0; i < 8; ++i) {
    const std::string& t = w[static_cast<size_t>(i)];
    char* end = nullptr;
    v[i] = std::strtod(t.c_str(), &end);
    // The number has to use up the whole word, so a title or a value such as 12x rules the line
    // out. The three indices must also be signs and digits only: 1.0 converts well but is refused
    // as an index.
    if (end != t.c_str() + t.size()) return "";
    if (i < 3 && (t.find_first_not_of("+-0123456789") != std::string::npos)) return "";
  }
  // The marks are compared as text, so a fifth column written 1.00000 is not taken for the unit
  // sigma and goes on to the modulus test. That test allows for rounding: half a unit of the fifth
  // decimal in A, B and F adds up to about 1.2e-5, below the 2e-5 granted.
  if (w[4] == "1." && (w[5] == "0" || w[5] == "1")) return "FS";
  // |F| is the modulus of A and B to the five decimals written.
  if (v[3] >= 0.0 && std::fabs(v[6] - std::hypot(v[4], v[5])) <= 2.0e-5 + 1.0e-6 * std::fabs(v[6])) return "FP";
  return "";
}

}  // namespace

// The file is read into a table, which is then matched to the observed reflections by exact
// indices. No symmetry equivalents or Friedel mates are tried, so the file has to use the same
// index setting as the data. The s range of the matched reflections, kept in fsolv_smin and
// fsolv_smax, later decides which reflections rfloggrid and solgrid use.
void readsdat(ZernaState& st) {
  const std::string name = rtrim(st.runfiles.SOLVFILE);
  chk(st, "Start subroutine READSDAT ");
  chk(st, "Reading Bulk Solvent Reflection File: " + name);
  std::ifstream in(name, std::ios::binary);
  if (in) note_input(st, "solvent reflections", name);
  if (!in) {
    lst(st, "SOLVENT REFLECTIONS FILE NAME : '" + name + "'");
    errw(st, 0, "CANNOT OPEN SOLVENT REFLECTIONS FILE");
  }
  lst(st, "");
  lst(st, std::string(61, '='));
  lst(st, "================== Solvent data from file '" + name + "'");
  lst(st, std::string(61, '='));
  std::vector<std::string> lines;
  {
    std::string raw;
    while (std::getline(in, raw)) {
      std::string whole = raw;
      zlib::charemoveleft(whole);
      // The layout is tested on the whole line, before the cut to 50 characters below, because the
      // test needs all eight columns.
      const std::string layout = grid_fft_layout(whole);
      if (!layout.empty()) {
        lst(st, rtrim(whole));
        errorw(st, 0, "SOLVENT FILE IN THE " + layout + " LAYOUT OF VZERNA GRID FFT, NOT H K L Fc PHIc",
               "its fifth column is no phase: write each line as  h k l F phi",
               layout == "FS" ? "(columns 1 2 3 4 and 8 of the FS file)" : "(columns 1 2 3 7 and 8 of the FP file)");
      }
      // The cut comes before the shift to the left, so leading blanks count among the 50
      // characters.
      if (raw.size() > 50) raw.resize(50);
      zlib::charemoveleft(raw);
      if (!zlib::is_blank_text(raw)) lines.push_back(raw);
    }
  }
  chkf(st, {static_cast<int>(lines.size()), " reflections in bulk solvent file"});
  std::vector<SolvEntry> tab;
  tab.reserve(lines.size());
  const float deg = 3.14159265f / 180.0f;
  for (const std::string& line : lines) {
    SolvEntry e{};
    float F = 0.0f, phi = 0.0f;
    // A line that is not h k l F phi, a short one included, is a read error:
    // the index ranges and the matching need every value.
    if (!fio::read_list(line, e.h, e.k, e.l, F, phi)) {
      lst(st, rtrim(line));
      errw(st, 0, "READ ERROR IN SOLVENT PARAMETER FILE EXPECTING H K L Fc PHIc");
    }
    // A zero amplitude never enters the table, so such a line counts neither in the total printed
    // below nor in the index ranges and matches.
    if (F == 0.0f) continue;
    e.a = F * std::cos(phi * deg);
    e.b = F * std::sin(phi * deg);
    tab.push_back(e);
  }
  const int m = static_cast<int>(tab.size());
  // The first entry sets both limits, so a file with h from 3 to 7 gives 3 to 7 and not 0 to 7. An
  // empty table leaves zeros, which is why the matching loop tests m as well.
  int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (int i = 0; i < m; ++i) {
    const int v[3] = {tab[static_cast<size_t>(i)].h, tab[static_cast<size_t>(i)].k, tab[static_cast<size_t>(i)].l};
    for (int c = 0; c < 3; ++c) {
      lo[c] = i == 0 ? v[c] : std::min(lo[c], v[c]);
      hi[c] = i == 0 ? v[c] : std::max(hi[c], v[c]);
    }
  }
  lst(st, "  Total number Fsolv reflections used    :" + fio::fmt_i(m, 7));
  std::unordered_map<long long, int> first;
  first.reserve(tab.size() * 2);
  // emplace does not replace an existing key, so when indices are repeated the first line in the
  // file is the one used.
  for (int i = 0; i < m; ++i) first.emplace(pack(tab[static_cast<size_t>(i)].h, tab[static_cast<size_t>(i)].k, tab[static_cast<size_t>(i)].l), i);
  Solvant& sv = st.solvant;
  // The limits start reversed so that the first match sets both. Without a match fsolv_smax stays
  // 0, and the grid search then passes over each reflection with s above 0.
  sv.fsolv_smin = 5.0f;
  sv.fsolv_smax = 0.0f;
  int matched = 0;
  for (Reflection& r : st.data.refl) {
    const int h = static_cast<int>(r.h), k = static_cast<int>(r.k), l = static_cast<int>(r.l);
    if (m == 0 || h < lo[0] || h > hi[0] || k < lo[1] || k > hi[1] || l < lo[2] || l > hi[2]) continue;
    auto it = first.find(pack(h, k, l));
    if (it == first.end()) continue;
    r.fsolv_a = tab[static_cast<size_t>(it->second)].a;
    r.fsolv_b = tab[static_cast<size_t>(it->second)].b;
    ++matched;
    sv.fsolv_smin = std::min(sv.fsolv_smin, r.sint);
    sv.fsolv_smax = std::max(sv.fsolv_smax, r.sint);
  }
  lst(st, fio::fmt("(A,F7.3,A,F6.3,A)", {"  Fsolv Overall sinTheta/Lambda range    :", sv.fsolv_smin, " -", sv.fsolv_smax, " A-1"}));
  // The resolution is d = 0.5 / s, so s = 0.25 prints as 2 A. The floor of 0.01 avoids a division
  // by zero and caps the printed value at 50 A.
  lst(st, fio::fmt("(A,F7.3,A,F6.3,A)", {"  Fsolv Overall  Resolution     range    :", 0.5f / std::max(sv.fsolv_smin, 0.01f), " -",
                                         0.5f / std::max(sv.fsolv_smax, 0.01f), " Angstrom"}));
  lst(st, fio::fmt("(A,I7,2I4,I7,2I4)", {"  hkl min & max  :", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}));
  lst(st, "  Number of solvent structure factors");
  lst(st, "  matching experimental data             :" + fio::fmt_i(matched, 7));
  lst(st, "");
  lst(st, "");
  chk(st, "Done  subroutine READSDAT ");
  // solgrid compares this mark with NSOLVFILE and calls prepdata when they differ.
  st.data.solv_used = st.currentstatus.NSOLVFILE;
}

// The agreement factors are computed from the ycalc values already stored, so the caller has to
// fill these first. The results are fractions, which solgrid turns into percent. The reflection
// counts in st.data are overwritten at each call.
void rfloggrid(ZernaState& st, float& r, float& wr, float& rfree) {
  chk(st, "Starting Subroutine RFLOGGRID");
  const int fp = fpower(st);
  const float smax = st.solvant.fsolv_smax;
  double sd = 0, sf = 0, swd = 0, swf = 0, fd = 0, ff = 0;
  int nw = 0, nf = 0;
  for (const Reflection& x : st.data.refl) {
    if (x.sint > smax) continue;
    float Fo, dF, w;
    if (fp == 1) {
      Fo = x.yobs;
      dF = x.yobs - x.ycalc;
      w = x.sigma_obs != 0.0f ? 1.0f / x.sigma_obs : 0.0f;
    } else {
      // Here yobs is a square, and the comparison is made on amplitudes. Since sigma(F) =
      // sigma(F^2) / 2F, the weight is 2F / sigma: yobs 100 with sigma 4 gives Fo 10 and w 5. The
      // modulus keeps the root defined for a negative yobs. A zero sigma gives weight 0, which
      // removes the reflection from wr but not from r.
      Fo = std::sqrt(std::fabs(x.yobs));
      dF = Fo - std::sqrt(std::fabs(x.ycalc));
      w = x.sigma_obs != 0.0f ? 2.0f * Fo / x.sigma_obs : 0.0f;
    }
    if (x.free == 0) {
      ++nw;
      sd += std::fabs(dF);
      sf += std::fabs(Fo);
      swd += static_cast<double>(w * dF) * (w * dF);
      swf += static_cast<double>(w * Fo) * (w * Fo);
    } else {
      ++nf;
      fd += std::fabs(dF);
      ff += std::fabs(Fo);
    }
  }
  // A node without a usable denominator shows 0.
  r = sf > 0.0 ? static_cast<float>(sd / sf) : 0.0f;
  wr = swf > 0.0 ? static_cast<float>(std::sqrt(swd) / std::sqrt(swf)) : 0.0f;
  rfree = nf >= 1 && ff > 0.0 ? static_cast<float>(fd / ff) : 0.0f;
  st.data.nref = nw;
  st.data.nfree = nf;
  chk(st, "done   Subroutine RFLOGGRID ");
}

// Each node becomes one character, with a row for each Ksol and a column for each Bsol. The index
// i * nb + j must match the order in which solgrid fills the grid.
void dcont(ZernaState& st, float vmin, float vmax, const std::string& name, const std::vector<SolgridPoint>& grid,
           int nk, int nb, int column) {
  // The levels lie close to the minimum to show its shape: for values from 20 to 30 they are 20.2
  // and 20.4, and everything from 20.4 up is drawn as 3.
  const float l1 = vmin + 0.02f * (vmax - vmin), l2 = vmin + 0.04f * (vmax - vmin);
  const std::string label = pad(name, 6);
  auto mark = [](int c) { return std::string("  ==> \"") + static_cast<char>('0' + c) + "\" "; };
  lst(st, " Legend for RFactor levels:");
  lst(st, std::string(12, ' ') + label + " = " + fio::fmt_f(vmin, 9, 3) + mark(0));
  lst(st, fio::fmt_f(vmin, 9, 3) + " < " + label + " < " + fio::fmt_f(l1, 9, 3) + mark(1));
  lst(st, fio::fmt_f(l1, 9, 3) + " < " + label + " < " + fio::fmt_f(l2, 9, 3) + mark(2));
  lst(st, fio::fmt_f(l2, 9, 3) + " < " + label + " < " + fio::fmt_f(vmax, 9, 3) + mark(3));
  lst(st, "");
  lst(st, std::string(5, ' ') + "Bsol" + std::string(24, ' ') + "Ksol");
  lst(st, std::string(5, ' ') + "horizontal" + std::string(18, ' ') + "vertical ");
  for (int i = 0; i < nk; ++i) {
    std::string row(5, ' ');
    for (int j = 0; j < nb; ++j) {
      const SolgridPoint& p = grid[static_cast<size_t>(i * nb + j)];
      const float v = column == 3 ? p.r : column == 4 ? p.wr2 : p.rfree;
      // The exact comparison works because vmin is a copy of a value stored in the grid. Nodes
      // that tie with the minimum all show 0.
      row += v == vmin ? '0' : v < l1 ? '1' : v < l2 ? '2' : '3';
    }
    row += fio::fmt_f(grid[static_cast<size_t>(i * nb)].ksol, 14, 3);
    lst(st, row);
  }
}

// The search needs data, parameters and a solvent file. It computes the model sums once, varies
// only the solvent term over the grid, and hands the pair with the lowest wR2 to the model. With
// model_given set, sv.fmodel must already hold the A and B of each reflection, in the order of
// d.refl.
void solgrid(ZernaState& st, const std::string& line, bool model_given) {
  chkf(st, {"Starting Subroutine  SOLGRID  PSBULK=", st.checkpars.SBULK});
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.currentstatus.NSOLVFILE == 0) errkwd(st, "SOLV");
  RunStatus& rs = st.runstatus;
  if (rs.IREFI == 0 || rs.IRESO != rs.IRESO_OLD || rs.ISIGCUT != rs.ISIGCUT_OLD ||
      rs.NDATAFILE != st.data.data_used || st.data.solv_used != st.currentstatus.NSOLVFILE)
    prepdata(st);
  Params& p = st.params;
  Solvant& sv = st.solvant;
  lst(st, fio::fmt("(A,2F12.4)", {" Current solvent parameters Ksol & Bsol:", p.KSOL, p.BSOL}));
  sv.ksol_start = sv.ksol_end = sv.ksol_step = 0.0f;
  sv.bsol_start = sv.bsol_end = sv.bsol_step = 0.0f;
  std::string head = line.substr(0, std::min<size_t>(132, line.size()));
  // Eight words are the two command words and six numbers. With fewer, the limits and steps stay
  // zero and the defaults below apply.
  if (zlib::nbwords(head) >= 8) {
    std::string w1, w2;
    float v[6] = {};
    if (!fio::read_list(line, w1, w2, v[0], v[1], v[2], v[3], v[4], v[5]))
      errorw(st, 0, "READ ERROR IN GRID SOLV COMMAND", rtrim(line),
             "expecting GRID SOLV Kstart Kend Kstep Bstart Bend Bstep");
    sv.ksol_start = v[0];
    sv.ksol_end = v[1];
    sv.ksol_step = v[2];
    sv.bsol_start = v[3];
    sv.bsol_end = v[4];
    sv.bsol_step = v[5];
    lst(st, fio::fmt("(A,3F9.3)", {"Ksol start end & interval:", v[0], v[1], v[2]}));
    lst(st, fio::fmt("(A,3F9.3)", {"Bsol start end & interval:", v[3], v[4], v[5]}));
  }
  chkf(st, {" SOLV FILE ?   PSBULK = ", st.checkpars.SBULK});
  if (st.checkpars.SBULK == 0)
    errorw(st, 0, " NO  Fcalc(ENVelope)  for SOLvent correction", "  define   FILE SOLV  envelope.Fhkl  in zerna.inp ",
           "& SOLVT  FILE  Ksol  Bsol    in parameters file ");
  float& k0 = sv.ksol_start;
  float& k1 = sv.ksol_end;
  float& ks = sv.ksol_step;
  float& b0 = sv.bsol_start;
  float& b1 = sv.bsol_end;
  float& bs = sv.bsol_step;
  // Both limits at zero count as not given. The default range surrounds the current value: Ksol
  // 0.35 gives 0.15 to 0.85, while 0.1 gives 0 to 0.6.
  if (k0 == 0.0f && k1 == 0.0f) {
    k0 = p.KSOL - 0.2f;
    if (k0 <= 0.0f) k0 = 0.0f;
    k1 = p.KSOL + 0.5f;
  }
  if (ks <= 0.0f) ks = 0.05f;
  if (b0 == 0.0f && b1 == 0.0f) {
    b0 = p.BSOL - 20.0f;
    if (b0 > 0.0f) b0 = 0.0f;
    b1 = p.BSOL + 40.0f;
  }
  if (bs <= 0.0f) bs = 5.0f;
  // The swaps follow the defaults, and the steps are positive by now, so the node counts below
  // cannot be less than one.
  if (b0 > b1) std::swap(b0, b1);
  if (k0 > k1) std::swap(k0, k1);

  Data& d = st.data;
  float smin_data = 5.0f;
  for (const Reflection& r : d.refl) smin_data = std::min(smin_data, r.sint);
  const float k_1 = p.NSCALE >= 2 ? p.SCALEF[0] : 1.0f;
  lst(st, "");
  lst(st, "");
  lst(st, " Starting solvent parameters 2D grid search : ");
  lst(st, " -------------------------------------------- ");
  lst(st, "");
  lst(st, fio::fmt("(A,2F9.3)", {" Ksol initial & final = ", k0, k1}));
  lst(st, fio::fmt("(A,F9.3)", {" Increment in Ksol    = ", ks}));
  lst(st, fio::fmt("(A,2F9.3)", {" Bsol initial & final = ", b0, b1}));
  lst(st, fio::fmt("(A,F9.3)", {" Increment in Bsol    = ", bs}));
  lst(st, "");
  lst(st, fio::fmt("(A,F9.3,A,F7.3)", {" SinTh/Lambda range   = ", smin_data, " - ", sv.fsolv_smax}));
  lst(st, fio::fmt("(A,F9.3,A,F7.3)", {" Resolution range     = ", 0.5f / std::max(smin_data, 0.001f), " - ",
                                      0.5f / std::max(sv.fsolv_smax, 0.001f)}));
  if (p.NSCALE == 2)
    lst(st, fio::fmt("(A,F9.5)", {" Scale Factor used    = ", k_1}));
  else
    lst(st, fio::fmt("(A,F9.5)", {" Polynomial Scale Factor", k_1}));
  if (k0 < -0.1f || k1 < 0.0f) {
    lst(st, fio::fmt("(A,2F9.3)", {"Ksol start & end :", k0, k1}));
    errw(st, 0, "Negative Ksol PARAMETER  IN 2D SOLVENT GRID");
  }
  if (b0 < -20.0f || b1 < -20.0f) errw(st, 0, "Very negative Bsol  PARAMETERS IN 2D SOLVENT GRID");

  // Model structure factors, once per search.
  const int nobs = d.nobs;
  if (!model_given) {
    sv.fmodel.assign(static_cast<size_t>(2 * nobs), 0.0f);
    l_loof_grid(st, nobs, sv.fmodel);
  }
  // A vector handed over too short is filled up with zeros, as the loops below read two values for
  // each observation.
  if (sv.fmodel.size() < static_cast<size_t>(2 * nobs)) sv.fmodel.resize(static_cast<size_t>(2 * nobs), 0.0f);
  const int fp = fpower(st);
  // Reflections beyond fsolv_smax keep this value throughout the search, since the node loop skips
  // them.
  for (int i = 0; i < nobs; ++i) {
    const float A = sv.fmodel[static_cast<size_t>(2 * i)], B = sv.fmodel[static_cast<size_t>(2 * i + 1)];
    d.refl[static_cast<size_t>(i)].ycalc = std::pow(k_1 * std::sqrt(A * A + B * B), static_cast<float>(fp));
  }

  chkf(st, {"nb  K_I & B_I intervals in solgrid", ks, bs});
  // The division is cut to an integer, so the last node can fall short of the end: Bsol 0 to 86 in
  // steps of 5 gives 18 nodes, the last at 85.
  const int nK = static_cast<int>((k1 - k0) / ks + 1.0f);
  const int nB = static_cast<int>((b1 - b0) / bs + 1.0f);
  std::vector<SolgridPoint> grid(static_cast<size_t>(nK) * static_cast<size_t>(nB));
  lst(st, "      Ksol       Bsol" + std::string(11, ' ') + "R(F)       wR2(F)       RFree (%)");
  int nfree_in = 0;
  for (const Reflection& r : d.refl)
    if (r.sint <= sv.fsolv_smax && r.free == 1) ++nfree_in;
  float mn[3] = {100.0f, 100.0f, 100.0f}, mx[3] = {0.0f, 0.0f, 0.0f};
  float atK[3] = {0, 0, 0}, atB[3] = {0, 0, 0};
  // The floor of 1 matters because S is also a divisor below.
  const float S = std::max(st.symmmodule.LATMULT, 1.0f);
  float K = k0;
  for (int i = 0; i < nK; ++i) {
    float Bv = b0;
    for (int j = 0; j < nB; ++j) {
      SolgridPoint& cell = grid[static_cast<size_t>(i * nB + j)];
      // The row's first node has been computed and printed by now. The copies differ from it only
      // in Bsol and are neither printed nor compared with the minima.
      if (K == 0.0f && j == 1) {
        // At Ksol = 0 the solvent term vanishes: the first node stands for the row.
        for (int q = 1; q < nB; ++q) {
          SolgridPoint c = grid[static_cast<size_t>(i * nB)];
          c.bsol = b0 + static_cast<float>(q) * bs;
          grid[static_cast<size_t>(i * nB + q)] = c;
        }
        break;
      }
      for (int n = 0; n < nobs; ++n) {
        Reflection& r = d.refl[static_cast<size_t>(n)];
        if (r.sint > sv.fsolv_smax) continue;
        const float s2 = r.sint * r.sint;
        // The model sums run over the listed operators only and the cell's
        // lattice multiplicity S scales the total; the envelope's transform
        // is already that of the whole cell, so its term enters divided by
        // S, as in the refinement loops: the Ksol found is the one they use.
        const float e = explim(-s2 * Bv) / S;
        // The solvent term is added to the real and imaginary parts before the modulus is taken,
        // so its phase counts. The factor S applied to ycalc below cancels the division in e.
        const float A = sv.fmodel[static_cast<size_t>(2 * n)] + K * e * r.fsolv_a;
        const float B = sv.fmodel[static_cast<size_t>(2 * n + 1)] + K * e * r.fsolv_b;
        // The scale is a polynomial in s with NSCALE - 1 coefficients: 2 and 0.5 at s = 0.4 give
        // 2.2.
        float ks_ = 0.0f, pw = 1.0f;
        for (int q = 0; q < p.NSCALE - 1; ++q) {
          ks_ += p.SCALEF[static_cast<size_t>(q)] * pw;
          pw *= r.sint;
        }
        r.ycalc = std::pow(std::sqrt(A * A + B * B) * ks_ * S, static_cast<float>(fp));
      }
      float rf = 0, wr = 0, rfree = 0;
      rfloggrid(st, rf, wr, rfree);
      const float v[3] = {100.0f * rf, 100.0f * wr, 100.0f * rfree};
      std::string row = fio::fmt("(2F11.3,A,2F11.3)", {K, Bv, "   || ", v[0], v[1]});
      if (nfree_in > 1) row += fio::fmt_f(v[2], 11, 3);
      lst(st, row);
      for (int q = 0; q < 3; ++q) {
        if (v[q] >= mx[q]) mx[q] = v[q];
        // With <=, the later of two equal nodes is kept, so a tie goes to the higher Ksol or,
        // within a row, the higher Bsol.
        if (v[q] <= mn[q]) {
          mn[q] = v[q];
          atK[q] = K;
          atB[q] = Bv;
        }
      }
      cell = {K, Bv, v[0], v[1], v[2]};
      Bv += bs;
    }
    K += ks;
  }
  // The calculated values are now the last node's: the next job that needs
  // the model's own computes them again.
  if (st.runstatus.LOOPMODE > 1) st.runstatus.LOOPMODE = 1;
  lst(st, "");
  lst(st, "");
  lst(st, " End of 2D grid search : ");
  lst(st, " ----------------------- ");
  lst(st, "");
  lst(st, fio::fmt("(A,F8.3,A,F7.3,A,F7.3)", {"Minimum R(F)     = ", mn[0], " found for Ksol = ", atK[0], " and Bsol = ", atB[0]}));
  lst(st, fio::fmt("(A,F8.3,A,F7.3,A,F7.3)", {"Minimum wR2(F)   = ", mn[1], " found for Ksol = ", atK[1], " and Bsol = ", atB[1]}));
  if (nfree_in > 1) {
    lst(st, fio::fmt("(A,F8.3,A,F7.3,A,F7.3)", {"Minimum Rfree(F) = ", mn[2], " found for Ksol = ", atK[2], " and Bsol = ", atB[2]}));
    lst(st, "");
  }
  // This return comes before the selection below, so a grid with more than 150 nodes along either
  // axis reports its minima but leaves KSOL and BSOL of the model as they were.
  if (nB > 150 || nK > 150) {
    lst(st, "");
    lst(st, " Too many points (" + fio::fmt_i(nK * nB, 6) + ") for coutouring: EXIT");
    lst(st, "");
    return;
  }
  lst(st, "");
  lst(st, " Contouring : ");
  lst(st, " ------------ ");
  const char* names[2] = {"  R(F)", "wR2(F)"};
  for (int q = 0; q < 2; ++q) {
    lst(st, "");
    lst(st, " For agreement factor : " + std::string(3, ' ') + names[q]);
    lst(st, " ------------------------------");
    lst(st, "");
    dcont(st, mn[q], mx[q], names[q], grid, nK, nB, q + 3);
  }
  // Index 1 is wR2: it alone decides the pair, and the minima of R and Rfree are only reported.
  p.KSOL = atK[1];
  p.BSOL = atB[1];
  // The next refinement shifts the parameter vector, not the model: it has
  // to start from the chosen pair.
  call_service(st, "sbtoparm");
  Stats& s = st.stats;
  s.r_f = 0.0f;
  s.r_i = 0.0f;
  s.wr2_i = 0.0f;
  // The minimum is held in percent and the statistics take a fraction, so 21.5 is stored as 0.215.
  s.wr2_f = mn[1] / 100.0f;
  lst(st, "");
  lst(st, fio::fmt("(A,2F9.5)", {"Selected Ksol & Bsol :", p.KSOL, p.BSOL}));
  lst(st, fio::fmt("(A,F9.5)", {" Rfactor WR2(F) = ", mn[1]}));
  call_service(st, "printpar", ServiceArgs{line, "", 0});
}

}  // namespace zerna
