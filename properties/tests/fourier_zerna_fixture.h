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

}  // namespace vzerna::vztest
