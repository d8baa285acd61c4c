// Reflection files of the refinement program read for Fourier maps: the
// FOUR, FCAL, FCF3, FCF6 and FDEF readers on files written in their layouts,
// the amplitude-and-phase routine against numpy, the resolution dialogue,
// the folding, the symmetry extension against gemmi's operators, the
// coefficients and the merging operations.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "Lib/fortran_io.h"
#include "properties/grids/reflections.h"
#include "properties/model/param_reader.h"
#include "properties/state/vzerna_state.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

std::string model(const std::string& cell, const std::string& symm) {
  return "CELL " + cell + " 0.71073\n" + symm + "KAPPA 1\n1 1\nATOMS 1\nATOM 1 C1 MOL 1 0.1 0.2 0.3 1.0 1 C\n" +
         "ZX 1 1 MON K1\nUISO 0.02\n4.0 0.0\n";
}
const std::string kP212121 = "SYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n 1/2+X, 1/2-Y, -Z\n -X, 1/2+Y, 1/2-Z\n";
const std::string kP1 = "SYMM 1 P\n X, Y, Z\n";

void load(Session& s, const std::string& par) {
  s.dir().write("m.par", par);
  s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
  readpar(s.st(), false);
}

std::fstream open(Session& s, const std::string& name, const std::string& text) {
  s.dir().write(name, text);
  std::fstream f(s.dir().file(name), std::ios::in);
  return f;
}

TEST(PhaseDb, QuadrantsAndFloor) {
  struct Case {
    double a, b, amp, ph;
  };
  for (const Case& c : {Case{1, 0, 1, 0}, Case{0, 1, 1, 90}, Case{-1, 0, 1, 180}, Case{0, -1, 1, -90},
                        Case{-1, -1, std::sqrt(2.0), 225}, Case{1, -1, std::sqrt(2.0), -45}, Case{0, 0, 1e-8, 0}}) {
    double amp = 0, ph = 0;
    phase_db(c.a, c.b, amp, ph);
    EXPECT_NEAR(amp, c.amp, 1e-15 + 1e-9 * c.amp) << c.a << "," << c.b;
    EXPECT_NEAR(ph, c.ph, 1e-12) << c.a << "," << c.b;
  }
  // Against numpy.angle over the circle, shifted into [-90, 270).
  TempDir dir;
  std::ostringstream pts;
  std::vector<std::pair<double, double>> ab;
  for (int i = 0; i < 360; i += 7) ab.push_back({3 * std::cos(i * 0.0174533 + 0.01), 3 * std::sin(i * 0.0174533 + 0.01)});
  for (auto& p : ab) pts << fio::free_item(p.first) << " " << fio::free_item(p.second) << "\n";
  dir.write("ab.txt", pts.str());
  const std::string out = run_python(
      "import numpy as np\nab = np.loadtxt('" + dir.file("ab.txt") + "')\n"
      "p = np.degrees(np.angle(ab[:,0] + 1j*ab[:,1]))\np = np.where(p < -90, p + 360, p)\n"
      "print(' '.join(repr(x) for x in p))\n",
      dir.path());
  std::istringstream in(out);
  for (auto& p : ab) {
    double ref = 0;
    ASSERT_TRUE(in >> ref) << out;
    double amp = 0, ph = 0;
    phase_db(p.first, p.second, amp, ph);
    EXPECT_NEAR(ph, ref, 1e-9);
  }
}

// A FOUR file in the refinement program's layout: header, two column lines,
// the F(000) line, reflections of 14 columns (sigma of Fo in column 11).
const char* kFour =
    "!     FOUR      date     01/01/2024   10:00:00  \n"
    "!  molecular file: m.par\n!  atomic Table :  zerna.tab\n!  Wavefunctions:  WAVEF\n!  Anomalous Scat file:  \n\n"
    "! H   K   L    S     Fo/Sca     Fc       Phase    Fo/Sca     Fc       Phase  sigFo  wsigFo   SCAle Free\n"
    "!                    Noanom    NoAnom   NoAnom     Anom      Anom     Anom    Anom    Anom     \n"
    "  0   0   0 0.000     40.000     40.000    0.0     40.000     40.000    0.0   1.000   1.000  1.000 0\n"
    "  1   0   0 0.084     10.500     10.000   30.0     10.500     10.000   30.0   0.200   0.300  1.000 0\n"
    "  0   2  -1 0.120      5.000      6.000  -45.0      5.000      6.000  -45.0   0.000   0.100  1.000 0\n"
    "  1   1   1 0.130      3.000      2.000   90.0\n";

