// Fixtures of the geometry tests: small parameter files written from a list
// of atoms (any cell, symmetry cards, EQUIV codes), a session that reads
// them, the shared L-alanine and urea models, and python checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "geometry/connectivity.h"
#include "state/zerna_state.h"

namespace zerna::geomtest {

using cmdtest::Session;
using cmdtest::TempDir;

// One atom of a small model.
struct GAtom {
  std::string name;
  std::string chem;
  double x = 0, y = 0, z = 0;
  double occ = 1.0;
  int nres = 1;
  std::string res = "MOL";
  std::string uline = "UISO 0.02";  // displacement line
};

struct GModel {
  std::string cell = "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073";
  std::string zerr;                          // ZERR line, none when empty
  std::vector<std::string> cards = {" X, Y, Z"};
  std::string lattice = "P";
  bool centro = false;
  std::string equiv;                         // EQUIV codes, none when empty
  std::vector<GAtom> atoms;
};

inline std::string fmt6(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

// The parameter file of a small model: monopole atoms of one kappa set.
inline std::string model_text(const GModel& m) {
  std::ostringstream s;
  s << "! geometry test model\n" << m.cell << "\n";
  if (!m.zerr.empty()) s << m.zerr << "\n";
  s << "SYMM " << m.cards.size() << " " << m.lattice << (m.centro ? " CENTRO" : "") << "\n";
  for (const auto& c : m.cards) s << c << "\n";
  s << "SCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\n";
  if (!m.equiv.empty()) s << "EQUIV " << m.equiv << "\n";
  s << "ATOMS " << m.atoms.size() << "\n";
  for (size_t i = 0; i < m.atoms.size(); ++i) {
    const GAtom& a = m.atoms[i];
    const std::string ax1 = m.atoms[(i + 1) % m.atoms.size()].name;
    const std::string ax2 = m.atoms[(i + 2) % m.atoms.size()].name;
    s << "ATOM " << i + 1 << " " << a.name << " " << a.res << " " << a.nres << " " << fmt6(a.x) << " " << fmt6(a.y)
      << " " << fmt6(a.z) << " " << a.occ << " 1 " << a.chem << "\n";
    s << "ZX " << ax1 << " " << ax2 << " MON K1\n" << a.uline << "\n1.0 0.0\n";
  }
  s << "STOP\n";
  return s.str();
}

// A session with the model read (no atomic tables needed for geometry).
inline void load(Session& s, const GModel& m) {
  s.dir().write("geo_01.par", model_text(m));
  ASSERT_EQ(s.run({"FILE PARA geo_01.par"}), "");
}

// Partner atoms of entry e as "NAME" or "NAME@code" (code when not the identity).
inline std::vector<std::string> partners(ZernaState& st, int e) {
  const Connectivity& c = molec(st);
  std::vector<std::string> out;
  for (int k = 0; k < c.nbonds[static_cast<size_t>(e - 1)]; ++k) {
    const int p = c.bond[static_cast<size_t>(e - 1)][static_cast<size_t>(k)];
    const std::string& code = c.ibcent[static_cast<size_t>(p - 1)];
    std::string name = st.params.ATOME[static_cast<size_t>(c.equiv[static_cast<size_t>(p - 1)] - 1)].NAME;
    if (code != "55501   ") name += "@" + code.substr(0, code.find(' '));
    out.push_back(name);
  }
  return out;
}

inline std::string source_path(const std::string& rel) { return std::string(ZERNA_SOURCE_DIR) + "/" + rel; }
inline std::string shared_path(const std::string& rel) { return std::string(ZERNA_SOURCE_DATA) + "/" + rel; }

// Runs python3 on a script with arguments; output and exit status.
inline std::string python(const std::string& script, const std::string& args, int& status) {
  std::string out;
  testsupport::capture(std::string(ZERNA_PYTHON) + " " + source_path("refine/tests/" + script) + " " + args + " 2>&1",
                       out, status);
  return out;
}

}  // namespace zerna::geomtest
