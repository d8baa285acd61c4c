// PREP REST run by the built Zerna on L-alanine: the lines of every
// generator, the generated block at the head of the file with the old
// content kept verbatim below it, the redundancy count of a second run, and
// the default file when none was declared.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "Lib/fortran_io.h"
#include "model/line_tools.h"

#include "restraints_fixture.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::count_of;
using testsupport::RunResult;
using testsupport::TempDir;

std::string alanine() {
  return testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/refine/tests/data/l-alanine.par");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

RunResult run(const TempDir& d, const std::string& commands) {
  d.write("zerna.inp", "FILE PARA ala.par\n" + commands + "EXIT\n");
  return testsupport::run_zerna(d, "zerna.inp");
}

// An atom of a hand-made model: names ending in a or b are of disorder
// part a (occupancy 0.6) or b (0.4), the others ordered.
struct PartAtom {
  const char *name, *el;
  double x, y, z;
};

// The parameter file of such a model in a 20 A cubic cell; C1, C2 and C3
// give the local axes.
std::string parts_par(const PartAtom* first, const PartAtom* last) {
  std::string par = "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P CENTRO\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
                    "KAPPA 1\n 1.0 1.0\nATOMS " + std::to_string(last - first) + "\n";
  int n = 0;
  for (const PartAtom* a = first; a != last; ++a) {
    const std::string name = a->name;
    const char end = name.back();
    const char* occ = end == 'a' ? "0.6" : end == 'b' ? "0.4" : "1.0";
    const char* zx = name == "C1" ? "C2 C3" : name == "C2" ? "C1 C3" : "C1 C2";
    par += "ATOM " + std::to_string(++n) + " " + name + " MOL 1 " + std::to_string(a->x) + " " + std::to_string(a->y) +
           " " + std::to_string(a->z) + " " + occ + " 1 " + a->el + "\nZX " + zx + " MON K1\nUISO 0.02\n" +
           (a->el[0] == 'H' ? "1.0" : a->el[0] == 'C' ? "4.0" : "6.0") + " 0.0\n";
  }
  return par + "STOP\n";
}

TEST(RestraintGenerators, LinesBlocksAndRedundancy) {
  TempDir d;
  d.write("ala.par", alanine());
  // An old file: a 400-character comment line, a line with trailing
  // blanks, and a STOP that the new block must stay above.
  const std::string long_line = "! " + std::string(398, 'x');
  const std::string old = long_line + "\nDISTAN C3 1 O1 1 1.25 0.01   \nSTOP\n";
  d.write("RESTRAIN.txt", old);
  RunResult r = run(d, "FILE REST RESTRAIN.txt\nPREP REST SIMA\nPREP REST SIMD\nPREP REST UPLU\n");
  ASSERT_EQ(r.status, 0) << r.console;
  std::string file = d.slurp("RESTRAIN.txt");
  // The old content, untouched, ends the file.
  ASSERT_GE(file.size(), old.size());
  EXPECT_EQ(file.substr(file.size() - old.size()), old);
  std::vector<std::string> l = lines_of(file);
  EXPECT_EQ(l.front(), "! PREP REST UPLU");
  // Angles at the methyl carbon C2 and at N1: two lines each (X-A-H and H-A-H).
  EXPECT_NE(file.find("SIMANG C1 1 C2 1 H5 1 C1 1 C2 1 H6 1 C1 1 C2 1 H7 1 0.2"), std::string::npos);
  EXPECT_NE(file.find("SIMANG H5 1 C2 1 H6 1 H5 1 C2 1 H7 1 H6 1 C2 1 H7 1 0.2"), std::string::npos);
  EXPECT_EQ(count_of(file, "\nSIMANG"), 4);
  // Distances: C-H bonds, C...H and H...H of the methyl group, in the
  // residue form; all hydrogen atoms are isotropic, so no UIJPLU line.
  EXPECT_NE(file.find("SIMDIS 1 C2 H5 C2 H6 C2 H7 0.01"), std::string::npos);
  EXPECT_NE(file.find("SIMDIS 1 C1 H5 C1 H6 C1 H7 0.01"), std::string::npos);
  EXPECT_NE(file.find("SIMDIS 1 H5 H6 H5 H7 H6 H7 0.01"), std::string::npos);
  EXPECT_EQ(count_of(file, "\nUIJPLU"), 0);
  EXPECT_NE(d.slurp("zerna.out").find("number of generated UIJPLU Restraints:    0"), std::string::npos);

  // A second run adds its tags and no line, and counts the redundancies.
  r = run(d, "FILE REST RESTRAIN.txt\nPREP REST SIMA\nPREP REST SIMD\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string again = d.slurp("RESTRAIN.txt");
  EXPECT_EQ(count_of(again, "\nSIMANG"), 4);
  EXPECT_EQ(count_of(again, "! PREP REST SIMD"), 2);
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("Number of redundancies :    4"), std::string::npos);
  EXPECT_NE(lst.find("Number of redundancies :    7"), std::string::npos);
  EXPECT_NE(lst.find("Please apply PREP REST SIMD only once"), std::string::npos);

  // The generated lines read back by the restraint run find every atom:
  // four SIMANG lines of three angles, six SIMDIS lines of three
  // distances and one of two (at C1: C3...H4 and C2...H4), and the old
  // DISTAN line.
  testing::RestraintDir rd;
  rd.read_model(alanine());
  rd.prepare("XYZ UIJ");
  rd.run_file(again.substr(0, again.find("STOP")));
  EXPECT_EQ(rd.st().warnmodule.restraints, 0);
  EXPECT_EQ(rd.st().restr.nrest_class[RC_ANGLE], 12);
  EXPECT_EQ(rd.st().restr.nrest_class[RC_DISTANCE], 19 + 1);
}

// In C2 the carbon C2 on the twofold axis has the nitrogen N1 and its
// image as neighbours: its one N1...H2 distance in the asymmetric unit
// compares nothing and gives no line; every line written compares at least
// two distances, and the restraint run reads them all.
TEST(RestraintGenerators, SimilarityDistancesOfOneTermAreNotWritten) {
  TempDir d;
  d.write("imid_01.par", testsupport::test_data_text("imidazolium_c2.par"));
  d.write("zerna.inp", "FILE PARA imid_01.par\nFILE REST RESTRAIN.txt\nPREP REST SIMD\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string rest = d.slurp("RESTRAIN.txt");
  int n = 0;
  for (const std::string& l : lines_of(rest)) {
    std::istringstream w(l);
    std::vector<std::string> words{std::istream_iterator<std::string>(w), std::istream_iterator<std::string>()};
    if (words.empty() || words[0] != "SIMDIS") continue;
    ++n;
    // Residue form: keyword, residue, two names per distance, sigma.
    EXPECT_GE(words.size(), 7u) << l;
  }
  EXPECT_GT(n, 0) << rest;
  EXPECT_EQ(rest.find("SIMDIS 1 N1 H2 0.01"), std::string::npos) << rest;
  testing::RestraintDir rd;
  rd.read_model(testsupport::test_data_text("imidazolium_c2.par"));
  rd.prepare("XYZ");
  const int w0 = rd.st().warnmodule.listing;
  rd.run_file(rest);
  EXPECT_EQ(rd.st().warnmodule.restraints, 0);
  EXPECT_EQ(rd.st().warnmodule.listing, w0) << rd.listing();
}

TEST(RestraintGenerators, DefaultFileWhenNoneIsDeclared) {
  TempDir d;
  d.write("ala.par", alanine());
  RunResult r = run(d, "PREP REST URAT\nPREP REST RIGB 0.002\nPREP REST DIST XRAY\n");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("RESTRAIN.txt"));
  const std::string file = d.slurp("RESTRAIN.txt");
  EXPECT_NE(file.find("RIGIDB   C1       1     C2       1       0.00200"), std::string::npos);
  EXPECT_NE(file.find("DISTAN   N1       1     H1       1       0.890  0.002"), std::string::npos);
  EXPECT_NE(file.find("DISTAN   C2       1     H5       1       0.960  0.002"), std::string::npos);
  EXPECT_NE(file.find("! references: "), std::string::npos);
  // The notice comes once, with the first generator.
  EXPECT_EQ(count_of(d.slurp("zerna.out"), "Using default file name :"), 1);
  // An unreadable sigma ends the run before anything is written.
  r = run(d, "PREP REST RIGB abc\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(d.slurp("zerna.out").find("CANNOT READ SIGMA OF RIGIGB restraints preparation"), std::string::npos);
}

// A CH2-OH group disordered over parts a and b on an ordered carbon C1
// (two H and the hydroxyl in each part), an ordered CH2-OH and a
// carboxylic acid. Each part's carbon is a CH2 and its hydroxyl a plain
// O-H: the other part's atoms are alternatives, not further partners. The
// generated DISTAN lines are read by the refinement that follows.
TEST(RestraintGenerators, DisorderedHydroxymethylTargets) {
  const PartAtom atoms[] = {
      {"C1", "C", 0.250000, 0.250000, 0.250000},  {"C2", "C", 0.293879, 0.293879, 0.293879},
      {"O1a", "O", 0.291281, 0.208719, 0.208719}, {"H1a", "H", 0.218534, 0.281466, 0.218534},
      {"H2a", "H", 0.218534, 0.218534, 0.281466}, {"H5a", "H", 0.263299, 0.180708, 0.180708},
      {"O2b", "O", 0.263760, 0.263760, 0.181199}, {"H3b", "H", 0.197557, 0.260489, 0.260489},
      {"H4b", "H", 0.260489, 0.197557, 0.260489}, {"H6b", "H", 0.235769, 0.235769, 0.153178},
      {"C3", "C", 0.500000, 0.250000, 0.250000},  {"C4", "C", 0.543879, 0.293879, 0.293879},
      {"O3", "O", 0.541281, 0.208719, 0.208719},  {"H7", "H", 0.468534, 0.281466, 0.218534},
      {"H8", "H", 0.468534, 0.218534, 0.281466},  {"H9", "H", 0.513299, 0.180708, 0.180708},
      {"C5", "C", 0.250000, 0.500000, 0.250000},  {"C6", "C", 0.325000, 0.500000, 0.250000},
      {"O4", "O", 0.219750, 0.552395, 0.250000},  {"O5", "O", 0.217250, 0.443275, 0.250000},
      {"H10", "H", 0.169562, 0.452114, 0.250000},
  };
  const struct {
    const char *x, *h, *target, *comment;
  } rows[] = {
      {"C1", "H1a", "1.092", "! >CH2"}, {"C1", "H2a", "1.092", "! >CH2"}, {"C1", "H3b", "1.092", "! >CH2"},
      {"C1", "H4b", "1.092", "! >CH2"}, {"O1a", "H5a", "0.967", "! O-H"}, {"O2b", "H6b", "0.967", "! O-H"},
      {"C3", "H7", "1.092", "! >CH2"},  {"C3", "H8", "1.092", "! >CH2"},  {"O3", "H9", "0.967", "! O-H"},
      {"O5", "H10", "1.015", "! O=X-O-H"},
  };
  TempDir d;
  d.write("f_01.par", parts_par(std::begin(atoms), std::end(atoms)));
  d.write("zerna.inp", "FILE PARA f_01.par\nFILE CONS CONSTRAIN.txt\nPREP CONS DIST\nFILE REST RESTRAIN.txt\n"
                       "PREP REST DIST\nEXIT\n");
  RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("CONSTRAIN.txt"), rest = d.slurp("RESTRAIN.txt");
  auto line_of = [](const std::string& text, const std::string& key, const std::string& x, const std::string& h) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string k, a, ra, b;
      if (w >> k >> a >> ra >> b && k == key && a == x && b == h) return l;
    }
    return std::string();
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.x) + "-" + row.h);
    std::istringstream c(line_of(cons, "CONDIS", row.x, row.h));
    std::string k, a, ra, b, rb, t, sigma, bang, comment;
    ASSERT_TRUE(c >> k >> a >> ra >> b >> rb >> t) << cons;
    EXPECT_EQ(t, row.target);
    const std::string dl = line_of(rest, "DISTAN", row.x, row.h);
    std::istringstream rl(dl);
    ASSERT_TRUE(rl >> k >> a >> ra >> b >> rb >> t >> sigma) << rest;
    EXPECT_EQ(t, row.target);
    EXPECT_EQ(sigma, "0.002");
    std::getline(rl, comment);
    EXPECT_EQ(ptext::trim(comment), row.comment) << dl;
  }
  EXPECT_EQ(count_of(rest, "\nDISTAN"), static_cast<int>(std::size(rows))) << rest;
  EXPECT_EQ(d.slurp("zerna.out").find("not properly generated"), std::string::npos);

  // Any reflections will do: the run reads the restraints file before its
  // first cycle.
  std::string hkl;
  for (int h = 1; h <= 5; ++h)
    for (int k = 0; k <= 4; ++k)
      for (int l = 0; l <= 4; ++l)
        hkl += fio::fmt("(3I4,2F8.2)", {h, k, l, 100.0f + 10.0f * h + k - l, 5.0f}) + "\n";
  d.write("f.hkl", hkl);
  d.write("zerna.inp", "FILE PARA f_01.par\nFILE REST RESTRAIN.txt\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA f.hkl\n"
                       "SELE SCA XYZ\nREFI LS 1\nEXIT\n");
  r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("RESTRAIN.log").find("Total Number of Restraints:     10"), std::string::npos);
}

