// Reflection files written by the built refinement program for the Fourier
// tests: the model of examples/first-run that the reflections were made from
// (true.par, multipolar) with its data, WRIT FOUR, WRIT FCAL STAT and
// WRIT FDEF STAT to sin(theta)/lambda = 1.0, made once per test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "vz_test_support.h"

namespace vzerna::vztest {

class ZernaFiles {
 public:
  // The folder holding mol_01.par, mol_02.FOUR, mol_02_STAT.FCAL and
  // mol_02_STAT.FDEF; an empty pointer when the run failed.
  static const TempDir* get() {
    static std::unique_ptr<TempDir> dir = make();
    return dir.get();
  }

 private:
  static std::unique_ptr<TempDir> make() {
    auto d = std::make_unique<TempDir>("vzerna_zfiles_");
    d->write("zerna.tab", slurp(data_file("zerna.tab")));
    d->write("WAVEF", slurp(data_file("WAVEF")));
    d->write("mol_01.par", slurp(source_file("examples/first-run/true.par")));
    d->write("alanine.hkl", slurp(source_file("examples/first-run/alanine.hkl")));
    d->write("zerna.inp",
             "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA mol_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
             "SINT 0.0 1.0\nWRIT FOUR\nWRIT FCAL STAT\nWRIT FDEF STAT\nEXIT\n");
    const std::string cmd = "cd '" + d->str() + "' && HOME='" + d->str() + "' '" + ZERNA_EXE +
                            "' zerna.inp < /dev/null > zerna.console 2>&1";
    if (std::system(cmd.c_str()) != 0 || !d->exists("mol_02_STAT.FDEF")) return nullptr;
    return d;
  }
};

// A VZerna folder beside the refinement program's files, VZerna run there
// on `commands` (after the model's name).
struct FourRun {
  TempDir dir;
  ExeRun run;
  FourRun(const TempDir& z, const std::string& commands) {
    for (const char* f : {"mol_01.par", "mol_02.FOUR", "mol_02_STAT.FCAL", "mol_02_STAT.FDEF", "zerna.tab", "WAVEF"})
      dir.write(f, z.slurp(f));
    dir.write("home/.config/zerna/zerna.ini", "FILE  TABL  " + dir.file("zerna.tab") + "\nFILE  WAVE  " + dir.file("WAVEF") + "\n");
    dir.write("four.inp", dir.file("mol_01.par") + "\n" + commands + "END\n");
    run = run_vzerna(dir, dir.file("four.inp"), "", true);
  }
};

// Maps are compared to 1e-4 e/A^3 beyond the files' own five-digit rounding.
// Python helpers: FCAL/FDEF/FOUR rows, the expansion by gemmi's operators
// with Friedel mates, the synthesis on an n-grid, readers of XPLOR files
// (12-character fields) and cube files (ase).
inline const char* kPy = R"PY(
import numpy as np, gemmi, sys, os, xplor_grid
os.chdir(os.path.dirname(os.path.abspath(__file__)))
V = gemmi.UnitCell(5.9279, 12.2597, 5.7939, 90, 90, 90).volume
def rows(path):
    out = []
    for l in open(path):
        if l.startswith('!') or not l.strip(): continue
        out.append(l.split())
    return out
def half(h):
    if h[2] < 0 or (h[2] == 0 and h[1] < 0) or (h[2] == 0 and h[1] == 0 and h[0] < 0): return tuple(-x for x in h), True
    return tuple(h), False
def expand(coefs):
    # Equivalents by gemmi's operators in one half of reciprocal space, the
    # first one met kept (the file's printed phases make later ones differ
    # by rounding), then the Friedel mates.
    sg = gemmi.SpaceGroup('P 21 21 21')
    halfset = {}
    for h, f in coefs.items():
        for op in sg.operations():
            hp = tuple(op.apply_to_hkl(list(h)))
            fp = f * np.exp(1j * op.phase_shift(list(h)))
            hh, neg = half(hp)
            if hh not in halfset: halfset[hh] = np.conj(fp) if neg else fp
    full = dict(halfset)
    for h, f in halfset.items():
        if h != (0, 0, 0): full[tuple(-x for x in h)] = np.conj(f)
    return full
def synth(full, n):
    A = np.zeros(n, dtype=complex)
    for h, f in full.items():
        A[h[0] % n[0], h[1] % n[1], h[2] % n[2]] += f
    return np.fft.fftn(A).real / V
def read_xplor(path):
    g, _, m = xplor_grid.read_xplor(path)
    return g, m
def fcal_coefs(path):
    return {tuple(int(x) for x in w[:3]): float(w[4]) + 1j * float(w[5]) for w in rows(path)}
)PY";

}  // namespace vzerna::vztest
