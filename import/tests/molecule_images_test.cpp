// The EQUIV codes the import finds for a molecule on a special position:
// they must reach every atom of the molecule, also the images bonded only
// to other images (the fourth image of a molecule on a 222 site), while a
// chain keeps the codes of the images bonded to the asymmetric unit. The
// molecule is gemmi's: the bonded set grown over the group's images.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace zimport::test {
namespace {
namespace molecule_images {

std::string data_file(const std::string& n) { return std::string(ZERNA_DATA_DIR) + "/" + n; }

std::string cif(const std::string& cell, const std::string& group, const std::string& atoms) {
  std::istringstream c(cell);
  std::string v[6];
  for (std::string& x : v) c >> x;
  return "data_m\n_cell_length_a " + v[0] + "\n_cell_length_b " + v[1] + "\n_cell_length_c " + v[2] +
         "\n_cell_angle_alpha " + v[3] + "\n_cell_angle_beta " + v[4] + "\n_cell_angle_gamma " + v[5] +
         "\n_symmetry_space_group_name_H-M '" + group +
         "'\n_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
         atoms;
}

// Compares the images the EQUIV codes of m.par name (with the atoms
// themselves) with gemmi's molecule grown from in.cif: "SAME n" when they
// are the same n positions. For a chain (`finite` false) the codes must
// instead name just the images bonded to the asymmetric unit: "SAME n" with
// n their number.
std::string compare_with_gemmi(const TempDir& d, bool finite) {
  return run_python("import os, re, gemmi, numpy as np\nos.chdir('" + d.str() + "')\nfinite = " +
                        (finite ? "True" : "False") + R"(
ss = gemmi.read_small_structure('in.cif')
M = np.array(ss.cell.orth.mat.tolist())
ops = [(np.array(o.rot) / o.DEN, np.array(o.tran) / o.DEN) for o in ss.find_spacegroup().operations()]
asu = [(s.element, np.array(s.fract.tolist())) for s in ss.sites]
def bonded(i, p, j, q):
    d = np.linalg.norm(M @ (p - q))
    return 0.63 < d < asu[i][0].covalent_r + asu[j][0].covalent_r + 0.3
images = [(j, R @ x + T + np.array(s) - 1) for R, T in ops for s in np.ndindex(3, 3, 3) for j, (e, x) in enumerate(asu)]
distinct = list({(j, tuple(np.round(p, 4))): (j, p) for j, p in images}.values())
if finite:
    want = [(j, x) for j, (e, x) in enumerate(asu)]
    grown = True
    while grown:
        grown = False
        for j, p in distinct:
            if any(j == k and np.linalg.norm(M @ (p - q)) < 0.1 for k, q in want): continue
            if any(bonded(j, p, k, q) for k, q in want): want.append((j, p)); grown = True
else:
    want = [(j, p) for j, p in distinct
            if not any(np.linalg.norm(M @ (p - x)) < 0.1 for e, x in asu)
            and any(bonded(j, p, k, x) for k, (e, x) in enumerate(asu))]
# The written codes: three cell digits, the card (above 50 inverted) and a centring suffix.
lines = open('m.par').read().splitlines()
k = next(i for i, l in enumerate(lines) if l.startswith('SYMM'))
head = lines[k].split()
cards = [gemmi.Op(lines[k + 1 + i].replace(' ', '').lower()) for i in range(int(head[1]))]
codes = next((l.split()[1:] for l in lines if l.startswith('EQUIV')), [])
shift = {'': 0, 'A': (0, .5, .5), 'B': (.5, 0, .5), 'C': (.5, .5, 0), 'I': (.5, .5, .5)}
got = []
for c in codes:
    m = re.fullmatch(r'(\d)(\d)(\d)(\d\d)(?:\+([ABCI]))?', c)
    n = int(m.group(4)); s = -1 if n > 50 else 1; o = cards[n - 50 - 1 if n > 50 else n - 1]
    t = np.array([int(m.group(i)) - 5 for i in (1, 2, 3)]) + np.array(shift[m.group(5) or ''])
    for j, (e, x) in enumerate(asu):
        p = s * (np.array(o.rot) / o.DEN) @ x + np.array(o.tran) / o.DEN + t
        if not any(j == k and np.linalg.norm(M @ (p - q)) < 0.1 for k, q in got): got.append((j, p))
if finite:
    got = [(j, x) for j, (e, x) in enumerate(asu)] + [(j, p) for j, p in got if not any(np.linalg.norm(M @ (p - x)) < 0.1 for e, x in asu)]
    missing = [(j, p) for j, p in want if not any(j == k and np.linalg.norm(M @ (p - q)) < 0.01 for k, q in got)]
    ok = not missing and len(got) == len(want)
else:
    ok = len(got) == len(want) and len(codes) == len(want) and all(any(j == k and np.linalg.norm(M @ (p - q)) < 0.01 for k, q in got) for j, p in want)
print(('SAME %d' % len(want)) if ok else 'DIFFERENT want %d got %d codes %s' % (len(want), len(got), codes))
)",
                    d.path());
}

struct Case {
  const char* name;
  std::string cif;
  bool finite;
  int atoms;                        // of the molecule, or images bonded to the asymmetric unit
  std::vector<std::string> first;   // the codes of images bonded to the asymmetric unit, in order
};

// S8 crown (S-S 2.05 A) on the 222 site 1/8,1/8,1/8 of F d d d origin 2: the
// image under the product of the two 2-folds through S1 and S2 bonds only
// to the other two images. Hexamethylenetetramine on the -43m site of
// I -4 3 m (hand-made, close to the published a = 7.02 A). A chain of S
// atoms along the 2_1 axis of P 1 21 1, bonded to the images above and below.
const Case kCases[] = {
    {"S8 on 222 of Fddd", cif("10.46 12.87 24.49 90 90 90", "F d d d :2",
                              "S1 S 0.33216 0.19474 0.10479 0.02\nS2 S 0.21081 0.29337 0.14521 0.02\n"),
     true, 8, {"55503", "55504"}},
    {"HMT on -43m of I-43m", cif("7.02 7.02 7.02 90 90 90", "I -4 3 m",
                                 "N1 N 0.1234 0.1234 0.1234 0.02\nC1 C 0.2380 0 0 0.02\n"
                                 "H1 H 0.0890 0.0890 -0.3210 0.035\n"),
     true, 22, {"55502", "55504", "55510", "55512", "55515"}},
    {"S chain on 2_1 of P21", cif("5.0 3.6 5.0 90 90 90", "P 1 21 1", "S1 S 0.1 0.0 0.1 0.02\n"), false, 2, {}},
};

TEST(MoleculeImages, EquivCodesCompleteAMoleculeOnItsSiteAndLeaveAChain) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir d("import_molimages_");
    d.write("in.cif", c.cif);
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
    const std::string par = d.slurp("m.par");
    const std::string cmp = compare_with_gemmi(d, c.finite);
    EXPECT_EQ(cmp, "SAME " + std::to_string(c.atoms) + "\n") << par;
    // The codes of images bonded to the asymmetric unit stay first, in their order.
    const std::vector<std::string> codes = equiv_codes(par);
    ASSERT_GE(codes.size(), c.first.size());
    EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.begin() + static_cast<long>(c.first.size())), c.first);
    if (!c.finite) continue;

    // A fresh Zerna builds the whole molecule from the EQUIV line and lists
    // each bond of the asymmetric unit once.
    d.write("z.inp", "FILE PARA m.par\nWRIT DIST\nEXIT\n");
    ASSERT_EQ(zerna::testsupport::run_zerna(d, "z.inp").status, 0);
    const std::string check = d.slurp("zerna.check");
    const std::string key = "number of atoms in molecule, including EQUIV";
    const size_t at = check.find(key);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::atoi(check.c_str() + at + key.size()), c.atoms);
    const std::string out = d.slurp("zerna.out");
    std::istringstream in(out.substr(out.find("ANALYSIS OF BOND DISTANCES")));
    std::set<std::string> bonds;
    int listed = 0;
    for (std::string l; std::getline(in, l) && l.find("-----") == std::string::npos;)
      if (l.find(" -- ") != std::string::npos) {
        ++listed;
        EXPECT_TRUE(bonds.insert(l).second) << "listed twice: " << l;
      }
    EXPECT_GT(listed, 0) << out;
  }
}

