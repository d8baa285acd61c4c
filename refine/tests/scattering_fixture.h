// A fresh refinement-program state in a temporary working directory, with
// listing and check file open, for the scattering-table tests; helpers to
// give it a small model of chemical types and to run a routine that may
// stop the run.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zerna::scattest {

class ScatDir : public testsupport::StateDir {
 public:
  ScatDir() : StateDir("zerna_scat_") {}

  // Writes a file in the directory; returns its full path.
  std::string write(const std::string& name, const std::string& text) {
    StateDir::write(name, text);
    return path(name);
  }

  // A model with one atom per listed type (types in list order), one
  // wavelength.
  void model(const std::vector<std::string>& types, float lambda = 0.71073f) {
    ZernaState& s = st();
    s.params.NATOM = static_cast<int>(types.size());
    s.params.ATOME.assign(types.size(), AtomRec{});
    s.chemtypes.NCHEMTYP = 0;
    for (size_t i = 0; i < types.size(); ++i) {
      AtomRec& a = s.params.ATOME[i];
      a.NAME = "A" + std::to_string(i + 1);
      a.CHEM = types[i];
      a.OCC = 1.0f;
      a.MULT = 1.0f;
      a.UTYPE = 1;
      a.UIJ[0] = 1.0f;
      int t = -1;
      for (int j = 0; j < s.chemtypes.NCHEMTYP; ++j)
        if (s.chemtypes.CHEMTYP[j] == types[i]) t = j;
      if (t < 0) {
        t = s.chemtypes.NCHEMTYP++;
        s.chemtypes.CHEMTYP[t] = types[i];
      }
      a.CHEMNO = t + 1;
    }
    s.param_ref.PARZ.assign(s.chemtypes.NCHEMTYP, {0.0f, 0.0f});
    s.scafacts.nlambda = 1;
    s.scafacts.LAMBDA.assign(1, lambda);
    s.cellmodule.WAVELENGTH = lambda;
  }

  // Runs f; returns the message of a fatal stop, "" when the run went on.
  std::string fatal(const std::function<void()>& f) { return testsupport::fatal_message(f); }

  std::string read_file(const std::string& name) { return slurp(name); }
};

using testsupport::run_python;

// Numbers of a whitespace-separated text.
inline std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream is(text);
  double x;
  while (is >> x) v.push_back(x);
  return v;
}

}  // namespace zerna::scattest
