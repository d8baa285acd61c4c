// What a user is told, through Zerna, about a merged reflection file of a
// P 1 21/c 1 crystal (tests/data/special-positions, simulated from its true
// model) that holds reflections the space group forbids, or the same
// reflection twice far into the file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::count_of;
using testsupport::TempDir;

// The first 300 positive reflections of the simulated data (merged, no
// absent reflection).
std::vector<std::string> base_lines() {
  std::istringstream in(
      testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/tests/data/special-positions/p21c.hkl"));
  std::vector<std::string> out;
  for (std::string line; out.size() < 300 && std::getline(in, line);) {
    std::istringstream ls(line);
    int h = 0, k = 0, l = 0;
    double y = 0.0;
    if (ls >> h >> k >> l >> y && y > 0.0) out.push_back(line);
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

std::string hkl_of(const std::string& line) {
  std::istringstream ls(line);
  int h = 0, k = 0, l = 0;
  ls >> h >> k >> l;
  return fio::fmt("(3I4)", {h, k, l});
}

// The model, the data and a command file that refines the scale; returns the listing.
std::string run(const TempDir& dir, const std::string& data, const std::string& jobs) {
  dir.write("p21c_00.par",
            testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/tests/data/special-positions/p21c_true.par"));
  dir.write("data.hkl", data);
  const std::string d = ZERNA_DATA_DIR;
  dir.write("run.inp", "FILE TABL " + d + "/zerna.tab\nFILE WAVE " + d + "/WAVEF\nFILE ANOM " + d +
                           "/asf_Kissel.dat\nFILE PARA p21c_00.par\nFILE DATA data.hkl\n" + jobs + "EXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(dir, "run.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  return dir.slurp("zerna.out");
}

struct AbsentCase {
  const char* name;
  const char* hklr;  // refinement on F or on F^2 of the intensities read
};

class AbsentObserved : public ::testing::TestWithParam<AbsentCase> {};

// Reflections that the 21 screw axis (0 k 0, k odd) and the c glide
// (h 0 l, l odd) forbid are refined with Fcalc = 0: the first REFI says so
// once, with their count and the strongest by I/sigma(I); the CIF writer,
// whose rule is the same, counts the same reflections.
TEST_P(AbsentObserved, TheFirstRefinementCountsThemAndNamesTheStrongest) {
  TempDir dir("zerna_absent_");
  const std::vector<std::string> base = base_lines();
  ASSERT_EQ(base.size(), 300u);
  dir.write("base.hkl", joined(base));
  // Added in this order; by I/sigma: 0 3 0, 1 0 1, -2 0 3, 0 0 5.
  const std::string added = "1 0 1 120.0 4.0\n0 0 5 9.0 3.0\n0 3 0 500.0 5.0\n-2 0 3 60.0 3.0\n";
  dir.write("added.hkl", added);
  const std::string out = testsupport::run_python(
      "import gemmi\nops = gemmi.SpaceGroup('P 1 21/c 1').operations()\n"
      "def hkls(name): return [[int(w) for w in l.split()[:3]] for l in open(name) if l.strip()]\n"
      "base = hkls('" + dir.str() + "base.hkl')\nadded = hkls('" + dir.str() + "added.hkl')\n"
      "print(sum(ops.is_systematically_absent(h) for h in base), sum(ops.is_systematically_absent(h) for h in added),"
      " sum(h in base for h in added))\n",
      dir.path());
  ASSERT_EQ(out, "0 4 0\n") << "gemmi: base absent, added absent, added already in the base";

  const std::string jobs = std::string(GetParam().hklr) + "SELE SCA\nREFI LS 1\nREFI LS 1\n";
  {
    const std::string listing = run(dir, joined(base), jobs);
    EXPECT_EQ(listing.find("space group forbids"), std::string::npos) << listing;
  }
  const std::string listing = run(dir, joined(base) + added, jobs + "WRIT CIF\n");
  const std::string head = "observed reflections that the space group forbids (systematically absent): 4, the strongest:";
  EXPECT_EQ(count_of(listing, head), 1) << listing;
  std::string list;
  const struct {
    int h, k, l;
    double isig;
  } strongest[] = {{0, 3, 0, 100.0}, {1, 0, 1, 30.0}, {-2, 0, 3, 20.0}, {0, 0, 5, 3.0}};
  for (const auto& s : strongest) list += fio::fmt("(2X,3I4,A,F7.1,A)", {s.h, s.k, s.l, " (I/sig", s.isig, ")"});
  EXPECT_NE(listing.find(head + "\n" + list + "\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" Number of Extinct observed reflections :      4"), std::string::npos) << listing;
}

const AbsentCase kAbsentCases[] = {{"OnIntensities", ""}, {"OnAmplitudes", "HKLR F\n"}};

INSTANTIATE_TEST_SUITE_P(Refinement, AbsentObserved, ::testing::ValuesIn(kAbsentCases),
                         [](const ::testing::TestParamInfo<AbsentCase>& i) { return std::string(i.param.name); });

// Wurtzite ZnO (P 63 m c, hand-made near the published cell): Zn and O
// both on 1/3 2/3 z, so that the spherical atoms cancel in every h k l with
// h - k = 3n and l odd. Those are allowed reflections (the bonding density
// makes them observable), not absences; of the zero-index classes only
// 0 0 l with l odd is absent.
const char kZnoPar[] = R"(WSIG      1.00000
CELL     3.2498   3.2498   5.2066  90.0000  90.0000 120.0000  0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000

SYMM    12   P
 X , Y,  Z
 -Y , X-Y,  Z
 -X+Y , -X,  Z
 -X , -Y,  1/2+Z
 Y , -X+Y,  1/2+Z
 X-Y , X,  1/2+Z
 -Y , -X,  Z
 -X+Y , Y,  Z
 X , X-Y,  Z
 Y , X,  1/2+Z
 X-Y , -Y,  1/2+Z
 -X , -X+Y,  1/2+Z

EQUIV    45405  45505  55405  55505  56405  56505

SCALE  1   1.000000

FMULT     1.00000

UOVER     0.00000   ISO

EXTIN  0.00000   GAUSSIAN      ISOT   TYP1      !  G*10^4


DUMMY      0

KAPPA      2
   1.000000   1.000000        !  #   1       1 MOL Zn1       1x
   1.000000   1.000000        !  #   2       1 MOL O1        1x

ATOMS      2

ATOM     1  Zn1   MOL    1   0.333333   0.666667   0.000000  1.0000   6 Zn
3ZX  O1_SYM45405 O1_SYM56405 O1_SYM55405   HEX  K1      V0   M0   Q0
UISO  0.006000
12.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.

ATOM     2  O1    MOL    1   0.333333   0.666667   0.381900  1.0000   6 O
3ZX  Zn1_SYM45505 Zn1_SYM56505 Zn1_SYM55505   OCT  K2      V0   M0   Q0
UISO  0.007000
 6.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.

ANHAR    0    3    ! number_of_anharmonic_atoms  max_order


STOP
)";

// One scale cycle on data.hkl (intensities) and WRIT CIF, from the model
// written under `name`.
testsupport::RunResult scale_cycle_and_cif(const TempDir& dir, const std::string& name, const char* par) {
  dir.write(name, par);
  const std::string d = ZERNA_DATA_DIR;
  dir.write("run.inp", "FILE TABL " + d + "/zerna.tab\nFILE WAVE " + d + "/WAVEF\nFILE ANOM " + d +
                           "/asf_Kissel.dat\nFILE PARA " + name + "\nHKLI I\nFILE DATA data.hkl\n"
                           "SELE SCA\nREFI LS 1\nWRIT CIF\nEXIT\n");
  return testsupport::run_zerna(dir, "run.inp");
}

// The h k l of the lines OBS_NOEXTINCT.hkl comments out.
std::vector<std::string> commented_extinct(const TempDir& dir) {
  std::istringstream in(dir.slurp("OBS_NOEXTINCT.hkl"));
  std::vector<std::string> commented;
  for (std::string line; std::getline(in, line);)
    if (line.find("EXTIN") != std::string::npos) commented.push_back(line.substr(1, 15));
  return commented;
}

// Reflections that the spherical atoms of a special position cancel are
// neither counted as forbidden by the space group nor commented out of
// OBS_NOEXTINCT.hkl, and the completeness counts them as possible; the true
// absences among the observed ones are still told.
TEST(AbsentObserved, SpecialPositionZerosAreNotAbsences) {
  TempDir dir("zerna_zno_absent_");
  // Intensities of the spherical model by gemmi (cell content, Mo f' f''
  // of Zn), with a weak value on the cancelled ones and three true
  // absences, 1 1 1 (the c glide) with no zero index.
  const std::string data = testsupport::run_python(
      "import gemmi, math\n"
      "cell = gemmi.UnitCell(3.2498, 3.2498, 5.2066, 90, 90, 120)\n"
      "sg = gemmi.SpaceGroup('P 63 m c')\nops = sg.operations()\n"
      "sites = [('Zn', (1/3, 2/3, 0.0), complex(0.2891, 1.4395), 0.006),"
      " ('O', (1/3, 2/3, 0.3819), complex(0.0106, 0.0060), 0.007)]\n"
      "out = []\n"
      "for h, k, l in gemmi.make_miller_array(cell, sg, 0.75, 0):\n"
      "  s2 = 0.25 / cell.calculate_d([h, k, l])**2\n"
      "  F = 0\n"
      "  for el, xyz, fp, U in sites:\n"
      "    f = (gemmi.Element(el).it92.calculate_sf(s2) + fp) * math.exp(-8 * math.pi**2 * U * s2)\n"
      "    for op in ops:\n"
      "      x = op.apply_to_xyz(list(xyz))\n"
      "      F += f * complex(math.cos(2 * math.pi * (h * x[0] + k * x[1] + l * x[2])),"
      " math.sin(2 * math.pi * (h * x[0] + k * x[1] + l * x[2]))) / 6\n"
      "  I = abs(F)**2\n"
      "  if I < 1e-6: I = 0.6\n"
      "  out.append('%4d%4d%4d%12.3f%10.3f' % (h, k, l, I, max(0.3, 0.01 * I)))\n"
      "zeros = [l for l in out if l.split()[3] == '0.600']\n"
      "assert [[int(w) for w in z.split()[:3]] for z in zeros] == [[3, 0, 1], [3, 0, 3]], zeros\n"
      "assert len(out) == 34, len(out)\n"
      "assert not any(ops.is_systematically_absent([int(w) for w in l.split()[:3]]) for l in out)\n"
      "assert all(ops.is_systematically_absent(a) for a in ([0, 0, 1], [0, 0, 3], [1, 1, 1]))\n"
      "print('\\n'.join(out + ['   0   0   1       0.900     0.300', '   0   0   3       0.800     0.300',"
      " '   1   1   1       1.200     0.300']))\n",
      dir.path());
  ASSERT_FALSE(data.empty());
  dir.write("data.hkl", data);
  const testsupport::RunResult r = scale_cycle_and_cif(dir, "zno_00.par", kZnoPar);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string listing = dir.slurp("zerna.out");
  EXPECT_NE(listing.find("observed reflections that the space group forbids (systematically absent): 3, the strongest:\n"
                         "     1   1   1 (I/sig    4.0)     0   0   1 (I/sig    3.0)     0   0   3 (I/sig    2.7)\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find(" Number of Extinct observed reflections :      3"), std::string::npos) << listing;
  EXPECT_EQ(commented_extinct(dir), (std::vector<std::string>{"    0    0    1", "    0    0    3", "    1    1    1"}));
  // Every reflection of gemmi's unique set was measured: the completeness
  // counts neither the absent h h l (l odd) nor misses the cancelled ones.
  EXPECT_NE(listing.find("# unique calc reflections (extinct excluded) : 34\n"), std::string::npos) << listing;
  // Without the absent ones, the data are complete.
  dir.write("data.hkl", data.substr(0, data.find("   0   0   1       0.900")));
  ASSERT_EQ(testsupport::run_zerna(dir, "run.inp").status, 0);
  const std::string cif = dir.slurp("zno_01.CIF");
  EXPECT_NE(cif.find("_reflns_number_total                    34\n"), std::string::npos) << cif;
  EXPECT_NE(cif.find("_diffrn_measured_fraction_theta_max     1.000\n"), std::string::npos) << cif;
}

// A merged file (no repeat among its first reflections) that repeats
// reflections far into it: one warning with the count and the first
// repeats; a repeat under another wavelength is none, two under it are
// one; a file whose repeats start early keeps the merge advice of
// unmerged data alone.
TEST(RepeatedReflections, MergedDataToldOnceWithCountAndFirstRepeats) {
  const std::vector<std::string> base = base_lines();
  ASSERT_EQ(base.size(), 300u);
  const std::string head = "reflections of merged data repeat the indices hkl of an earlier one: ";
  struct Case {
    const char* name;
    std::string data;
    std::string expect;  // the warning's two lines, empty: no such warning
    bool unmerged;       // the first reflections hold a repeat
  };
  const std::vector<Case> cases = {
      {"merged", joined(base), "", false},
      {"late repeats",
       joined(base) + base[199] + "\n" + base[249] + "\n" + base[199] + "\n",
       head + "3, the first:\n  " + hkl_of(base[199]) + " (#200 & #301)  " + hkl_of(base[249]) + " (#250 & #302)  " +
           hkl_of(base[199]) + " (#200 & #303)\n",
       false},
      {"other wavelength", joined(base) + "WAVL 0.56\n" + base[199] + "\n", "", false},
      {"repeat under the other wavelength", joined(base) + "WAVL 0.56\n" + base[199] + "\n" + base[199] + "\n",
       head + "1, the first:\n  " + hkl_of(base[199]) + " (#301 & #302)\n", false},
      {"early repeat", joined(base) + base[4] + "\n" + base[199] + "\n", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("zerna_repeats_");
    const std::string listing = run(dir, c.data, "SELE SCA\nREFI LS 1\n");
    if (c.expect.empty()) {
      EXPECT_EQ(listing.find(head), std::string::npos) << listing;
    } else {
      EXPECT_EQ(count_of(listing, head), 1) << listing;
      EXPECT_NE(listing.find(c.expect), std::string::npos) << listing;
    }
    EXPECT_EQ(listing.find("some reflections indices hkl are found identical") != std::string::npos, c.unmerged)
        << listing;
  }
}

// P 4/n in origin choice 1 holds all eight cards, the inversion at
// 1/4 1/4 0 among them ("1/2-X , 1/2-Y, -Z"): that card maps every h k l
// onto -h -k -l with a phase (h+k)/2 and forbids nothing. Only h k 0 with
// h + k odd is absent; gemmi's data of a general carbon atom, with two of
// those added, are refined and only those two are told and left out.
const char kP4nOrigin1Par[] = R"(WSIG      1.00000
CELL     6.0000   6.0000   4.0000  90.0000  90.0000  90.0000  0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000

SYMM     8   P
 X , Y,  Z
 1/2-Y , 1/2+X,  Z
 -X , -Y,  Z
 1/2+Y , 1/2-X,  Z
 1/2-X , 1/2-Y,  -Z
 Y , -X,  -Z
 1/2+X , 1/2+Y,  -Z
 -Y , X,  -Z

SCALE  1   1.000000

FMULT     1.00000

UOVER     0.00000   ISO

EXTIN  0.00000   GAUSSIAN      ISOT   TYP1      !  G*10^4


DUMMY      0

KAPPA      1
   1.000000   1.000000        !  #   1       1 MOL C1        1x

ATOMS      1

ATOM     1  C1    MOL    1   0.100000   0.200000   0.300000  1.0000   1 C
 XY  C1_SYM55502 C1_SYM55503   DIP  K1      V0   M0   Q0
UISO  0.010000
 4.00000  0.      0.     0.     0.

ANHAR    0    3    ! number_of_anharmonic_atoms  max_order


STOP
)";

TEST(AbsentObserved, InversionOffTheOriginAmongTheCardsForbidsNothing) {
  TempDir dir("zerna_p4n1_absent_");
  const std::string data = testsupport::run_python(
      "import gemmi, math\n"
      "cell = gemmi.UnitCell(6, 6, 4, 90, 90, 90)\n"
      "sg = gemmi.SpaceGroup('P 4/n:1')\nops = sg.operations()\n"
      "out = []\n"
      "for h, k, l in gemmi.make_miller_array(cell, sg, 0.9, 0):\n"
      "  s2 = 0.25 / cell.calculate_d([h, k, l])**2\n"
      "  f = gemmi.Element('C').it92.calculate_sf(s2) * math.exp(-8 * math.pi**2 * 0.01 * s2)\n"
      "  F = 0\n"
      "  for op in ops:\n"
      "    x = op.apply_to_xyz([0.1, 0.2, 0.3])\n"
      "    a = 2 * math.pi * (h * x[0] + k * x[1] + l * x[2])\n"
      "    F += f * complex(math.cos(a), math.sin(a))\n"
      "  I = max(abs(F)**2, 0.6)\n"
      "  out.append('%4d%4d%4d%12.3f%10.3f' % (h, k, l, I, max(0.3, 0.01 * I)))\n"
      "assert all(ops.is_systematically_absent(a) for a in ([1, 2, 0], [3, 0, 0]))\n"
      "assert not any(ops.is_systematically_absent(a) for a in ([1, 2, 1], [1, 0, 1], [2, 1, 3]))\n"
      "print('\\n'.join(out + ['   1   2   0       0.900     0.300', '   3   0   0       1.200     0.300']))\n",
      dir.path());
  ASSERT_FALSE(data.empty());
  dir.write("data.hkl", data);
  const testsupport::RunResult r = scale_cycle_and_cif(dir, "p4n_00.par", kP4nOrigin1Par);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string listing = dir.slurp("zerna.out");
  EXPECT_NE(listing.find("observed reflections that the space group forbids (systematically absent): 2, the strongest:\n"
                         "     3   0   0 (I/sig    4.0)     1   2   0 (I/sig    3.0)\n"),
            std::string::npos)
      << listing;
  // Both are commented out of OBS_NOEXTINCT.hkl, in the orientation they
  // were measured in (the generated set holds 0 3 0, not 3 0 0).
  EXPECT_NE(listing.find(" Number of Extinct observed reflections :      2"), std::string::npos) << listing;
  EXPECT_EQ(commented_extinct(dir), (std::vector<std::string>{"    1    2    0", "    3    0    0"}));
}

}  // namespace
}  // namespace zerna
