// Imported files through Zerna: the L-alanine CIF refines as the hand-made
// model does; the automatic axes and site-symmetry labels of L-alanine and
// urea are the ones the local-axes library proposes on the hand-made
// models; the console dialogue and the command-line answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "import_fixture.h"

namespace zimport::test {
namespace {

std::string data_file(const std::string& n) { return std::string(ZERNA_DATA_DIR) + "/" + n; }

// R1(F) of WRIT RFAC after a spherical refinement of scale, coordinates and
// displacements.
double refined_r1(const TempDir& d, const std::string& par) {
  d.write("r.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA " + par +
                       "\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\nSELE SCA\nREFI LS 3\n"
                       "SELE SCA XYZ UIJ\nREFI LS 6 CONV 0.5\nWRIT RFAC\nEXIT\n");
  const zerna::testsupport::RunResult r = zerna::testsupport::run_zerna(d, "r.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  std::istringstream in(d.slurp("zerna.out"));
  double r1 = -1.0;
  for (std::string l; std::getline(in, l);)
    if (l.compare(0, 4, ">>> ") == 0) std::istringstream(l.substr(4)) >> r1;
  return r1;
}

TEST(Pipeline, ImportedAlanineRefinesAsTheHandMadeModel) {
  TempDir d("import_refine_");
  d.write("zerna.tab", slurp(data_file("zerna.tab")));
  d.write("WAVEF", slurp(data_file("WAVEF")));
  d.write("l-alanine.hkl", slurp(shared("diffraction/l-alanine/l-alanine.hkl")));
  d.write("alanine.cif", slurp(shared("diffraction/l-alanine/l-alanine.cif")));
  d.write("hand_01.par", zerna::testsupport::test_data_text("l-alanine.par"));
  const ImportRun r = run_import(d, "alanine.cif C imported_01.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const double hand = refined_r1(d, "hand_01.par");
  const double imported = refined_r1(d, "imported_01.par");
  ASSERT_GT(hand, 0.0);
  EXPECT_NEAR(imported, hand, 1e-4 * 100.0);  // R1 in percent
}

// Axes of the hand-made models as the library proposes them (worked out by
// hand in the local-axes tests); the import writes the same on its own
// atoms, and its log lists the SYMPLM labels of the non-hydrogen atoms.
TEST(Pipeline, AxesAndSitesymmetryLabels) {
  TempDir d("import_axes_");
  d.write("alanine.cif", slurp(shared("diffraction/l-alanine/l-alanine.cif")));
  d.write("urea.cif", slurp(shared("diffraction/urea/urea.cif")));
  struct Want {
    const char* atom;
    const char* type;
    const char* ax1;
    const char* ax2;
    const char* label;  // "" for no SYMPLM line
  };
  const std::vector<Want> alanine = {
      {"N1", "ZX", "C1", "H2", "3m"},  {"C2", "ZX", "C1", "H5", "3m"},  {"C3", "bXY", "O1", "O2", "mymz"},
      {"O1", "XY", "C3", "O2", "mz"},  {"O2", "XY", "C3", "O1", "mz"},  {"C1", "bZX", "C3", "C2", ""},
      {"H1", "ZX", "N1", "C1", ""},    {"H4", "ZX", "C1", "N1", ""},    {"H7", "ZX", "C2", "C1", ""},
  };
  // Urea: C on the bisector of N and its mirror image.
  const std::vector<Want> urea = {
      {"O", "XY", "C", "N_SYM55506", "mymz"}, {"N", "XY", "C", "H2", "mymz"}, {"C", "bXY", "N_SYM55506", "N", "mymz"},
      {"H1", "ZX", "N", "C", ""},
  };
  // Methanesulfonamide, hand made (P 1 21/c 1), placed where no image comes
  // nearer than 1.8 A: S between its two O, the pyramidal NH2 on the
  // hydrogen bisector (its mirror holds S and swaps the hydrogens), the
  // methyl carbon on S.
  d.write("msa.cif",
          "data_msa\n_cell_length_a 5.6\n_cell_length_b 7.9\n_cell_length_c 9.8\n_cell_angle_alpha 90\n"
          "_cell_angle_beta 101\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1 21/c 1'\n"
          "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,y+1/2,-z+1/2\n-x,-y,-z\nx,-y+1/2,z+1/2\n"
          "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
          "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
          "S1 S 0.76576 -0.01360 0.26796 0.02\nO1 O 0.58251 -0.14140 0.25857 0.02\n"
          "O2 O 1.01246 -0.06014 0.26776 0.02\nN1 N 0.76399 0.09077 0.40768 0.02\n"
          "C1 C 0.67479 0.12686 0.12832 0.02\nH1 H 0.91046 0.09115 0.45989 0.02\n"
          "H2 H 0.66183 0.04416 0.45457 0.02\nH3 H 0.64222 0.23853 0.16431 0.02\n"
          "H4 H 0.80459 0.13644 0.07436 0.02\nH5 H 0.52684 0.08395 0.06842 0.02\n");
  // Its two S-O bonds and its three C-H bonds are equal to the digits
  // written, so those partners come in atom order.
  const std::vector<Want> msa = {
      {"S1", "bZX", "O1", "O2", "mx"}, {"O1", "XY", "S1", "O2", "mz"}, {"N1", "bZX", "H2", "H1", "mx"},
      {"C1", "ZX", "S1", "H3", "3m"},  {"H1", "ZX", "N1", "S1", ""},
  };
  for (const auto& [file, want] : {std::make_pair("alanine.cif", alanine), std::make_pair("urea.cif", urea),
                                   std::make_pair("msa.cif", msa)}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(run_import(d, std::string(file) + " C axes.par").status, 0);
    const auto got = par_atoms(d.slurp("axes.par"));
    const std::string log = d.slurp("Import2Zerna.log");
    // The stereocentre of L-alanine proposes no mirror.
    EXPECT_EQ(log.find(" SYMPLM  mx     C1 "), std::string::npos);
    for (const Want& w : want) {
      SCOPED_TRACE(w.atom);
      const ParAtom& a = got.at(w.atom);
      EXPECT_EQ(a.axtype, w.type);
      EXPECT_EQ(a.ax1, w.ax1);
      EXPECT_EQ(a.ax2, w.ax2);
      const std::string line = " SYMPLM  " + std::string(w.label) + std::string(4 - std::string(w.label).size(), ' ') +
                               "   " + w.atom + " ";
      if (*w.label) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
      }
    }
  }
}

// Methyl acetate (P 1 21/c 1, hand made, a chloride on an inversion
// centre) with riding methyl hydrogens at 1.090 A, written as CIF
// (fractions to 5 decimals), PDB (3 decimals) and XYZ (4 decimals): the
// C-H lengths then differ by up to 0.0008 A from file to file, and every
// file must give the same axes. Of three hydrogens at one length the
// first in atom order sets the X axis.
TEST(Pipeline, MethylAxesDoNotDependOnTheRoundingOfTheFile) {
  TempDir d("import_rotor_");
  struct Site {
    const char* name;
    const char* el;
    double x, y, z;  // Cartesian, A
  };
  const double a = 8.2, b = 10.1, c = 9.0, beta = 103.0 * std::acos(-1.0) / 180.0;
  const std::vector<Site> sites = {
      {"C1", "C", 2.26851, 2.22008, 1.97135},   {"C2", "C", 0.89251, 2.80639, 1.85752},
      {"O1", "O", -0.06686, 2.07909, 1.73589},  {"O2", "O", 0.72571, 4.13555, 1.89058},
      {"C3", "C", 1.92504, 4.91880, 2.03799},   {"H1A", "H", 2.20517, 1.13292, 1.92460},
      {"H1B", "H", 2.88728, 2.58368, 1.15089},  {"H1C", "H", 2.71279, 2.51773, 2.92106},
      {"H3A", "H", 2.78738, 4.25493, 2.09824},  {"H3B", "H", 2.03499, 5.58015, 1.17851},
      {"H3C", "H", 1.86050, 5.51420, 2.94869},  {"CL1", "Cl", 0.5 * c * std::cos(beta), 0.5 * b, 0.5 * c * std::sin(beta)},
  };
  auto line = [](const char* f, auto... v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, v...);
    return std::string(buf);
  };
  std::string cif =
      "data_mac\n_cell_length_a 8.2\n_cell_length_b 10.1\n_cell_length_c 9.0\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 103\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1 21/c 1'\n"
      "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,y+1/2,-z+1/2\n-x,-y,-z\nx,-y+1/2,z+1/2\n"
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n";
  std::string pdb = "CRYST1    8.200   10.100    9.000  90.00 103.00  90.00 P 1 21/c 1    4\n";
  std::string xyz = std::to_string(sites.size()) + "\nmethyl acetate\n";
  int serial = 0;
  for (const Site& s : sites) {
    const double fz = s.z / (c * std::sin(beta)), fx = (s.x - c * std::cos(beta) * fz) / a, fy = s.y / b;
    cif += line("%s %s %.5f %.5f %.5f 0.03\n", s.name, s.el, fx, fy, fz);
    const std::string name = std::string(s.el).size() == 2 ? s.name : " " + std::string(s.name);
    pdb += line("HETATM%5d %-4s MAC A   1    %8.3f%8.3f%8.3f  1.00  2.37          %2s\n", ++serial, name.c_str(), s.x,
                s.y, s.z, s.el);
    xyz += line("%s %.4f %.4f %.4f\n", s.el, s.x, s.y, s.z);
  }
  d.write("mac.cif", cif);
  d.write("mac.pdb", pdb + "END\n");
  d.write("mac.xyz", xyz);
  // Axes type and axis atoms of every atom, the axis atoms by their number
  // in the file (the XYZ reader names atoms its own way).
  auto axes = [&](const std::string& par) {
    std::vector<std::string> names, lines;
    std::istringstream in(par);
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 5, "ATOM ") == 0) {
        std::istringstream w(l.substr(4));
        std::string n, name, ax;
        w >> n >> name;
        names.push_back(name);
        std::getline(in, ax);
        lines.push_back(ax);
      }
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      std::istringstream w(l);
      std::string type, x, y;
      w >> type >> x >> y;
      auto number = [&](const std::string& e) {
        const size_t cut = e.find("_SYM");
        const auto at = std::find(names.begin(), names.end(), e.substr(0, cut));
        const std::string code = cut == std::string::npos ? "" : e.substr(cut);
        return at == names.end() ? e : std::to_string(at - names.begin() + 1) + code;
      };
      out.push_back(type + " " + number(x) + " " + number(y));
    }
    return out;
  };
  std::map<std::string, std::vector<std::string>> got;
  for (const auto& [file, format] : {std::make_pair("mac.cif", "C"), std::make_pair("mac.pdb", "P"),
                                     std::make_pair("mac.xyz", "X")}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(run_import(d, std::string(file) + " " + format + " out.par").status, 0);
    got[file] = axes(d.slurp("out.par"));
    ASSERT_EQ(got[file].size(), sites.size());
  }
  EXPECT_EQ(got["mac.cif"][0], "ZX 2 6");  // C1 on C2 and H1A
  EXPECT_EQ(got["mac.cif"][4], "ZX 4 9");  // C3 on O2 and H3A
  for (const char* file : {"mac.pdb", "mac.xyz"})
    for (size_t k = 0; k < sites.size(); ++k) EXPECT_EQ(got[file][k], got["mac.cif"][k]) << file << " " << sites[k].name;
}

