// Whole refinements run by the built Zerna: L-alanine against its measured
// high-resolution data (spherical atoms, then multipoles), the shipped
// example, the staged refinements, and the REFI command's own stops and
// messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Lib/fortran_io.h"
#include "commands_fixture.h"
#include "cycle/cycle.h"
#include "state/zerna_state.h"

namespace zerna {
namespace {

using cmdtest::count_of;
using cmdtest::data_file;
using cmdtest::run_zerna;
using cmdtest::RunResult;
using cmdtest::TempDir;

std::string shared(const std::string& rel) { return std::string(ZERNA_SOURCE_DATA) + "/" + rel; }
std::string source(const std::string& rel) { return std::string(ZERNA_SOURCE_DIR) + "/" + rel; }

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Agreement lines of the listing: ">>" after each cycle's structure
// factors, ">>>" for the report of WRIT RFAC. Columns: RF wR2F RI wR2I gof ...
struct Agreement {
  double rf, wr2f, ri, wr2i, gof;
};

std::vector<Agreement> agreements(const std::string& listing, const std::string& mark) {
  std::vector<Agreement> out;
  std::istringstream in(listing);
  std::string l;
  while (std::getline(in, l)) {
    if (l.compare(0, mark.size() + 1, mark + " ") != 0) continue;
    std::istringstream w(l.substr(mark.size()));
    Agreement a{};
    if (w >> a.rf >> a.wr2f >> a.ri >> a.wr2i >> a.gof) out.push_back(a);
  }
  return out;
}

// The command lines the dispatcher carried out, in order.
std::vector<std::string> applied(const std::string& listing) {
  std::vector<std::string> out;
  const std::regex re(R"(\|--> Applying : (.*?) *\|)");
  std::istringstream in(listing);
  std::string l;
  std::smatch m;
  while (std::getline(in, l))
    if (std::regex_search(l, m, re)) out.push_back(m[1]);
  return out;
}

// A work folder with the atomic tables.
void tables(const TempDir& d) {
  d.write("zerna.tab", read_file(data_file("zerna.tab")));
  d.write("WAVEF", read_file(data_file("WAVEF")));
}

// The shipped example in a work folder.
void example(const TempDir& d) {
  tables(d);
  for (const char* f : {"alanine_01.par", "alanine.hkl", "zerna.inp"})
    d.write(f, read_file(source(std::string("examples/first-run/") + f)));
}

const char* kHeader =
    "FILE TABL zerna.tab\n"
    "FILE WAVE WAVEF\n";

// L-alanine at 23 K (measured data to sin(theta)/lambda 1.08 A^-1): a
// spherical refinement of scale, coordinates and displacements reaches the
// R1 of the published independent-atom refinement (3.04 % for all 2519
// reflections); multipoles up to hexadecapoles on C, N, O (hydrogen atoms:
// coordinates and isotropic displacements only) lower it clearly.
TEST(CycleRefine, LAlanineSphericalThenMultipolar) {
  TempDir d;
  tables(d);
  d.write("l-alanine_01.par", read_file(source("refine/tests/data/l-alanine.par")));
  d.write("l-alanine.hkl", read_file(shared("diffraction/l-alanine/l-alanine.hkl")));
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA l-alanine_01.par\n"
                           "HKLI I FORMAT (3I4,2F8.2)\n"
                           "FILE DATA l-alanine.hkl\n"
                           "SELE SCA\n"
                           "REFI LS 3\n"
                           "SELE SCA XYZ UIJ\n"
                           "REFI LS 6 CONV 0.5\n"
                           "WRIT RFAC\n"
                           "SELE SCA XYZ UIJ + VAL PLM KP1 KP2 NOH\n"
                           "REFI LS 8 CONV 0.01\n"
                           "WRIT RFAC\n"
                           "EXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  const std::vector<Agreement> fin = agreements(lst, ">>>");
  ASSERT_EQ(fin.size(), 2u) << r.console;
  const double r1_cif = 3.04;
  EXPECT_NEAR(fin[0].rf, r1_cif, 0.3) << "spherical R1 (%)";
  EXPECT_LT(fin[1].rf, r1_cif - 0.7) << "multipolar R1 (%)";
  EXPECT_LT(fin[1].wr2i, 0.6 * fin[0].wr2i);
  // Every cycle printed its progress line on the console, the convergence
  // test ended the multipolar step, and the refined model went to the next
  // version of the parameter file.
  EXPECT_EQ(count_of(r.console, "  cycle  loop    WR2(I)    Nobs  Nvar maxShift/Sigma variable"), 3);
  EXPECT_NE(lst.find("converged: current refinement cycles are finished."), std::string::npos);
  ASSERT_TRUE(d.exists("l-alanine_02.par"));
  EXPECT_NE(d.slurp("l-alanine_02.par").find("ATOM"), std::string::npos);
  EXPECT_NE(d.slurp("zerna.check").find("CPU time profile"), std::string::npos);
}

// Monopole populations of each atom in a parameter file, with the atom's
// occupancy over site multiplicity.
struct AtomPops {
  double w, pval, p00;
};

std::vector<AtomPops> atom_populations(const std::string& par) {
  std::istringstream in(par);
  std::vector<AtomPops> out;
  for (std::string l; std::getline(in, l);) {
    if (l.compare(0, 5, "ATOM ") != 0) continue;
    std::istringstream w(l);
    std::string word, name, res;
    int n = 0, nres = 0;
    double x = 0, y = 0, z = 0, occ = 0, mult = 0;
    w >> word >> n >> name >> res >> nres >> x >> y >> z >> occ >> mult;
    std::string axes, u, pops;
    std::getline(in, axes);
    std::getline(in, u);
    std::getline(in, pops);
    double pval = 0, p00 = 0;
    std::istringstream(pops) >> pval >> p00;
    out.push_back({occ / mult, pval, p00});
  }
  return out;
}

// Electrons of the asymmetric unit in a parameter file: Pval + P00 of each
// atom weighted by occupancy over site multiplicity.
double valence_electrons(const std::string& par) {
  double sum = 0.0;
  for (const AtomPops& a : atom_populations(par)) sum += a.w * (a.pval + a.p00);
  return sum;
}

// Urea's valences (SELE SCA VAL) refined from the model `par` by REFI
// `method`, the constraints `cons` (may be empty) in the constraints file
// and the site relations added, in a fresh folder: the start holds 6
// electrons, the result `electrons`; `pops` gets the refined populations.
void refine_urea_valences(const std::string& par, const std::string& cons, const std::string& method, int cycles,
                          double electrons, std::vector<AtomPops>& pops) {
  TempDir d;
  tables(d);
  d.write("urea_01.par", par);
  d.write("urea.hkl", read_file(shared("diffraction/urea/urea.hkl")));
  if (!cons.empty()) d.write("CONSTRAIN", cons);
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA urea_01.par\n"
                           "HKLI I FORMAT (3I4,2F8.2)\n"
                           "FILE DATA urea.hkl\n"
                           "FILE CONS CONSTRAIN\n"
                           "PREP CONS FIXY\n"
                           "SELE SCA VAL\n"
                           "REFI " + method + " " + std::to_string(cycles) + "\n"
                           "EXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("urea_02.par"));
  EXPECT_NEAR(valence_electrons(d.slurp("urea_01.par")), 6.0, 1e-6);
  EXPECT_NEAR(valence_electrons(d.slurp("urea_02.par")), electrons, 2e-3);
  pops = atom_populations(d.slurp("urea_02.par"));
}

// Urea, every atom on a special position (multiplicities 4 and 2), with the
// site relations in a constraints file: the refined valence populations keep
// the valence electrons of the asymmetric unit, by full matrix and by
// conjugate gradients alike (which sets O's valence aside for the
// neutrality), and both methods reach the same populations.
TEST(CycleRefine, MonopolesOnSpecialPositionsKeepTheCellNeutral) {
  struct Case {
    const char* what;
    const char* cons;  // constraints before PREP CONS FIXY adds the site relations
    double electrons;  // of the model once the constraints apply
  };
  const Case cases[] = {
      {"free valences", "", 6.0},
      // C takes O's valence population: 0.25 (6 + 6) + 0.5 (5 + 1 + 1).
      {"C riding on O, the valence set aside", "CONVAL O 1 C 1\n", 6.5},
      // C (multiplicity 4) takes N's (multiplicity 2): 0.25 (6 + 5) + 0.5 (5 + 1 + 1).
      {"C riding on N", "CONVAL N 1 C 1\n", 6.25},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<AtomPops>> refined;
    for (const char* method : {"LS", "CG"}) {
      SCOPED_TRACE(std::string(c.what) + ", REFI " + method);
      refined.emplace_back();
      refine_urea_valences(read_file(source("refine/tests/data/urea.par")), c.cons, method, 3, c.electrons,
                           refined.back());
    }
    ASSERT_EQ(refined[0].size(), 5u) << c.what;
    ASSERT_EQ(refined[1].size(), 5u) << c.what;
    for (size_t i = 0; i < 5; ++i)
      EXPECT_NEAR(refined[1][i].pval, refined[0][i].pval, 0.01) << c.what << ", atom " << i + 1;
  }
}

// Urea with O, N and C starting from the valences 6.5, 4.5, 4.5 (equal N
// and C, 6 electrons in the asymmetric unit), its atoms in the file's order
// or with C moved ahead of N.
std::string urea_with_equal_n_and_c(bool c_first) {
  std::istringstream in(read_file(source("refine/tests/data/urea.par")));
  std::string head, tail;
  std::vector<std::vector<std::string>> atoms;
  for (std::string l; std::getline(in, l);) {
    if (l.compare(0, 5, "ATOM ") == 0) atoms.push_back({});
    if (l.compare(0, 4, "STOP") == 0) atoms.push_back({});  // the end
    if (atoms.empty())
      head += l + "\n";
    else
      atoms.back().push_back(l);
  }
  tail = atoms.back()[0] + "\n";
  atoms.pop_back();
  const std::vector<std::pair<std::string, std::string>> pval = {{"O", "6.5000"}, {"N", "4.5000"}, {"C", "4.5000"}};
  for (auto& a : atoms) {
    std::istringstream w(a[0]);
    std::string word, name;
    int n = 0;
    w >> word >> n >> name;
    for (const auto& pv : pval)
      if (pv.first == name) a[3] = pv.second + a[3].substr(a[3].find(' '));
  }
  if (c_first) std::rotate(atoms.begin() + 1, atoms.begin() + 4, atoms.end());  // O C N H1 H2
  std::string out = head;
  for (size_t i = 0; i < atoms.size(); ++i) {
    std::string first = atoms[i][0];
    first = "ATOM " + std::to_string(i + 1) + first.substr(first.find(' ', 5));
    out += first + "\n";
    for (size_t k = 1; k < atoms[i].size(); ++k) out += atoms[i][k] + "\n";
  }
  return out + tail;
}

// CONVAL ties C (multiplicity 4) and N (multiplicity 2) to one valence
// population, whichever of the two the file lists first and so leads: the
// rider's derivatives must reach the leader with the factor its populations
// follow with, or each order converges to a point of its own. Full matrix
// and conjugate gradients reach the one minimum, with the electrons kept.
TEST(CycleRefine, ValenceRidingAcrossMultiplicitiesFindsOneMinimum) {
  std::vector<std::vector<AtomPops>> refined;
  for (const char* method : {"LS", "CG"}) {
    for (bool c_first : {false, true}) {
      SCOPED_TRACE(std::string("REFI ") + method + (c_first ? ", C leads" : ", N leads"));
      std::vector<AtomPops> a;
      refine_urea_valences(urea_with_equal_n_and_c(c_first), "CONVAL N 1 C 1\n", method, 6, 6.0, a);
      ASSERT_EQ(a.size(), 5u);
      if (c_first) std::rotate(a.begin() + 1, a.begin() + 2, a.end());  // back to O N H1 H2 C
      EXPECT_NEAR(a[4].pval, a[1].pval, 1e-4) << "C and N";
      refined.push_back(a);
    }
  }
  for (size_t k = 1; k < refined.size(); ++k)
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(refined[k][i].pval, refined[0][i].pval, 0.005) << k << ", atom " << i + 1;
}

// The shipped example: the spherical R1 falls clearly once multipoles are
// refined, and ends close to the R1 of the true model against its own
// simulated data (about 1.3 %).
TEST(CycleRefine, FirstRunExample) {
  TempDir d;
  example(d);
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<Agreement> fin = agreements(d.slurp("zerna.out"), ">>>");
  ASSERT_EQ(fin.size(), 2u);
  EXPECT_GT(fin[0].rf, 2.3);
  EXPECT_LT(fin[1].rf, 1.5);
  EXPECT_LT(fin[1].gof, 1.3);
  EXPECT_TRUE(d.exists("alanine_02.par"));
}

// Cross-validated free R: a LOOP block of four repetitions, each keeping
// its own quarter of the reflections free (FREE HKL 4 LOOP#, starting at
// the repetition number), refining and recording the R factors; WRIT FREE
// then lists four distinct free sets and their means.
TEST(CycleRefine, FreeSetsOfALoop) {
  TempDir d;
  example(d);
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
                           "LOOP L1 4\nFREE HKL 4 LOOP#\nSELE SCA\nREFI LS 1\nWRIT RFAC #\nADDR L1\n"
                           "WRIT FREE\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_EQ(lst.find("LOOP name does not correspond"), std::string::npos);
  for (int k = 1; k <= 4; ++k)
    EXPECT_NE(lst.find(" applying   FREE  HKL    4" + fio::fmt_i(k, 5)), std::string::npos) << k;
  // The table of WRIT FREE: one row per start, each free set a different
  // quarter of the data, so no two rows agree.
  const size_t t = lst.find("FreeStart       RF_free");
  ASSERT_NE(t, std::string::npos);
  std::istringstream in(lst.substr(lst.find('\n', t) + 1));
  std::vector<std::array<double, 4>> rows;
  for (int k = 1; k <= 4; ++k) {
    int start = 0;
    std::array<double, 4> v{};
    ASSERT_TRUE(in >> start >> v[0] >> v[1] >> v[2] >> v[3]);
    EXPECT_EQ(start, k);
    for (double x : v) EXPECT_GT(x, 0.5) << "start " << k;
    for (const auto& o : rows) EXPECT_NE(o[0], v[0]) << "start " << k;
    rows.push_back(v);
  }
  std::string word;
  ASSERT_TRUE(in >> word);
  EXPECT_EQ(word, "MEAN");
  double mean_free = 0.0;
  for (const auto& v : rows) mean_free += v[0] / 4.0;
  std::string rest;
  std::getline(in, rest);
  EXPECT_NEAR(std::stod(rest.substr(rest.find('=') + 1)), mean_free, 1e-3) << rest;
}

// WRIT FREE averages over the free-set positions recorded in the run (by
// WRIT RFAC #) only: a LOOP of two passes with FREE HKL 4 leaves two of the
// four unrecorded, and a LOOP whose WRIT RFAC has no # records none.
TEST(CycleRefine, FreeMeansAreOverTheRecordedPositions) {
  struct Case {
    const char* rfac;
    int recorded;
  };
  for (const Case c : {Case{"WRIT RFAC #", 2}, Case{"WRIT RFAC", 0}}) {
    TempDir d;
    example(d);
    d.write("zerna.inp", std::string(kHeader) +
                             "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
                             "LOOP L1 2\nFREE HKL 4 LOOP#\nSELE SCA\nREFI LS 1\n" + c.rfac + "\nADDR L1\n"
                             "WRIT FREE\nEXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const size_t t = lst.find("FreeStart       RF_free");
    if (c.recorded == 0) {
      EXPECT_NE(lst.find("WRIT FREE: no free R factors recorded for FREE HKL 4"), std::string::npos) << c.rfac;
      EXPECT_EQ(t, std::string::npos) << c.rfac;
      EXPECT_EQ(lst.find("MEAN FREE_RF="), std::string::npos) << c.rfac;
      continue;
    }
    EXPECT_NE(lst.find("WRIT FREE: 2 of the 4 free-set positions recorded"), std::string::npos);
    ASSERT_NE(t, std::string::npos);
    std::istringstream in(lst.substr(lst.find('\n', t) + 1));
    double mean = 0.0;
    for (int k = 1; k <= 2; ++k) {
      int start = 0;
      std::array<double, 4> v{};
      ASSERT_TRUE(in >> start >> v[0] >> v[1] >> v[2] >> v[3]);
      EXPECT_GT(v[0], 0.5) << k;
      mean += v[0] / 2.0;
    }
    std::string rest;
    std::getline(in, rest);
    for (int k = 3; k <= 4; ++k) {
      std::getline(in, rest);
      EXPECT_EQ(rest, fio::fmt_i(k, 7) + "         not recorded");
    }
    std::string word;
    ASSERT_TRUE(in >> word);
    EXPECT_EQ(word, "MEAN");
    std::getline(in, rest);
    EXPECT_NEAR(std::stod(rest.substr(rest.find('=') + 1)), mean, 1e-3) << rest;
  }
}

// The example's reflections were simulated from true.par by the current
// structure-factor code: the true model, its scale refined alone, fits them
// at the noise level (goodness of fit near 1).
TEST(CycleRefine, FirstRunDataComeFromItsTrueModel) {
  TempDir d;
  example(d);
  d.write("true.par", read_file(source("examples/first-run/true.par")));
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA true.par\nHKLI I\nFILE DATA alanine.hkl\nSELE SCA\nREFI LS 2\nWRIT RFAC\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<Agreement> fin = agreements(d.slurp("zerna.out"), ">>>");
  ASSERT_EQ(fin.size(), 1u);
  EXPECT_NEAR(fin[0].gof, 1.0, 0.1);
  EXPECT_LT(fin[0].rf, 1.5);
}

// The first-run true model with its methyl hydrogen atoms H5, H6, H7 split
// into H?a at their true places (occupancy qa) and H?b turned half a turn
// about C2-C1 (occupancy qb), each with Pval 0.88 and a dipole 0.12.
std::string split_methyl(double qa, double qb) {
  std::istringstream in(read_file(source("examples/first-run/true.par")));
  std::vector<std::string> head;
  std::vector<std::vector<std::string>> atoms;
  for (std::string l; std::getline(in, l);) {
    if (l.compare(0, 5, "ATOM ") == 0) atoms.push_back({});
    if (l.compare(0, 4, "STOP") == 0) break;
    (atoms.empty() ? head : atoms.back()).push_back(l);
  }
  std::array<double, 3> cell{};
  for (const std::string& l : head)
    if (l.compare(0, 5, "CELL ") == 0) std::istringstream(l.substr(5)) >> cell[0] >> cell[1] >> cell[2];
  auto word = [](const std::string& l, int k) {
    std::istringstream w(l);
    std::string x;
    for (int i = 0; i <= k; ++i) w >> x;
    return x;
  };
  auto cart = [&](const std::string& l) {  // the cell is orthorhombic
    return std::array<double, 3>{std::stod(word(l, 5)) * cell[0], std::stod(word(l, 6)) * cell[1],
                                 std::stod(word(l, 7)) * cell[2]};
  };
  std::map<std::string, std::array<double, 3>> at;
  for (const auto& a : atoms) at[word(a[0], 2)] = cart(a[0]);
  std::array<double, 3> u{};
  double len = 0;
  for (int k = 0; k < 3; ++k) len += std::pow(u[k] = at["C1"][k] - at["C2"][k], 2);
  for (double& x : u) x /= std::sqrt(len);
  std::vector<std::vector<std::string>> out;
  for (const auto& a : atoms) {
    const std::string name = word(a[0], 2);
    if (name != "H5" && name != "H6" && name != "H7") {
      out.push_back(a);
      std::istringstream w(a[0]);
      std::string key, n;
      w >> key >> n;
      std::getline(w, out.back()[0]);  // the ATOM line after its number
      continue;
    }
    std::array<double, 3> v{}, b{};
    double uv = 0;
    for (int k = 0; k < 3; ++k) uv += u[k] * (v[k] = at[name][k] - at["C2"][k]);
    for (int k = 0; k < 3; ++k) b[k] = (at["C2"][k] + 2 * uv * u[k] - v[k]) / cell[k];
    const std::array<double, 3> x = {at[name][0] / cell[0], at[name][1] / cell[1], at[name][2] / cell[2]};
    for (const auto& [suffix, q, p] : {std::make_tuple("a", qa, x), std::make_tuple("b", qb, b)})
      out.push_back({" " + name + suffix + " ALA 1" + fio::fmt("(3F10.6,F9.5)", {p[0], p[1], p[2], q}) + " 1 H",
                     "ZX C2 C1 DIP K4", a[2], "0.8800 0.0 0.0 0.0 0.1200"});
  }
  std::string text;
  for (const std::string& l : head) text += (l.compare(0, 6, "ATOMS ") == 0 ? "ATOMS " + std::to_string(out.size()) : l) + "\n";
  for (size_t i = 0; i < out.size(); ++i) {
    text += "ATOM " + std::to_string(i + 1) + out[i][0] + "\n";
    for (size_t k = 1; k < out[i].size(); ++k)
      text += (out[i][k].compare(0, 9, "ZX C1 H5 ") == 0 ? "ZX C1 H5a " + out[i][k].substr(9) : out[i][k]) + "\n";
  }
  return text + "STOP\n";
}

// The populations of an atom are held multiplied by its occupancy. A
// complementary (SUMOCC) occupancy that falls below 0.01, below zero, to
// zero, or comes back from zero, or that SUMOCC sets first must leave the
// populations per atom in the written file as they were: those of H?b once came out scaled by about
// occupancy/0.01 each cycle, or lost at zero, or the file was not written.
TEST(CycleRefine, PopulationsPerAtomOutliveASmallComplementaryOccupancy) {
  struct Case {
    const char* what;
    double qa, qb;
    const char* refi;
  };
  const Case cases[] = {
      {"H?b falls through 0.01 towards 0", 0.98, 0.02, "REFI LS 4 DAMP 0.1"},
      {"H?b below zero", 0.6, 0.4, "REFI LS 4"},
      {"H?b set to zero by SUMOCC", 1.0, 0.4, "REFI LS 2"},
      // SUMOCC moves H?b from 0.45 to 0.30 before the cycles: its
      // populations followed, and then followed again from 0.45.
      {"H?b reset by SUMOCC, then refined", 0.7, 0.45, "REFI LS 4"},
      {"H?b read at zero and back", 0.98, 0.0, "REFI LS 4 DAMP 0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    example(d);
    d.write("d_01.par", split_methyl(c.qa, c.qb));
    d.write("cons.txt",
            "SUMOCC H5b 1 H5a 1\nCONOCC H6a 1 H5a 1\nSUMOCC H6b 1 H5a 1\nCONOCC H7a 1 H5a 1\nSUMOCC H7b 1 H5a 1\n");
    d.write("zerna.inp", std::string(kHeader) +
                             "FILE PARA d_01.par\nHKLI I\nFILE DATA alanine.hkl\nFILE CONS cons.txt\nCONS OCC\n"
                             "SELE SCA OCC\n" + c.refi + "\nEXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    ASSERT_TRUE(d.exists("d_02.par"));
    std::istringstream in(d.slurp("d_02.par"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::map<std::string, double> occ;
    for (size_t i = 0; i + 3 < lines.size(); ++i) {
      std::istringstream w(lines[i]);
      std::string key, name, res;
      int n = 0, nres = 0;
      double x = 0, y = 0, z = 0, q = 0;
      if (!(w >> key >> n >> name >> res >> nres >> x >> y >> z >> q) || key != "ATOM" || name.size() != 3 ||
          name[0] != 'H')
        continue;
      occ[name] = q;
      std::istringstream pops(lines[i + 3]);
      double pval = 0, p00 = 0, d1 = 0, d2 = 0, d3 = 0;
      ASSERT_TRUE(pops >> pval >> p00 >> d1 >> d2 >> d3) << lines[i + 3];
      EXPECT_NEAR(pval, 0.88, 1e-4) << name << " occupancy " << q;
      EXPECT_NEAR(d3, 0.12, 1e-3) << name << " occupancy " << q;
    }
    ASSERT_EQ(occ.size(), 6u);
    for (const char* h : {"H5", "H6", "H7"}) {
      EXPECT_NEAR(occ[std::string(h) + "a"] + occ[std::string(h) + "b"], 1.0, 2e-4) << h;
      // The true model has no H?b: its occupancy ends near zero.
      EXPECT_LT(std::fabs(occ[std::string(h) + "b"]), 0.06) << h;
    }
  }
}

// The first-run true model with O1 at occupancy q and every other atom at
// 0.99, so that no atom is whole and O1, the first, is the one whose
// valence population electroneutrality sets in conjugate gradients.
std::string small_o1(double q) {
  std::istringstream in(read_file(source("examples/first-run/true.par")));
  std::string text;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::vector<std::string> words;
    for (std::string x; w >> x;) words.push_back(x);
    if (words.size() > 9 && words[0] == "ATOM") {
      words[8] = words[2] == "O1" ? fio::fmt("(F7.4)", {q}) : std::string("0.99");
      l.clear();
      for (const std::string& x : words) l += x + " ";
    }
    text += l + "\n";
  }
  return text;
}

std::vector<std::string> words_of(const std::string& l) {
  std::istringstream w(l);
  std::vector<std::string> out;
  for (std::string x; w >> x;) out.push_back(x);
  return out;
}

// The first line of `text` after `after` (from its start when empty) that
// begins with `head`, as words; empty when none.
std::vector<std::string> line_after(const std::string& text, const std::string& after, const std::string& head) {
  size_t p = after.empty() ? 0 : text.find(after);
  if (p == std::string::npos) return {};
  std::istringstream in(text.substr(p));
  for (std::string l; std::getline(in, l);)
    if (l.compare(0, head.size(), head) == 0) return words_of(l);
  return {};
}

// The populations per atom of an atom of small or no occupancy, as the
// databank (WRIT BANK), the multipole summary (WRIT PLMS), the d-orbital
// analysis (WRIT DORB) and the shift listing give them, against the file's:
// O1 has Pval 6.25, Q20 -0.0488 and H40 -0.0369, so Pz2 = 0.2 Pval +
// 1.04 Q20 + 1.40 H40 and the total is Pval + 0.004 H40. The held values
// were divided by max(occupancy, 0.001) in the writers (zero at occupancy
// 0, half at 0.0005) and by max(occupancy, 0.01) in the listing, whose
// electroneutrality shift followed the same floor.
TEST(CycleRefine, PopulationsPerAtomOfASmallOccupancyInTheWritersAndTheShiftListing) {
  struct Case {
    double q;
    const char* method;
  };
  const Case cases[] = {{0.005, "LS"}, {0.005, "CG"}, {0.0005, "LS"}, {0.0, "LS"}};
  const double pval = 6.25, q20 = -0.0488, h40 = -0.0369;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.q) + " " + c.method);
    TempDir d;
    example(d);
    d.write("o_01.par", small_o1(c.q));
    d.write("zerna.inp", std::string(kHeader) +
                             "FILE PARA o_01.par\nHKLI I\nFILE DATA alanine.hkl\nWRIT BANK bank.txt\n"
                             "WRIT PLMS plms.txt\nWRIT DORB O\nSELE SCA VAL\nREFI " + c.method +
                             " 1 DAMP 0.001\nEXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string bank = d.slurp("bank.txt"), plms = d.slurp("plms.txt"), lst = d.slurp("zerna.out");
    const std::vector<std::string> kmd = line_after(bank, "ATOM     O1_1 ", "KMD "),
                                    hex = line_after(bank, "ATOM     O1_1 ", "HEX "),
                                    sum = line_after(plms, "", "O1_1 "),
                                    pz2 = line_after(lst, "ORBITAL POPULATIONS for    1 ALA O1", "Pz2 "),
                                    tot = line_after(lst, "ORBITAL POPULATIONS for    1 ALA O1", "Total d-pop");
    ASSERT_GT(kmd.size(), 3u);
    ASSERT_GT(hex.size(), 1u);
    ASSERT_GT(sum.size(), 7u);
    ASSERT_GT(pz2.size(), 2u);
    ASSERT_GT(tot.size(), 3u);
    EXPECT_NEAR(std::stod(kmd[3]), pval, 6e-4) << "WRIT BANK";
    EXPECT_NEAR(std::stod(hex[1]), h40, 6e-4) << "WRIT BANK";
    EXPECT_NEAR(std::stod(sum[7]), pval, 6e-4) << "WRIT PLMS";
    EXPECT_NEAR(std::stod(pz2[2]), 0.2 * pval + 1.04 * q20 + 1.40 * h40, 6e-4) << "WRIT DORB";
    EXPECT_NEAR(std::stod(tot[3]), pval + 0.004 * h40, 6e-4) << "WRIT DORB";

    // The listing's line of O1's Pval: a variable in LS, the population
    // electroneutrality sets in CG. Below 0.001 the atom is not refined.
    const std::string label = std::string(c.method) == "CG" ? "Refer VAL   1 ALA O1 " : "MONOP_1     1 ALA O1 ";
    const size_t at = lst.find(label);
    if (c.q < 0.001) {
      EXPECT_EQ(at, std::string::npos);
      continue;
    }
    ASSERT_NE(at, std::string::npos);
    std::istringstream row(lst.substr(at + label.size(), 45));
    double old = 0, shift = 0, now = 0;
    ASSERT_TRUE(row >> old >> shift >> now);
    EXPECT_NEAR(old, pval, 1e-5);
    EXPECT_NE(shift, 0.0);
    EXPECT_NEAR(now - old, shift, 2e-5 * std::max(1.0, std::fabs(shift)));
  }
}

// PREP CONS OCC ties the parts of a disordered methyl group when both
// exist, also when one part is whole and the other empty (as a group is
// read before its occupancy is refined): nothing was written when the "a"
// atoms were at 1.
TEST(CycleRefine, PrepConsOccTiesBothPartsOfAGroupWithOnePartWhole) {
  struct Case {
    double qa, qb;
    std::set<std::string> ties;
  };
  const std::set<std::string> to_h5a = {"SUMOCC H5b 1 H5a 1", "CONOCC H6a 1 H5a 1", "SUMOCC H6b 1 H5a 1",
                                        "CONOCC H7a 1 H5a 1", "SUMOCC H7b 1 H5a 1"};
  const Case cases[] = {
      {0.6, 0.4, to_h5a},
      {1.0, 0.0, to_h5a},
      // Atoms at 0 are no reference for one another: each pair is tied.
      {0.0, 1.0, {"SUMOCC H5b 1 H5a 1", "SUMOCC H6b 1 H6a 1", "SUMOCC H7b 1 H7a 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.qa) + " / " + std::to_string(c.qb));
    TempDir d;
    example(d);
    d.write("d_01.par", split_methyl(c.qa, c.qb));
    d.write("cons.txt", "");
    d.write("zerna.inp", std::string(kHeader) + "FILE PARA d_01.par\nFILE CONS cons.txt\nPREP CONS OCC\nEXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    std::set<std::string> ties;
    std::istringstream in(d.slurp("cons.txt"));
    for (std::string l; std::getline(in, l);) {
      const std::vector<std::string> w = words_of(l);
      if (w.size() == 5 && (w[0] == "SUMOCC" || w[0] == "CONOCC"))
        ties.insert(w[0] + " " + w[1] + " " + w[2] + " " + w[3] + " " + w[4]);
    }
    EXPECT_EQ(ties, c.ties) << d.slurp("cons.txt");
  }
}

// The first-run true model with C1 moved onto the plane of the carboxyl
// group O1 O2 C3 (written to six decimals, as a file holds it).
std::string planar_carboxyl() {
  std::istringstream in(read_file(source("examples/first-run/true.par")));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::array<double, 3> cell{};
  std::map<std::string, std::array<double, 3>> at;
  std::map<std::string, size_t> where;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream w(lines[i]);
    std::string key, n, name, res, nres;
    w >> key;
    if (key == "CELL") w >> cell[0] >> cell[1] >> cell[2];
    if (key != "ATOM" || !(w >> n >> name >> res >> nres)) continue;
    auto& x = at[name];
    w >> x[0] >> x[1] >> x[2];
    for (int k = 0; k < 3; ++k) x[k] *= cell[k];  // the cell is orthorhombic
    where[name] = i;
  }
  auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  };
  const auto u = sub(at["O1"], at["C3"]), v = sub(at["O2"], at["C3"]), r = sub(at["C1"], at["C3"]);
  std::array<double, 3> nrm = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double nn = nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2];
  const double h = (r[0] * nrm[0] + r[1] * nrm[1] + r[2] * nrm[2]) / nn;
  std::array<double, 3> p{};
  for (int k = 0; k < 3; ++k) p[k] = (at["C1"][k] - h * nrm[k]) / cell[k];
  std::string& l = lines[where["C1"]];
  std::istringstream w(l);
  std::vector<std::string> words;
  for (std::string x; w >> x;) words.push_back(x);
  l = "ATOM " + words[1] + " C1 ALA 1" + fio::fmt("(3F10.6)", {p[0], p[1], p[2]});
  for (size_t k = 8; k < words.size(); ++k) l += " " + words[k];
  std::string text;
  for (const std::string& x : lines) text += x + "\n";
  return text;
}

// Standard uncertainties of the coordinates of some atoms, from the last
// listing of shifts: the SIGMA column of the lines "X", "Y", "Z".
std::map<std::string, double> coordinate_sus(const std::string& listing, const std::set<std::string>& atoms) {
  std::map<std::string, double> su;
  std::istringstream in(listing);
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string xyz, res, name;
    int n = 0;
    double old = 0, shift = 0, value = 0, sigma = 0;
    if (!(w >> xyz >> n >> res >> name >> old >> shift >> value >> sigma)) continue;
    if ((xyz == "X" || xyz == "Y" || xyz == "Z") && atoms.count(name)) su[xyz + " " + name] = sigma;
  }
  return su;
}

// A PLANAR restraint on a group that lies in its plane to the rounding of
// the file: its gradient is that of the measure, not a quotient of rounding
// errors, so the coordinates keep standard uncertainties near those of the
// run without the restraint (they once came out 0.000000, or the normal
// matrix was refused).
TEST(CycleRefine, PlanarRestraintOnAPlanarGroupKeepsTheUncertainties) {
  const std::set<std::string> plane = {"O1", "O2", "C3", "C1"};
  std::map<std::string, double> su[2];
  for (int restrained = 0; restrained < 2; ++restrained) {
    SCOPED_TRACE(restrained ? "restrained" : "free");
    TempDir d;
    example(d);
    d.write("p_01.par", planar_carboxyl());
    d.write("rest.txt", restrained ? "PLANAR 4 O1 1 O2 1 C3 1 C1 1 0.01\n" : "");
    d.write("zerna.inp", std::string(kHeader) +
                             "FILE PARA p_01.par\nHKLI I\nFILE DATA alanine.hkl\nFILE REST rest.txt\n"
                             "SELE SCA XYZ UIJ NOH\nREFI LS 3\nEXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    su[restrained] = coordinate_sus(d.slurp("zerna.out"), plane);
    ASSERT_EQ(su[restrained].size(), 12u);
    if (!restrained) continue;
    // The measure of the model as read, in double precision: about 1e-6.
    std::istringstream in(d.slurp("p_01.par"));
    std::vector<std::array<double, 3>> x;
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string key, n, name;
      std::array<double, 3> p{};
      if (w >> key >> n >> name && key == "ATOM" && plane.count(name) && w >> n >> n >> p[0] >> p[1] >> p[2])
        x.push_back({p[0] * 5.9279, p[1] * 12.2597, p[2] * 5.7939});
    }
    ASSERT_EQ(x.size(), 4u);
    double m[3][3] = {}, c[3] = {};
    for (const auto& p : x)
      for (int k = 0; k < 3; ++k) c[k] += p[k] / 4;
    for (const auto& p : x)
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) m[k][l] += (p[k] - c[k]) * (p[l] - c[l]);
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    const double t = (m[0][0] + m[1][1] + m[2][2]) / 3;
    const double chi = std::sqrt(std::max(det / (t * t * t), 1e-20));
    ASSERT_LT(chi, 1e-5);
    const std::string log = d.slurp("RESTRAIN.log");
    const size_t at = log.find("Pcal=");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NEAR(std::stod(log.substr(at + 5, 6)), chi, 5e-5) << "first cycle";
  }
  for (const auto& [what, s] : su[0]) {
    EXPECT_GT(su[1][what], 0.5 * s) << what;
    EXPECT_LT(su[1][what], 1.01 * s) << what;
  }
}

// Shifts overdone 2.5 times make the weighted R climb cycle after cycle:
// the run still writes the model, but the console says it diverged and
// lists the warnings the run counted; a damped run says nothing of it.
// Coordinates overdone 100 times move atoms by more than half a cell in
// the first cycle: that shift is no constraint setting them again (the
// run has none), so the first cycle's model stays the reference and the
// climb is told. An automatic scheme (GOF2) refits the weights after every
// cycle and the weighted R of a converging fit climbs with them: the models
// are compared under the same weights, so that only overdone shifts tell.
TEST(CycleRefine, ADivergingRefinementSaysSoOnTheConsole) {
  struct Case {
    const char* what;
    const char* step;  // the last step
    bool diverges;
    bool from_start;  // the rise is counted from the step's first model
    bool climbs = false;  // the weighted R the console shows climbs all the same
  } cases[] = {
      {"overdone 2.5 times", "SELE SCA XYZ UIJ\nREFI LS 4 DAMP 2.5\n", true, false},
      {"damped", "SELE SCA XYZ UIJ\nREFI LS 4 DAMP 0.8\n", false, false},
      {"coordinates overdone 100 times", "SELE XYZ\nREFI LS 3 DAMP 100\n", true, false},
      // The first shift leaves tensors not positive definite; their reset
      // is no constraint, so the model the step began from is the reference.
      {"displacements overdone 100 times", "SELE UIJ\nREFI LS 3 DAMP 100\n", true, true},
      {"weights refitted every cycle", "WSIG GOF2\nSELE SCA XYZ UIJ\nREFI LS 4 LAST\n", false, false, true},
      {"weights refitted, overdone 2.5 times", "WSIG GOF2\nSELE SCA XYZ UIJ\nREFI LS 4 DAMP 2.5 LAST\n", true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    example(d);
    d.write("zerna.inp", std::string(kHeader) + "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
                             "SELE SCA\nREFI LS 2\n" + c.step + "EXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(d.exists("alanine_02.par"));
    EXPECT_EQ(r.console.find("the refinement diverged: wR2(I) rose from") != std::string::npos, c.diverges)
        << r.console;
    if (c.from_start) {
      // wR2 of the step's first cycle (the last "  1/" console line) is the
      // value the rise is counted from.
      const size_t line = r.console.rfind("\n  1/");
      const size_t from = r.console.find("rose from ");
      ASSERT_NE(line, std::string::npos) << r.console;
      ASSERT_NE(from, std::string::npos) << r.console;
      std::istringstream words(r.console.substr(line + 1, 40));
      std::string cycle, cycles, loop, loops;
      double first = 0.0;
      words >> cycle >> cycles >> loop >> loops >> first;
      EXPECT_NEAR(std::atof(r.console.c_str() + from + 10), first, 0.002) << r.console;
    }
    if (c.climbs) {
      // The last cycle's wR2 is more than the margin above the best before.
      const size_t step = r.console.rfind("  cycle  loop");
      ASSERT_NE(step, std::string::npos) << r.console;
      std::istringstream in(r.console.substr(r.console.find('\n', step) + 1));
      std::vector<double> wr2;
      for (std::string l; std::getline(in, l) && l.size() > 25 && l[3] == '/';) wr2.push_back(std::stod(l.substr(16, 9)));
      ASSERT_GE(wr2.size(), 3u) << r.console;
      EXPECT_GT(wr2.back(), 1.01 * *std::min_element(wr2.begin(), wr2.end() - 1)) << r.console;
    }
    if (c.diverges) {
      // The warnings themselves, after their count.
      const size_t count = r.console.find("WARNINGs in");
      ASSERT_NE(count, std::string::npos) << r.console;
      EXPECT_NE(r.console.find("WARNING 'DAMP' FACTOR > 1", count), std::string::npos) << r.console;
    }
    // Coordinates alone and no constraints: no cycle's convergence value is a
    // net change (tensors made positive definite are one).
    if (std::string(c.step).find("UIJ") == std::string::npos) {
      EXPECT_EQ(r.console.find("(net change)"), std::string::npos) << r.console;
    }
  }
}

// Monopole and multipole populations refined undamped against a diagonal
// matrix (DIAG) overshoot cycle after cycle until a population no longer
// fits its field of the parameter file: the run stops there and says that
// the shifts diverged and that DAMP damps them; the last file written
// stays the newest.
TEST(CycleRefine, ShiftsTooLargeToWriteSayTheyDiverged) {
  TempDir d;
  tables(d);
  d.write("l-alanine_01.par", read_file(source("refine/tests/data/l-alanine.par")));
  d.write("l-alanine.hkl", read_file(shared("diffraction/l-alanine/l-alanine.hkl")));
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA l-alanine_01.par\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\n"
                           "SELE SCA\nREFI LS 2\nSELE VAL PLM KP1 KP2\nREFI CG 20 DIAG\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  const std::string listing = d.slurp("zerna.out");
  const size_t at = listing.find("MOLECULAR PARAMETERS FILE NOT WRITTEN");
  ASSERT_NE(at, std::string::npos) << r.console;
  const std::string said = listing.substr(at, listing.find('\n', listing.find('\n', at) + 1) - at);
  EXPECT_TRUE(std::regex_search(said, std::regex(R"(the shifts of cycle \d+ of step 2 diverged)"))) << said;
  EXPECT_NE(said.find("DAMP 0.5 on the REFI line"), std::string::npos) << said;
  EXPECT_NE(said.find("the last file written stays the newest"), std::string::npos) << said;
  EXPECT_NE(r.console.find("the shifts of cycle"), std::string::npos) << r.console;
}

// Shifts overdone three to five times drive the model away until its
// matrix loses parameters: the null diagonal it stops on says that the
// refinement diverged, from which wR2, and how to damp it, by CG and by
// the inversion alike. Urea's atoms on special positions refined without
// their site relations are a null diagonal of the data, in the first
// cycle: no word of a divergence.
TEST(CycleRefine, ANullDiagonalAfterADivergenceSaysItDiverged) {
  struct Case {
    const char* what;
    const char* model;  // "alanine" or "urea"
    const char* step;
    bool diverged;
  } cases[] = {
      {"inversion, overdone 3 times", "alanine", "SELE SCA UIJ\nREFI LS 12 DAMP 3\n", true},
      {"conjugate gradients, overdone 3 times", "alanine", "SELE SCA UIJ\nREFI CG 12 DAMP 3\n", true},
      {"sparse conjugate gradients, overdone 5 times", "alanine", "SELE SCA XYZ UIJ\nREFI CG 12 DAMP 5 SPARSE 2.0\n",
       true},
      {"special positions by inversion", "urea", "SELE SCA XYZ\nREFI LS 3\n", false},
      {"special positions by conjugate gradients", "urea", "SELE SCA XYZ\nREFI CG 3\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    std::string head;
    if (std::string(c.model) == "alanine") {
      example(d);
      head = "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n";
    } else {
      tables(d);
      d.write("u_01.par", read_file(source("refine/tests/data/urea.par")));
      d.write("urea.hkl", read_file(shared("diffraction/urea/urea.hkl")));
      head = "FILE PARA u_01.par\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n";
    }
    d.write("zerna.inp", std::string(kHeader) + head + "SELE SCA\nREFI LS 2\n" + c.step + "EXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    EXPECT_EQ(r.status, 1) << r.console;
    const std::string listing = d.slurp("zerna.out");
    EXPECT_NE(r.console.find("NULL DIAGONAL ELEMENTS IN NORMAL MATRIX"), std::string::npos) << r.console;
    EXPECT_NE(listing.find("For Point Symmetry, Special Positions...use POINTS constraints"), std::string::npos);
    const std::regex said(R"(the shifts of cycles? [0-9]+( to [0-9]+)? of step 2 diverged \(wR2\(I\) rose from )"
                          R"([0-9.]+ to [0-9.]+ %\): damp them, DAMP 0.5 on the REFI line halves them)");
    EXPECT_EQ(std::regex_search(r.console, said), c.diverged) << r.console;
    EXPECT_EQ(listing.find("the refinement diverged before this matrix") != std::string::npos, c.diverged);
    if (!c.diverged) {
      EXPECT_EQ(r.console.find("diverged"), std::string::npos) << r.console;
    } else {
      // The rise is told from the best model of the step, at least 1.5 times.
      const size_t at = r.console.find("rose from ");
      std::istringstream w(at == std::string::npos ? "" : r.console.substr(at + 10));
      double from = 0.0, to = 0.0;
      std::string word;
      EXPECT_TRUE(w >> from >> word >> to) << r.console;
      EXPECT_GT(to, 1.5 * from) << r.console;
    }
  }
}

// ROTA leaves the model in orthogonal coordinates, written with the unit
// cube: structure factors of it are refused in the same run, as in a fresh
// program reading the written file (whose data then lie beyond sin(theta)
// = 1), even for the identity ROTA 3 360. A parameter file read again
// computes as before.
TEST(CycleRefine, RotatedModelComputesNoStructureFactors) {
  const struct {
    const char* steps;
    bool refused;
  } cases[] = {
      {"ROTA 3 360\nSELE SCA\nREFI LS 1\n", true},
      {"ROTA 3 90\nSELE SCA XYZ UIJ\nREFI LS 0\n", true},
      {"ROTA 3 360\nWRIT HKL h.hkl\n", true},
      {"ROTA 3 360\nFILE PARA u_01.par\nSELE SCA\nREFI LS 1\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    TempDir d;
    tables(d);
    d.write("u_01.par", read_file(source("refine/tests/data/urea.par")));
    d.write("urea.hkl", read_file(shared("diffraction/urea/urea.hkl")));
    const std::string head = std::string(kHeader) + "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n";
    d.write("zerna.inp", head + "FILE PARA u_01.par\n" + c.steps + "EXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    const std::string listing = d.slurp("zerna.out");
    EXPECT_EQ(r.status, c.refused ? 1 : 0) << r.console;
    EXPECT_EQ(r.console.find("the model is in orthogonal coordinates after ROTA") != std::string::npos, c.refused)
        << r.console;
    EXPECT_EQ(agreements(listing, ">>").empty(), c.refused) << listing;
    if (!c.refused) continue;
    // The file ROTA wrote, refined by a fresh program, stops too.
    ASSERT_TRUE(d.exists("u_02.par"));
    d.write("fresh.inp", head + "FILE PARA u_02.par\nSELE SCA\nREFI LS 1\nEXIT\n");
    const RunResult fresh = run_zerna(d, "fresh.inp");
    EXPECT_EQ(fresh.status, 1) << fresh.console;
  }
}

// With a DELF limit each cycle's weighted R covers the reflections that
// cycle's model kept. A scale 10 % off lets more reflections in at every
// cycle, and the last wR2 ends a little above the one before while the
// scale converges: no divergence. Overdone shifts that change the set are
// still one, compared on the reflections either model kept.
TEST(CycleRefine, DivergenceUnderDelfComparesTheSameReflections) {
  struct Case {
    const char* what;
    const char* scale;
    const char* steps;
    bool diverges;
  } cases[] = {
      {"scale only, from 1.1", "1.10000", "SELE SCA\nREFI LS 8\n", false},
      {"overdone shifts", "1.00000", "SELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\nREFI LS 4 DAMP 2.5\n", true},
  };
  for (const Case& c : cases) {
    TempDir d;
    example(d);
    std::string par = d.slurp("alanine_01.par");
    const size_t at = par.find("SCALE 1 1.00000");
    ASSERT_NE(at, std::string::npos);
    par.replace(at + 8, 7, c.scale);
    d.write("alanine_01.par", par);
    d.write("zerna.inp", std::string(kHeader) + "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\nDELF 5\n" +
                             c.steps + "EXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.console;
    // The last step's console lines: the reflection count moves.
    const size_t step = r.console.rfind("  cycle  loop");
    ASSERT_NE(step, std::string::npos) << c.what << "\n" << r.console;
    std::istringstream in(r.console.substr(r.console.find('\n', step) + 1));
    std::set<int> nobs;
    for (std::string l; std::getline(in, l) && l.size() > 31 && l[3] == '/';) nobs.insert(std::stoi(l.substr(23, 8)));
    EXPECT_GT(nobs.size(), 1u) << c.what << "\n" << r.console;
    EXPECT_EQ(r.console.find("the refinement diverged: wR2(I) rose from") != std::string::npos, c.diverges)
        << c.what << "\n" << r.console;
    if (c.diverges) {
      EXPECT_NE(r.console.find("reflections the DELF test kept for either model)"), std::string::npos)
          << c.what << "\n" << r.console;
    }
  }
}

// Two distances restrained far from what the data give, with a small
// sigma: the first shift pulls the atoms onto them and the data's weighted
// R rises by far more than the divergence margin, while the sum the cycles
// minimise (reflections and restraints) falls. That is no divergence, with
// or without the final model's agreement (LAST); overdone shifts that raise
// that sum are one. The sums are recomputed from the FCF and parameter
// files of the model the step began from and of the model it wrote.
TEST(CycleRefine, ARestraintThatRaisesTheDataWR2IsNoDivergence) {
  const struct {
    const char* what;
    const char* refi;
    bool diverges;
  } cases[] = {
      {"restrained", "REFI LS 4\n", false},
      {"restrained, final agreement", "REFI LS 4 LAST\n", false},
      {"restrained, overdone 2.5 times", "REFI LS 4 DAMP 2.5 LAST\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    tables(d);
    d.write("l-alanine_01.par", read_file(source("refine/tests/data/l-alanine.par")));
    d.write("l-alanine.hkl", read_file(shared("diffraction/l-alanine/l-alanine.hkl")));
    d.write("RESTRAIN.txt", "DISTAN O1 1 C3 1 1.20 0.0002\nDISTAN O2 1 C3 1 1.30 0.0002\n");
    d.write("zerna.inp", std::string(kHeader) +
                             "FILE PARA l-alanine_01.par\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\n"
                             "FILE REST RESTRAIN.txt\nSELE SCA\nREFI LS 2\nWRIT FCF s.fcf\nWRIT PARA s.par\n"
                             "SELE SCA XYZ UIJ NOH\n" + c.refi + "WRIT FCF w.fcf\nWRIT PARA w.par\nEXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    d.write("sums.py", R"PY(
import gemmi, numpy as np
def sums(name):
    f = gemmi.cif.read(name + '.fcf').sole_block()
    a = np.array([[float(v) for v in r] for r in f.find(['_refln_F_squared_meas', '_refln_F_squared_sigma', '_refln_F_calc'])])
    data = (((a[:, 0] - a[:, 2] ** 2) / a[:, 1]) ** 2).sum()
    lines = open(name + '.par').read().splitlines()
    cell = gemmi.UnitCell(*[float(x) for x in next(l for l in lines if l.startswith('CELL')).split()[1:7]])
    xyz = {l.split()[2]: gemmi.Fractional(*[float(x) for x in l.split()[5:8]]) for l in lines if l.startswith('ATOM ')}
    rest = 0.0
    for l in open('RESTRAIN.txt'):
        w = l.split()
        rest += ((cell.orthogonalize(xyz[w[1]]).dist(cell.orthogonalize(xyz[w[3]])) - float(w[5])) / float(w[6])) ** 2
    return data, data + rest
s, w = sums('s'), sums('w')
print(s[0], w[0], s[1], w[1])
)PY");
    std::string out;
    int rc = 0;
    testsupport::capture("cd '" + d.str() + "' && " + std::string(ZERNA_PYTHON) + " sums.py 2>&1", out, rc);
    ASSERT_EQ(rc, 0) << out;
    std::istringstream in(out);
    double data_s = 0, data_w = 0, sum_s = 0, sum_w = 0;
    ASSERT_TRUE(in >> data_s >> data_w >> sum_s >> sum_w) << out;
    // wR2 of the data rose by more than 1 % (its sum by more than 2 %).
    EXPECT_GT(data_w, 1.03 * data_s) << out;
    if (c.diverges) {
      EXPECT_GT(sum_w, 1.03 * sum_s) << out;
      EXPECT_NE(r.console.find("the refinement diverged: the sum it minimises (reflections and restraints) rose from"),
                std::string::npos)
          << r.console;
    } else {
      EXPECT_LT(sum_w, sum_s) << out;
      EXPECT_EQ(r.console.find("diverged"), std::string::npos) << r.console;
    }
  }
}

// L-alanine's measured data with its X-ray hydrogen positions, refined with
// the hydrogen atoms riding at their neutron distances (PREP CONS DIST) and
// Uiso(H) riding (PREP CONS URAT): the first shift moves the hydrogens onto
// the constraints and the weighted R rises above that of the unconstrained
// starting model, then the refinement converges. That is no divergence:
// the reference is the first model that obeys the constraints. The console
// shows the net change of the parameters the constraints set again.
TEST(CycleRefine, RidingHydrogensMovedByTheFirstShiftAreNoDivergence) {
  TempDir d;
  tables(d);
  d.write("l-alanine_01.par", read_file(source("refine/tests/data/l-alanine.par")));
  d.write("l-alanine.hkl", read_file(shared("diffraction/l-alanine/l-alanine.hkl")));
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA l-alanine_01.par\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\n"
                           "FILE CONS CONSTRAIN.txt\nPREP CONS DIST\nPREP CONS URAT\nSELE SCA\nREFI LS 3\n"
                           "SELE SCA XYZ UIJ\nCONS URAT\nREFI LS 10 CONV 0.01\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  // The console lines of the riding step: weighted R of each cycle's model.
  const size_t step = r.console.rfind("  cycle  loop");
  ASSERT_NE(step, std::string::npos) << r.console;
  std::istringstream in(r.console.substr(r.console.find('\n', step) + 1));
  std::vector<double> wr2;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l) && l.size() > 20 && l[3] == '/';) {
    lines.push_back(l);
    wr2.push_back(std::stod(l.substr(16, 9)));
  }
  ASSERT_GE(wr2.size(), 3u) << r.console;
  // The constraints raised the agreement of the first model by more than
  // the divergence margin, and the cycles after it did not.
  EXPECT_GT(wr2[1], 1.02 * wr2[0]) << r.console;
  EXPECT_LT(wr2.back(), 1.001 * wr2[1]) << r.console;
  EXPECT_EQ(r.console.find("diverged"), std::string::npos) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("converged: current refinement cycles are finished."), std::string::npos);
  // The first cycle's convergence value is the net change of a hydrogen
  // coordinate the constraints moved; the last one's is a plain shift.
  EXPECT_NE(lines.front().find(" H"), std::string::npos) << lines.front();
  EXPECT_NE(lines.front().find("(net change)"), std::string::npos) << lines.front();
  EXPECT_EQ(lines.back().find("(net change)"), std::string::npos) << lines.back();
}

// The example's data refined by conjugate gradients (no matrix inversion)
// lowers the agreement as well.
TEST(CycleRefine, ConjugateGradients) {
  TempDir d;
  example(d);
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
                           "SELE SCA\nREFI LS 3\nSELE SCA XYZ UIJ\nREFI CG 6\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<Agreement> cyc = agreements(d.slurp("zerna.out"), ">>");
  ASSERT_EQ(cyc.size(), 9u);
  EXPECT_LT(cyc.back().rf, 0.8 * cyc[3].rf);
}

// A distance cut-off too short for the multipoles makes the sparse normal
// matrix indefinite: conjugate gradients stop before a step along negative
// curvature and the listing says so once for the REFI, not every cycle.
TEST(CycleRefine, IndefiniteSparseMatrixIsToldOnce) {
  TempDir d;
  example(d);
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
                           "SELE SCA XYZ UIJ + VAL PLM\nREFI CG 2 SPARSE 2.0\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = d.slurp("zerna.out");
  EXPECT_EQ(count_of(l, "sparse normal matrix not positive definite at SPARSE 2.00"), 1) << l;
  EXPECT_EQ(count_of(l, "raise the cut-off r of SPARSE r, or use DAMP or BLOD"), 1);
}

// The elements WRIT MATR lists, by the two variables (atom and label as the
// listing writes them, column variable first).
using ListedMatrix = std::map<std::pair<std::string, std::string>, double>;

ListedMatrix listed_matrix(const std::string& listing) {
  ListedMatrix m;
  std::istringstream in(listing.substr(std::min(listing.size(), listing.find("Normal Matrix Elements & Correlations"))));
  std::string l;
  std::getline(in, l);
  while (std::getline(in, l)) {
    if (l.size() < 66 || l.compare(43, 3, " & ") != 0) {
      if (m.empty()) continue;
      break;
    }
    m[{l.substr(25, 18), l.substr(48, 18)}] = std::stod(l.substr(0, 11));
  }
  return m;
}

// The matrix of the first cycle of REFI on the example's starting model,
// with the constraints file `cons` when it is not empty.
ListedMatrix first_cycle_matrix(const std::string& refi, const std::string& cons = "") {
  TempDir d;
  example(d);
  if (!cons.empty()) d.write("cons.txt", cons);
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n" +
                           (cons.empty() ? "" : "FILE CONS cons.txt\n") +
                           "SELE SCA XYZ UIJ + VAL PLM\n" + refi + "\nWRIT MATR\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  return listed_matrix(d.slurp("zerna.out"));
}

// Electroneutrality makes the Pval of O1 follow the other refined ones: each
// of them acts at its own atom and at O1. The sparse matrix keeps every
// pair of them and their pairs with the variables of O1, whatever the
// distance of their own atoms, with the full matrix's values; pairs that no
// link brings within the cut-off stay out.
TEST(CycleRefine, SparseMatrixKeepsThePairsOfConstrainedMonopoles) {
  const ListedMatrix full = first_cycle_matrix("REFI CG 1");
  const ListedMatrix part = first_cycle_matrix("REFI CG 1 SPARSE 2.0");
  std::vector<std::string> vars;
  for (const auto& e : full)
    if (e.first.first == e.first.second) vars.push_back(e.first.first);
  ASSERT_GT(vars.size(), 200u);
  ASSERT_EQ(full.size(), vars.size() * (vars.size() + 1) / 2);
  EXPECT_LT(part.size(), full.size() / 2);
  auto diag = [&full](const std::string& v) { return full.at({v, v}); };
  for (const auto& [pair, value] : part) {
    ASSERT_EQ(full.count(pair), 1u) << pair.first << " & " << pair.second;
    const double f = full.at(pair);
    EXPECT_NEAR(value, f, 2e-4 * std::fabs(f) + 1e-5 * std::sqrt(diag(pair.first) * diag(pair.second)))
        << pair.first << " & " << pair.second;
  }
  auto stored = [&part](const std::string& a, const std::string& b) {
    return part.count({a, b}) + part.count({b, a}) > 0;
  };
  auto atom = [](const std::string& v) { return v.substr(0, 10); };
  std::vector<std::string> monopoles, of_o1;
  for (const std::string& v : vars) {
    if (v.compare(10, 8, "MONOP_1 ") == 0) monopoles.push_back(v);
    if (atom(v) == "O1    1   ") of_o1.push_back(v);
  }
  ASSERT_EQ(monopoles.size(), 12u) << "every atom's Pval but O1's";
  ASSERT_GT(of_o1.size(), 20u);
  for (const std::string& m : monopoles) {
    for (const std::string& n : monopoles) EXPECT_TRUE(stored(m, n)) << m << " & " << n;
    for (const std::string& o : of_o1) EXPECT_TRUE(stored(m, o)) << m << " & " << o;
  }
}

// A fold of the constraints file adds the rows of one variable to another's
// after the matrix is accumulated: H1 riding on N1 (CONDIS) gives N1's
// coordinates the rows of H1's, OPPVAL gives the Pval of O2 the row of
// H1's. The kept variable is then paired with the variables near H1 (O1 at
// 1.9 A of H1, 2.7 A of N1; N1 at 1 A of H1, 2.8 A of O2 and of O1, the
// electroneutrality reference), with the full matrix's values.
TEST(CycleRefine, SparseMatrixKeepsThePairsOfConstraintFileFolds) {
  struct Case {
    const char* what;
    const char* cons;
    const char* kept_atom;
    std::vector<std::string> kept_labels;
    const char* near_rider;
  };
  const std::vector<Case> cases = {
      {"H1 riding on N1", "CONDIS N1 1 H1 1 1.033\n", "N1    1   ", {"    X   ", "    Y   ", "    Z   "}, "O1    1   "},
      {"Pval of H1 opposite to O2's", "OPPVAL O2 1 H1 1\n", "O2    1   ", {"MONOP_1 "}, "N1    1   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Damped: only the first cycle's matrix counts.
    const ListedMatrix full = first_cycle_matrix("REFI CG 1 DAMP 0.01", c.cons);
    const ListedMatrix part = first_cycle_matrix("REFI CG 1 SPARSE 2.0 DAMP 0.01", c.cons);
    ASSERT_FALSE(full.empty());
    ASSERT_LT(part.size(), full.size() / 2);
    auto value = [](const ListedMatrix& m, const std::string& a, const std::string& b) {
      auto it = m.find({a, b});
      if (it == m.end()) it = m.find({b, a});
      return it == m.end() ? std::optional<double>() : std::optional<double>(it->second);
    };
    std::vector<std::string> kept, probe;
    for (const auto& e : full) {
      const std::string& v = e.first.first;
      if (v != e.first.second) continue;
      if (v.compare(0, 10, c.kept_atom) == 0 &&
          std::find(c.kept_labels.begin(), c.kept_labels.end(), v.substr(10)) != c.kept_labels.end())
        kept.push_back(v);
      if (v.compare(0, 10, c.near_rider) == 0) probe.push_back(v);
    }
    ASSERT_EQ(kept.size(), c.kept_labels.size());
    ASSERT_GT(probe.size(), 5u);
    for (const std::string& k : kept)
      for (const std::string& p : probe) {
        const std::optional<double> f = value(full, k, p), s = value(part, k, p);
        ASSERT_TRUE(f.has_value()) << k << " & " << p;
        EXPECT_TRUE(s.has_value()) << k << " & " << p << " not stored";
        if (!s) continue;
        const double scale = std::sqrt(*value(full, k, k) * *value(full, p, p));
        EXPECT_NEAR(*s, *f, 2e-4 * std::fabs(*f) + 1e-5 * scale) << k << " & " << p;
      }
  }
}

// After REFI LS every standard uncertainty of the shift listing is the root
// of its diagonal element of the inverted matrix times one factor (the
// goodness of fit squared): WRIT MATR lists the displacement variables in
// the U their labels name, as it lists coordinates, so sigma^2 / Mat(v,v) is
// the same for X, U(i,j) and Uiso. H1 riding on N1 (CONDIS) has its shift
// along the bond written through its other coordinates: that variable has
// no row of its own, and WRIT MATR gives it none.
TEST(CycleRefine, MatrixListingInTheUnitsOfItsLabels) {
  TempDir d;
  example(d);
  d.write("cons.txt", "CONDIS N1 1 H1 1 1.033\n");
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\nFILE CONS cons.txt\n"
                           "SELE SCA XYZ UIJ\nREFI LS 1\nWRIT MATR\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  const ListedMatrix m = listed_matrix(lst);
  ASSERT_FALSE(m.empty());
  // Shift-listing lines: label, residue number, residue, atom, old value,
  // shift, new value, sigma, shift/sigma, then a riding note.
  const std::regex line(R"(^(.{8})\s+(\d+)\s+\S+\s+(\S+)\s+\S+\s+\S+\s+\S+\s+([-0-9.]+)\s+\S+\s*(.*)$)");
  struct Sigma {
    double sigma;
    bool rides;
  };
  std::map<std::string, Sigma> sigmas;  // by atom and label as WRIT MATR writes them
  std::istringstream in(lst.substr(0, lst.find("Normal Matrix Elements & Correlations")));
  for (std::string l; std::getline(in, l);) {
    std::smatch g;
    if (!std::regex_match(l, g, line)) continue;
    const std::string label = g[1].str();
    if (label != "    X   " && label != "    Y   " && label != "    Z   " && label != "Uiso    " &&
        label.compare(0, 2, "U(") != 0)
      continue;
    std::string atom = g[3].str() + std::string(6, ' ');
    atom = atom.substr(0, 6) + (g[2].str() + "    ").substr(0, 4);
    sigmas[atom + label] = {std::stod(g[4].str()), g[5].str().find("ride") != std::string::npos};
  }
  std::map<std::string, std::vector<double>> ratios;  // by kind: X, U(i,j), Uiso
  std::vector<std::string> riders;
  for (const auto& [v, s] : sigmas) {
    const auto it = m.find({v, v});
    ASSERT_NE(it, m.end()) << v;
    if (s.rides) {
      riders.push_back(v);
      continue;
    }
    ASSERT_GT(it->second, 0.0) << v;
    if (s.sigma < 1e-4) continue;  // too few digits
    const std::string label = v.substr(10);
    ratios[label == "Uiso    " ? "Uiso" : label.compare(0, 2, "U(") == 0 ? "U(i,j)" : "X"].push_back(
        s.sigma * s.sigma / it->second);
  }
  ASSERT_EQ(ratios.size(), 3u);
  const double gof2 = ratios.at("X").front();
  for (const auto& [kind, rs] : ratios) {
    EXPECT_GE(rs.size(), 7u) << kind;
    for (double q : rs) EXPECT_NEAR(q / gof2, 1.0, 0.03) << kind;
  }
  ASSERT_EQ(riders, std::vector<std::string>{"H1    1       Y   "});
  for (const auto& [pair, value] : m) {
    if (pair.first == riders[0] || pair.second == riders[0]) {
      EXPECT_EQ(value, 0.0) << pair.first << " & " << pair.second;
    }
  }
}

// REFI DENS hands its stages to the command interpreter in a fixed order.
TEST(CycleRefine, StagedChargeDensityRefinement) {
  TempDir d;
  example(d);
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
                           "SELE SCA\nREFI LS 2\nREFI DENS\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> a = applied(d.slurp("zerna.out"));
  const std::vector<std::string> want = {
      "REFI DENS", "FILT", "WRIT  RFAC", "INFO LOOP auto    1 /   1", "SELE  PLM", "REFI  LS 1", "SELE  VAL",
      "REFI  LS 1", "SELE  KP2", "REFI  LS 1  DAMP  0.5", "SELE  KP1", "REFI  LS 1  DAMP  0.5", "WRIT  RFAC"};
  auto it = std::find(a.begin(), a.end(), "REFI DENS");
  ASSERT_NE(it, a.end());
  std::vector<std::string> got(it, std::min(a.end(), it + static_cast<long>(want.size())));
  EXPECT_EQ(got, want);
}

// REFI ALL 3: scale first, then three passes of the sixteen stages, then the
// final agreement.
TEST(CycleRefine, StagedAutomaticRefinement) {
  TempDir d;
  example(d);
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\nREFI ALL 3\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  const std::vector<std::string> a = applied(lst);
  auto it = std::find(a.begin(), a.end(), "REFI ALL 3");
  ASSERT_NE(it, a.end());
  const std::vector<std::string> head = {"REFI ALL 3",  "FILT", "RESO 0.25 99.", "SELE SCA", "REFI LS 1",
                                         "RESO  0.25   0.7", "SELE  UIJ NOH NOV", "REFI  LS 1"};
  EXPECT_EQ(std::vector<std::string>(it, std::min(a.end(), it + static_cast<long>(head.size()))), head);
  EXPECT_EQ(a.end()[-2], "WRIT  RFAC");
  EXPECT_EQ(count_of(lst, "================== Refinement Step No :"), 1 + 3 * 7);
  const std::vector<Agreement> fin = agreements(lst, ">>>");
  ASSERT_FALSE(fin.empty());
  EXPECT_LT(fin.back().rf, 2.0);
}

// The REFI command's own stops and messages, each on a fresh run.
TEST(CycleRefine, StopsAndMessages) {
  struct Case {
    const char* what;
    std::string commands;
    int status;
    const char* text;  // expected in the listing
  };
  const std::string load = std::string(kHeader) + "FILE PARA alanine_01.par\nHKLI I\n";
  const std::vector<Case> cases = {
      {"no reflection file", load + "SELE SCA\nREFI LS 1\nEXIT\n", 1, " REFLECTIONS FILE IS NOT YET DEFINED !! "},
      {"no selection", load + "FILE DATA alanine.hkl\nREFI LS 1\nEXIT\n", 1,
       " Missing SELE instruction !! (selection of refined variables)"},
      {"no selection before an agreement-only REFI", load + "FILE DATA alanine.hkl\nREFI LS 0\nEXIT\n", 1,
       " every REFI needs a SELE line before it, REFI LS 0 too (no cycle, agreement only)"},
      {"every reflection beyond DELF", load + "FILE DATA alanine.hkl\nDELF 0.0001\nSELE SCA\nREFI LS 1\nEXIT\n", 1,
       "DELF value is too LOW: no reflections are left after  deltaF/sigma>DELF  deletions"},
      {"nothing refined", load + "FILE DATA alanine.hkl\nSELE ANH\nREFI LS 1\nSELE SCA\nREFI LS 1\nEXIT\n", 0,
       "NVAR=0"},
      // the parameter set rebuilt after the SELE: its flags are all zero (the
      // REFI refined nothing, exit 0)
      {"selection before SETM", load + "FILE DATA alanine.hkl\nSELE SCA XYZ\nSETM DIP C\nREFI LS 1\nEXIT\n", 1,
       " Missing SELE instruction !! (selection of refined variables)"},
      {"selection before SCAL", load + "FILE DATA alanine.hkl\nSELE SCA XYZ\nSCAL 2\nREFI LS 1\nEXIT\n", 1,
       " Missing SELE instruction !! (selection of refined variables)"},
  };
  for (const Case& c : cases) {
    TempDir d;
    example(d);
    d.write("zerna.inp", c.commands);
    const RunResult r = run_zerna(d, "zerna.inp");
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.console;
    EXPECT_NE(d.slurp("zerna.out").find(c.text), std::string::npos) << c.what;
  }
}

// REFI LS 0: no cycle, but the final structure-factor pass with every
// agreement breakdown, the rewritten parameter file and the version advance.
TEST(CycleRefine, ZeroCycles) {
  TempDir d;
  example(d);
  d.write("zerna.inp", std::string(kHeader) +
                           "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\nSELE SCA\nREFI LS 0\nEXIT\n");
  const RunResult r = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_EQ(agreements(lst, ">>").size(), 0u);
  EXPECT_EQ(agreements(lst, ">>>").size(), 1u);
  EXPECT_TRUE(d.exists("alanine_02.par"));
  EXPECT_EQ(count_of(r.console, "maxShift/Sigma"), 0);
}

// L-alanine's spherical refinement with its molecule translated by lattice
// vectors: the structure is the same, and so are its convergence and its
// refined model. Far from the origin a coordinate's single-precision step
// is several thousandths of its uncertainty; a shift smaller than that
// step cannot be applied and must not keep a converged refinement cycling.
TEST(CycleRefine, ConvergenceDoesNotDependOnTheCellTheMoleculeSitsIn) {
  using Xyz = std::array<double, 3>;
  // Atom name -> refined coordinates, cycles of the convergent step and the
  // final weighted R.
  struct Result {
    std::map<std::string, Xyz> xyz;
    int cycles = 0;
    double wr2i = 0.0;
  };
  auto refine_translated = [](const Xyz& t, Result& out) {
    TempDir d;
    tables(d);
    std::istringstream in(read_file(source("refine/tests/data/l-alanine.par")));
    std::string par;
    for (std::string l; std::getline(in, l);) {
      if (l.compare(0, 5, "ATOM ") == 0) {
        std::istringstream w(l);
        std::vector<std::string> f;
        for (std::string x; w >> x;) f.push_back(x);
        if (f.size() > 7)
          for (size_t k = 0; k < 3; ++k) f[5 + k] = fio::fmt_f(std::stod(f[5 + k]) + t[k], 10, 6);
        l.clear();
        for (const std::string& x : f) l += x + " ";
      }
      par += l + "\n";
    }
    d.write("ala_01.par", par);
    d.write("l-alanine.hkl", read_file(shared("diffraction/l-alanine/l-alanine.hkl")));
    d.write("zerna.inp", std::string(kHeader) +
                             "FILE PARA ala_01.par\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\n"
                             "SELE SCA\nREFI LS 3\nSELE SCA XYZ UIJ NOH\nREFI LS 30 CONV 0.001\nWRIT RFAC\nEXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    std::smatch m;
    const std::regex done(R"(converged: current refinement cycles are finished\.  cycle # *(\d+) / *30)");
    ASSERT_TRUE(std::regex_search(lst, m, done)) << r.console;
    out.cycles = std::stoi(m[1]);
    const std::vector<Agreement> fin = agreements(lst, ">>>");
    ASSERT_EQ(fin.size(), 1u) << r.console;
    out.wr2i = fin[0].wr2i;
    std::istringstream model(d.slurp("ala_02.par"));
    for (std::string l; std::getline(model, l);) {
      if (l.compare(0, 5, "ATOM ") != 0) continue;
      std::istringstream w(l);
      std::string key, number, name, residue, resno;
      Xyz x{};
      if (w >> key >> number >> name >> residue >> resno >> x[0] >> x[1] >> x[2]) out.xyz[name] = x;
    }
    ASSERT_EQ(out.xyz.size(), 13u) << d.slurp("ala_02.par");
  };
  Result in_cell;
  refine_translated({0.0, 0.0, 0.0}, in_cell);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_LT(in_cell.cycles, 10);
  const std::vector<Xyz> translations = {{1.0, 0.0, 0.0}, {4.0, 4.0, 4.0}, {-3.0, 2.0, 5.0}, {8.0, 0.0, 0.0}};
  for (const Xyz& t : translations) {
    SCOPED_TRACE("translated by " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]));
    Result moved;
    refine_translated(t, moved);
    if (moved.cycles == 0) continue;  // it did not converge: said already
    EXPECT_LE(std::abs(moved.cycles - in_cell.cycles), 1);
    EXPECT_NEAR(moved.wr2i, in_cell.wr2i, 0.01);
    // A tenth of the uncertainty of the carbon, nitrogen and oxygen
    // coordinates (about 8e-5); the hydrogen atoms are not refined.
    for (const auto& [name, x] : in_cell.xyz)
      for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(moved.xyz[name][k] - t[k], x[k], 1e-5) << name << " " << k;
  }
}

// The convergence test: strictly below the criterion converges; a cycle
// where no variable had a positive uncertainty is not convergence.
TEST(CycleRefine, ConvergenceTest) {
  struct Case {
    float max_ratio;
    int no_su;
    bool converged;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0.05f, 0, true, "converged: current refinement"},
      {0.1f, 0, false, "NOT converged: Continuing the same refinement"},
      {0.0f, 1, false, "no refined variable has a positive standard uncertainty"},
  };
  for (const Case& c : cases) {
    cmdtest::Session s;
    s.st().options.REFCYCLE = 1;
    s.st().options.REFNCYCLES = 3;
    s.st().cycle.max_shift_su = c.max_ratio;
    s.st().cycle.no_positive_su = c.no_su;
    EXPECT_EQ(test_convergence(s.st(), 0.1f), c.converged) << c.max_ratio;
    EXPECT_NE(s.listing().find(c.text), std::string::npos) << c.text;
  }
}

}  // namespace
}  // namespace zerna
