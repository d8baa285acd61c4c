// A fresh refinement-program state in its own working directory for the
// reflection-loop tests: a model read from parameter-file text, the atomic
// tables of the suite, reflections made from index lists, a selection of
// refined positions with full normal-matrix storage, and finite differences
// of the calculated observable with respect to any parameter position.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "model/model_services.h"
#include "model/param_reader.h"
#include "model/param_vector.h"
#include "reflections/refl_util.h"
#include "scattering/atomic_tables.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"
#include "test_support.h"

namespace zerna::sftest {

class LoopDir : public testsupport::StateDir {
 public:
  LoopDir() : StateDir("zerna_sfl_") {}

  // FILE PARA on an inline text, then the atomic tables, wave functions and
  // anomalous terms of the suite. Returns the fatal message,
  // "" when none.
  std::string model(const std::string& text, bool tables = true) {
    write("model.par", text);
    return testsupport::fatal_message([&] {
      file_para(st(), "model.par");
      if (tables) {
        st().runfiles.TABLFILE = std::string(ZERNA_DATA_DIR) + "/zerna.tab";
        st().runfiles.WAVEFILE = std::string(ZERNA_DATA_DIR) + "/WAVEF";
        st().runfiles.ANOMFILE = std::string(ZERNA_DATA_DIR) + "/asf_Kissel.dat";
        readtab(st());
      }
    });
  }

  // Reflections with unit weights; yobs 0 until observed() sets them.
  void reflections(const std::vector<std::array<int, 3>>& hkl) {
    Data& d = st().data;
    d.refl.clear();
    for (const auto& x : hkl) {
      Reflection r;
      r.h = static_cast<float>(x[0]);
      r.k = static_cast<float>(x[1]);
      r.l = static_cast<float>(x[2]);
      r.sint = refl::sint_of(st().cellmodule, r.h, r.k, r.l);
      r.sint_pos = 20.0f * r.sint + 1.0f;
      r.sint_index = static_cast<int32_t>(r.sint_pos);
      r.sint_frac = r.sint_pos - static_cast<float>(r.sint_index);
      r.sigma_obs = r.sigma_w = 1.0f;
      r.tbar = 0.02f;
      d.refl.push_back(r);
    }
    d.nobs = static_cast<int32_t>(d.refl.size());
    d.nref = d.nobs;
    d.refl_allocated = true;
  }

  // All reflections with |h|,|k|,|l| <= n and 0 < s <= smax.
  void reflection_sphere(int n, float smax) {
    std::vector<std::array<int, 3>> hkl;
    for (int h = -n; h <= n; ++h)
      for (int k = -n; k <= n; ++k)
        for (int l = 0; l <= n; ++l) {
          if (h == 0 && k == 0 && l == 0) continue;
          const float s = refl::sint_of(st().cellmodule, static_cast<float>(h), static_cast<float>(k),
                                        static_cast<float>(l));
          if (s <= smax) hkl.push_back({h, k, l});
        }
    reflections(hkl);
  }

  // yobs = factor * ycalc of a calculated-values pass, sigma_w = sigma.
  void observed(float factor = 1.0f, float sigma = 1.0f) {
    l_loof(st());
    for (Reflection& r : st().data.refl) {
      r.yobs = factor * r.ycalc;
      r.sigma_obs = r.sigma_w = sigma;
    }
  }

  // Refines exactly the listed positions (1-based), numbered in position
  // order, with the full normal-matrix storage or its diagonal alone.
  void select(std::vector<int> positions, bool full = true) {
    ZernaState& s = st();
    const size_t npar = static_cast<size_t>(s.param_ref.NPAR);
    s.refinement.KIREF01.assign(npar, 0);
    s.refinement.KIREF.assign(npar, 0);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    int n = 0;
    for (int p : positions) {
      s.refinement.KIREF01[static_cast<size_t>(p - 1)] = 1;
      s.refinement.KIREF[static_cast<size_t>(p - 1)] = ++n;
    }
    s.refinement.NVAR = n;
    s.refvars.IKREF.assign(positions.begin(), positions.end());
    NormalMatrix& nm = s.normal_matrix;
    nm.NSPA = full ? static_cast<int64_t>(n) * (n + 1) / 2 : n;
    nm.COL.clear();
    nm.LIN.clear();
    for (int i = 1; i <= n; ++i)
      for (int j = i; j <= (full ? n : i); ++j) {
        nm.COL.push_back(i);
        nm.LIN.push_back(j);
      }
    nm.CGAM.assign(static_cast<size_t>(nm.NSPA), 0.0f);
    nm.VDFOC.assign(static_cast<size_t>(n), 0.0f);
  }