TEST(Readers, FourFileSigmaColumnsFolding) {
  Session s;
  load(s, model("10 10 10 90 90 90", kP212121));
  auto f = open(s, "x.FOUR", kFour);
  readdata(s.st(), f);
  DataModule& d = s.st().datamodule;
  ASSERT_EQ(d.noall, 4);
  EXPECT_EQ(d.nobs, 4);
  EXPECT_EQ(d.noall_hemisph, static_cast<int>(d.observ.size()));
  // 12 lines x 4 operators of room.
  EXPECT_EQ(d.observ.size(), 12u * 4u);
  EXPECT_EQ(d.observ[0].hkl, (std::array<int, 3>{0, 0, 0}));
  EXPECT_DOUBLE_EQ(d.observ[1].sigf, 0.2);  // the sigFo column
  EXPECT_DOUBLE_EQ(d.observ[2].sigf, 0.01);  // zero sigma raised
  EXPECT_DOUBLE_EQ(d.observ[3].sigf, 1.0);   // seven columns
  EXPECT_EQ(d.observ[2].norm, 1 + 2000);
  EXPECT_DOUBLE_EQ(d.sintmin, 0.084);  // the 0 0 0 reflection passed over
  EXPECT_DOUBLE_EQ(d.sintmax, 0.13);
  const std::string listing = s.listing();
  EXPECT_NE(listing.find("WARNING sigF<=0 for reflection  0  2 -1   sigY set to:  0.01"), std::string::npos) << listing;
  d.fourtype = "FOUR";
  hkllabsolu(s.st());
  EXPECT_EQ(d.observ[2].hkl, (std::array<int, 3>{0, -2, 1}));
  EXPECT_DOUBLE_EQ(d.observ[2].phas, 45.0);
  // A line whose numbers do not read ends the run, naming line and field
  // (it used to be noted in the listing and left out).
  Session b;
  load(b, model("10 10 10 90 90 90", kP212121));
  auto g = open(b, "y.FOUR", std::string(kFour) + "  2   1   1 0.150      3.000 bad\n");
  const std::string m = b.fatal([&] { readdata(b.st(), g); });
  EXPECT_NE(m.find("UNREADABLE Fcalc \"bad\" OF A REFLECTION"), std::string::npos) << m;
  EXPECT_NE(m.find("line 13"), std::string::npos) << m;
}

