// Chemically equivalent atoms whose surroundings are mirror images: the
// import builds their frames on mirror-related neighbours, so the frames
// are of opposite hand. PREP CONS EQUI ties their populations; it must turn
// one frame of each pair of heavy atoms (and the populations odd in the
// reversed axis), leave the hydrogen frames alone, and write the parameter
// file that goes with its lines, so that a fresh run of the file and the
// lines keeps the mirror-symmetric density.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace zimport::test {
namespace {

using zerna::testsupport::count_of;

std::string data_file(const std::string& n) { return std::string(ZERNA_DATA_DIR) + "/" + n; }

// meso-CHFCl-CHFCl, eclipsed, hand made: the mirror halfway along C1-C2,
// normal to it, exchanges the two halves; the molecule lies in a general
// position of P 1 21/c 1 with its centre at 0.27 0.19 0.31, C1, C2, F1 and
// F2 in one plane.
const char* kMesoCif =
    "data_meso\n_cell_length_a 9.5\n_cell_length_b 10.3\n_cell_length_c 11.2\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 103\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1 21/c 1'\nloop_\n"
    "_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,y+1/2,-z+1/2\n-x,-y,-z\nx,-y+1/2,z+1/2\nloop_\n_atom_site_label\n"
    "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "_atom_site_U_iso_or_equiv\n"
    "C1 C 0.31622 0.17350 0.26371 0.02\nC2 C 0.22378 0.20650 0.35629 0.02\n"
    "F1 F 0.42362 0.26535 0.27117 0.02\nF2 F 0.27587 0.31807 0.41914 0.02\n"
    "Cl1 Cl 0.39541 0.01843 0.29763 0.02\nCl2 Cl 0.23203 0.07674 0.46125 0.02\n"
    "H1 H 0.24815 0.17308 0.17131 0.02\nH2 H 0.11203 0.22166 0.30764 0.02\n";

// Lines of the atom block of `name` in a parameter file: the axes line and
// the population lines.
struct Block {
  std::string axes;
  std::vector<double> pop;
};

Block block_of(const std::string& par, const std::string& name) {
  std::istringstream in(par);
  std::vector<std::string> l;
  for (std::string s; std::getline(in, s);) l.push_back(s);
  Block b;
  for (size_t i = 0; i + 3 < l.size(); ++i) {
    std::istringstream w(l[i]);
    std::string tag, num, nm;
    if (!(w >> tag >> num >> nm) || tag != "ATOM" || nm != name) continue;
    b.axes = l[i + 1];
    for (size_t j = i + 3; j < l.size() && !l[j].empty() && l[j].compare(0, 4, "ATOM") != 0; ++j) {
      std::istringstream p(l[j]);
      for (double v; p >> v;) b.pop.push_back(v);
    }
    break;
  }
  return b;
}

// The same file with the population lines of `name` replaced.
std::string with_populations(const std::string& par, const std::string& name, const std::vector<std::string>& lines) {
  std::istringstream in(par);
  std::ostringstream out;
  std::vector<std::string> l;
  for (std::string s; std::getline(in, s);) l.push_back(s);
  for (size_t i = 0; i < l.size(); ++i) {
    out << l[i] << "\n";
    std::istringstream w(l[i]);
    std::string tag, num, nm;
    if (!(w >> tag >> num >> nm) || tag != "ATOM" || nm != name) continue;
    out << l[i + 1] << "\n" << l[i + 2] << "\n";
    for (const std::string& p : lines) out << p << "\n";
    i += 2 + lines.size();
  }
  return out.str();
}

// Deformation density of a parameter file on the plane of C1, C2 and F1,
// origin at the centre of the molecule, x along C1 -> C2 (the mirror takes
// x to -x): nx * ny values, x fastest.
std::vector<double> plane_map(const TempDir& d, const std::string& par, int& nx, int& ny) {
  const std::string tag = par.substr(0, par.find('.'));
  return vzerna_plane_map(d, "v_" + tag + ".inp",
                          par + "\nSTAT\nDEF\nPL\n55501\nXY\n0.27 0.19 0.31\n\nC2\n\nF1\n\n-2.5 2.5\n-2 2.5\n1\n0\n0.1\n" +
                              tag + ".grd\n" + tag + ".ps\nN\nEND\n",
                          tag + ".grd", nx, ny);
}

double mirror_misfit(const std::vector<double>& v, int nx, int ny) {
  double worst = 0.0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      worst = std::max(worst, std::fabs(v[static_cast<size_t>(j * nx + i)] - v[static_cast<size_t>(j * nx + nx - 1 - i)]));
  return worst;
}

TEST(MirrorFrames, TiedMirrorImagesKeepTheirMirrorDensity) {
  TempDir d("import_mirror_");
  d.write("meso.cif", kMesoCif);
  d.write(".config/zerna/zerna.ini", "FILE  TABL  " + data_file("zerna.tab") + "\nFILE  WAVE  " + data_file("WAVEF") + "\n");
  ASSERT_EQ(run_import(d, "meso.cif C meso.par").status, 0);
  std::string par = d.slurp("meso.par");
  // The import's frames: the same construction on mirror-related atoms,
  // hence frames of opposite hand.
  for (const char* n : {"F1", "F2", "Cl1", "Cl2", "H1", "H2"}) EXPECT_EQ(block_of(par, n).axes.substr(0, 3), " ZX") << n;
  for (const char* n : {"C1", "C2"}) EXPECT_EQ(block_of(par, n).axes.substr(0, 3), "bZX") << n;

  // A mirror-symmetric deformation density: the partner of each atom has
  // its populations with those odd in y (the frames' third axis) reversed.
  // Populations: Pval P00, dipoles, quadrupoles; octupoles.
  const std::vector<std::string> f1 = {"7.0 0.0 0.02 0.08 -0.05 0.03 0.01 0.06 0.02 -0.04",
                                       "0.01 0.02 0.05 0.00 0.03 0.01 -0.04"};
  const std::vector<std::string> f2 = {"7.0 0.0 0.02 -0.08 -0.05 0.03 0.01 -0.06 0.02 0.04",
                                       "0.01 0.02 -0.05 0.00 -0.03 0.01 0.04"};
  const std::vector<std::string> c1 = {"4.0 0.0 0.05 0.07 0.02 0.10 0.03 -0.06 0.04 0.05",
                                       "0.20 0.03 0.05 0.02 -0.04 0.06 0.08"};
  const std::vector<std::string> c2 = {"4.0 0.0 0.05 -0.07 0.02 0.10 0.03 0.06 0.04 -0.05",
                                       "0.20 0.03 -0.05 0.02 0.04 0.06 -0.08"};
  par = with_populations(par, "F1", f1);
  par = with_populations(par, "F2", f2);
  par = with_populations(par, "C1", c1);
  par = with_populations(par, "C2", c2);
  d.write("true.par", par);
  int nx = 0, ny = 0;
  const std::vector<double> truth = plane_map(d, "true.par", nx, ny);
  ASSERT_EQ(truth.size(), static_cast<size_t>(nx * ny));
  ASSERT_GT(nx, 40);
  double peak = 0.0;
  for (double v : truth) peak = std::max(peak, std::fabs(v));
  ASSERT_GT(peak, 0.3);
  EXPECT_LT(mirror_misfit(truth, nx, ny), 2e-3 * peak);

  d.write("CONSTRAIN.txt", "");
  d.write("prep.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA true.par\nFILE CONS CONSTRAIN.txt\n"
                      "PREP CONS EQUI\nEXIT\n");
  d.write("zerna.tab", slurp(data_file("zerna.tab")));
  d.write("WAVEF", slurp(data_file("WAVEF")));
  const zerna::testsupport::RunResult prep = zerna::testsupport::run_zerna(d, "prep.inp");
  ASSERT_EQ(prep.status, 0) << prep.console;
  const std::string cons = d.slurp("CONSTRAIN.txt");
  for (const char* l : {"AVEPVM C1       1  C2       1", "AVEPVM F1       1  F2       1",
                        "AVEPVM Cl1      1  Cl2      1", "AVEPVM H1       1  H2       1"})
    EXPECT_NE(cons.find(l), std::string::npos) << l << "\n" << cons;
  // The second heavy atom of each pair is turned, in the file written with
  // the lines; the listing says so and names that file. A hydrogen's frame
  // stays as it was.
  ASSERT_TRUE(d.exists("true01.par")) << d.slurp("zerna.out");
  const std::string turned = d.slurp("true01.par");
  struct Want {
    const char* atom;
    const char* type;
  };
  for (const Want& w : std::vector<Want>{{"C1", "bZX"}, {"C2", "nZX"}, {"F1", " ZX"}, {"F2", "-ZX"},
                                         {"Cl1", " ZX"}, {"Cl2", "-ZX"}, {"H1", " ZX"}, {"H2", " ZX"}})
    EXPECT_EQ(block_of(turned, w.atom).axes.substr(0, 3), w.type) << w.atom;
  const std::string out = d.slurp("zerna.out");
  EXPECT_NE(out.find("atoms turned to the mirror-image frame:"), std::string::npos) << out;
  EXPECT_NE(out.find(" C2 F2 Cl2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("true01.par"), std::string::npos);
  // Turned with its frame, F2 holds F1's populations.
  const Block a = block_of(turned, "F1"), b = block_of(turned, "F2");
  ASSERT_EQ(a.pop.size(), 17u);
  ASSERT_EQ(b.pop.size(), 17u);
  for (size_t k = 0; k < a.pop.size(); ++k) EXPECT_NEAR(b.pop[k], a.pop[k], 1e-5) << k;

  // The lines on the import's frames: each tie of heavy atoms is told,
  // once, on the listing and in CONSTRAIN.log (the run goes on); hydrogen
  // frames are not turned, so their tie is not told.
  d.write("imported.par", par);
  d.write("old.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA imported.par\nFILE CONS CONSTRAIN.txt\n"
                     "SELE PLM\nEXIT\n");
  const zerna::testsupport::RunResult old = zerna::testsupport::run_zerna(d, "old.inp");
  ASSERT_EQ(old.status, 0) << old.console;
  const std::string told = d.slurp("zerna.out");
  for (const char* pair : {"MOL C2 tied to 1 MOL C1", "MOL F2 tied to 1 MOL F1", "MOL Cl2 tied to 1 MOL Cl1"}) {
    EXPECT_EQ(count_of(told, pair), 1) << pair << "\n" << told;
    EXPECT_EQ(count_of(d.slurp("CONSTRAIN.log"), pair), 1) << pair;
  }
  EXPECT_EQ(count_of(told, "MOL H2 tied to"), 0) << told;

  // A fresh run of that file and the lines, its model written, read by
  // VZerna: the same density as the true model, mirror-symmetric.
  d.write("apply.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA true01.par\nFILE CONS CONSTRAIN.txt\n"
                       "WRIT PARA\nEXIT\n");
  const zerna::testsupport::RunResult apply = zerna::testsupport::run_zerna(d, "apply.inp");
  ASSERT_EQ(apply.status, 0) << apply.console;
  EXPECT_EQ(d.slurp("zerna.out").find("mirror-image frames"), std::string::npos);
  ASSERT_TRUE(d.exists("true0102.par") || d.exists("true02.par"));
  const std::string last = d.exists("true02.par") ? "true02.par" : "true0102.par";
  EXPECT_EQ(block_of(d.slurp(last), "F2").axes.substr(0, 3), "-ZX");
  int mx = 0, my = 0;
  const std::vector<double> tied = plane_map(d, last, mx, my);
  ASSERT_EQ(mx, nx);
  ASSERT_EQ(my, ny);
  EXPECT_LT(mirror_misfit(tied, mx, my), 2e-3 * peak);
  double worst = 0.0;
  for (size_t k = 0; k < tied.size(); ++k) worst = std::max(worst, std::fabs(tied[k] - truth[k]));
  EXPECT_LT(worst, 2e-3 * peak);
}

}  // namespace
}  // namespace zimport::test
