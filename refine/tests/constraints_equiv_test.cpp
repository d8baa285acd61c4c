// Population, kappa, occupancy, fixed-parameter, opposite-population and
// multipole-symmetry constraints as the built Zerna applies them to the
// L-alanine multipole model: FILE CONS averages and links populations, merges
// kappa sets and ties occupancies; CONS NO KAP splits the sets again; a
// refinement against the measured data keeps every tie in every cycle and
// leaves fixed parameters alone; WRIT DEVS reports the deviation from a
// local symmetry.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

std::string read_text(const std::string& path) { return testsupport::slurp_file(path); }

// One atom of a parameter file: occupancy, kappa set and held-free
// populations (Pval, P00, multipoles in file order).
struct ParAtom {
  double occ = 0.0;
  int kapset = 0;
  std::vector<double> pop;
};

struct ParFile {
  int nkappa = 0;
  std::map<std::string, ParAtom> atoms;
};

ParFile parse(const std::string& text) {
  ParFile f;
  std::istringstream in(text);
  std::string l;
  std::vector<std::string> lines;
  while (std::getline(in, l)) lines.push_back(l);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream w(lines[i]);
    std::string t;
    w >> t;
    if (t == "KAPPA") w >> f.nkappa;
    if (t != "ATOM" || i + 3 >= lines.size()) continue;
    std::string num, name, res, rn;
    double x, y, z;
    ParAtom a;
    w >> num >> name >> res >> rn >> x >> y >> z >> a.occ;
    std::istringstream ax(lines[i + 1]);
    for (std::string k; ax >> k;)
      if (k.size() > 1 && k[0] == 'K' && std::isdigit(static_cast<unsigned char>(k[1]))) a.kapset = std::stoi(k.substr(1));
    const bool mon = lines[i + 1].find(" MON ") != std::string::npos;
    for (size_t j = i + 3; j < lines.size() && j < i + (mon ? 4 : 6); ++j) {
      std::istringstream p(lines[j]);
      for (double v; p >> v;) a.pop.push_back(v);
    }
    f.atoms[name] = a;
  }
  return f;
}

// Replaces the first `from` after `anchor` by `to`.
void patch(std::string& text, const std::string& anchor, const std::string& from, const std::string& to) {
  const size_t a = text.find(anchor);
  ASSERT_NE(a, std::string::npos) << anchor;
  const size_t p = text.find(from, a + anchor.size());
  ASSERT_NE(p, std::string::npos) << from;
  text.replace(p, from.size(), to);
}

// The alanine model with O2's Pval 6.4, a dipole on O1, H5 at occupancy
// 0.6 and H4 and H7 at occupancy 0.
std::string model() {
  std::string m = read_text(std::string(ZERNA_SOURCE_DIR) + "/refine/tests/data/l-alanine.par");
  patch(m, "ATOM 2 O2", "\n6.0000 0.0000", "\n6.4000 0.0000");
  patch(m, "ATOM 1 O1", "\n6.0000 0.0000 0.0000", "\n6.0000 0.0000 0.1000");
  patch(m, "ATOM 10 H5", " 1.0 1 H", " 0.6 1 H");
  patch(m, "ATOM 8 H4", " 1.0 1 H", " 0.0 1 H");
  patch(m, "ATOM 12 H7", " 1.0 1 H", " 0.0 1 H");
  return m;
}