TEST(Readers, FcalSixAndFiveColumnsFcf3AndFcf6) {
  Session s;
  load(s, model("10 12 14 90 90 90", kP1));
  // Six-column file of the refinement program's layout.
  std::string fcal =
      "! FCAL    STAT    m.par    01/01/2024   10:00:00  \n! Fcalc(unit_cell_content)  STAT : Uij=0      "
      "    computed with Zerna \n!  FA & FB : real and imaginary part of structure factor\n"
      "!  FA & FB do not include extinction coeff\n!  FA & FB do not include Solvent correction (case of proteins) \n"
      "!  H    K    L  sinthl  FAcalc       FBcalc       Fcalc     PHIcalc \n"
      "   0    0    0  0.000   40.0000    0.0000   40.0000    0.00\n";
  for (int h = 1; h <= 40; ++h)
    fcal += fio::fmt("(I4,2I5,F7.3,3F10.4,F8.2)", {h, 0, 1, 0.05 * h, 1.0, -1.0, std::sqrt(2.0), -45.0}) + "\n";
  auto f = open(s, "m.FCAL", fcal);
  readdatafcal(s.st(), f);
  DataModule& d = s.st().datamodule;
  ASSERT_EQ(d.noall, 41);
  EXPECT_EQ(d.noall_hemisph, 41);
  EXPECT_DOUBLE_EQ(d.observ[3].sint, 0.15);
  EXPECT_DOUBLE_EQ(d.observ[3].phas, -45.0);
  EXPECT_DOUBLE_EQ(d.sintmin, 0.0);  // every entry counts here
  // Five columns: s follows from the cell (1/(2d)), never 0.
  std::string five;
  for (int h = 1; h <= 30; ++h) five += fio::free_line({h, 2, 0, 1.5, 0.5}) + "\n";
  auto g = open(s, "five.fcal", five);
  readdatafcal(s.st(), g);
  ASSERT_EQ(d.noall, 30);
  EXPECT_NEAR(d.observ[0].sint, 0.5 * std::sqrt(1.0 / 100 + 4.0 / 144), 1e-12);
  // A short five-column file is judged on its own lines.
  auto g2 = open(s, "short.fcal", "! header\n 1 0 0 2.0 0.0\n 0 1 0 0.0 2.0\n");
  readdatafcal(s.st(), g2);
  ASSERT_EQ(d.noall, 2);
  EXPECT_NEAR(d.observ[1].sint, 0.5 / 12, 1e-12);
  EXPECT_NEAR(d.observ[1].phas, 90.0, 1e-12);
  // FCF3: s from the cell, Fc and phase from A and B.
  auto h3 = open(s, "m.fcf3",
                 "data_mol\nloop_\n _refln_index_h\n 1 0 0  5.0  0.5  0.0 -3.0\n   0   1   1     7.0000    0.2000    "
                 "1.0000    1.0000 \n");
  readdata_fcf3(s.st(), h3);
  ASSERT_EQ(d.noall, 2);
  EXPECT_NEAR(d.observ[0].sint, 0.05, 1e-12);
  EXPECT_NEAR(d.observ[0].fcal, 3.0, 1e-12);
  EXPECT_NEAR(d.observ[0].phas, -90.0, 1e-12);
  EXPECT_NEAR(d.observ[1].phas, 45.0, 1e-12);
  // FCF6: Fo from Fo^2, sigma(Fo) = sigma(Fo^2)/(2 Fo), the header skipped.
  auto h6 = open(s, "m.fcf",
                 "#\ndata_mol\n_shelx_refln_list_code        6\nloop_\n _symmetry_equiv_pos_as_xyz\n 'x, y, z'\n"
                 "_cell_length_a    10.0000\nloop_\n _refln_index_h\n"
                 "   0   0   0    1600.000       1.000      40.000   0.0 \n"
                 "   1   0   0     100.000       4.000      10.000  30.0 \n"
                 "   0   2   0      -1.000       2.000       1.000 180.0 \n");
  readdata_fcf6(s.st(), h6);
  ASSERT_EQ(d.noall, 3);
  EXPECT_DOUBLE_EQ(d.observ[1].fobs, 10.0);
  EXPECT_DOUBLE_EQ(d.observ[1].sigf, 0.2);
  EXPECT_DOUBLE_EQ(d.observ[2].fobs, 0.0);
  EXPECT_DOUBLE_EQ(d.observ[2].sigf, 1000.0);
  EXPECT_NEAR(d.sintmin, 0.05, 1e-12);  // 0 0 0 first: passed over
}

// FDEF: the deformation is the sum of the spherical and multipolar parts.
TEST(Readers, FdefCombinationsAndPotentialScaling) {
  Session s;
  load(s, model("10 10 10 90 90 90", kP1));
  const std::string fdef =
      "! FDEF    STAT    m.par\n!  H    K    L  sinthl Sph_Def_Fc PHIc  Multipol_Fc PHIc Core+Nval    PHIc\n"
      "   0   0   0 0.000 0.0000000    0.00 0.0000000    0.00 0.0000000    0.00\n"
      "   1   0   0 0.050 1.0000000    0.00 2.0000000   90.00 5.0000000    0.00\n"
      "   2   0   0 0.100 0.0000000    0.00 0.0000000    0.00 0.0000000    0.00\n";
  struct Case {
    const char* answer;
    double a, b;
  };
  for (const Case& c : {Case{"DEF", 1.0, 2.0}, Case{"MUL", 0.0, 2.0}, Case{"SPH", 1.0, 0.0}}) {
    s.feed(std::string(c.answer) + "\n");
    auto f = open(s, "m.FDEF", fdef);
    std::string coef;
    readdata_fdef(s.st(), f, "DEN", coef);
    const DataModule& d = s.st().datamodule;
    ASSERT_EQ(d.noall, 1) << c.answer;
    EXPECT_NEAR(d.observ[0].fobs, c.a, 1e-7) << c.answer;
    EXPECT_NEAR(d.observ[0].fcal, c.b, 1e-7) << c.answer;
    EXPECT_EQ(coef, c.answer);
  }
  EXPECT_NE(s.check().find(" 1  potentially extinct reflections were discarded"), std::string::npos) << s.check();
  // A line cut after its first amplitude ends the run (it used to be noted
  // in the listing and left out).
  {
    Session b;
    load(b, model("10 10 10 90 90 90", kP1));
    b.feed("DEF\n");
    auto g = open(b, "c.FDEF", fdef + "   3   0   0 0.150 1.0000000\n");
    std::string k;
    const std::string m = b.fatal([&] { readdata_fdef(b.st(), g, "DEN", k); });
    EXPECT_NE(m.find("MISSING phase 1 OF A REFLECTION"), std::string::npos) << m;
    EXPECT_NE(m.find("line 6"), std::string::npos) << m;
  }
  // Potential: the electron sign and 1/(4 pi s^2).
  s.feed("DEF\n");
  auto f = open(s, "m.FDEF", fdef);
  std::string coef;
  readdata_fdef(s.st(), f, "POT", coef);
  const double q = 4 * M_PI * 0.05 * 0.05;
  EXPECT_NEAR(s.st().datamodule.observ[0].fobs, -1.0 / q, 1e-5);
  EXPECT_NEAR(s.st().datamodule.observ[0].fcal, -2.0 / q, 1e-5);
}