// Zinc blende in F -4 3 m (Zn at 0 0 0, S at 1/4 1/4 1/4, a = 5.41 A, hand
// made): each atom has four bonded images, reached by six operators each
// and by the centring. The EQUIV line lists one code per bonded image and
// the file is read whole by Zerna and by VZerna, within its 12 codes;
// an axis atom keeps its centring suffix.
TEST(Pipeline, HighSymmetryImportIsReadWholeByZernaAndVzerna) {
  TempDir d("import_cubic_");
  d.write("zns.cif",
          "data_zns\n_cell_length_a 5.41\n_cell_length_b 5.41\n_cell_length_c 5.41\n_cell_angle_alpha 90\n"
          "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'F -4 3 m'\nloop_\n"
          "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
          "_atom_site_U_iso_or_equiv\nZn1 Zn 0 0 0 0.01\nS1 S 0.25 0.25 0.25 0.01\n");
  const ImportRun r = run_import(d, "zns.cif C zns.par");
  ASSERT_EQ(r.status, 0) << r.console;
  std::vector<std::string> codes;
  {
    std::istringstream in(d.slurp("zns.par"));
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 5, "EQUIV") == 0) {
        EXPECT_LE(l.size(), 199u) << l;
        std::istringstream w(l.substr(5));
        for (std::string c; w >> c;) codes.push_back(c);
      }
  }
  // Three more S around Zn, three more Zn around S (the centring images).
  EXPECT_EQ(codes.size(), 6u);
  // S1's second axis atom is a centring image of Zn1, not Zn1 again.
  for (const auto& [name, a] : par_atoms(d.slurp("zns.par"))) EXPECT_NE(a.ax1, a.ax2) << name;

  d.write("z.inp", "FILE PARA zns.par\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  std::string applied;
  for (const std::string& c : codes) applied += " " + c;
  EXPECT_NE(d.slurp("zerna.check").find(" Applying following ORTEP symmetry cards: \n" + applied + " \n"),
            std::string::npos)
      << applied;

  d.write("v.inp", "zns.par\nEXIT\n");
  const std::string cmd = "cd '" + d.str() + "' && HOME='" + d.str() + "' '" + VZERNA_EXE + "' v.inp < /dev/null > '" +
                          d.str() + ".vconsole' 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << d.slurp(".vconsole");
  EXPECT_NE(d.slurp("vzerna.check").find("EQUIV: " + applied + "\n"), std::string::npos) << applied;
}

