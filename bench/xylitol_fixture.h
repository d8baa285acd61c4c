// A synthetic model of the size of a xylitol charge-density study, for the
// benchmarks of the reflection passes and of whole refinement cycles:
// 22 atoms in P 21 21 21 (C and O to the hexadecapoles, H with bond
// dipoles), about 9,800 unique reflections (silver radiation), about 420
// refined variables.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_threads.h"
#include "model/param_reader.h"
#include "reflections/refl_util.h"
#include "scattering/atomic_tables.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zbench {

// Reflections with h, k, l >= 0 up to this sin(theta)/lambda: about 9,800 of
// them in the xylitol cell.
constexpr float kXylitolSmax = 1.485f;

// Parameter-file text: 5 C and 5 O at the hexadecapole level, 12 H at the
// dipole level with only the dipole along the bond non-zero. `shift`
// displaces the coordinates and, when non-zero, starts every multipole at
// zero (a starting model to refine).
inline std::string xylitol_par(float shift = 0.0f) {
  std::mt19937 g(2024);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::ostringstream t;
  t << std::fixed << std::setprecision(5);
  t << "! synthetic xylitol-sized model\n"
       "CELL 8.26 8.92 8.96 90.0 90.0 90.0 0.5594\nSYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n"
       " -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\nSCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\n"
       "KAPPA 3\n 0.98 1.05\n 1.01 0.96\n 1.16 1.20\nATOMS 22\n";
  const bool start = shift != 0.0f;
  for (int a = 0; a < 22; ++a) {
    const bool heavy = a < 10;
    const char* type = a < 5 ? "C" : (a < 10 ? "O" : "H");
    const std::string name = std::string(type) + std::to_string(a < 5 ? a + 1 : (a < 10 ? a - 4 : a - 9));
    float x[3];
    for (float& v : x) {
      v = 0.1f + 0.8f * u(g);
      v += shift * (u(g) - 0.5f);
    }
    t << "ATOM " << a + 1 << " " << name << " XYL 1 " << x[0] << " " << x[1] << " " << x[2] << " 1.0 1 " << type
      << "\n";
    // Axes to two other heavy atoms; hydrogens to their parent.
    const int z = heavy ? (a + 1) % 10 + 1 : (a - 10) % 10 + 1;
    const int w = heavy ? (a + 3) % 10 + 1 : (a - 9) % 10 + 1;
    t << "ZX " << z << " " << w << (heavy ? " HEX K" : " DIP K") << (a < 5 ? 1 : (a < 10 ? 2 : 3)) << "\n";
    if (heavy) {
      t << "UANI " << 0.012f + 0.004f * u(g) << " " << 0.014f + 0.004f * u(g) << " " << 0.013f + 0.004f * u(g) << " "
        << 0.001f * (u(g) - 0.5f) << " " << 0.001f * (u(g) - 0.5f) << " " << 0.001f * (u(g) - 0.5f) << "\n";
      t << (a < 5 ? 4.0f : 6.0f);
      for (int j = 1; j < 26; ++j) {
        const float p = 0.1f * (u(g) - 0.5f);  // drawn in both models, so that they share their coordinates
        t << (j % 10 == 0 ? "\n" : " ") << (start || j == 1 ? 0.0f : p);
      }
      t << "\n";
    } else {
      t << "UISO " << 0.025f + 0.01f * u(g) << "\n0.9 0.0 " << (start ? 0.0f : 0.12f) << " 0.0 0.0\n";
    }
  }
  t << "STOP\n";
  return t.str();
}

// The reflections h, k, l >= 0 (at most hmax each) of the state's cell up
// to s = smax, with unit sigmas.
inline std::vector<zerna::Reflection> octant_reflections(const zerna::ZernaState& st, float smax, int hmax) {
  std::vector<zerna::Reflection> out;
  for (int h = 0; h <= hmax; ++h)
    for (int k = 0; k <= hmax; ++k)
      for (int l = 0; l <= hmax; ++l) {
        const float s = zerna::refl::sint_of(st.cellmodule, static_cast<float>(h), static_cast<float>(k),
                                             static_cast<float>(l));
        if (s == 0.0f || s > smax) continue;
        zerna::Reflection r;
        r.h = static_cast<float>(h);
        r.k = static_cast<float>(k);
        r.l = static_cast<float>(l);
        r.sint = s;
        r.sint_pos = 20.0f * s + 1.0f;
        r.sint_index = static_cast<int32_t>(r.sint_pos);
        r.sint_frac = r.sint_pos - static_cast<float>(r.sint_index);
        r.sigma_w = r.sigma_obs = 1.0f;
        r.tbar = 0.02f;
        out.push_back(r);
      }
  return out;
}