// The resolution dialogue on data from s = 0.05 to 1.2.
TEST(Resolution, RangesAndClamps) {
  struct Case {
    const char* answers;
    double smin, smax, rmin, rmax;
  };
  for (const Case& c : {Case{"N\n", 0.05, 1.2, 10.0, 0.5 / 1.2}, Case{"Y\nR\n2.0 0.5\n", 0.25, 1.0, 2.0, 0.5},
                        Case{"Y\nR\n0.5 2.0\n", 0.25, 1.0, 2.0, 0.5}, Case{"Y\nR\n0.2 2.0\n", 0.25, 1.2, 2.0, 0.5 / 1.2},
                        Case{"Y\nS\n0.0 0.6\n", 0.05, 0.6, 10.0, 0.5 / 0.6}}) {
    Session s;
    DataModule& d = s.st().datamodule;
    d.sintmin_orig = 0.05;
    d.sintmax_orig = 1.2;
    s.feed(c.answers);
    bool skip = false;
    double a = 0, b = 0;
    hkl_resolution(s.st(), false, skip, a, b);
    EXPECT_NEAR(d.sintmin, c.smin, 1e-12) << c.answers;
    EXPECT_NEAR(d.sintmax, c.smax, 1e-12) << c.answers;
    EXPECT_NEAR(d.resmin, c.rmin, 1e-12) << c.answers;
    EXPECT_NEAR(d.resmax, c.rmax, 1e-12) << c.answers;
  }
}

TEST(Lists, HemisphereRuleAndCut) {
  struct Case {
    std::array<int, 3> in, out;
    int sign;
  };
  for (const Case& c : {Case{{0, 0, 0}, {0, 0, 0}, 1}, Case{{-1, 0, 0}, {1, 0, 0}, -1}, Case{{1, -1, 0}, {-1, 1, 0}, -1},
                        Case{{1, 2, -3}, {-1, -2, 3}, -1}, Case{{-4, 5, 1}, {-4, 5, 1}, 1}}) {
    std::array<int, 3> o{};
    int sg = 0;
    hklhemisph(c.in, o, sg);
    EXPECT_EQ(o, c.out);
    EXPECT_EQ(sg, c.sign);
  }
  Session s;
  DataModule& d = s.st().datamodule;
  d.observ.resize(8);
  const double sints[4] = {0.1, 0.2, 0.3, 0.4};
  for (int i = 0; i < 4; ++i) {
    d.observ[static_cast<size_t>(i)].hkl = {i + 1, 0, 0};
    d.observ[static_cast<size_t>(i)].sint = sints[i];
  }
  d.noall = 4;
  d.sintmin = 0.2;
  d.sintmax = 0.3;
  hkl_reduce_sint(s.st(), true);
  EXPECT_EQ(d.noall, 4);
  hkl_reduce_sint(s.st(), false);
  ASSERT_EQ(d.noall, 2);
  EXPECT_EQ(d.observ[0].hkl[0], 2);
  EXPECT_EQ(d.observ[1].hkl[0], 3);
  EXPECT_EQ(d.observ[2].hkl[0], 0);
}

