// Simulated reflection file from a "true" parameter file, by the suite's own
// structure-factor code: the unique reflections up to a resolution limit,
// their calculated intensities, and measurement noise.
//
//   simulate <work dir> <parameter file> <smax> <seed> [friedel] [neutron]
//
// With "friedel" the Friedel mate of every acentric unique reflection is
// simulated too (anomalous data with the pairs kept apart). With "neutron"
// the intensities are those of the neutron loop (RADI NEUT: the built-in
// scattering lengths, in fm^2).
//
// The work directory holds the parameter file and the atomic tables
// (zerna.tab, WAVEF, asf_Kissel.dat). The reflections go to standard output as lines
// "h k l I sigma(I)" in the columns (3I4,F12.3,F10.3); a value too wide for
// its columns (an index beyond -99 on a large cell, an intensity of 1e7 or
// more) is written whole with one blank ahead, so that every line reads back
// by its words with "HKLI I" (free format, no FORMAT). An index beyond the
// reader's limit of 900 stops the simulation. Noise model of a counting experiment: sigma^2 =
// g I + b^2 + (p I)^2 with gain g, background b and a fraction p of
// systematic error; the observed intensity is drawn from a normal
// distribution of that width. Reflections that the space group's operators
// make systematically absent (centring, screw axes, glide planes) are not
// written; every other one is, however weak.
//
// Built and run by scripts/simulate_example.sh (for simulate_first_run.sh and
// simulate_maleate.sh).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "Lib/fortran_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "reflections/refl_util.h"
#include "reflections/reflections.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

int main(int argc, char** argv) {
  bool friedel = false, neutron = false, usage = argc < 5;
  for (int i = 5; i < argc; ++i) {
    const std::string w = argv[i];
    if (w == "friedel" && !friedel)
      friedel = true;
    else if (w == "neutron" && !neutron)
      neutron = true;
    else
      usage = true;
  }
  if (usage) {
    std::fprintf(stderr, "usage: simulate <work dir> <parameter file> <smax> <seed> [friedel] [neutron]\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const std::string par = argv[2];
  const float smax = std::strtof(argv[3], nullptr);
  const unsigned seed = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));

  auto st = std::make_unique<zerna::ZernaState>();
  st->io.listing.open(dir + "simulate.out");
  st->io.check.open(dir + "simulate.check");
  std::ofstream quiet(dir + "simulate.console");
  st->io.console = &quiet;
  st->filenames.DIR = dir;
  try {
    zerna::command(*st, "FILE TABL zerna.tab");
    zerna::command(*st, "FILE WAVE WAVEF");
    // Zerna takes the suite's anomalous-scattering table unless told
    // otherwise: the simulated data carry the same dispersion.
    zerna::command(*st, "FILE ANOM asf_Kissel.dat");
    zerna::command(*st, "FILE PARA " + par);
    zerna::command(*st, "HKLI I");
    if (neutron) zerna::command(*st, "RADI NEUT");
    // Every unique reflection, written as a reflection file so that the
    // reflection reader prepares it like measured data.
    zerna::hklgen(*st, 0.0f, smax);
    {
      std::ofstream grid(dir + "grid.hkl");
      const zerna::SymmModule& sy = st->symmmodule;
      for (const zerna::GenRefl& g : st->data.gen_refl) {
        grid << g.gen_h << ' ' << g.gen_k << ' ' << g.gen_l << " 1.0 1.0\n";
        if (!friedel) continue;
        // A centric reflection is its own mate: some rotation takes it to -h.
        // Under CENTRO the cards hold half the group and the inversion
        // makes every reflection centric.
        bool centric = sy.CENTRO != 0;
        for (int n = 0; n < sy.NSYM && !centric; ++n) {
          const auto& R = sy.ROT_SYM[static_cast<size_t>(n)];
          const int h[3] = {g.gen_h, g.gen_k, g.gen_l};
          centric = true;
          for (int i = 0; i < 3; ++i) {
            double v = 0.0;
            for (int j = 0; j < 3; ++j) v += R[static_cast<size_t>(i)][static_cast<size_t>(j)] * h[j];
            if (std::lround(v) != -h[i]) centric = false;
          }
        }
        if (!centric) grid << -g.gen_h << ' ' << -g.gen_k << ' ' << -g.gen_l << " 1.0 1.0\n";
      }
    }
    zerna::command(*st, "FILE DATA grid.hkl");
    zerna::prepdata(*st);
    zerna::select_loof(*st, true);
  } catch (const zlib::FatalStop& e) {
    std::fprintf(stderr, "simulation failed: %s\n", e.what());
    return 1;
  }

  std::mt19937 gen(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  // Reflections this weak were once left out with the absent ones: their
  // noise comes from a stream of its own (the distribution keeps a drawn
  // value between calls), so that every other reflection keeps the value
  // the seed gave it before.
  std::mt19937 gen_weak(seed ^ 0x5bd1e995u);
  std::normal_distribution<double> normal_weak(0.0, 1.0);
  const zerna::refl::AbsenceTest absent(st->symmmodule);
  double imax = 0.0;
  for (const zerna::Reflection& r : st->data.refl) imax = std::max(imax, static_cast<double>(r.ycalc));
  const double gain = 5.0e-6 * imax, background = 1.5e-5 * imax, systematic = 0.003;
  for (const zerna::Reflection& r : st->data.refl) {
    const double i = r.ycalc;
    const int h[3] = {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)};
    if (absent(h[0], h[1], h[2])) continue;
    const double sigma = std::sqrt(gain * i + background * background + systematic * systematic * i * i);
    const double obs = i + sigma * (i < 1.0e-7 * imax ? normal_weak(gen_weak) : normal(gen));
    if (std::abs(h[0]) > 900 || std::abs(h[1]) > 900 || std::abs(h[2]) > 900) {
      std::fprintf(stderr,
                   "simulation failed: reflection %d %d %d has an index beyond 900, the limit of the reflection "
                   "reader; lower smax\n",
                   h[0], h[1], h[2]);
      return 1;
    }
    std::string line;
    for (int x : h) line += fio::fmt_i_apart(x, 4);
    line += fio::fmt_f_apart(obs, 12, 3) + fio::fmt_f_apart(sigma, 10, 3) + "\n";
    std::fputs(line.c_str(), stdout);
  }
  return 0;
}