// Reads the model into a fresh state in `dir`, with the suite's tables, and
// observes its own calculated F^2 with 2 % + 1 sigmas.
inline void xylitol_state(zerna::ZernaState& st, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  st.io.check.open(dir / "zerna.check");
  st.io.listing.open(dir / "zerna.out");
  st.filenames.DIR = dir.string() + "/";
  {
    std::ofstream f(dir / "xylitol.par");
    f << xylitol_par();
  }
  zerna::file_para(st, "xylitol.par");
  st.runfiles.TABLFILE = std::string(ZERNA_DATA_DIR) + "/zerna.tab";
  st.runfiles.WAVEFILE = std::string(ZERNA_DATA_DIR) + "/WAVEF";
  zerna::readtab(st);
  st.options.NREFMODE = 2;
  zerna::Data& d = st.data;
  d.refl = octant_reflections(st, kXylitolSmax, 30);
  d.nobs = static_cast<int32_t>(d.refl.size());
  zerna::l_loof(st);
  for (zerna::Reflection& r : d.refl) {
    r.yobs = r.ycalc;
    r.sigma_w = r.sigma_obs = 0.02f * r.ycalc + 1.0f;
  }
}

// Refines exactly the given positions (1-based), numbered in position
// order, with the whole normal-matrix triangle stored (`full`) or its
// diagonal only (the cost of a pass without the accumulation).
inline void refine_positions(zerna::ZernaState& st, std::vector<int> pos, bool full) {
  std::sort(pos.begin(), pos.end());
  const size_t npar = static_cast<size_t>(st.param_ref.NPAR);
  st.refinement.KIREF.assign(npar, 0);
  int n = 0;
  for (int p : pos) st.refinement.KIREF[static_cast<size_t>(p - 1)] = ++n;
  st.refinement.NVAR = n;
  zerna::NormalMatrix& nm = st.normal_matrix;
  nm.NSPA = full ? static_cast<int64_t>(n) * (n + 1) / 2 : n;
  nm.LIN.resize(static_cast<size_t>(nm.NSPA));
  nm.COL.resize(static_cast<size_t>(nm.NSPA));
  size_t k = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= (full ? n : i); ++j, ++k) {
      nm.COL[k] = i;
      nm.LIN[k] = j;
    }
  nm.CGAM.assign(static_cast<size_t>(nm.NSPA), 0.0f);
  nm.VDFOC.assign(static_cast<size_t>(n), 0.0f);
}

// The refined positions of a xylitol study: scale; kappa and kappa' of C
// and O, kappa of H; coordinates, displacements, Pval and multipoles of C
// and O; coordinates, Uiso, Pval and the bond dipole of H. `full`: the
// whole normal-matrix triangle is stored, else its diagonal only (the cost
// of the pass without the accumulation).
inline void xylitol_selection(zerna::ZernaState& st, bool full) {
  const zerna::Indices& x = st.indices;
  std::vector<int> pos{x.scale[0]};
  for (int q = 0; q < 3; ++q) {
    pos.push_back(x.p_kappa1[static_cast<size_t>(q)]);
    if (q < 2) pos.push_back(x.p_kappa2[static_cast<size_t>(q)]);
  }
  for (int a = 0; a < 22; ++a) {
    const int p = x.xyz[static_cast<size_t>(3 * a)];
    for (int k = 0; k < 3; ++k) pos.push_back(p + k);
    if (a < 10) {
      for (int k = 0; k < 6; ++k) pos.push_back(p + 4 + k);
      pos.push_back(p + 10);                                // Pval
      for (int k = 0; k < 24; ++k) pos.push_back(p + 12 + k);  // dipoles .. hexadecapoles
    } else {
      pos.push_back(p + 4);
      pos.push_back(p + 10);
      pos.push_back(p + 12);  // dipole along the bond
    }
  }
  refine_positions(st, pos, full);
}

// Reflection file (h k l F^2 sigma, fixed columns) of the model's own
// calculated values for a refinement run through the program.
inline void write_xylitol_hkl(const zerna::ZernaState& st, const std::filesystem::path& file) {
  std::ofstream f(file);
  for (const zerna::Reflection& r : st.data.refl) {
    char line[80];
    std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                  static_cast<int>(r.l), r.ycalc, r.sigma_w);
    f << line;
  }
}

// A copy of the file `from` at `to`.
inline void copy_file(const std::string& from, const std::filesystem::path& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

// A fresh program state working in `dir` on `threads` threads, as a run
// of the program starts: console to `console`, listing and check file there.
inline void open_job_state(zerna::ZernaState& st, std::ostringstream& console, const std::filesystem::path& dir,
                           int threads) {
  st.io.console = &console;
  st.io.listing.open(dir / "zerna.out");
  st.io.check.open(dir / "zerna.check");
  st.filenames.DIR = dir.string() + "/";
  zerna::set_run_threads(st, threads);
}

}  // namespace zbench