// The extension by the independent operators: every equivalent and its phase
// as gemmi's Op.apply_to_hkl and phase_shift give them, brought into the
// half l > 0 (Friedel rule of the folding at l = 0).
TEST(Lists, ExtensionAgainstGemmi) {
  struct Group {
    const char* hm;
    std::string symm;
  };
  for (const Group& g : {Group{"P 21 21 21", kP212121},
                         Group{"P -4 21 m", "SYMM 4 P\n X, Y, Z\n -X, -Y, Z\n Y, -X, -Z\n -Y, X, -Z\n"
                                            " 1/2-X, 1/2+Y, -Z\n 1/2+X, 1/2-Y, -Z\n 1/2-Y, 1/2-X, Z\n 1/2+Y, 1/2+X, Z\n"}}) {
    Session s;
    std::string symm = g.symm;
    if (std::string(g.hm) == "P -4 21 m") symm = "SYMM 8 P\n" + symm.substr(symm.find('\n') + 1);
    load(s, model("9 9 11 90 90 90", symm));
    DataModule& d = s.st().datamodule;
    const std::vector<std::array<int, 3>> src = {{1, 2, 3}, {2, 1, 0}, {3, 0, 1}, {1, 1, 2}, {0, 2, 1}};
    // gemmi: every equivalent of each source with its phase, brought into
    // the half of the list.
    std::ostringstream py;
    py << "import gemmi, math\ng = gemmi.SpaceGroup('" << g.hm << "')\nsrc = [";
    for (size_t i = 0; i < src.size(); ++i)
      py << "((" << src[i][0] << "," << src[i][1] << "," << src[i][2] << ")," << 17.0 * (i + 1) << "),";
    py << "]\n"
          "def half(h):\n"
          "  h = list(h)\n"
          "  if h[2] < 0 or (h[2] == 0 and h[1] < 0) or (h[2] == 0 and h[1] == 0 and h[0] < 0): return [-x for x in h], -1\n"
          "  return h, 1\n"
          "for i, (h0, ph) in enumerate(src):\n"
          "  for op in g.operations():\n"
          "    hp = op.apply_to_hkl(list(h0))\n"
          "    p = ph + math.degrees(op.phase_shift(list(h0)))\n"
          "    hh, s = half(hp)\n"
          "    if tuple(hh) == tuple(h0): continue\n"
          "    print(i, hh[0], hh[1], hh[2], repr((s * p) % 360.0))\n";
    const std::string out = run_python(py.str(), s.dir().path());
    std::map<std::pair<int, std::array<int, 3>>, std::vector<double>> ref;
    std::istringstream in(out);
    int i = 0;
    std::array<int, 3> h{};
    double p = 0;
    while (in >> i >> h[0] >> h[1] >> h[2] >> p) ref[{i, h}].push_back(p);
    ASSERT_GT(ref.size(), 5u) << out;
    size_t found = 0;
    for (size_t i0 = 0; i0 < src.size(); ++i0) {
      // One source at a time, so that each equivalent is known by its source.
      d.observ.assign(8, Observation());
      d.observ[0].hkl = src[i0];
      d.observ[0].fobs = 10.0;
      d.observ[0].phas = 17.0 * static_cast<double>(i0 + 1);
      d.observ[0].sigf = 1.0;
      d.noall = 1;
      d.fourtype = "FOUR";
      d.extended_hkl = false;
      d.friedelmerged = true;
      hklextend(s.st());
      for (int e = 1; e < d.noall_hemisph; ++e) {
        const Observation& o = d.observ[static_cast<size_t>(e)];
        const auto it = ref.find({static_cast<int>(i0), o.hkl});
        ASSERT_NE(it, ref.end()) << g.hm << " extra " << o.hkl[0] << " " << o.hkl[1] << " " << o.hkl[2];
        bool match = false;
        for (double q : it->second) match = match || std::fabs(std::remainder(o.phas - q, 360.0)) < 1e-9;
        EXPECT_TRUE(match) << g.hm << " phase " << o.phas << " of " << o.hkl[0] << o.hkl[1] << o.hkl[2];
        EXPECT_EQ(o.fobs, 10.0);
        ++found;
      }
    }
    // Every equivalent gemmi finds is generated once.
    EXPECT_EQ(found, ref.size()) << g.hm;
  }
}

