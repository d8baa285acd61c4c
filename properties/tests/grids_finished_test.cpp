// Grid files of a map command against a later error of the same command:
// a grid written whole before the next question stays whole under its name,
// one the error reaches while it is written is never left. And the
// questions of FOUR (fast transform) and GRID FFT as the user's guide lists
// them make a command file that runs to its end.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <sstream>
#include <tuple>

#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// A P 1 cell with one atom (the maps need only the cell), and its
// reflections up to index 2 in the FOUR layout after the F(000) line:
// amplitudes and phases that vary with the index.
void fourier_folder(const TempDir& d) {
  d.write("m.par",
          "CELL 5.0 6.0 7.0 90 90 90 0.71073\nSYMM 1 P\n X, Y, Z\nKAPPA 1\n1 1\nATOMS 1\n"
          "ATOM 1 C1 MOL 1 0.1 0.2 0.3 1.0 1 C\nZX 1 1 MON K1\nUISO 0.02\n4.0 0.0\n");
  std::string refl = "  0   0   0 0.000   40.00000   40.00000    0.0\n";
  char line[96];
  for (int l = 0; l <= 2; ++l)
    for (int k = -2; k <= 2; ++k)
      for (int h = -2; h <= 2; ++h) {
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        const double s = 0.5 * std::sqrt(h * h / 25.0 + k * k / 36.0 + l * l / 49.0);
        const int t = h + 2 * k + 3 * l;
        const double fo = 1.0 + 0.3 * (((t % 5) + 5) % 5), phase = ((37 * t) % 360 + 360) % 360 - 180.0;
        std::snprintf(line, sizeof line, "%3d %3d %3d %5.3f %10.5f %10.5f %6.1f\n", h, k, l, s, fo, fo, phase);
        refl += line;
      }
  d.write("r.four", refl);
  d.write("zerna.tab", slurp(data_file("zerna.tab")));
  d.write("WAVEF", slurp(data_file("WAVEF")));
  d.write("home/.config/zerna/zerna.ini",
          "FILE  TABL  " + d.file("zerna.tab") + "\nFILE  WAVE  " + d.file("WAVEF") + "\n");
}

void alanine_folder(const TempDir& d) {
  d.write("m.par", slurp(source_file("examples/first-run/alanine_01.par")));
  d.write("zerna.tab", slurp(data_file("zerna.tab")));
  d.write("WAVEF", slurp(data_file("WAVEF")));
  d.write("home/.config/zerna/zerna.ini",
          "FILE  TABL  " + d.file("zerna.tab") + "\nFILE  WAVE  " + d.file("WAVEF") + "\n");
}

std::string last_line(const std::string& text) {
  std::istringstream in(text);
  std::string last;
  for (std::string l; std::getline(in, l);)
    if (l.find_first_not_of(' ') != std::string::npos) last = l;
  return last;
}

const std::string kFour = "FOUR\nr.four\nFOUR\nN\nT\n1 0\n";

