// Export-writer tests: a work folder with the atomic tables, a model
// (L-alanine or urea, or a model text of the test) and its measured data,
// runs of the built Zerna on a command file, and python checks by the
// field's own readers (gemmi, ase, spglib, openbabel, numpy).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace zerna::exporttest {

using testsupport::count_of;
using testsupport::RunResult;
using testsupport::TempDir;

inline std::string shared(const std::string& rel) { return std::string(ZERNA_SHARED_DATA) + "/" + rel; }
inline std::string source(const std::string& rel) { return std::string(ZERNA_SOURCE_DIR) + "/" + rel; }
inline std::string data_file(const std::string& name) { return std::string(ZERNA_DATA_DIR) + "/" + name; }

// Commands that read the tables and the model of the folder.
inline const char* kTables = "FILE TABL zerna.tab\nFILE WAVE WAVEF\n";

// A folder ready for a run: tables, a model file and, when wanted, data.
class ExportDir {
 public:
  ExportDir() {
    d_.write("zerna.tab", testsupport::slurp_file(data_file("zerna.tab")));
    d_.write("WAVEF", testsupport::slurp_file(data_file("WAVEF")));
  }
  // L-alanine (P 21 21 21) as mol_01.par with its measured reflections.
  void alanine() {
    d_.write("mol_01.par", testsupport::test_data_text("l-alanine.par"));
    d_.write("data.hkl", testsupport::slurp_file(shared("diffraction/l-alanine/l-alanine.hkl")));
  }
  // Urea (P -4 21 m, atoms on special positions) as mol_01.par with its data.
  void urea() {
    d_.write("mol_01.par", testsupport::test_data_text("urea.par"));
    d_.write("data.hkl", testsupport::slurp_file(shared("diffraction/urea/urea.hkl")));
  }
  void model(const std::string& text) { d_.write("mol_01.par", text); }

  // Runs Zerna on the tables, the model and `commands` (EXIT appended).
  RunResult run(const std::string& commands, bool data = true) {
    std::string inp = std::string(kTables) + "FILE PARA mol_01.par\n";
    if (data) inp += "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA data.hkl\n";
    d_.write("zerna.inp", inp + commands + "EXIT\n");
    return testsupport::run_zerna(d_, "zerna.inp");
  }
  // Runs the system python on a script in the folder (its working
  // directory); its standard output and error.
  std::string python(const std::string& script) {
    d_.write("check.py", script);
    std::string out;
    int status = 0;
    testsupport::capture("cd '" + d_.str() + "' && " + std::string(ZERNA_PYTHON) + " check.py 2>&1", out, status);
    return out;
  }

  const TempDir& dir() const { return d_; }
  std::string str() const { return d_.str(); }
  bool exists(const std::string& n) const { return d_.exists(n); }
  std::string slurp(const std::string& n) const { return d_.slurp(n); }
  void write(const std::string& n, const std::string& t) const { d_.write(n, t); }

 private:
  TempDir d_;
};

// The lines of the python output that do not say OK, for the failure text.
inline bool python_ok(const std::string& out) { return out.find("ALL OK") != std::string::npos; }

// The L-alanine refinement the tests start from: scale, coordinates and
// displacements of the non-hydrogen atoms by least squares.
inline const char* kRefineAlanine = "SELE SCA XYZ UIJ NOH\nREFI LS 3\n";

}  // namespace zerna::exporttest
