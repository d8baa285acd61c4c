// A fresh refinement-program state in its own working directory for the
// reflection tests: crystal set-up from explicit cards or from a CIF through
// python3-gemmi, reflection files declared as FILE DATA does, and the
// reference script run through /usr/bin/python3.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "model/cell.h"
#include "model/symmetry.h"
#include "reflections/reflections.h"
#include "state/zerna_state.h"
#include "test_support.h"

namespace zerna::testing {

inline std::string shared_data(const std::string& rel) { return std::string(ZERNA_SOURCE_DATA) + "/" + rel; }
inline const std::string kUreaCif = shared_data("diffraction/urea/urea.cif");
inline const std::string kUreaHkl = shared_data("diffraction/urea/urea.hkl");
inline const std::string kAlaCif = shared_data("diffraction/l-alanine/l-alanine.cif");
inline const std::string kAlaHkl = shared_data("diffraction/l-alanine/l-alanine.hkl");

// Output of the reference script, split into lines of words.
inline std::vector<std::vector<std::string>> reference(const std::string& args) {
  const std::string script = std::string(ZERNA_SOURCE_DIR) + "/refine/tests/reflections_reference.py";
  const std::string cmd = std::string(ZERNA_PYTHON) + " " + script + " " + args + " 2>&1";
  std::vector<std::vector<std::string>> out;
  std::string text;
  int rc = 0;
  if (!testsupport::capture(cmd, text, rc)) return out;
  EXPECT_EQ(rc, 0) << cmd << "\n" << text;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<std::string> w;
    std::string x;
    while (ls >> x) w.push_back(x);
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

// First line of the reference output whose first word is `key`.
inline std::vector<std::string> ref_line(const std::vector<std::vector<std::string>>& r, const std::string& key) {
  for (const auto& l : r)
    if (l[0] == key) return l;
  ADD_FAILURE() << "reference output lacks " << key;
  return {key, "0", "0", "0", "0", "0", "0", "0"};
}

class ReflDir : public testsupport::StateDir {
 public:
  ReflDir() : StateDir("zerna_refl_") {}

  // Cell line "a b c alpha beta gamma lambda", lattice letter and cards.
  void crystal(const std::string& cell, const std::string& lattice, bool centro, const std::vector<std::string>& cards) {
    ZernaState& s = st();
    readcell(s, "CELL " + cell);
    SymmModule& sy = s.symmmodule;
    sy.LATTICE = lattice;
    sy.CENTRO = centro ? 1 : 0;
    sy.NSYM = static_cast<int>(cards.size());
    sy.SYMLIN = cards;
    readsymm(s);
    bool inversion = false;
    for (int n = 0; n < sy.NSYM; ++n) {
      const auto& R = sy.ROT_SYM[static_cast<size_t>(n)];
      bool inv = true;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inv = inv && R[i][j] == (i == j ? -1.0f : 0.0f);
      inversion = inversion || inv;
    }
    sy.ISCENTRO = centro || inversion ? 1 : 0;
    s.currentstatus.IPARREAD = 1;
    s.currentstatus.NTABREAD = 1;  // no atomic tables needed here
    s.currentstatus.NSYMMREAD += 1;
  }

  // Cell, wavelength and operators of a CIF, as gemmi reads them.
  void crystal_from_cif(const std::string& cif) {
    std::string cell;
    std::vector<std::string> cards;
    for (const auto& l : reference("crystal " + cif)) {
      if (l[0] == "CELL")
        for (size_t i = 1; i < l.size(); ++i) cell += l[i] + " ";
      if (l[0] == "SYMM") {
        std::string c;
        for (size_t i = 1; i < l.size(); ++i) c += l[i];
        cards.push_back(c);
      }
    }
    crystal(cell, "P", false, cards);
  }

  // FILE DATA of a file (a bare name lives in the working directory).
  void declare(const std::string& name) {
    ZernaState& s = st();
    s.runfiles.DATAFILE = name.find('/') == std::string::npos ? path(name) : name;
    s.runstatus.NDATAFILE += 1;
    s.runstatus.LOOPMODE = 0;
  }
  // Writes, declares and reads a reflection file; returns the fatal message ("" when none).
  std::string read_text(const std::string& text, const std::string& name = "data.hkl") {
    write(name, text);
    declare(name);
    return run([&] { readdata_zer(st()); });
  }
  template <class F>
  std::string run(F f) {
    return testsupport::fatal_message<ZernaError>(f);
  }
};

// Triclinic P1 test crystal with an orthogonal 10 A cell.
inline void simple_crystal(ReflDir& d, const std::string& lattice = "P", bool centro = false,
                           const std::vector<std::string>& cards = {"X,Y,Z"}) {
  d.crystal("10.0 10.0 10.0 90.0 90.0 90.0 0.71073", lattice, centro, cards);
}

}  // namespace zerna::testing