  // Calculated observable of every reflection after running `pass`.
  std::vector<float> ycalc(const std::function<void()>& pass) {
    pass();
    std::vector<float> y;
    for (const Reflection& r : st().data.refl) y.push_back(r.ycalc);
    return y;
  }

  // Five-point central difference of ycalc with respect to parameter
  // position p, through the parameter vector and its copy back into the
  // model. With occupancy_scaling the populations follow the occupancy, as
  // the shift step keeps them; `after` runs once the perturbed vector is
  // back in the model.
  std::vector<float> numeric(int p, float delta, const std::function<void()>& pass, bool occupancy_scaling = false,
                             const std::function<void()>& after = nullptr) {
    ZernaState& s = st();
    sbtoparm(s);
    const std::vector<float> saved = s.refinement.PARM;
    const std::vector<AtomRec> atoms = s.params.ATOME;
    auto at = [&](float step) {
      s.refinement.PARM = saved;
      s.refinement.PARM[static_cast<size_t>(p - 1)] += step;
      parmtosb(s);
      if (occupancy_scaling) {
        for (size_t a = 0; a < s.indices.occ.size(); ++a) {
          if (s.indices.occ[a] != p) continue;
          const float f = s.params.ATOME[a].OCC / atoms[a].OCC;
          s.params.ATOME[a].PVAL = atoms[a].PVAL * f;
          for (size_t j = 0; j < 36; ++j) s.params.ATOME[a].PLM[j] = atoms[a].PLM[j] * f;
        }
      }
      if (after) after();
      std::vector<float> y = ycalc(pass);
      s.params.ATOME = atoms;
      return y;
    };
    const std::vector<float> y1 = at(delta), ym1 = at(-delta), y2 = at(2.0f * delta), ym2 = at(-2.0f * delta);
    s.refinement.PARM = saved;
    parmtosb(s);
    s.params.ATOME = atoms;
    std::vector<float> d(y1.size());
    for (size_t i = 0; i < y1.size(); ++i)
      d[i] = static_cast<float>((8.0 * (static_cast<double>(y1[i]) - ym1[i]) - (static_cast<double>(y2[i]) - ym2[i])) /
                                (12.0 * delta));
    return d;
  }

