// The multipolar models of the measured data sets (L-alanine at 23 K,
// urea at 123 K, data/sources/diffraction), refined by the built Zerna with
// the recipe of scripts/make_torva2.py (scale; positions and displacements;
// then valence populations, multipoles and kappas of C, N, O; urea under
// its site-symmetry constraints), once per test binary; and VZerna run on
// them from a command file.
#pragma once

#include <map>
#include <sstream>
#include <string>

#include "vz_test_support.h"

namespace vzerna::vztest {

// The refined parameter file of data set "l-alanine" or "urea"; empty when
// the refinement failed.
inline std::string measured_model(const std::string& name) {
  static const std::map<std::string, std::string> models = [] {
    std::map<std::string, std::string> out;
    TempDir d;
    // Each fit's folder holds its refined model, NAME_02.par.
    d.write("refine.py", "import os, sys\nsys.path.insert(0, sys.argv[1])\nimport make_torva2 as t\n"
                         "for ds in t.DATASETS:\n    bank = t.refine(sys.argv[2], *ds, sys.argv[3])[0]\n"
                         "    print('MODEL', ds[0], os.path.join(os.path.dirname(bank), ds[0] + '_02.par'))\n");
    std::string log;
    int status = 0;
    capture(std::string(ZERNA_PYTHON) + " '" + d.file("refine.py") + "' '" + source_file("scripts") + "' '" + ZERNA_EXE +
                "' '" + d.str() + "' 2>&1",
            log, status);
    std::istringstream in(log);
    for (std::string key, name, path; in >> key;)
      if (key == "MODEL" && in >> name >> path) out[name] = slurp(path);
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