// An ordered CH2 whose third neighbour is disordered over parts a and b (a
// methylene beside a disordered methyl carbon): each part sees a >CH2, so
// both generators give its hydrogens the >CH2 target, which the next run
// reads.
TEST(RestraintGenerators, OrderedMethyleneBesideADisorderedCarbon) {
  const PartAtom atoms[] = {
      {"C1", "C", 0.250000, 0.250000, 0.250000},  {"C2", "C", 0.293879, 0.293879, 0.293879},
      {"C3a", "C", 0.293879, 0.206121, 0.206121}, {"C4b", "C", 0.288397, 0.230275, 0.187449},
      {"H1", "H", 0.218534, 0.281466, 0.218534},  {"H2", "H", 0.218534, 0.218534, 0.281466},
  };
  TempDir d;
  d.write("f_01.par", parts_par(std::begin(atoms), std::end(atoms)));
  d.write("zerna.inp", "FILE PARA f_01.par\nFILE CONS CONSTRAIN.txt\nPREP CONS DIST\nFILE REST RESTRAIN.txt\n"
                       "PREP REST DIST\nEXIT\n");
  RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("CONSTRAIN.txt"), rest = d.slurp("RESTRAIN.txt");
  for (const char* h : {"H1", "H2"}) {
    SCOPED_TRACE(h);
    for (const auto& [text, key] : {std::pair{cons, "CONDIS"}, std::pair{rest, "DISTAN"}}) {
      std::string target;
      for (const std::string& l : lines_of(text)) {
        std::istringstream w(l);
        std::string k, a, ra, b, rb, t;
        if (w >> k >> a >> ra >> b >> rb >> t && k == key && a == "C1" && b == h) target = t;
      }
      EXPECT_EQ(target, "1.092") << text;
    }
  }
  d.write("zerna.inp", "FILE PARA f_01.par\nFILE CONS CONSTRAIN.txt\nCONS DIST\nEXIT\n");
  r = testsupport::run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 0) << r.console;
}

