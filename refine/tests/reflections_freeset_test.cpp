// The free-R set chosen by FREE HKL on the data of a polar crystal with an
// anomalous scatterer (P 1 21 1, bromine), read by Zerna from a command
// file: Friedel mates kept apart, or unmerged symmetry equivalents, share
// their set, checked by gemmi's reciprocal asymmetric unit on the flags of
// the Fourier file; merged data keep the choice of one reflection out of n
// in storage order. On the same data, SELE FMU warns when ETA cannot be
// determined: Friedel mates merged, or a centrosymmetric crystal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "test_support.h"
#include "test_tools.h"

namespace zerna {
namespace {

// The file with the mate of every reflection that came after it dropped:
// Friedel-merged data, one reflection per class; or only the mates dropped.
std::string friedel_merged(const std::string& hkl, bool dropped = false) {
  std::istringstream in(hkl);
  std::string line, out, seen = " ";
  while (std::getline(in, line)) {
    std::istringstream w(line);
    int h = 0, k = 0, l = 0;
    w >> h >> k >> l;
    const std::string mate = std::to_string(-h) + "," + std::to_string(-k) + "," + std::to_string(-l) + " ";
    const bool mate_seen = seen.find(" " + mate) != std::string::npos;
    if (mate_seen == dropped) out += line + "\n";
    if (!mate_seen) seen += std::to_string(h) + "," + std::to_string(k) + "," + std::to_string(l) + " ";
  }
  return out;
}

// Unmerged data: each line followed by its image under the 2-fold screw
// axis (-h, k, -l), the same value.
std::string with_images(const std::string& hkl) {
  std::istringstream in(hkl);
  std::string line, out;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    int h = 0, k = 0, l = 0;
    std::string rest;
    w >> h >> k >> l;
    std::getline(w, rest);
    out += line + "\n" + std::to_string(-h) + " " + std::to_string(k) + " " + std::to_string(-l) + rest + "\n";
  }
  return out;
}

// Reads the Fourier file: the classes of P 1 21 1 with Friedel's law
// (gemmi), how many hold more than one reflection, how many hold both free
// and working reflections, how many are free, and the positions (from 1)
// of the free reflections in the file's order.
const char* kCheck = R"PY(
import gemmi, sys
sg = gemmi.SpaceGroup('P 1 21 1')
asu, ops = gemmi.ReciprocalAsu(sg), sg.operations()
groups, free_at, i = {}, [], 0
for line in open(sys.argv[1]):
    w = line.split()
    if not w or w[0].startswith('!') or [int(v) for v in w[:3]] == [0, 0, 0]:
        continue
    i += 1
    flag = int(w[-1])
    if flag:
        free_at.append(i)
    groups.setdefault(tuple(asu.to_asu([int(v) for v in w[:3]], ops)[0]), []).append(flag)
print(len(groups), sum(len(g) > 1 for g in groups.values()), sum(len(set(g)) > 1 for g in groups.values()),
      sum(g[0] for g in groups.values()), i, ' '.join(map(str, free_at)))
)PY";

TEST(FreeSet, FriedelMatesAndEquivalentsShareTheirSet) {
  const std::string data = ZERNA_DATA_DIR;
  const std::string apart = testsupport::test_data_text("p21-bromo-friedel.hkl");
  struct Case {
    const char* name;
    std::string hkl;
    const char* before;  // commands between FILE DATA and FREE HKL
    const char* free;
    int classes, multiple, free_classes;
    bool merged;
  };
  // The FREE HKL right after FILE DATA reads the file itself; the Fourier
  // file must still carry the calculated values.
  const Case cases[] = {
      {"FriedelApart", apart, "", "FREE HKL 5", 100, 72, 20, false},
      {"FriedelApartStart3", apart, "WRIT RFAC\n", "FREE HKL 4 3", 100, 72, 25, false},
      {"Unmerged", with_images(apart), "", "FREE HKL 5", 100, 100, 20, false},
      {"FriedelMerged", friedel_merged(apart), "", "FREE HKL 5", 100, 0, 20, true},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir("zerna_freeset_");
    dir.write("m.par", testsupport::test_data_text("p21-bromo.par"));
    dir.write("d.hkl", c.hkl);
    dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE PARA m.par\nHKLI I\n" +
                             "FILE DATA d.hkl\n" + c.before + c.free + "\nWRIT FOUR f.four\nEXIT\n");
    const testsupport::RunResult run = testsupport::run_zerna(dir, "run.inp");
    ASSERT_EQ(run.status, 0) << c.name << run.console;
    // The true model of the data: a Fourier file of Fc = 0 fits nothing.
    const std::string lst = dir.slurp("zerna.out");
    const size_t at = lst.rfind("\n>>> ");
    ASSERT_NE(at, std::string::npos) << c.name;
    double rf = 100.0;
    std::istringstream(lst.substr(at + 4)) >> rf;
    EXPECT_LT(rf, 2.0) << c.name << lst.substr(at, 120);

    std::istringstream out(
        testsupport::run_python("import sys; sys.argv = ['', '" + dir.str() + "/f.four']\n" + kCheck, dir.path()));
    int classes = 0, multiple = 0, split = -1, free_classes = 0, n = 0;
    out >> classes >> multiple >> split >> free_classes >> n;
    EXPECT_EQ(classes, c.classes) << c.name;
    EXPECT_EQ(multiple, c.multiple) << c.name;
    EXPECT_EQ(split, 0) << c.name << ": classes with reflections in both sets";
    EXPECT_EQ(free_classes, c.free_classes) << c.name;
    if (c.merged) {
      // Every fifth reflection of the file, as before.
      std::string expected, got, w;
      for (int i = 5; i <= n; i += 5) expected += (expected.empty() ? "" : " ") + std::to_string(i);
      while (out >> w) got += (got.empty() ? "" : " ") + w;
      EXPECT_EQ(got, expected) << c.name;
    }
  }
}