  std::string fatal(const std::function<void()>& f) { return testsupport::fatal_message(f); }
};

// The test model: O1 anisotropic up to the quadrupoles, C1 isotropic up to
// the hexadecapoles (optionally with Gram-Charlier terms), H1 at monopole
// level, three kappa sets.
struct ModelOptions {
  bool centro = false;
  bool expanded = false;     // the P 21/c cell with all four operators listed, no CENTRO
  bool level = false;        // kappa mode LEVEL
  bool anharmonic = false;   // third and fourth-order terms on C1
  bool elliptical = false;   // kappa sets 1 (O1) and 2 (C1) elliptical with general tensors
  std::string extra;         // further global records (SOLVT, EXTIN ...)
  std::string scale = "SCALE 2 0.9 0.05";
  std::string bover = "BOVER 0.0 ISO";
};

inline std::string model_text(const ModelOptions& o) {
  std::string t = "! loop test model\n";
  if (o.centro)
    t += "CELL 7.10 8.30 9.20 90.0 101.5 90.0 0.71073\nSYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n";
  else if (o.expanded)
    t += "CELL 7.10 8.30 9.20 90.0 101.5 90.0 0.71073\nSYMM 4 P\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n -X, -Y, -Z\n"
         " X, 1/2-Y, 1/2+Z\n";
  else
    t += "CELL 7.10 8.30 9.20 90.0 90.0 90.0 0.71073\nSYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n"
         " -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\n";
  t += o.scale + "\nFMULT 1.0\n" + o.bover + "\n" + o.extra;
  const char* e1 = "E 1.04 0.95 0.99 0.03 -0.05 0.02";
  const char* e2 = "E 0.97 1.06 1.02 -0.04 0.02 0.05";
  if (o.level && o.elliptical)
    t += std::string("KAPPA 3 LEVEL\n") + e1 + " 1.05 1.02 0.97 1.04 0.99 1.03 1.0\n" + e2 +
         " 0.95 1.03 1.06 0.98 0.96 1.01 1.0\n 1.10 1.20 1.0 1.0 1.0 1.0 1.0 1.0\n";
  else if (o.level)
    t += "KAPPA 3 LEVEL\n 0.98 1.05 1.02 0.97 1.04 0.99 1.03 1.0\n 1.02 0.95 1.03 1.06 0.98 0.96 1.01 1.0\n"
         " 1.10 1.20 1.0 1.0 1.0 1.0 1.0 1.0\n";
  else if (o.elliptical)
    t += std::string("KAPPA 3\n") + e1 + " 1.05\n" + e2 + " 0.95\n 1.10 1.20\n";
  else
    t += "KAPPA 3\n 0.98 1.05\n 1.02 0.95\n 1.10 1.20\n";
  t += "ATOMS 3\n"
       "ATOM 1 O1 MOL 1 0.11 0.23 0.31 1.0 1 O\n"
       "ZX 2 3 QUA K1 V0 M0 Q0\n"
       "UANI 0.012 0.018 0.025 0.002 -0.001 0.003\n"
       "6.1 0.05 0.10 -0.12 0.15 0.08 -0.06 0.11 0.04 -0.09\n"
       "ATOM 2 C1 MOL 1 0.27 0.41 0.12 0.9 1 C\n"
       "ZX 1 3 HEX K2 V0 M0 Q0\n"
       "UISO 0.015\n"
       "4.1 -0.05 0.07 0.12 -0.03 0.09 0.05 -0.07 0.13 0.02\n"
       "0.06 -0.04 0.08 0.03 -0.05 0.07 0.02 0.05 -0.03 0.04\n"
       "0.02 -0.06 0.03 0.01 0.04 -0.02\n"
       "ATOM 3 H1 MOL 1 0.35 0.12 0.44 1.0 1 H\n"
       "ZX 2 1 MON K3 V0 M0 Q0\n"
       "UISO 0.03\n"
       "0.9 0.05\n";
  if (o.anharmonic)
    t += "ANHAR 1 4\n2  ! C1\n"
         " 1.50E-01 -2.0E-01  1.0E-01  3.0E-01 -1.0E-01  2.0E-01  1.0E-01 -3.0E-01\n"
         " 2.0E-01 -1.0E-01\n"
         " 1.00E-02  2.0E-02 -1.0E-02  3.0E-02  1.0E-02 -2.0E-02  1.0E-02  2.0E-02\n"
         " 1.0E-02 -1.0E-02  2.0E-02  1.0E-02 -2.0E-02  1.0E-02  3.0E-02\n";
  t += "STOP\n";
  return t;
}

// Strong anomalous terms on the oxygen type, so that every B-side term of
// the derivatives carries weight.
inline void strong_anomalous(ZernaState& st) {
  ScaFacts& sf = st.scafacts;
  const int t = st.params.ATOME[0].CHEMNO - 1;
  for (int k = 0; k < sf.nlam_tab; ++k) {
    sf.fdifanom[(static_cast<size_t>(k) * sf.ntab + t) * 2] = -0.5f;
    sf.fdifanom[(static_cast<size_t>(k) * sf.ntab + t) * 2 + 1] = 2.0f;
  }
}

// The four forms of the loops with derivatives the tests run: general and
// centrosymmetric, refinement against F and F^2, one kappa' per set and
// LEVEL mode.
struct LoopCase {
  const char* name;
  bool centro;
  bool level;
  int refmode;
};
inline const LoopCase kLoopCases[] = {
    {"general_F", false, false, 1},
    {"general_F2_level", false, true, 2},
    {"centro_F2", true, false, 2},
    {"centro_F_level", true, true, 1},
};
inline std::string loop_case_name(const ::testing::TestParamInfo<LoopCase>& i) { return i.param.name; }

using testsupport::run_python;

}  // namespace zerna::sftest