TEST(Coefficients, DifferenceNoiseReductionFriedelDoubling) {
  Session s;
  DataModule& d = s.st().datamodule;
  d.observ.assign(3, Observation());
  d.observ[0] = {{0, 0, 0}, 0.0, 40.0, 38.0, 0.0, 1.0, 0};
  d.observ[1] = {{1, 0, 0}, 0.1, 13.0, 10.0, 60.0, 1.0, 0};
  d.observ[2] = {{0, 1, 0}, 0.1, 5.0, 5.0, 0.0, 0.0, 0};
  d.noall_hemisph = 3;
  d.fourtype = "FOUR";
  d.friedelmerged = true;
  s.feed("2 1\n");
  std::string k;
  menu_coef_tf(s.st(), "DENFOFC", k);
  hkldiffobscal(s.st());
  EXPECT_FLOAT_EQ(d.fhkl[0].real(), 42.0f);  // 0 0 0 not doubled
  EXPECT_NEAR(d.fhkl[1].real(), 2 * 16.0 * 0.5, 1e-5);
  EXPECT_NEAR(d.fhkl[1].imag(), 2 * 16.0 * std::sqrt(0.75), 1e-5);
  EXPECT_NE(s.listing().find("Fourier difference mFo-nFc with coeffs m,n=  2.0  1.0"), std::string::npos);
  // 10 10: Fo - Fc with noise reduction; D' = 3*3/(1*1 + 3) = 2.25.
  s.feed("10 10\n1.0\n");
  menu_coef_tf(s.st(), "DENFOFC", k);
  EXPECT_EQ(d.noisereduc, 1);
  hkldiffobscal(s.st());
  EXPECT_NEAR(d.fhkl[1].real(), 2 * 2.25 * 0.5, 1e-5);
  EXPECT_EQ(d.fhkl[2], std::complex<float>(0.0f, 0.0f));
  // A later dialogue answered 1 1 has no noise reduction.
  s.feed("1 1\n");
  menu_coef_tf(s.st(), "DENFOFC", k);
  EXPECT_EQ(d.noisereduc, 0);
  // Potential answers.
  for (auto [w, o, c] : std::vector<std::tuple<const char*, double, double>>{
           {"DEF", -1, 1}, {"MUL", -1, 0}, {"DFS", 0, 1}, {"NEU", 0, 0}, {"TOT", -1, 1}}) {
    s.feed(std::string(w) + "\n");
    menu_coef_tf(s.st(), "POTFDEF", k);
    EXPECT_EQ(d.rfo, o) << w;
    EXPECT_EQ(d.rfc, c) << w;
  }
}

TEST(Merging, IdenticalAndSymmetricReflections) {
  Session s;
  load(s, model("10 10 10 90 90 90", kP212121));
  DataModule& d = s.st().datamodule;
  d.observ.assign(6, Observation());
  d.observ[0] = {{1, 2, 3}, 0.2, 10.0, 9.0, 30.0, 1.0, 0};
  d.observ[1] = {{1, 2, 3}, 0.2, 12.0, 9.0, 30.0, 2.0, 0};
  d.observ[2] = {{1, 2, 3}, 0.2, 11.0, 9.0, 30.0, 3.0, 0};
  d.observ[3] = {{2, 0, 0}, 0.1, 5.0, 5.0, 0.0, 0.0, 0};
  d.observ[4] = {{0, 0, 4}, 0.2, 7.0, 7.0, 0.0, 1.0, 0};
  d.noall = 5;
  hklident(s.st());
  ASSERT_EQ(d.noall, 2);
  const double s12 = 1.0 * 2.0 / 3.0, s123 = s12 * 3.0 / (s12 + 3.0);
  EXPECT_NEAR(d.observ[0].sigf, s123, 1e-12);
  EXPECT_NEAR(d.observ[0].fobs, (11.0 / 3.0 + ((12.0 / 2 + 10.0 / 1) * s12) / s12) * s123, 1e-12);
  EXPECT_EQ(d.observ[1].hkl, (std::array<int, 3>{0, 0, 4}));
  EXPECT_EQ(d.observ[2].hkl, (std::array<int, 3>{0, 0, 0}));
  s.st().filemodule.datafile = s.dir().file("m.hkl");
  hklwrit(s.st());
  const std::string merged = s.dir().slurp("m.hkl.merge");
  EXPECT_EQ(merged.substr(0, merged.find('\n')), "   H   K   L   S      Fo        Fc     phas   sigFo  ");
  EXPECT_NE(merged.find("   0   0   4   0.200    7.000000    7.000000     0.00    1.000000"), std::string::npos) << merged;
}

}  // namespace
}  // namespace vzerna::vztest

