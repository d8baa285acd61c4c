// The refined L-alanine model of examples/first-run, made by running the
// built refinement program on the example (once per test binary).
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

}  // namespace vzerna::vztest