// ETA (FMULT) multiplies f'': data without a Friedel pair, or a
// centrosymmetric crystal, leave it undetermined. SELE FMU says so once
// per run on the listing and the console, at SELE when the data are read
// already, else at the REFI that reads them; data keeping the mates apart
// (also with their symmetry equivalents) give no warning, mates measured
// at two wavelengths do, and say so: nothing was merged there.
TEST(FreeSet, EtaRefinedWithoutFriedelPairsIsWarnedOnce) {
  const std::string data = ZERNA_DATA_DIR;
  const std::string apart = testsupport::test_data_text("p21-bromo-friedel.hkl");
  std::string centro = testsupport::test_data_text("p21-bromo.par");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"SYMM     2   P   ", "SYMM 2 P CENTRO"},
                                 {" -X , 1/2+Y,  -Z", " -X, 1/2+Y, 1/2-Z"}}) {
    const size_t at = centro.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    centro.replace(at, from.size(), to);
  }
  const struct {
    const char* name;
    std::string par, hkl;
    const char* before;  // commands between FILE DATA and the first SELE
    const char* why;     // "" for no warning
  } cases[] = {
      {"FriedelApart", "", apart, "", ""},
      {"EquivalentsWithFriedelApart", "", with_images(apart), "", ""},
      {"FriedelMerged", "", friedel_merged(apart), "", "no Friedel pair (Friedel mates merged)"},
      {"FriedelMergedReadBeforeSele", "", friedel_merged(apart), "WRIT RFAC\n", "no Friedel pair"},
      {"EquivalentsFriedelMerged", "", with_images(friedel_merged(apart)), "", "no Friedel pair"},
      // h at one wavelength, -h only at the other: no pair either.
      {"MatesAtAnotherWavelength", "", friedel_merged(apart) + "WAVL 1.54184\n" + friedel_merged(apart, true), "",
       "no Friedel pair within one wavelength (the mates are measured at different wavelengths)"},
      {"Centrosymmetric", centro, apart, "", "centrosymmetric"},
  };
  const std::string second = "keep ETA fixed (SELE without FMU)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("zerna_fmu_");
    dir.write("m.par", c.par.empty() ? testsupport::test_data_text("p21-bromo.par") : c.par);
    dir.write("d.hkl", c.hkl);
    dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE PARA m.par\nHKLI I\n" +
                             "FILE DATA d.hkl\n" + c.before + "SELE SCA FMU\nREFI LS 1\nSELE SCA FMU\nREFI LS 1\nEXIT\n");
    const testsupport::RunResult run = testsupport::run_zerna(dir, "run.inp");
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string lst = dir.slurp("zerna.out");
    const int expected = *c.why ? 1 : 0;
    EXPECT_EQ(testsupport::count_of(lst, second), expected);
    // The end-of-run list of warnings names each kind once more.
    const std::string during = run.console.substr(0, run.console.find(" Check for "));
    EXPECT_EQ(testsupport::count_of(during, second), expected) << run.console;
    if (!*c.why) continue;
    const size_t w = lst.find(second);
    EXPECT_NE(lst.rfind(c.why, w), std::string::npos);
    // Before the first REFI when SELE finds the data read.
    const bool at_sele = *c.before || std::string(c.why) == "centrosymmetric";
    EXPECT_EQ(w < lst.find("Applying : REFI"), at_sele);
  }
}

// With every f'' of the table 0 (an anomalous table without the crystal's
// types) no observation depends on ETA: SELE FMU leaves it out with the
// reason, once, the cycles refine the rest and the CIF gives no Flack
// parameter. Before, its null column stopped the run.
TEST(FreeSet, EtaWithoutAnomalousScatteringIsLeftOut) {
  const std::string data = ZERNA_DATA_DIR;
  testsupport::TempDir dir("zerna_fmu_");
  dir.write("m.par", testsupport::test_data_text("p21-bromo.par"));
  dir.write("d.hkl", testsupport::test_data_text("p21-bromo-friedel.hkl"));
  dir.write("none.dat", "");
  dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM none.dat\n" +
                           "FILE PARA m.par\nHKLI I\nFILE DATA d.hkl\nSELE SCA FMU\nREFI LS 2\nSELE SCA FMU\n" +
                           "REFI LS 1\nWRIT CIF\nEXIT\n");
  const testsupport::RunResult run = testsupport::run_zerna(dir, "run.inp");
  ASSERT_EQ(run.status, 0) << run.console;
  const std::string lst = dir.slurp("zerna.out");
  const std::string left = "ETA left out of the refinement";
  EXPECT_EQ(testsupport::count_of(lst, left), 1);
  // The console's closing summary repeats it on one line.
  EXPECT_EQ(testsupport::count_of(run.console, "\n " + left), 1) << run.console;
  EXPECT_NE(lst.rfind("every f'' of the atom types is 0", lst.find(left)), std::string::npos);
  const std::string par = dir.slurp("m01.par");
  EXPECT_NE(par.find("FMULT     1.00000"), std::string::npos);
  const std::string cif = dir.slurp("m01.CIF");
  const size_t x = cif.find("_refine_ls_abs_structure_Flack");
  ASSERT_NE(x, std::string::npos);
  EXPECT_EQ(cif.substr(x, cif.find('\n', x) - x), "_refine_ls_abs_structure_Flack       ?");
}

}  // namespace
}  // namespace zerna