void setup(const TempDir& d, const std::string& cons) {
  d.write("zerna.tab", read_text(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", read_text(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("ala_01.par", model());
  d.write("CONSTRAIN.txt", cons);
}

const char* kCons =
    "AVEVAL O1 1 O2 1\n"
    "CONPLM O1 1 O2 1\n"
    "CONKAP N1 1 C1 1\n"
    "SUMOCC H5 1 H6 1\n"
    "! occupancies 0: no mean, the line is refused\n"
    "AVEVAL H4 1 H7 1\n";

TEST(ConstraintsEquiv, FileConsAppliesPopulationKappaAndOccupancyTies) {
  TempDir d;
  setup(d, kCons);
  d.write("zerna.inp",
          "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA ala_01.par\nFILE CONS CONSTRAIN.txt\n"
          "WRIT PARA merged.par\nCONS NO KAP\nWRIT PARA split.par\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const ParFile m = parse(d.slurp("merged.par"));
  const ParAtom& o1 = m.atoms.at("O1");
  const ParAtom& o2 = m.atoms.at("O2");
  // Average of 6.0 and 6.4 with equal weights; the multipoles of the linked
  // atom follow its reference.
  EXPECT_NEAR(o1.pop.at(0), 6.2, 1e-4);
  EXPECT_NEAR(o2.pop.at(0), 6.2, 1e-4);
  EXPECT_NEAR(o2.pop.at(2), 0.1, 1e-4);
  // N1 (set 2) and the C atoms (set 3) share one set: 3 sets, the hydrogen
  // atoms move from set 4 to 3.
  EXPECT_EQ(m.nkappa, 3);
  EXPECT_EQ(m.atoms.at("N1").kapset, 2);
  EXPECT_EQ(m.atoms.at("C3").kapset, 2);
  EXPECT_EQ(m.atoms.at("H1").kapset, 3);
  EXPECT_EQ(m.atoms.at("O1").kapset, 1);
  EXPECT_NEAR(m.atoms.at("H6").occ, 0.4, 1e-4);
  // Zero weights: a warning, no value changed.
  const std::string log = d.slurp("CONSTRAIN.log");
  EXPECT_NE(log.find("weights of the atoms sum to zero"), std::string::npos) << log;
  EXPECT_EQ(log.find("nan"), std::string::npos) << log;
  EXPECT_EQ(log.find("NaN"), std::string::npos) << log;
  // One set per atom again, each with the values of the set it shared.
  const ParFile s = parse(d.slurp("split.par"));
  EXPECT_EQ(s.nkappa, 13);
  for (const auto& a : s.atoms) EXPECT_GE(a.second.kapset, 1);
  EXPECT_NE(d.slurp("zerna.out").find("number of kappas was increased"), std::string::npos);
}

// The listing names the parameter file that holds the merged kappa sets:
// under FILE CONS (either order with FILE PARA) it is written after the last
// pass, so the name must be that file, not the one read.
TEST(ConstraintsEquiv, KappaMergeNamesTheFileWritten) {
  struct Case {
    const char* what;
    const char* commands;
  };
  const Case cases[] = {
      {"FILE CONS after FILE PARA", "FILE PARA ala_01.par\nFILE CONS CONSTRAIN.txt\nEXIT\n"},
      {"FILE PARA after FILE CONS", "FILE CONS CONSTRAIN.txt\nFILE PARA ala_01.par\nEXIT\n"},
      {"CONS KAP after a split", "FILE PARA ala_01.par\nFILE CONS CONSTRAIN.txt\nCONS NO KAP\nCONS KAP\nEXIT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    setup(d, "CONKAP N1 1 C1 1\n");
    d.write("zerna.inp", std::string("FILE TABL zerna.tab\nFILE WAVE WAVEF\n") + c.commands);
    const RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const std::string key = "writing new parameters file: ";
    const size_t at = lst.rfind(key);
    ASSERT_NE(at, std::string::npos) << lst;
    std::istringstream w(lst.substr(at + key.size()));
    std::string named;
    w >> named;
    // The count the listing gives ("reduced from n  to m") is the file's.
    const size_t red = lst.rfind("number of kappas was reduced from ", at);
    ASSERT_NE(red, std::string::npos) << lst;
    std::istringstream cw(lst.substr(red, at - red));
    std::string t;
    int before = 0, after = 0;
    for (int k = 0; k < 6; ++k) cw >> t;
    cw >> before >> t >> after;
    EXPECT_EQ(after, before - 1);
    EXPECT_NE(named, "ala_01.par");
    ASSERT_TRUE(d.exists(named)) << named;
    EXPECT_EQ(parse(d.slurp(named)).nkappa, after) << named;
    EXPECT_EQ(parse(d.slurp("ala_01.par")).nkappa, 4);
  }
}

// A refinement of scale, populations and kappas with ties of every kind the
// refinement cycle keeps: the kappa sets merged at FILE CONS are refined with
// their new numbering, linked populations stay equal, OPPVAL keeps H6's
// Pval opposite to H5's, FIXVAL keeps C1's Pval at its value, FIXUIJ keeps
// O1's displacements.
TEST(ConstraintsEquiv, RefinementKeepsTheTies) {
  TempDir d;
  setup(d, std::string(kCons) +
               "CONVAL H1 1 H2 1 H3 1\n"
               "OPPVAL H5 1 H6 1\n"
               "FIXVAL C1 1 4.1\n"
               "FIXUIJ O1 1\n"
               "SYMPLM mz C1 1\n");
  d.write("l-alanine.hkl", read_text(std::string(ZERNA_SOURCE_DATA) + "/diffraction/l-alanine/l-alanine.hkl"));
  d.write("zerna.inp",
          "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA ala_01.par\nFILE CONS CONSTRAIN.txt\n"
          "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\nSELE SCA\nREFI LS 2\n"
          "SELE SCA UIJ VAL KP1\nWRIT PARA c0.par\nREFI LS 1\nWRIT PARA c1.par\nREFI LS 1\nWRIT PARA c2.par\n"
          "WRIT DEVS\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("number of FIX constraints"), std::string::npos);
  EXPECT_NE(lst.find("number of FIXUIJ constraints"), std::string::npos);
  const ParFile c0 = parse(d.slurp("c0.par"));
  for (const char* f : {"c1.par", "c2.par"}) {
    SCOPED_TRACE(f);
    const ParFile c = parse(d.slurp(f));
    EXPECT_EQ(c.nkappa, 3);
    const double h1 = c.atoms.at("H1").pop.at(0);
    EXPECT_NEAR(c.atoms.at("H2").pop.at(0), h1, 1e-4);
    EXPECT_NEAR(c.atoms.at("H3").pop.at(0), h1, 1e-4);
    EXPECT_NEAR(c.atoms.at("O1").pop.at(0), c.atoms.at("O2").pop.at(0), 1e-4);
    // Held values opposite: Pval x occupancy (0.6 and 0.4).
    EXPECT_NEAR(c.atoms.at("H6").pop.at(0) * 0.4, -c.atoms.at("H5").pop.at(0) * 0.6, 2e-4);
    EXPECT_NEAR(c.atoms.at("C1").pop.at(0), 4.1, 1e-4);
  }
  // The refinement moved the free populations.
  const ParFile c2 = parse(d.slurp("c2.par"));
  EXPECT_GT(std::fabs(c2.atoms.at("H1").pop.at(0) - c0.atoms.at("H1").pop.at(0)), 1e-4);
  // C1's multipoles are zero and not refined: counted with both figures 0.
  EXPECT_NE(lst.find("   1 atoms considered"), std::string::npos);
}

}  // namespace
}  // namespace zerna