// The same disordered CH2-OH: the similarity generators see C1 as a CH2
// in each part, with its own part's hydrogens and oxygen, and never put
// atoms of both parts in one line; the ordered CH2-OH beside it keeps its
// lines.
TEST(RestraintGenerators, SimilarityLinesPerDisorderPart) {
  const PartAtom atoms[] = {
      {"C1", "C", 0.250000, 0.250000, 0.250000},  {"C2", "C", 0.293879, 0.293879, 0.293879},
      {"O1a", "O", 0.291281, 0.208719, 0.208719}, {"H1a", "H", 0.218534, 0.281466, 0.218534},
      {"H2a", "H", 0.218534, 0.218534, 0.281466}, {"O2b", "O", 0.263760, 0.263760, 0.181199},
      {"H3b", "H", 0.197557, 0.260489, 0.260489}, {"H4b", "H", 0.260489, 0.197557, 0.260489},
      {"C3", "C", 0.500000, 0.250000, 0.250000},  {"C4", "C", 0.543879, 0.293879, 0.293879},
      {"O3", "O", 0.541281, 0.208719, 0.208719},  {"H7", "H", 0.468534, 0.281466, 0.218534},
      {"H8", "H", 0.468534, 0.218534, 0.281466},
  };
  TempDir d;
  d.write("f_01.par", parts_par(std::begin(atoms), std::end(atoms)));
  d.write("zerna.inp", "FILE PARA f_01.par\nFILE REST RESTRAIN.txt\nPREP REST SIMA\nPREP REST SIMD\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string rest = d.slurp("RESTRAIN.txt");
  int part_a = 0, part_b = 0, ordered = 0;
  for (const std::string& l : lines_of(rest)) {
    std::istringstream w(l);
    std::vector<std::string> words{std::istream_iterator<std::string>(w), std::istream_iterator<std::string>()};
    if (words.empty() || (words[0] != "SIMDIS" && words[0] != "SIMANG")) continue;
    auto has = [&](const char* n) { return std::find(words.begin(), words.end(), n) != words.end(); };
    const bool a = has("H1a") || has("H2a") || has("O1a"), b = has("H3b") || has("H4b") || has("O2b");
    EXPECT_FALSE(a && b) << l;
    part_a += a ? 1 : 0;
    part_b += b ? 1 : 0;
    ordered += has("H7") || has("H8") ? 1 : 0;
  }
  // Each part has the lines of the ordered group: C-H, C2...H, O...H, and
  // the X-C-H angles.
  EXPECT_EQ(ordered, 5) << rest;
  EXPECT_EQ(part_a, ordered) << rest;
  EXPECT_EQ(part_b, ordered) << rest;
}

// The hydrogen ratio follows the carrier's own group: an ordered C1 whose
// two hydrogens sit in two places (H1a, H2a of part a; H3b, H4b of part b)
// is a CH2 in each part, not a carbon with four hydrogens; the ordered
// methyl C3 beside it is a CH3 either way. PREP REST URAT and PREP CONS
// URAT agree.
TEST(RestraintGenerators, HydrogenRatioPerDisorderPart) {
  const PartAtom atoms[] = {
      {"C1", "C", 0.250000, 0.250000, 0.250000},  {"C2", "C", 0.293879, 0.293879, 0.293879},
      {"H1a", "H", 0.218534, 0.281466, 0.218534}, {"H2a", "H", 0.218534, 0.218534, 0.281466},
      {"H3b", "H", 0.197557, 0.260489, 0.260489}, {"H4b", "H", 0.260489, 0.197557, 0.260489},
      {"C3", "C", 0.500000, 0.250000, 0.250000},  {"C4", "C", 0.543879, 0.293879, 0.293879},
      {"H7", "H", 0.468534, 0.281466, 0.218534},  {"H8", "H", 0.468534, 0.218534, 0.281466},
      {"H9", "H", 0.531466, 0.218534, 0.218534},
  };
  const struct {
    const char *x, *h, *k;
  } rows[] = {
      {"C1", "H1a", "1.2"}, {"C1", "H2a", "1.2"}, {"C1", "H3b", "1.2"}, {"C1", "H4b", "1.2"},
      {"C3", "H7", "1.5"},  {"C3", "H8", "1.5"},  {"C3", "H9", "1.5"},
  };
  TempDir d;
  d.write("f_01.par", parts_par(std::begin(atoms), std::end(atoms)));
  d.write("zerna.inp", "FILE PARA f_01.par\nFILE CONS CONSTRAIN.txt\nPREP CONS URAT\nFILE REST RESTRAIN.txt\n"
                       "PREP REST URAT\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("CONSTRAIN.txt"), rest = d.slurp("RESTRAIN.txt");
  auto ratio_of = [](const std::string& text, const std::string& key, const std::string& x, const std::string& h) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string kw, a, ra, b, rb, k;
      if (w >> kw >> a >> ra >> b >> rb >> k && kw == key && a == x && b == h) return k;
    }
    return std::string();
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.x) + "-" + row.h);
    EXPECT_EQ(ratio_of(rest, "URATIO", row.x, row.h), row.k) << rest;
    EXPECT_EQ(ratio_of(cons, "CONURA", row.x, row.h), row.k) << cons;
  }
  EXPECT_EQ(count_of(rest, "\nURATIO"), static_cast<int>(std::size(rows))) << rest;
}

}  // namespace
}  // namespace zerna