namespace vzerna::vztest {
namespace {

// The preparation dialogue as a command file answers it.
TEST(Preparation, DialogueSameFileNewRangeAndMergeStatus) {
  Session s;
  load(s, model("10 10 10 90 90 90", kP1));
  std::string four = "! title\n";
  for (int h = 0; h <= 6; ++h)
    four += fio::fmt("(I3,2I4,F6.3,2F10.3,F7.1)", {h, 1, 0, std::sqrt(h * h + 1.0) / 20.0, 10.0 + h, 9.0 + h, 10.0 * h}) + "\n";
  s.dir().write("p.four", four);
  const std::string name = s.dir().file("p.four");
  // file, kind (default from the name: FOUR), resolution N, merge T, m n, summation.
  s.feed(name + "\n\nN\nT\n1 0\nF\n");
  std::string coef = "   ";
  four_prepar(s.st(), "   ", coef);
  DataModule& d = s.st().datamodule;
  EXPECT_EQ(d.fourtype, "FOUR");
  EXPECT_EQ(d.noall, 7);
  EXPECT_EQ(d.noall_merged, 7);
  EXPECT_EQ(d.noall_hemisph, 7);  // P 1: nothing to add, the list as cut
  EXPECT_TRUE(d.friedelmerged);
  EXPECT_EQ(s.st().calcul_option.sftfft, "F");
  EXPECT_EQ(d.rfo, 1.0);
  EXPECT_EQ(d.rfc, 0.0);
  EXPECT_TRUE(s.st().filemodule.hklread);
  // The same file with a narrower range: rebuilt from the file's list and cut.
  s.feed("\nY\nS\n0.0 0.2\nT\n1 1\nS\n");
  four_prepar(s.st(), "   ", coef);
  EXPECT_EQ(d.noall, 4);
  EXPECT_EQ(d.noall_hemisph, 4);
  EXPECT_EQ(s.st().calcul_option.sftfft, "S");
  // The same file and range: no merge question, coefficients asked again.
  s.feed("\nY\nS\n0.0 0.2\n2 1\nS\n");
  four_prepar(s.st(), "   ", coef);
  EXPECT_EQ(d.noall, 4);
  EXPECT_EQ(d.rfo, 2.0);
  // Merge status N stops the run; no answer at all does too.
  Session n;
  load(n, model("10 10 10 90 90 90", kP1));
  n.dir().write("p.four", four);
  n.feed(n.dir().file("p.four") + "\n\nN\nN\n");
  EXPECT_NE(n.fatal([&] { four_prepar(n.st(), "   ", coef); }).find("data merging is not handled yet in VZerna"),
            std::string::npos);
  Session e;
  load(e, model("10 10 10 90 90 90", kP1));
  e.dir().write("p.four", four);
  e.feed(e.dir().file("p.four") + "\n\nN\n\n");
  EXPECT_NE(e.fatal([&] { four_prepar(e.st(), "   ", coef); }).find("No merge status"), std::string::npos);
  // A status that is none of them ends the run at its line.
  Session x;
  load(x, model("10 10 10 90 90 90", kP1));
  x.dir().write("p.four", four);
  x.feed(x.dir().file("p.four") + "\n\nN\n\nX\n");
  EXPECT_NE(x.fatal([&] { four_prepar(x.st(), "   ", coef); }).find("INVALID ANSWER \"X\" IN line 5"),
            std::string::npos);
}

TEST(Preparation, KindSuggestedByTheName) {
  struct Case {
    const char* name;
    const char* kind;
  };
  for (const Case& c : {Case{"a.fcf", "FCF6"}, Case{"a_STAT.FCAL", "FCAL"}, Case{"b.fdef", "FDEF"}, Case{"m.fcf3", "FCF3"},
                        Case{"x.hkl", "FOUR"}}) {
    Session s;
    load(s, model("10 10 10 90 90 90", kP1));
    s.dir().write(c.name, "   1   0   0 0.050 1.0000000    0.00 2.0000000   90.00 5.0000000    0.00\n");
    s.feed(s.dir().file(c.name) + "\n\n");
    std::string coef;
    s.fatal([&] { four_prepar(s.st(), "   ", coef); });
    EXPECT_EQ(s.st().datamodule.fourtype, c.kind) << c.name;
  }
}

}  // namespace
}  // namespace vzerna::vztest