// The angle between the two axis atoms of each atom, the number that ends
// its line of the axes table Zerna lists on WRIT AXES.
std::map<std::string, double> axis_angles(const std::string& out) {
  std::map<std::string, double> angle;
  const size_t at = out.find("COORDINATES AXES SYSTEM of ATOMS");
  if (at == std::string::npos) return angle;
  std::istringstream in(out.substr(at));
  std::string l;
  std::getline(in, l);  // the title
  std::getline(in, l);  // the column heads
  while (std::getline(in, l)) {
    std::istringstream w(l);
    std::string first, word;
    if (!(w >> first)) break;  // the blank line after the table
    double last = 0.0;
    while (w >> word) last = std::atof(word.c_str());
    angle.emplace(first, last);
  }
  return angle;
}

// Ionic cubic cells. Zerna's bond table lists an alkali or alkaline-earth
// metal from the metal's side only, which left the rock-salt anion without
// partners and its frame on two cations in line with it; the CsCl ions lie
// beyond the bond search altogether, and no pair of their neighbours lies
// along the cube's four-fold axes. Every ion must get two axis atoms at
// 90 degrees along those axes (the cis pair of the octahedron; in CsCl the
// ion's own images one cell along a and b), the cubic m-3m of their sites
// (which 4mmz does not hold), and Zerna must build every frame without a
// short-axis warning.
TEST(Pipeline, IonicCubicCellsGiveEveryIonAFrameOnNeighboursNotInLine) {
  struct Case {
    const char* file;
    const char* group;
    double a;
    const char* cation;
    const char* anion;
    bool rock_salt;
    bool vzerna;  // VZerna reads at most 12 EQUIV codes: NaCl's 12, not MgO's 18
  };
  for (const Case& c : {Case{"nacl", "F m -3 m", 5.64, "Na", "Cl", true, true}, Case{"mgo", "F m -3 m", 4.21, "Mg", "O", true, false},
                        Case{"cscl", "P m -3 m", 4.12, "Cs", "Cl", false, false}}) {
    SCOPED_TRACE(c.file);
    TempDir d(std::string("import_ionic_") + c.file + "_");
    const std::string cat = std::string(c.cation) + "1", an = std::string(c.anion) + "1";
    char cell[64];
    std::snprintf(cell, sizeof cell, "%.2f", c.a);
    d.write(std::string(c.file) + ".cif",
            std::string("data_ionic\n_cell_length_a ") + cell + "\n_cell_length_b " + cell + "\n_cell_length_c " + cell +
                "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                "_symmetry_space_group_name_H-M '" + c.group + "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" + cat + " " +
                c.cation + " 0 0 0 0.01\n" + an + " " + c.anion + " 0.5 0.5 0.5 0.01\n");
    const ImportRun r = run_import(d, std::string(c.file) + ".cif C " + c.file + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string par = d.slurp(std::string(c.file) + ".par");
    for (const auto& [name, a] : par_atoms(par)) EXPECT_NE(a.ax1, a.ax2) << name;
    const std::string log = d.slurp("Import2Zerna.log");
    if (c.rock_salt) {
      EXPECT_EQ(log.find("has no bonded partners"), std::string::npos) << log;
    }
    EXPECT_NE(log.find(" SYMPLM  m-3m   " + cat + " "), std::string::npos) << log;
    EXPECT_NE(log.find(" SYMPLM  m-3m   " + an + " "), std::string::npos) << log;

    d.write("zerna.tab", slurp(data_file("zerna.tab")));
    d.write("WAVEF", slurp(data_file("WAVEF")));
    d.write("a.inp", std::string("FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA ") + c.file + ".par\nWRIT AXES\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "a.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::string out = d.slurp("zerna.out");
    EXPECT_EQ(out.find("short even after normalization"), std::string::npos) << out;
    std::map<std::string, double> angle = axis_angles(out);
    for (const std::string& ion : {cat, an}) {
      ASSERT_TRUE(angle.count(ion)) << ion << "\n" << out;
      EXPECT_NEAR(angle[ion], 90.0, 0.1) << ion;
    }

    if (!c.vzerna) continue;
    d.write("v.inp", std::string(c.file) + ".par\nEXIT\n");
    const std::string cmd = "cd '" + d.str() + "' && HOME='" + d.str() + "' '" + VZERNA_EXE + "' v.inp < /dev/null > '" +
                            d.str() + ".vconsole' 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << d.slurp(".vconsole");
  }
}

// Fluorite written in P1 (4 Ca, 8 F): each Ca has eight F partners, more
// than the local-axes library identifies, and the first two of them were
// in line with it (a frame Zerna cannot build); each F, which lists no Ca,
// takes its four Ca and the tetrahedral frame it has in Fm-3m.
TEST(Pipeline, FluoriteInP1GivesEveryAtomAFrameOnNeighboursNotInLine) {
  TempDir d("import_fluorite_");
  std::string cif = "data_caf2\n_cell_length_a 5.463\n_cell_length_b 5.463\n_cell_length_c 5.463\n_cell_angle_alpha 90\n"
                    "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n"
                    "_symmetry_equiv_pos_as_xyz\nx,y,z\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n";
  const double centring[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
  char buf[96];
  int nf = 0;
  for (int k = 0; k < 4; ++k) {
    std::snprintf(buf, sizeof buf, "Ca%d Ca %.2f %.2f %.2f 0.01\n", k + 1, centring[k][0], centring[k][1], centring[k][2]);
    cif += buf;
    for (double s : {0.25, 0.75}) {
      std::snprintf(buf, sizeof buf, "F%d F %.2f %.2f %.2f 0.01\n", ++nf, centring[k][0] + s, centring[k][1] + s,
                    centring[k][2] + s);
      cif += buf;
    }
  }
  d.write("caf2.cif", cif);
  ASSERT_EQ(run_import(d, "caf2.cif C caf2.par").status, 0);
  const std::string log = d.slurp("Import2Zerna.log");
  for (int k = 1; k <= 8; ++k)
    EXPECT_NE(log.find(" SYMPLM  -43m   F" + std::to_string(k) + " "), std::string::npos) << log;
  d.write("zerna.tab", slurp(data_file("zerna.tab")));
  d.write("WAVEF", slurp(data_file("WAVEF")));
  d.write("a.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA caf2.par\nWRIT AXES\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "a.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string out = d.slurp("zerna.out");
  EXPECT_EQ(out.find("short even after normalization"), std::string::npos) << out;
  const std::map<std::string, double> angle = axis_angles(out);
  EXPECT_EQ(angle.size(), 12u) << out;
  for (const auto& [name, a] : angle) {
    EXPECT_GE(a, 15.0) << name;
    EXPECT_LE(a, 165.0) << name;
  }
}

// A CIF of one molecule in a cubic P1 cell of 15 A: element, label and
// Cartesian position from the cell centre.
std::string centred_cif(const std::vector<std::tuple<std::string, std::string, std::array<double, 3>>>& atoms) {
  std::string t = "data_m\n_cell_length_a 15.0\n_cell_length_b 15.0\n_cell_length_c 15.0\n_cell_angle_alpha 90\n"
                  "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n"
                  "_symmetry_equiv_pos_as_xyz\nx,y,z\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                  "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n";
  char buf[160];
  for (const auto& [label, el, r] : atoms) {
    std::snprintf(buf, sizeof buf, "%s %s %.6f %.6f %.6f 0.02\n", label.c_str(), el.c_str(), r[0] / 15.0 + 0.5,
                  r[1] / 15.0 + 0.5, r[2] / 15.0 + 0.5);
    t += buf;
  }
  return t;
}

// An octahedral centre (Oh) and a flattened tetrahedral one (-42m, 130
// degrees within each pair): groups the SYMPLM table lacks are logged as
// its nearest keyword, the one PREP CONS SYMP writes.
TEST(Pipeline, GroupsTheSymplmTableLacksAreLoggedAsItsNearestKeyword) {
  TempDir d("import_nearest_");
  const double b = 1.56, r = 2.25, t = 65.0 * 3.14159265358979323846 / 180.0, s = r * std::sin(t), c = r * std::cos(t);
  d.write("sf6.cif", centred_cif({{"S1", "S", {0, 0, 0}},
                                  {"F1", "F", {b, 0, 0}},
                                  {"F2", "F", {-b, 0, 0}},
                                  {"F3", "F", {0, b, 0}},
                                  {"F4", "F", {0, -b, 0}},
                                  {"F5", "F", {0, 0, b}},
                                  {"F6", "F", {0, 0, -b}}}));
  d.write("cucl4.cif", centred_cif({{"Cu1", "Cu", {0, 0, 0}},
                                    {"Cl1", "Cl", {s, 0, c}},
                                    {"Cl2", "Cl", {-s, 0, c}},
                                    {"Cl3", "Cl", {0, s, -c}},
                                    {"Cl4", "Cl", {0, -s, -c}}}));
  for (const auto& [file, group, line] :
       {std::make_tuple("sf6.cif", "Oh", " SYMPLM  4mmz   S1 "), std::make_tuple("cucl4.cif", "-42m", " SYMPLM  mxmy   Cu1 ")}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(run_import(d, std::string(file) + " C m.par").status, 0);
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(": local symmetry ") + group + " written as "), std::string::npos) << log;
  }
}

// A hand-made trans-[CuCl2(H2O)2] with Cu on the inversion centre of P-1
// (the inversion is 55551).
const char* kTransCuCif =
    "data_cu\n_cell_length_a 6.9\n_cell_length_b 7.3\n_cell_length_c 8.4\n_cell_angle_alpha 96\n"
    "_cell_angle_beta 103\n_cell_angle_gamma 92\n_symmetry_space_group_name_H-M 'P -1'\nloop_\n"
    "_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
    "Cu1 Cu 0 0 0 0.010\nCl1 Cl 0.19017 0.11157 0.25414 0.015\nO1 O -0.00842 0.25050 -0.06452 0.015\n"
    "H1 H -0.10511 0.33910 -0.05209 0.03\nH2 H 0.08324 0.31129 -0.11543 0.03\n";

// Molecular symmetry codes that name an operator but join no atom of the
// asymmetric unit to a bonded partner (the inversion shifted a cell, a
// plain translation) are named in a notice on the console and in the log,
// with the codes that would, and the import goes on; the code the molecule
// needs, alone or beside such a code, gives no notice.
TEST(Pipeline, SymmetryCodesThatCompleteNoBondAreNoticed) {
  struct Case {
    const char* arg;       // argument 4, or "" for the dialogue's answer
    const char* keyboard;  // answers of the dialogue
    std::vector<std::string> idle;
  };
  const std::vector<Case> cases = {
      {"55551", "", {}},
      {"45551", "", {"45551"}},
      {"\"'55551 65501'\"", "", {"65501"}},
      {"", "cu.cif\nd.par\n45551 55551\n\n", {"45551"}},
  };
  const std::string needed = "codes that do: 55551";
  auto count_of = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arg) + c.keyboard);
    TempDir d("import_idlecode_");
    d.write("cu.cif", kTransCuCif);
    const bool dialogue = *c.arg == '\0';
    const ImportRun r = dialogue ? run_import(d, "", c.keyboard) : run_import(d, std::string("cu.cif C d.par ") + c.arg);
    ASSERT_EQ(r.status, 0) << r.console;
    ASSERT_TRUE(d.exists("d.par")) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(count_of(r.console, "NOTICE: molecular symmetry code"), c.idle.size()) << r.console;
    EXPECT_EQ(count_of(log, "NOTICE: molecular symmetry code"), c.idle.size()) << log;
    for (const std::string& code : c.idle) {
      const std::string text = "NOTICE: molecular symmetry code " + code + " (given " +
                               (dialogue ? "as the answer on molecular symmetry" : "in argument 4") +
                               ") joins no atom of the asymmetric unit to a bonded partner; " + needed;
      EXPECT_NE(r.console.find(text), std::string::npos) << r.console;
      EXPECT_NE(log.find(text), std::string::npos) << log;
    }
  }
}

