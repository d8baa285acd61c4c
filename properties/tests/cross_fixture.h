// The refinement program beside the properties program: the refined
// L-alanine model of examples/first-run, made by running the built Zerna on
// the example (once per test binary), and Zerna reading a model.
#pragma once

#include <string>

#include "vz_test_support.h"

namespace vzerna::vztest {

// The refined model of examples/first-run, refined by the built Zerna.
inline std::string refined_alanine() {
  static const std::string text = [] {
    TempDir d;
    for (const char* f : {"alanine.hkl", "alanine_01.par", "zerna.inp"})
      d.write(f, slurp(source_file(std::string("examples/first-run/") + f)));
    d.write("zerna.tab", slurp(data_file("zerna.tab")));
    d.write("WAVEF", slurp(data_file("WAVEF")));
    std::string out;
    int status = 0;
    capture(std::string("'") + ZERNA_EXE + "' '" + d.file("zerna.inp") + "' 2>&1", out, status);
    std::string last;
    for (int k = 2; k <= 9; ++k) {
      const std::string n = "alanine_0" + std::to_string(k) + ".par";
      if (d.exists(n)) last = d.slurp(n);
    }
    return last;
  }();
  return text;
}

// Zerna reads m_01.par of d with the shipped tables (HOME in d's "home"):
// its exit status, console in `console`.
inline int zerna_reads_model(TempDir& d, std::string& console) {
  d.write("zerna.inp", "FILE TABL " + data_file("zerna.tab") + "\nFILE WAVE " + data_file("WAVEF") +
                           "\nFILE PARA m_01.par\nEXIT\n");
  int status = 0;
  capture("cd '" + d.str() + "' && HOME='" + d.str() + "home' '" + ZERNA_EXE + "' zerna.inp < /dev/null 2>&1", console,
          status);
  return WEXITSTATUS(status);
}

}  // namespace vzerna::vztest