// Static density at a point through VZerna's plane map (the middle of 3 x 3
// points), the symmetry menu answered with its default (the atom itself and
// the EQUIV codes).
double density_at(const TempDir& d, const std::string& tag, const std::string& origin, const std::string& code) {
  int nx = 0, ny = 0;
  const std::vector<double> v = vzerna_plane_map(
      d, tag + ".inp",
      "m.par\nSTAT\nTOT\nPL\n\nXY\n" + origin + "\n" + code +
          "\nS1\n55501\nS1\n55502\n-0.1 0.1\n-0.1 0.1\n1\n0\n0.1\n" + tag + ".grd\n" + tag + ".ps\nN\nEND\n",
      tag + ".grd", nx, ny);
  EXPECT_EQ(nx * ny, 9);
  // The middle one of 3 x 3 points.
  return v.size() == 9 ? v[4] : NAN;
}

// The density of the S8 crown by default is that of the whole ring: at the
// middle of the S1-S2 bond of the image under 1/4-x,1/4-y,z (the one bonded
// only to images) it is what it is at the middle of the asymmetric unit's
// S1-S2 bond.
TEST(MoleculeImages, DefaultMoleculeOfVZernaHoldsTheImageBondedOnlyToImages) {
  TempDir d("import_molimages_vz_");
  d.write("in.cif", kCases[0].cif);
  d.write(".config/zerna/zerna.ini", "FILE  TABL  " + data_file("zerna.tab") + "\nFILE  WAVE  " + data_file("WAVEF") + "\n");
  ASSERT_EQ(run_import(d, "in.cif C m.par").status, 0);
  const double s1[3] = {0.33216, 0.19474, 0.10479}, s2[3] = {0.21081, 0.29337, 0.14521};
  const double m[3] = {(s1[0] + s2[0]) / 2, (s1[1] + s2[1]) / 2, (s1[2] + s2[2]) / 2};
  char own[96], image[96];
  std::snprintf(own, sizeof own, "%.6f %.6f %.6f", m[0], m[1], m[2]);
  std::snprintf(image, sizeof image, "%.6f %.6f %.6f", 0.25 - m[0], 0.25 - m[1], m[2]);
  const double at_own = density_at(d, "own", own, "55501");
  const double at_image = density_at(d, "image", image, "55501");
  ASSERT_TRUE(std::isfinite(at_own) && at_own > 0.1) << at_own;
  EXPECT_NEAR(at_image, at_own, 1e-4 * at_own);
}

}  // namespace molecule_images
}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Ni(NH3)4Cl2 on the inversion centre of P 1 21/c 1, as files often keep a
// molecule: whole, and a cell or more away from the cell 0..1. The image
// bonded to the asymmetric unit is the inversion through the Ni at s, the
// code of x -> 2s - x; the Ni's frame and site symmetry do not move with s.
TEST(MoleculeImages, MoleculeAwayFromTheCellKeepsItsImageFrameAndSite) {
  const char* atoms[][4] = {
      {"Ni1", "0.000000", "0.000000", "0.000000"},    {"Cl1", "0.297976", "0.031900", "0.028032"},
      {"N1", "0.032157", "-0.224063", "0.000000"},    {"N2", "-0.031367", "0.002308", "-0.296630"},
      {"H11", "-0.075145", "-0.273289", "0.016455"},  {"H12", "0.060877", "-0.255772", "-0.123934"},
      {"H13", "0.126521", "-0.253090", "0.107479"},   {"H21", "0.035139", "-0.078710", "-0.339600"},
      {"H22", "-0.154408", "-0.010026", "-0.356248"}, {"H23", "0.009772", "0.096794", "-0.339616"}};
  struct Shift {
    int s[3];
    std::string code;  // blank: no code can name the image
  };
  const Shift kShifts[] = {{{0, 0, 0}, "55551"}, {{1, 0, 0}, "75551"}, {{0, -1, 0}, "53551"},
                           {{0, 0, 2}, "55951"}, {{3, 0, 0}, ""}};
  std::string frame, site;
  for (const Shift& c : kShifts) {
    SCOPED_TRACE(std::to_string(c.s[0]) + " " + std::to_string(c.s[1]) + " " + std::to_string(c.s[2]));
    std::string list;
    for (const auto& a : atoms) {
      list += std::string(a[0]) + " " + std::string(a[0]).substr(0, a[0][1] == 'i' || a[0][1] == 'l' ? 2 : 1);
      for (int k = 0; k < 3; ++k) {
        char v[32];
        std::snprintf(v, sizeof v, " %.6f", std::atof(a[k + 1]) + c.s[k]);
        list += v;
      }
      list += a[0][0] == 'H' ? " 0.025\n" : " 0.015\n";
    }
    TempDir d("import_shifted_");
    d.write("in.cif", molecule_images::cif("8.1 9.3 7.2 90 101.5 90", "P 1 21/c 1", list));
    const ImportRun r = run_import(d, "in.cif C m.par");
    const std::string log = d.slurp("Import2Zerna.log");
    if (c.code.empty()) {
      // The bonded image needs a shift of 6 cells: told, and nothing written.
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.console.find("TOO MANY CELLS APART"), std::string::npos) << r.console;
      EXPECT_FALSE(d.exists("m.par"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.console << log;
    const std::string par = d.slurp("m.par");
    EXPECT_EQ(equiv_codes(par), std::vector<std::string>{c.code}) << par;
    // The axis line of the Ni: its frame letters, without the partners' codes.
    std::istringstream in(par.substr(par.find("\nATOM     1  Ni1")));
    std::string l;
    std::getline(in, l);
    std::getline(in, l);
    std::getline(in, l);
    const std::string letters = l.substr(0, 4);
    const size_t at = log.find("SYMPLM");
    ASSERT_NE(at, std::string::npos) << log;
    std::istringstream sl(log.substr(at));
    std::string w, sym;
    sl >> w >> sym;
    if (frame.empty()) {
      frame = letters;
      site = sym;
      EXPECT_EQ(sym, "4mmz");
    }
    EXPECT_EQ(letters, frame) << par;
    EXPECT_EQ(sym, site) << log;
  }
}

}  // namespace
}  // namespace zimport::test