TEST(FinishedGrids, AreKeptWholeWhenALaterAnswerEndsTheRun) {
  struct Case {
    const char* what;
    bool fourier;                     // the reflections' folder, else the alanine example
    std::string commands;             // up to the question the test answers
    std::vector<std::string> grids;   // written whole before that question
    std::vector<std::string> cut;     // open while it is asked
    std::string good, bad;            // the answer to it, and one that ends the run
    std::string said;                 // the error's text
  };
  const std::string plane = "STAT\nTOT\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n\n\n\n0.5\np.grd\n";
  const std::string fft = kFour + "F\nXP\n1\nf.xplor\nN\nGRID\nXP\nFFT\nf.xplor\nf.hkl\n";
  const std::string invalid = "INVALID ANSWER \"END\"";
  const std::vector<Case> cases = {
      {"FOUR fast, XPLOR", true, kFour + "F\nXP\n1\nf.xplor\n", {"f.xplor"}, {}, "N\n", "", invalid},
      {"FOUR fast, cube", true, kFour + "F\nCU\n1\nf.cube\n", {"f.cube"}, {}, "N\n", "", invalid},
      {"FOUR fast, a second map", true, kFour + "F\nXP\n1\na.xplor\nY\nCU\n2\nb.cube\n", {"a.xplor", "b.cube"}, {},
       "N\n", "", invalid},
      {"FOUR simple, whole-cell box", true, kFour + "S\nXP\nCELL\nD\n5 6 7\nd.xplor\n", {"d.xplor"}, {}, "N\n", "",
       invalid},
      {"STAT plane, the plot named as the parameter file", false, plane, {"p.grd"}, {}, "p.ps\nN\n", "m.par\n",
       "MAY NOT REPLACE A FILE THE RUN READS"},
      {"GRID FFT, no resolution limit", true, fft, {}, {"f.hkl"}, "0.05\nFS\n", "", invalid},
      {"GRID FFT, no layout", true, fft, {}, {"f.hkl"}, "0.05\nFS\n", "0.05\nXX\n", "INVALID ANSWER \"XX\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("vzerna_kept_");
    if (c.fourier)
      fourier_folder(d);
    else
      alanine_folder(d);
    d.write("good.inp", "m.par\n" + c.commands + c.good + "END\n");
    const ExeRun good = run_vzerna(d, d.file("good.inp"), "", true);
    ASSERT_EQ(good.status, 0) << good.console;
    std::map<std::string, std::string> whole;
    for (const std::string& g : c.grids) whole[g] = d.slurp(g);
    for (const std::string& g : c.grids) EXPECT_FALSE(whole[g].empty()) << g;
    for (const std::string& g : c.cut) EXPECT_TRUE(d.exists(g)) << g;
    for (const auto& name : {c.grids, c.cut})
      for (const std::string& g : name) fs::remove(d.file(g));
    d.write("bad.inp", "m.par\n" + c.commands + c.bad + "END\n");
    const ExeRun bad = run_vzerna(d, d.file("bad.inp"), "", true);
    EXPECT_EQ(bad.status, 1) << bad.console;
    EXPECT_NE(bad.console.find(c.said), std::string::npos) << bad.console;
    for (const std::string& g : c.grids) {
      EXPECT_TRUE(d.exists(g)) << g << "\n" << bad.console;
      if (!d.exists(g)) continue;
      const std::string text = d.slurp(g);
      EXPECT_EQ(text.size(), whole[g].size()) << g;
      EXPECT_EQ(last_line(text), last_line(whole[g])) << g;
    }
    for (const std::string& g : c.cut) EXPECT_FALSE(d.exists(g)) << g;
    EXPECT_EQ(d.temporaries(), std::vector<std::string>{});
  }
}

// The section of the user's guide on `word`, and a question as the program
// asks it, both with their spaces and line breaks run together, without
// the arrows and the lone colons of the prompts.
std::string plain(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    if (w == ":" || w.rfind("-->", 0) == 0 || w.rfind("--->", 0) == 0) {
      const size_t at = w.find_first_not_of("->");
      if (w == ":" || at == std::string::npos) continue;
      w = w.substr(at);
    }
    out += (out.empty() ? "" : " ") + w;
  }
  while (!out.empty() && (out.back() == ':' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string guide_section(const std::string& word) {
  const std::string guide = slurp(source_file("docs/vzerna.md"));
  const size_t at = guide.find("### `" + word + "`");
  if (at == std::string::npos) return "";
  return plain(guide.substr(at, guide.find("\n### ", at + 1) - at));
}

// The questions the listing shows answered from command-file lines first
// to last: the prompt before each answer (on its line, or the line above
// when the prompt ends a line of its own).
std::vector<std::string> questions_answered(const std::string& listing, int first, int last) {
  std::vector<std::string> out;
  std::istringstream in(listing);
  std::string above;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("command file line");
    if (at == std::string::npos) {
      if (line.find_first_not_of(' ') != std::string::npos) above = line;
      continue;
    }
    const int n = std::atoi(line.c_str() + at + 17);
    std::string q = plain(line.substr(0, at));
    if (q.empty()) q = plain(above);
    if (n >= first && n <= last) out.push_back(q);
    above.clear();
  }
  return out;
}

// The steps of FOUR with the fast transform and of GRID FFT, one line per
// question as docs/vzerna.md lists them: the run ends at END with status
// 0, every question it asks is in the guide's step list in the order
// asked, and the structure factors GRID FFT takes from the FOUR map are the
// file's coefficients (the map m Fo - n Fc with m = 1, n = 0).
TEST(FinishedGrids, FourFastAndGridFftAsTheGuideListsThemRunToTheEnd) {
  TempDir d("vzerna_guide_");
  fourier_folder(d);
  d.write("guide.inp",
          "m.par\n"
          "FOUR\n"
          "r.four\n"   // 1. file name
          "FOUR\n"     // 2. its kind
          "N\n"        // 4. change the resolution range ? [N]
          "T\n"        // 5. merge status
          "1 0\n"      // 6. m n
          "F\n"        // 7. simple or fast
          "XP\n"       // 8.1 map kind [XP]
          "\n"         // 8.2 grid intervals per resolution unit [3]
          "f.xplor\n"  // 8.3 grid file name
          "N\n"        // 9. another map ? [N]
          "GRID\n"
          "XP\n"       // 1. format
          "FFT\n"      // 2. operation
          "f.xplor\n"  // 3. the grid
          "f.hkl\n"    //    the reflection file written
          "\n"         // 4. resolution limit [ 0.050]
          "\n"         //    layout [FS]
          "END\n");
  const ExeRun r = run_vzerna(d, d.file("guide.inp"), "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string listing = d.slurp("vzerna.out");
  for (const auto& [word, first, last] : {std::tuple<const char*, int, int>{"FOUR", 3, 12}, {"GRID", 14, 19}}) {
    SCOPED_TRACE(word);
    const std::string guide = guide_section(word);
    ASSERT_FALSE(guide.empty());
    const std::vector<std::string> asked = questions_answered(listing, first, last);
    EXPECT_EQ(asked.size(), static_cast<size_t>(last - first + 1)) << listing;
    size_t from = 0;
    for (const std::string& q : asked) {
      const size_t at = guide.find(q, from);
      EXPECT_NE(at, std::string::npos) << "\"" << q << "\" not in the guide's steps of " << word << " after: "
                                       << guide.substr(from, 200);
      if (at != std::string::npos) from = at + q.size();
    }
  }
  std::map<std::array<int, 3>, std::complex<double>> given, found;
  auto polar = [](double a, double deg) { return std::polar(a, deg * std::acos(-1.0) / 180.0); };
  {
    std::istringstream in(d.slurp("r.four"));
    int h, k, l;
    double s, fo, fc, phi;
    while (in >> h >> k >> l >> s >> fo >> fc >> phi) given[{h, k, l}] = polar(fo, phi);
  }
  {
    std::istringstream in(d.slurp("f.hkl"));
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '!') continue;
      std::istringstream w(line);
      int h, k, l, free;
      double f, sigma, s, phi;
      if (w >> h >> k >> l >> f >> sigma >> free >> s >> phi) found[{h, k, l}] = polar(f, phi);
    }
  }
  ASSERT_EQ(given.size(), 63u);
  for (const auto& [hkl, f] : given) {
    SCOPED_TRACE(std::to_string(hkl[0]) + " " + std::to_string(hkl[1]) + " " + std::to_string(hkl[2]));
    // The XPLOR file holds five digits of each value; the mate of each
    // listed reflection is its conjugate.
    const std::array<int, 3> mate{-hkl[0], -hkl[1], -hkl[2]};
    ASSERT_EQ(found.count(hkl), 1u);
    ASSERT_EQ(found.count(mate), 1u);
    EXPECT_LT(std::abs(found[hkl] - f), 2e-3 * std::max(1.0, std::abs(f)));
    EXPECT_LT(std::abs(found[mate] - std::conj(f)), 2e-3 * std::max(1.0, std::abs(f)));
  }
}

}  // namespace
}  // namespace vzerna::vztest
