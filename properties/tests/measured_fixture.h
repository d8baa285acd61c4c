// The multipolar models of the measured data sets (L-alanine at 23 K,
// urea at 123 K, data/sources/diffraction), refined by the built Zerna with
// the recipe of scripts/make_torva2.py (scale; positions and displacements;
// then valence populations, multipoles and kappas of C, N, O; urea under
// its site-symmetry constraints), once per test binary; and VZerna run on
// them from a command file.
#pragma once

#include <map>
#include <string>

#include "vz_test_support.h"

namespace vzerna::vztest {

// The refined parameter file of data set "l-alanine" or "urea"; empty when
// the refinement failed.
inline std::string measured_model(const std::string& name) {
  static const std::map<std::string, std::string> models = [] {
    std::map<std::string, std::string> out;
    TempDir d;
    d.write("refine.py", "import sys\nsys.path.insert(0, sys.argv[1])\nimport make_torva2 as t\n"
                         "for ds in t.DATASETS:\n    t.refine(sys.argv[2], *ds, sys.argv[3])\n");
    std::string log;
    int status = 0;
    capture(std::string(ZERNA_PYTHON) + " '" + d.file("refine.py") + "' '" + source_file("scripts") + "' '" + ZERNA_EXE +
                "' '" + d.str() + "' 2>&1",
            log, status);
    for (const char* n : {"l-alanine", "urea"}) {
      const std::string par = std::string(n) + "/" + n + "_02.par";
      if (d.exists(par)) out[n] = d.slurp(par);
    }
    return out;
  }();
  const auto it = models.find(name);
  return it == models.end() ? std::string() : it->second;
}

// VZerna on a command file in a folder of its own with the tables named in
// its zerna.ini: the model as m.par, the command lines after its name.
struct VZernaJob {
  TempDir dir;
  ExeRun run;
  VZernaJob(const std::string& model, const std::string& commands, const std::string& env = "") {
    dir.write("m.par", model);
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("job.inp", "m.par\n" + commands + "END\n");
    run = run_vzerna(dir, "job.inp", "", true, env);
  }
  std::string listing() const { return dir.slurp("vzerna.out"); }
};

}  // namespace vzerna::vztest
