// A hydrogen site shared by H and D (partial deuteration, no disorder
// part): the hydroxyl of methanol-hydrate-hd.par (H4 0.6 / D4 0.4) and
// L-alanine with each ammonium hydrogen an H/D pair at 0.5/0.5. The pair is
// one hydrogen to its carrier: the constraint and restraint generators give
// each twin the line of the single hydrogen of the all-H model (before, O1
// got an OH2 geometry, AXHH with H4 and D4, and the NH3+ group none, its N
// seen with six hydrogens), and CONS ANGL / CONS DIST keep both twins on one
// site, where the all-H model's hydrogen goes. Each command runs in a fresh
// Zerna.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exports_fixture.h"

namespace zerna::exporttest {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<std::string> words(const std::string& l) {
  std::istringstream in(l);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The model text without the ATOM block of `name` (the all-H model of an
// H/D site: the twin taken out, the numbers and the count kept in step).
std::string without_atom(const std::string& par, const std::string& name) {
  std::string out;
  bool skipping = false;
  int removed_no = 0;
  for (const std::string& l : lines_of(par)) {
    const std::vector<std::string> w = words(l);
    if (!w.empty() && w[0] == "ATOM") {
      skipping = w.size() > 2 && w[2] == name;
      if (skipping) removed_no = std::stoi(w[1]);
    } else if (!w.empty() && (w[0] == "ANHAR" || w[0] == "STOP")) {
      skipping = false;
    }
    if (skipping) continue;
    if (!w.empty() && w[0] == "ATOMS") {
      out += "ATOMS " + std::to_string(std::stoi(w[1]) - 1) + "\n";
      continue;
    }
    if (!w.empty() && w[0] == "ATOM" && removed_no > 0 && std::stoi(w[1]) > removed_no) {
      const size_t p = l.find(w[1]);
      out += l.substr(0, p) + std::to_string(std::stoi(w[1]) - 1) + l.substr(p + w[1].size()) + "\n";
      continue;
    }
    out += l + "\n";
  }
  return out;
}

// Alanine with a D twin (occupancy 0.5, the H's too) of the ammonium H
// atoms of `twin`, the D atoms after the last atom.
std::string alanine_hd(const std::map<std::string, std::string>& twin) {
  std::string out, tail;
  int natoms = 0;
  bool in_twin = false;
  for (std::string l : lines_of(testsupport::test_data_text("l-alanine.par"))) {
    const std::vector<std::string> w = words(l);
    const std::string key = w.empty() ? "" : w[0];
    if (key == "ATOMS") {
      natoms = std::stoi(w[1]);
      out += "ATOMS " + std::to_string(natoms + static_cast<int>(twin.size())) + "\n";
      continue;
    }
    if (key == "ATOM") in_twin = twin.count(w[2]) > 0;
    if (key == "STOP") out += tail;
    if (in_twin && key == "ATOM") {
      l.replace(l.find(" 1.0 1 H"), 8, " 0.5 1 H");
      std::string d = "ATOM " + std::to_string(++natoms) + " " + twin.at(w[2]) + l.substr(l.find(" ALA"));
      d.replace(d.find(" 0.5 1 H"), 8, " 0.5 1 D");
      tail += d + "\n";
    } else if (in_twin) {
      tail += l + "\n";
    }
    out += l + "\n";
  }
  return out;
}

struct Model {
  const char* name;
  std::string hd, all_h;                     // the H/D model and the all-H model
  std::map<std::string, std::string> twins;  // H name -> its D twin
};

std::vector<Model> models() {
  const std::string m = testsupport::test_data_text("methanol-hydrate-hd.par");
  const std::string ala = testsupport::test_data_text("l-alanine.par");
  const std::map<std::string, std::string> all3{{"H1", "D1"}, {"H2", "D2"}, {"H3", "D3"}}, one{{"H2", "D2"}};
  // With one pair only, the D's AXHHH line names H1 and H3 already placed by
  // the H line: CONS ANGL must carry D2 along with H2.
  return {{"methanol hydrate, H4/D4", m, without_atom(m, "D4"), {{"H4", "D4"}}},
          {"alanine, NH3 of H/D pairs", alanine_hd(all3), ala, all3},
          {"alanine, one H/D pair on N1", alanine_hd(one), ala, one}};
}

// The generated lines of `key`, blanks collapsed.
std::multiset<std::string> key_lines(const std::string& text, const std::string& key) {
  std::multiset<std::string> out;
  for (const std::string& l : lines_of(text)) {
    const std::vector<std::string> w = words(l);
    if (w.empty() || w[0] != key) continue;
    std::string s;
    for (const std::string& x : w) s += (s.empty() ? "" : " ") + x;
    out.insert(s);
  }
  return out;
}

// What the H/D model must get: each all-H line, and the line once more with
// every twinned hydrogen replaced by its D.
std::multiset<std::string> with_twin_lines(const std::multiset<std::string>& h, const std::map<std::string, std::string>& tw) {
  std::multiset<std::string> out = h;
  for (const std::string& l : h) {
    std::vector<std::string> w = words(l);
    bool any = false;
    for (std::string& x : w)
      if (tw.count(x)) {
        x = tw.at(x);
        any = true;
      }
    if (!any) continue;
    std::string s;
    for (const std::string& x : w) s += (s.empty() ? "" : " ") + x;
    out.insert(s);
  }
  return out;
}

TEST(HdSite, EachTwinGetsTheLineOfTheSingleHydrogen) {
  const struct {
    const char* commands;
    const char* file;
    const char* key;
  } jobs[] = {
      {"PREP CONS ANGL\n", "CONSTRAIN.txt", "CONANG"},  {"PREP CONS DIST\n", "CONSTRAIN.txt", "CONDIS"},
      {"PREP CONS DIST XRAY\n", "CONSTRAIN.txt", "CONDIS"}, {"PREP CONS URAT\n", "CONSTRAIN.txt", "CONURA"},
      {"PREP REST DIST\n", "RESTRAIN.txt", "DISTAN"},   {"PREP REST URAT\n", "RESTRAIN.txt", "URATIO"},
      {"PREP REST SIMA\n", "RESTRAIN.txt", "SIMANG"},   {"PREP REST SIMD\n", "RESTRAIN.txt", "SIMDIS"},
  };
  for (const Model& m : models()) {
    for (const auto& j : jobs) {
      SCOPED_TRACE(std::string(m.name) + ": " + j.commands);
      ExportDir dh, dd;
      dh.model(m.all_h);
      dd.model(m.hd);
      const RunResult rh = dh.run(j.commands, false), rd = dd.run(j.commands, false);
      ASSERT_EQ(rh.status, 0) << rh.console;
      ASSERT_EQ(rd.status, 0) << rd.console;
      const std::multiset<std::string> h = key_lines(dh.slurp(j.file), j.key);
      ASSERT_FALSE(h.empty());
      const std::multiset<std::string> want = with_twin_lines(h, m.twins), got = key_lines(dd.slurp(j.file), j.key);
      EXPECT_EQ(got, want) << dd.slurp(j.file);
      // The H/D model warns of nothing the all-H model does not (whose
      // methanol leaves D4's kappa set without an atom).
      auto warnings = [](const std::string& lst) {
        return count_of(lst, "WARNING") - count_of(lst, "NO ATOM IS ASSOCIATED TO KAPPA");
      };
      EXPECT_EQ(warnings(dd.slurp("zerna.out")), warnings(dh.slurp("zerna.out")));
    }
  }
}

// Cartesian positions (A) of an orthorhombic model's atoms in a parameter file.
std::map<std::string, std::array<double, 3>> positions(const std::string& par) {
  std::map<std::string, std::array<double, 3>> at;
  std::array<double, 3> cell{};
  for (const std::string& l : lines_of(par)) {
    const std::vector<std::string> w = words(l);
    if (w.size() >= 7 && w[0] == "CELL") {
      for (size_t k = 0; k < 3; ++k) cell[k] = std::stod(w[k + 1]);
      for (size_t k = 4; k < 7; ++k) EXPECT_NEAR(std::stod(w[k]), 90.0, 1e-6);
    }
    if (w.size() >= 8 && w[0] == "ATOM")
      at[w[2]] = {std::stod(w[5]) * cell[0], std::stod(w[6]) * cell[1], std::stod(w[7]) * cell[2]};
  }
  return at;
}

double dist(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(HdSite, RidingGeometryKeepsTheTwinsOnTheAllHydrogenSite) {
  const char* prep[] = {"PREP CONS DIST\nPREP CONS ANGL\nPREP CONS URAT\n", "PREP CONS ANGL\nPREP CONS DIST\n"};
  const char* apply[] = {"CONS ANGL\nCONS DIST\n", "CONS DIST\nCONS ANGL\n", "CONS ANGL\n"};
  for (const Model& m : models()) {
    for (const char* p : prep) {
      for (const char* a : apply) {
        SCOPED_TRACE(std::string(m.name) + ": " + p + a);
        const std::string cmd = std::string("FILE CONS CONSTRAIN.txt\n") + p + a + "WRIT PARA riding.par\n";
        ExportDir dh, dd;
        dh.model(m.all_h);
        dd.model(m.hd);
        const RunResult rh = dh.run(cmd, false), rd = dd.run(cmd, false);
        ASSERT_EQ(rh.status, 0) << rh.console;
        ASSERT_EQ(rd.status, 0) << rd.console;
        const auto ph = positions(dh.slurp("riding.par")), pd = positions(dd.slurp("riding.par")),
                   p0 = positions(m.hd);
        for (const auto& [h, d] : m.twins) {
          ASSERT_TRUE(pd.count(h) && pd.count(d) && ph.count(h));
          EXPECT_LT(dist(pd.at(h), pd.at(d)), 1e-3) << h << " " << d;
          EXPECT_LT(dist(pd.at(h), ph.at(h)), 1e-3) << h;
          // The constraints did place them (the start is not ideal).
          EXPECT_GT(dist(ph.at(h), p0.at(h)), 1e-3) << h;
        }
        for (const auto& [name, x] : ph) {
          ASSERT_TRUE(pd.count(name)) << name;
          EXPECT_LT(dist(pd.at(name), x), 1e-3) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zerna::exporttest
