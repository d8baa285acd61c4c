// Commands that follow others in one Zerna run against the same command in
// a fresh run on the same inputs: a reflection file declared after a
// refinement is the one the next report and writers use, with its own
// resolution range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::TempDir;

// Three spherical atoms in P1.
const char* kSeqModel =
    "! hand-made model\nCELL 6.10 7.20 8.30 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
    "BOVER 0.0 ISO\nKAPPA 2\n 1.00 1.00\n 1.00 1.00\nATOMS 3\n"
    "ATOM 1 O1 MOL 1 0.11 0.23 0.31 1.0 1 O\nZX 2 3 MON K1 V0 M0 Q0\nUISO 0.012\n6.0 0.0\n"
    "ATOM 2 C1 MOL 1 0.27 0.41 0.12 1.0 1 C\nZX 1 3 MON K2 V0 M0 Q0\nUISO 0.015\n4.0 0.0\n"
    "ATOM 3 N1 MOL 1 0.35 0.12 0.44 1.0 1 N\nZX 2 1 MON K2 V0 M0 Q0\nUISO 0.013\n5.0 0.0\nSTOP\n";

// Intensities of the indices 0..n (h > 0 or the first non-zero index
// positive), invented but smooth; the higher n, the further the file reaches.
std::string seq_reflections(int n) {
  std::string t;
  char b[96];
  for (int h = -n; h <= n; ++h)
    for (int k = -n; k <= n; ++k)
      for (int l = 0; l <= n; ++l) {
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        const double y = 400.0 / (1.0 + h * h + k * k + l * l) + 3.0 * (((h + 2 * k + 3 * l) % 5 + 5) % 5);
        std::snprintf(b, sizeof b, "%d %d %d %.3f %.3f\n", h, k, l, y, 0.5 + 0.02 * y);
        t += b;
      }
  return t;
}

std::string seq_header() {
  const std::string data = ZERNA_DATA_DIR;
  return "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE PARA m_00.par\nHKLI I\n";
}

// The words of the last line of `text` that starts with `lead`.
std::vector<std::string> seq_last_words(const std::string& text, const std::string& lead) {
  std::vector<std::string> w;
  const size_t p = text.rfind("\n" + lead);
  if (p == std::string::npos) return w;
  std::istringstream in(text.substr(p + 1, text.find('\n', p + 1) - p - 1));
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// Lines of a written reflection file, comment and header lines left out.
std::vector<std::vector<double>> seq_numeric_rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::vector<double> row;
    for (std::string s; ls >> s;) {
      char* end = nullptr;
      const double v = std::strtod(s.c_str(), &end);
      if (end == s.c_str() || *end != '\0') break;
      row.push_back(v);
    }
    if (row.size() >= 5) rows.push_back(row);
  }
  return rows;
}

struct SeqCase {
  const char* name;
  const char* options;  // lines before the first FILE DATA of either run
  const char* command;
  const char* output;  // file written, "" for the listing's agreement line
};

void PrintTo(const SeqCase& c, std::ostream* os) { *os << c.name; }

class DataAfterRefinement : public ::testing::TestWithParam<SeqCase> {};

// FILE DATA of a second, wider file after a REFI on a first one, then the
// command: the same as the command in a fresh run on the refined model and
// the second file alone.
TEST_P(DataAfterRefinement, SecondFileAsInAFreshRun) {
  const SeqCase& c = GetParam();
  TempDir seq("zerna_seqdata_");
  seq.write("m_00.par", kSeqModel);
  seq.write("narrow.hkl", seq_reflections(2));
  seq.write("wide.hkl", seq_reflections(4));
  seq.write("run.inp", seq_header() + c.options + "FILE DATA narrow.hkl\nSELE SCA UIJ\nREFI LS 2\nFILE DATA wide.hkl\n" +
                           c.command + "\nEXIT\n");
  const testsupport::RunResult r1 = testsupport::run_zerna(seq, "run.inp");
  const std::string seq_listing = seq.slurp("zerna.out");
  ASSERT_EQ(r1.status, 0) << seq_listing;
  ASSERT_TRUE(seq.exists("m_01.par"));

  TempDir fresh("zerna_seqdata_");
  fresh.write("m_00.par", seq.slurp("m_01.par"));
  fresh.write("wide.hkl", seq_reflections(4));
  fresh.write("run.inp", seq_header() + c.options + "FILE DATA wide.hkl\n" + c.command + "\nEXIT\n");
  const testsupport::RunResult r2 = testsupport::run_zerna(fresh, "run.inp");
  const std::string fresh_listing = fresh.slurp("zerna.out");
  ASSERT_EQ(r2.status, 0) << fresh_listing;

  const std::string used = "  number of reflections effectively used :";
  ASSERT_EQ(seq_last_words(seq_listing, used), seq_last_words(fresh_listing, used)) << seq_listing;

  if (std::string(c.output).empty()) {
    // RF wR2F RI wR2I gof ... Nobs; the goodness of fit counts the refined
    // variables, which the fresh run has none of.
    const std::vector<std::string> a = seq_last_words(seq_listing, ">>>");
    const std::vector<std::string> b = seq_last_words(fresh_listing, ">>>");
    ASSERT_EQ(a.size(), 10u) << seq_listing;
    ASSERT_EQ(b.size(), 10u) << fresh_listing;
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(std::stod(a[i]), std::stod(b[i]), 0.005) << "column " << i;
    EXPECT_EQ(a[9], b[9]);
    return;
  }
  ASSERT_TRUE(seq.exists(c.output));
  ASSERT_TRUE(fresh.exists(c.output));
  const auto a = seq_numeric_rows(seq.slurp(c.output));
  const auto b = seq_numeric_rows(fresh.slurp(c.output));
  ASSERT_GT(a.size(), 100u);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].size(), b[i].size()) << "row " << i;
    for (size_t j = 0; j < a[i].size(); ++j)
      EXPECT_NEAR(a[i][j], b[i][j], 1e-3 * std::max(1.0, std::fabs(b[i][j]))) << "row " << i << " column " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, DataAfterRefinement,
                         ::testing::Values(SeqCase{"Rfac", "", "WRIT RFAC", ""},
                                           SeqCase{"Flack", "", "WRIT FLAC", ""},
                                           SeqCase{"Hkl", "", "WRIT HKL", "m_01.hkl"},
                                           SeqCase{"Four", "", "WRIT FOUR", "m_01.FOUR"},
                                           SeqCase{"RfacThenHkl", "", "WRIT RFAC\nWRIT HKL", "m_01.hkl"},
                                           SeqCase{"RfacThenFour", "", "WRIT RFAC\nWRIT FOUR", "m_01.FOUR"},
                                           // a range the user gave holds for the second file too
                                           SeqCase{"GivenRangeKept", "SINT 0.0 0.3\n", "WRIT RFAC", ""},
                                           SeqCase{"GivenRangeKeptHkl", "SINT 0.0 0.3\n", "WRIT HKL", "m_01.hkl"}),
                         [](const ::testing::TestParamInfo<SeqCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zerna