// A hand-made trans-[CuCl2(H2O)2] with Cu on the inversion centre of P-1:
// the two trans pairs have no bisector, so the metal's frame takes Z along
// Cl and X towards O; Zerna then builds it without a short-axis warning.
TEST(Pipeline, TransSquarePlanarMetalOnAnInversionCentre) {
  TempDir d("import_transmetal_");
  d.write("cu.cif", kTransCuCif);
  ASSERT_EQ(run_import(d, "cu.cif C cu.par").status, 0);
  const auto atoms = par_atoms(d.slurp("cu.par"));
  const ParAtom& cu = atoms.at("Cu1");
  EXPECT_EQ(cu.axtype, "ZX");
  EXPECT_EQ(cu.ax1, "Cl1");
  EXPECT_EQ(cu.ax2, "O1");
  EXPECT_EQ(cu.mult, 2);  // the order of its site
  EXPECT_NE(d.slurp("Import2Zerna.log").find(" SYMPLM  mmm    Cu1 "), std::string::npos);
  d.write("zerna.tab", slurp(data_file("zerna.tab")));
  d.write("WAVEF", slurp(data_file("WAVEF")));
  d.write("a.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA cu.par\nWRIT AXES\nEXIT\n");
  const zerna::testsupport::RunResult r = zerna::testsupport::run_zerna(d, "a.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(d.slurp("zerna.out").find("short even after normalization"), std::string::npos);
}

// A hand-made ferrocene, Fe on the inversion centre of P-1 (Fe-C 2.05 A,
// C-C 1.42 A, C-H 1.08 A, staggered rings): Fe has ten bonded partners and
// so no optimized axes, and the console's list of warnings at the end of a
// Zerna run says so whole, not only "1 MOL Fe1   atom has".
TEST(Pipeline, MetalWithTenPartnersIsWarnedWholeOnTheConsole) {
  TempDir d("import_ferrocene_");
  const double pi = std::acos(-1.0), a = 10.0;
  const double r = 1.42 / (2.0 * std::sin(pi / 5.0)), h = std::sqrt(2.05 * 2.05 - r * r);
  std::string cif =
      "data_fc\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P -1'\nloop_\n"
      "_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nFe1 Fe 0 0 0 0.015\n";
  for (const auto& [el, radius, u] : {std::make_tuple("C", r, 0.02), std::make_tuple("H", r + 1.08, 0.03)})
    for (int i = 0; i < 5; ++i) {
      char line[120];
      std::snprintf(line, sizeof line, "%s%d %s %.5f %.5f %.5f %.2f\n", el, i + 1, el, radius * std::cos(2 * pi * i / 5) / a,
                    radius * std::sin(2 * pi * i / 5) / a, h / a, u);
      cif += line;
    }
  d.write("fc.cif", cif);
  ASSERT_EQ(run_import(d, "fc.cif C fc_01.par").status, 0);
  d.write("zerna.tab", slurp(data_file("zerna.tab")));
  d.write("WAVEF", slurp(data_file("WAVEF")));
  d.write("p.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA fc_01.par\nPREP CONS SYMP\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "p.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  EXPECT_NE(d.slurp("zerna.out").find("   1 MOL Fe1   atom has\n 10 bonds : axes & symmetry are not optimized"),
            std::string::npos);
  const size_t at = z.console.find("1 MOL Fe1   atom has");
  ASSERT_NE(at, std::string::npos) << z.console;
  EXPECT_EQ(z.console.substr(at, z.console.find('\n', at) - at),
            "1 MOL Fe1   atom has 10 bonds : axes & symmetry are not optimized")
      << z.console;
}

// The group named in another spelling than the table's (the full monoclinic
// symbol, no blanks): the parameter file carries the table's symbol, so that
// Zerna's CIF gives the group's Hall symbol (it was 'P ?' for most
// monoclinic structures). A setting the table lacks keeps its own name and
// gets its Hall symbol too (it was 'P ?').
TEST(Pipeline, SpaceGroupSpellingsReachZernaAsTheTablesSymbol) {
  TempDir d("import_sgspelling_");
  d.write("zerna.tab", slurp(data_file("zerna.tab")));
  const std::string ops = "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,y+1/2,-z+1/2\n-x,-y,-z\nx,-y+1/2,z+1/2\n";
  const std::string ops_n = "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x+1/2,y+1/2,-z+1/2\n-x,-y,-z\nx+1/2,-y+1/2,z+1/2\n";
  for (const auto& [symbol, loop, hm, hall] :
       {std::make_tuple("'P 1 21/c 1'", ops, "P 21/c", "-P 2ybc"), std::make_tuple("P21/c", ops, "P 21/c", "-P 2ybc"),
        std::make_tuple("'P 1 21/c 1'", std::string(), "P 21/c", "-P 2ybc"),
        std::make_tuple("'P 1 21/n 1'", ops_n, "P 1 21/n 1", "-P 2yn")}) {
    SCOPED_TRACE(symbol);
    d.write("m.cif", "data_m\n_cell_length_a 7.1\n_cell_length_b 8.3\n_cell_length_c 9.2\n_cell_angle_alpha 90\n"
                     "_cell_angle_beta 104.5\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M " +
                         std::string(symbol) + "\n" + loop +
                         "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                         "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nC1 C 0.25 0.3 0.35 0.02\nO1 O 0.419 0.3 0.35 0.02\nO2 O 0.25 0.445 0.35 0.02\n");
    ASSERT_EQ(run_import(d, "m.cif C m.par").status, 0);
    const std::string par = d.slurp("m.par");
    const size_t at = par.find("! SPACE GROUP ");
    ASSERT_NE(at, std::string::npos) << par;
    std::string named = par.substr(at + 14, par.find('\n', at) - at - 14);
    named.erase(named.find_last_not_of(' ') + 1);
    EXPECT_EQ(named, hm);
    d.write("a.inp", "FILE TABL zerna.tab\nFILE PARA m.par\nWRIT CIF z.cif\nEXIT\n");
    const zerna::testsupport::RunResult r = zerna::testsupport::run_zerna(d, "a.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string cif = d.slurp("z.cif");
    EXPECT_NE(cif.find(std::string("_space_group_name_H-M_alt            '") + hm + "'"), std::string::npos) << cif;
    EXPECT_NE(cif.find(std::string("_space_group_name_Hall               '") + hall + "'"), std::string::npos) << cif;
  }
}

// A water disordered over two parts (CIF disorder groups 1 and 2, 0.6/0.4),
// whose H4B2 lies 0.98 A from the other part's O4A: the parts get their
// letters (the names Zerna knows disorder by) and no bond or axis joins
// them. The CIF Zerna writes comes back under the same names.
TEST(Pipeline, CifDisorderGroupsKeepThePartsApart) {
  TempDir d("import_disorder_");
  d.write("w.cif",
          "data_w\n_cell_length_a 13.0\n_cell_length_b 8.0\n_cell_length_c 11.0\n_cell_angle_alpha 90\n"
          "_cell_angle_beta 100\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'C 1 2/c 1'\n"
          "_diffrn_radiation_wavelength 1.0\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
          "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_adp_type\n"
          "_atom_site_occupancy\n_atom_site_disorder_assembly\n_atom_site_disorder_group\n"
          "O4A  O 0.30000 0.40000 0.45000 0.035 Uani 0.60 A 1\nO4B  O 0.33959 0.43125 0.43154 0.038 Uani 0.40 A 2\n"
          "H4A1 H 0.35815 0.47711 0.46898 0.041 Uani 0.60 A 1\nH4A2 H 0.26622 0.48947 0.48775 0.041 Uani 0.60 A 1\n"
          "H4B1 H 0.29387 0.46877 0.48695 0.041 Uani 0.40 A 2\nH4B2 H 0.36189 0.33067 0.47796 0.041 Uani 0.40 A 2\n"
          "O9   O 0.10000 0.10000 0.10000 0.020 Uiso 1.00 . .\n"
          "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
          "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n"
          "O4A 0.035 0.030 0.040 0.004 0.008 -0.003\nO4B 0.040 0.035 0.038 -0.002 0.006 0.004\n"
          "H4A1 0.040 0.045 0.038 0.004 0.006 -0.003\nH4A2 0.040 0.045 0.038 0.004 0.006 -0.003\n"
          "H4B1 0.040 0.045 0.038 0.004 0.006 -0.003\nH4B2 0.040 0.045 0.038 0.004 0.006 -0.003\n");
  ASSERT_EQ(run_import(d, "w.cif C w.par").status, 0);
  const auto atoms = par_atoms(d.slurp("w.par"));
  const std::map<std::string, std::string> part = {{"O4Aa", "a"}, {"H4A1a", "a"}, {"H4A2a", "a"},
                                                   {"O4Bb", "b"}, {"H4B1b", "b"}, {"H4B2b", "b"}};
  for (const auto& [name, letter] : part) {
    ASSERT_EQ(atoms.count(name), 1u) << name << "\n" << d.slurp("w.par");
    const ParAtom& a = atoms.at(name);
    EXPECT_NEAR(a.occ, letter == "a" ? 0.6 : 0.4, 1e-6) << name;
    for (const std::string& ax : {a.ax1, a.ax2})
      EXPECT_EQ(ax.substr(ax.size() - 1), letter) << name << " takes its axes from " << ax;
  }
  EXPECT_EQ(atoms.count("O9"), 1u);
  EXPECT_EQ(atoms.at("H4B2b").ax1, "O4Bb");
  const std::string log = d.slurp("Import2Zerna.log");
  EXPECT_EQ(log.find("shared by two atoms"), std::string::npos) << log;
  // The bond lists name each atom once, its part letter at the end of its name.
  for (const char* doubled : {"O4Aa a", "O4Aaa", "H4A1aa", "O4Bb b", "H4B2bb"})
    EXPECT_EQ(log.find(doubled), std::string::npos) << doubled << "\n" << log;
  EXPECT_NE(log.find("MOL O4Aa   ->   H4A1a"), std::string::npos) << log;

  d.write("c.inp", "RADI NEUT\nFILE PARA w.par\nWRIT CIF back.cif\nEXIT\n");
  const zerna::testsupport::RunResult r = zerna::testsupport::run_zerna(d, "c.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_EQ(run_import(d, "back.cif C back.par").status, 0);
  const auto back = par_atoms(d.slurp("back.par"));
  ASSERT_EQ(back.size(), atoms.size()) << d.slurp("back.par");
  for (const auto& [name, a] : atoms) {
    ASSERT_EQ(back.count(name), 1u) << name << "\n" << d.slurp("back.par");
    const ParAtom& b = back.at(name);
    EXPECT_NEAR(b.occ, a.occ, 1e-6) << name;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(b.u[k], a.u[k], 1e-5) << name << " U" << k;
  }
  EXPECT_EQ(d.slurp("Import2Zerna.log").find("TOO LONG"), std::string::npos);
}

// A carboxylic-acid dimer across an inversion centre of P 21/c with its
// proton over two parts (H1A on O2, H1B on O1 of the other molecule of the
// dimer, 0.80 A from H1A's image): the EQUIV codes name the copies bonded to
// the asymmetric unit, the C1-C1' one, and not the neighbour that only a
// contact of two parts reaches (it made the molecule of VZerna's default
// symmetry two).
TEST(Pipeline, ContactOfTwoPartsNamesNoBondedCopy) {
  TempDir d("import_disorder_equiv_");
  d.write("ox.cif",
          "data_ox\n_cell_length_a 5.5\n_cell_length_b 6.0\n_cell_length_c 7.0\n_cell_angle_alpha 90\n"
          "_cell_angle_beta 100.0\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1 21/c 1'\n"
          "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,y+1/2,-z+1/2\n-x,-y,-z\nx,-y+1/2,z+1/2\n"
          "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_adp_type\n"
          "_atom_site_U_iso_or_equiv\n_atom_site_disorder_group\n"
          "C1 C 0.14000 0.00000 0.00000 1.0 Uiso 0.03 .\nO1 O 0.25455 0.17500 0.00000 1.0 Uiso 0.03 .\n"
          "O2 O 0.25775 -0.17500 0.01451 1.0 Uiso 0.03 .\nH1A H 0.43208 -0.15833 0.02176 0.6 Uiso 0.05 1\n"
          "H1B H 0.42407 0.16667 -0.01451 0.4 Uiso 0.05 2\n");
  ASSERT_EQ(run_import(d, "ox.cif C ox.par").status, 0);
  const std::string par = d.slurp("ox.par");
  EXPECT_EQ(equiv_codes(par), std::vector<std::string>{"55551"}) << par;
}

// A disordered terminal atom: O2 over two sites (groups 1 and 2, 0.6/0.4)
// on C1, the other part listed first. Each O took the other part's O as
// its second axis atom (and as its extra neighbour in the bond list); now
// both rest on C1 and N1, atoms of no part.
TEST(Pipeline, DisorderedTerminalAtomTakesNoAxisAtomOfTheOtherPart) {
  TempDir d("import_disorder_axes_");
  d.write("t.cif",
          "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
          "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
          "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
          "_atom_site_adp_type\n_atom_site_occupancy\n_atom_site_disorder_assembly\n_atom_site_disorder_group\n"
          "O2b  O 0.33750 0.29175 0.40000 0.030 Uiso 0.40 A 2\nO2a  O 0.33750 0.50825 0.40000 0.030 Uiso 0.60 A 1\n"
          "C1   C 0.40000 0.40000 0.40000 0.030 Uiso 1.00 . .\nN1   N 0.51500 0.40000 0.40000 0.030 Uiso 1.00 . .\n");
  ASSERT_EQ(run_import(d, "t.cif C t.par").status, 0);
  const auto atoms = par_atoms(d.slurp("t.par"));
  for (const char* name : {"O2a", "O2b"}) {
    ASSERT_EQ(atoms.count(name), 1u) << name << "\n" << d.slurp("t.par");
    EXPECT_EQ(atoms.at(name).ax1, "C1") << name;
    EXPECT_EQ(atoms.at(name).ax2, "N1") << name;
  }
  const std::string log = d.slurp("Import2Zerna.log");
  EXPECT_EQ(log.find("MOL O2b  b ->   C1                   /  O2aa"), std::string::npos) << log;
  EXPECT_EQ(log.find("MOL O2a  a ->   C1                   /  O2bb"), std::string::npos) << log;
}

// An atom of no part bonded to both alternatives of a split neighbour: C1
// of O1-C1-C2 with C2 over two sites (groups 1 and 2). C1 took its axes
// on the two alternatives ("bZX C2b C2a", local symmetry of a centre with
// three partners); it sees one part: the one of higher occupancy, group 1
// when equal, whichever is listed first. O1 then rests on that part too.
TEST(Pipeline, OrderedAtomOnASplitNeighbourSeesOnePart) {
  struct Case {
    const char* what;
    const char *occ1, *occ2;  // of C2a (group 1) and C2b (group 2)
    const char* major;
  };
  const Case cases[] = {
      {"group 1 major", "0.60", "0.40", "C2a"},
      {"group 2 major", "0.30", "0.70", "C2b"},
      {"equal parts", "0.50", "0.50", "C2a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("import_split_neighbour_");
    d.write("t.cif",
            "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
            "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
            "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
            "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
            "_atom_site_adp_type\n_atom_site_occupancy\n_atom_site_disorder_assembly\n_atom_site_disorder_group\n"
            "O1   O 0.30000 0.40000 0.40000 0.030 Uiso 1.00 . .\nC1   C 0.40000 0.48000 0.40000 0.030 Uiso 1.00 . .\n"
            "C2b  C 0.50500 0.42000 0.50000 0.030 Uiso " + std::string(c.occ2) + " A 2\n"
            "C2a  C 0.50500 0.42000 0.30000 0.030 Uiso " + std::string(c.occ1) + " A 1\n");
    ASSERT_EQ(run_import(d, "t.cif C t.par").status, 0);
    const auto atoms = par_atoms(d.slurp("t.par"));
    ASSERT_EQ(atoms.count("C1"), 1u) << d.slurp("t.par");
    const ParAtom& c1 = atoms.at("C1");
    const std::string minor = std::string(c.major) == "C2a" ? "C2b" : "C2a";
    EXPECT_NE(c1.ax1, minor) << c1.axtype << " " << c1.ax1 << " " << c1.ax2;
    EXPECT_NE(c1.ax2, minor) << c1.axtype << " " << c1.ax1 << " " << c1.ax2;
    EXPECT_TRUE((c1.ax1 == "O1" && c1.ax2 == c.major) || (c1.ax1 == c.major && c1.ax2 == "O1"))
        << c1.axtype << " " << c1.ax1 << " " << c1.ax2;
    EXPECT_EQ(atoms.at("O1").ax1, "C1");
    EXPECT_EQ(atoms.at("O1").ax2, c.major);
    // Two partners in one plane: a mirror, not a three-partner centre.
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_NE(log.find("SYMPLM  mz     C1 "), std::string::npos) << log;
  }
}

// A file saved on another system (carriage returns before each newline, no
// newline after the last line, a UTF-8 byte-order mark) imports to the same
// model.
TEST(Pipeline, CarriageReturnsAndNoFinalNewline) {
  TempDir d("import_crlf_");
  const std::string cif = slurp(shared("diffraction/urea/urea.cif"));
  std::string crlf = "\xEF\xBB\xBF";
  for (char c : cif) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  while (!crlf.empty() && (crlf.back() == '\n' || crlf.back() == '\r')) crlf.pop_back();
  d.write("plain.cif", cif);
  d.write("other.cif", crlf);
  ASSERT_EQ(run_import(d, "plain.cif C plain_01.par").status, 0);
  ASSERT_EQ(run_import(d, "other.cif C other_01.par").status, 0);
  auto body = [](std::string t) { return t.substr(t.find('\n')); };  // the first line names the input
  EXPECT_EQ(body(d.slurp("other_01.par")), body(d.slurp("plain_01.par")));
}

// The dialogue: the answers a user types (or the viewer's answer file on
// standard input) with no argument; the default output name; a run of
// three arguments asks nothing.
TEST(Pipeline, DialogueAndArguments) {
  TempDir d("import_dialogue_");
  d.write("alanine.cif", slurp(shared("diffraction/l-alanine/l-alanine.cif")));
  // No argument: input name, then the output name left to its default,
  // then no molecular symmetry.
  ImportRun r = run_import(d, "", "alanine.cif\n\n\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(d.exists("alanine_00.par"));
  read_par(d, "alanine_00.par");
  // One argument: the file; the answers name the output.
  r = run_import(d, "alanine.cif", "mine.par\n\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(d.exists("mine.par"));
  // A file whose name tells no format: a letter of none is asked again,
  // and the next answer is the format, not the output name.
  d.write("alanine.txt", d.slurp("alanine.cif"));
  r = run_import(d, "", "alanine.txt\nZ\nC\ntold.par\n\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("INVALID ANSWER \"Z\""), std::string::npos) << r.console;
  EXPECT_TRUE(d.exists("told.par")) << r.console;
  // Standard input ends at the input-name question: an error, not a loop.
  r = run_import(d, "", "");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("END OF INPUT WHILE ASKING FOR THE INPUT COORDINATES FILE"), std::string::npos) << r.console;
}

// Every question the console shows, in the dialogue and in a run of three
// arguments, stands in the guide's page of the import program (blanks
// collapsed): a user meets no question the guide does not show.
TEST(Pipeline, TheGuideShowsEveryQuestionOnTheConsole) {
  auto collapse = [](const std::string& t) {
    std::string o;
    for (char c : t) {
      const char b = c == '\n' || c == '\t' ? ' ' : c;
      if (b != ' ' || (!o.empty() && o.back() != ' ')) o += b;
    }
    return o;
  };
  const std::string guide = collapse(slurp(std::string(ZERNA_SOURCE_DIR) + "/docs/import2zerna.md"));
  TempDir d("import_questions_");
  d.write("alanine.cif", slurp(shared("diffraction/l-alanine/l-alanine.cif")));
  ASSERT_EQ(run_import(d, "alanine.cif C first.par").status, 0);
  d.write("alanine.dat", slurp(shared("diffraction/l-alanine/l-alanine.cif")));
  const struct {
    const char* args;
    const char* keyboard;
  } runs[] = {{"", "alanine.cif\n\n\n\n"}, {"alanine.dat", "C\n\n\n\n"}, {"first.par", "again.par\nN\n\n\n"},
              {"alanine.cif C out.par", "\n"}, {"first.par M out2.par", "\n"}};
  int questions = 0;
  for (const auto& run : runs) {
    const ImportRun r = run_import(d, run.args, run.keyboard);
    ASSERT_EQ(r.status, 0) << run.args << "\n" << r.console;
    std::istringstream in(r.console);
    for (std::string l; std::getline(in, l);) {
      const size_t q = l.find('?');
      // "KEEP AXES  ? : 1" echoes an answer.
      if (q == std::string::npos || l.compare(q, 3, "? :") == 0) continue;
      std::string text = collapse(l.substr(0, q + 1));
      while (!text.empty() && text.front() == ' ') text.erase(text.begin());
      ++questions;
      EXPECT_NE(guide.find(text), std::string::npos) << "not in docs/import2zerna.md: '" << text << "' (" << run.args << ")";
    }
  }
  EXPECT_GE(questions, 10);
}

// With a working folder in zerna.ini (as the viewer writes it), an absolute
// output name is written where it says, in the dialogue and from the
// arguments; a missing folder is named as such, not as a full disk.
TEST(Pipeline, AbsoluteOutputNameWithAWorkingFolder) {
  TempDir d("import_absolute_");
  d.write("work/alanine.cif", slurp(shared("diffraction/l-alanine/l-alanine.cif")));
  d.write(".config/zerna/zerna.ini", "FILE DIR " + d.str() + "work/\n");
  const std::string out = d.str() + "elsewhere/";
  std::filesystem::create_directories(out);
  ImportRun r = run_import(d, "", "alanine.cif\n" + out + "asked.par\n\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(d.exists("elsewhere/asked.par")) << r.console;
  r = run_import(d, "alanine.cif C " + out + "given.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(d.exists("elsewhere/given.par")) << r.console;
  // No kappa question is shown where none is asked.
  EXPECT_EQ(r.console.find("for  each chemical type"), std::string::npos) << r.console;
  r = run_import(d, "alanine.cif C " + d.str() + "nowhere/x.par");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("does not exist"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("free space"), std::string::npos) << r.console;
}

// Quotes on the working folder: a matched pair encloses its name and is
// dropped; a lone quote at either end belongs to the name (a folder it's', as
// an older viewer or a user writes it to zerna.ini unquoted).
TEST(Pipeline, OnlyAMatchedPairOfQuotesEnclosesTheWorkingFolder) {
  struct Case {
    const char* what;
    std::string folder;  // under d, where the input lies and the log must go
    std::string ini;     // FILE DIR line of zerna.ini ("@" is d), "" for none
    std::string arg;     // the input file as the shell is given it
    std::string shown;   // working folder on the console ("@" is d)
  };
  const Case cases[] = {
      {"ini folder ending in a quote", "it's'", "FILE DIR @it's'", "alanine.cif", "@it's'/"},
      {"ini folder beginning with a quote", "'tis", "FILE  DIR  'tis", "alanine.cif", "'tis/"},
      {"ini folder in double quotes", "it's'", "FILE DIR \"@it's'\"", "alanine.cif", "@it's'/"},
      {"ini folder in single quotes", "a b", "FILE DIR '@a b'", "alanine.cif", "@a b/"},
      {"argument beginning with a quote", "'tis", "", "\"'tis/alanine.cif\"", "'tis/"},
  };
  const std::string cif = slurp(shared("diffraction/l-alanine/l-alanine.cif"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("import_quotes_");
    auto at_d = [&d](std::string s) {
      if (const size_t at = s.find('@'); at != std::string::npos) s.replace(at, 1, d.str());
      return s;
    };
    d.write(".config/zerna/zerna.ini", at_d(c.ini) + "\n");
    d.write(c.folder + "/alanine.cif", cif);
    const ImportRun r = run_import(d, c.arg + " C out.par");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("\n " + at_d(c.shown) + "\n"), std::string::npos) << r.console;
    EXPECT_NE(d.slurp(c.folder + "/Import2Zerna.log").find("alanine"), std::string::npos) << r.console;
    EXPECT_NE(d.slurp(c.folder + "/out.par").find("\nSTOP"), std::string::npos) << r.console;
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Non-comment lines of a parameter file.
std::string model_lines(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string l; std::getline(in, l);)
    if (l.empty() || l[0] != '!') out += l + "\n";
  return out;
}

// A parameter file the import wrote, imported again, is the same model and
// the axes compare equal; the hand-made L-alanine model's axes differ from
// the automatic ones (reported), unless the answer keeps them.
TEST(Pipeline, ParameterFileInput) {
  TempDir d("import_reimport_");
  d.write("alanine.cif", slurp(shared("diffraction/l-alanine/l-alanine.cif")));
  d.write("urea.cif", slurp(shared("diffraction/urea/urea.cif")));
  for (const char* f : {"alanine", "urea"}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(run_import(d, std::string(f) + ".cif C first.par").status, 0);
    const ImportRun r = run_import(d, "first.par M again.par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(model_lines(d.slurp("again.par")), model_lines(d.slurp("first.par")));
    EXPECT_EQ(d.slurp("Import2Zerna.log").find("axes are different"), std::string::npos);
  }
  d.write("hand.par", zerna::testsupport::test_data_text("l-alanine.par"));
  ASSERT_EQ(run_import(d, "hand.par M auto.par").status, 0);
  EXPECT_NE(d.slurp("Import2Zerna.log").find("axes are different"), std::string::npos);
  EXPECT_EQ(par_atoms(d.slurp("auto.par")).at("C3").axtype, "bXY");
  // Interactive: the output name, then "Y" to keep the axes.
  const ImportRun r = run_import(d, "hand.par", "kept.par\nY\n\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(par_atoms(d.slurp("kept.par")).at("C3").axtype, "ZX");
  read_par(d, "kept.par");
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// A crystal of more than 200 atoms (75 hand-made CO2 molecules on a
// 5 A grid in P1): the bond search widens its window for every atom of one
// bond, and the log lists each candidate once, 2 lines per molecule's C and
// one per O, 300 in all; the bond table gives each C its two O.
TEST(Pipeline, BondLinesOfALargeCrystalAreLoggedOnce) {
  TempDir d("import_bigbonds_");
  d.write("zerna.tab", slurp(data_file("zerna.tab")));
  d.write("WAVEF", slurp(data_file("WAVEF")));
  const double a = 25.0, b = 25.0, c = 15.0, co = 1.16;
  std::string cif = "data_co2\n_cell_length_a 25.0\n_cell_length_b 25.0\n_cell_length_c 15.0\n_cell_angle_alpha 90\n"
                    "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
                    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n";
  int m = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 3; ++k) {
        ++m;
        const double x = (2.5 + 5.0 * i) / a, y = (2.5 + 5.0 * j) / b, z = (2.5 + 5.0 * k) / c;
        char l[200];
        std::snprintf(l, sizeof l, "C%d C %.6f %.6f %.6f 0.02\nO%dA O %.6f %.6f %.6f 0.02\nO%dB O %.6f %.6f %.6f 0.02\n",
                      m, x, y, z, m, x - co / a, y, z, m, x + co / a, y, z);
        cif += l;
      }
  ASSERT_EQ(m, 75);
  d.write("co2.cif", cif);
  const ImportRun r = run_import(d, "co2.cif C co2.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("Import2Zerna.log");
  std::map<std::string, int> seen;
  int candidates = 0, carbons = 0;
  {
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
      if (l.find("   &   ") != std::string::npos) {
        ++candidates;
        ++seen[l];
      }
      std::istringstream w(l);
      std::string res, mol, name, arrow, p1, p2, mark;
      if (w >> res >> mol >> name >> arrow >> p1 >> p2 >> mark && arrow == "->" && name[0] == 'C') {
        const std::string k = name.substr(1);
        EXPECT_TRUE(p1 == "O" + k + "A" && p2 == "O" + k + "B" && mark == "/") << l;
        ++carbons;
      }
    }
  }
  EXPECT_EQ(candidates, 300) << log.substr(0, 6000);
  for (const auto& [l, k] : seen) EXPECT_EQ(k, 1) << l;
  EXPECT_EQ(carbons, 75);
  EXPECT_EQ(par_atoms(d.slurp("co2.par")).size(), 225u);
}

}  // namespace
}  // namespace zimport::test
