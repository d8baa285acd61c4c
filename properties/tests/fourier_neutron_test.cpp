// Fourier maps of neutron reflection files: the refinement program's FOUR
// and FCAL files of a neutron model say so in a comment, and the maps drawn
// from them are nuclear densities in fm per volume. The same file without
// that comment is taken as X-ray data and gives the same numbers under the
// electron labels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <numeric>
#include <sstream>

#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// WRIT FOUR, WRIT FCAL STAT, WRIT FCF3 and WRIT FCF6 of the example model as
// neutron data, to sin(theta)/lambda 0.5; xray.FOUR, xray.FCAL, xray.fcf3
// and xray.fcf6 are the same files without their neutron comment line.
class NeutronFiles {
 public:
  static const TempDir* get() {
    static std::unique_ptr<TempDir> dir = make();
    return dir.get();
  }

 private:
  static std::string without_neutron_line(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string l; std::getline(in, l);)
      if (!(l.size() > 0 && (l[0] == '!' || l[0] == '#') && l.find("neutron diffraction") != std::string::npos))
        out += l + "\n";
    return out;
  }
  static std::unique_ptr<TempDir> make() {
    auto d = std::make_unique<TempDir>("vzerna_nfiles_");
    d->write("zerna.tab", slurp(data_file("zerna.tab")));
    d->write("WAVEF", slurp(data_file("WAVEF")));
    d->write("mol_01.par", slurp(source_file("examples/first-run/true.par")));
    d->write("alanine.hkl", slurp(source_file("examples/first-run/alanine.hkl")));
    d->write("zerna.inp",
             "RADI NEUT\nFILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA mol_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
             "SINT 0.0 0.5\nWRIT FOUR\nWRIT FCAL STAT\nWRIT FCF3\nWRIT FCF6\nEXIT\n");
    const std::string cmd = "cd '" + d->str() + "' && HOME='" + d->str() + "' '" + ZERNA_EXE +
                            "' zerna.inp < /dev/null > zerna.console 2>&1";
    if (std::system(cmd.c_str()) != 0 || !d->exists("mol_02_STAT.FCAL") || !d->exists("mol_02.fcf6")) return nullptr;
    d->write("xray.FOUR", without_neutron_line(d->slurp("mol_02.FOUR")));
    d->write("xray.FCAL", without_neutron_line(d->slurp("mol_02_STAT.FCAL")));
    d->write("xray.fcf3", without_neutron_line(d->slurp("mol_02.fcf3")));
    d->write("xray.fcf6", without_neutron_line(d->slurp("mol_02.fcf6")));
    return d;
  }
};

// VZerna in a fresh folder beside the files, on `commands`.
struct NeutronRun {
  TempDir dir;
  ExeRun run;
  NeutronRun(const TempDir& z, const std::string& commands) {
    for (const char* f : {"mol_01.par", "mol_02.FOUR", "mol_02_STAT.FCAL", "mol_02.fcf3", "mol_02.fcf6", "xray.FOUR",
                          "xray.FCAL", "xray.fcf3", "xray.fcf6", "zerna.tab", "WAVEF"})
      dir.write(f, z.slurp(f));
    dir.write("home/.config/zerna/zerna.ini",
              "FILE  TABL  " + dir.file("zerna.tab") + "\nFILE  WAVE  " + dir.file("WAVEF") + "\n");
    dir.write("four.inp", dir.file("mol_01.par") + "\n" + commands + "END\n");
    run = run_vzerna(dir, dir.file("four.inp"), "", true);
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The values of a cube file (after its atom lines).
std::vector<double> cube_numbers(const std::string& text) {
  const std::vector<std::string> l = lines_of(text);
  std::vector<double> v;
  if (l.size() < 6) return v;
  const size_t atoms = static_cast<size_t>(std::abs(std::stoi(l[2])));
  for (size_t i = 6 + atoms; i < l.size(); ++i) {
    std::istringstream w(l[i]);
    for (double x; w >> x;) v.push_back(x);
  }
  return v;
}

// The numbers of an XPLOR file after its "ZYX" line, the section numbers
// (lone integers) left out.
std::vector<double> xplor_numbers(const std::string& text) {
  const std::vector<std::string> l = lines_of(text);
  std::vector<double> v;
  size_t i = 0;
  while (i < l.size() && l[i].find("ZYX") == std::string::npos) ++i;
  for (++i; i < l.size(); ++i) {
    std::istringstream w(l[i]);
    std::vector<double> row;
    for (double x; w >> x;) row.push_back(x);
    if (row.size() == 1 && l[i].find('.') == std::string::npos) continue;
    v.insert(v.end(), row.begin(), row.end());
  }
  return v;
}

double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size() || a.empty()) return 1e30;
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// F(000) of a FOUR file: the Fo column of its (0,0,0) row.
double f000_of(const std::string& four) {
  for (const std::string& l : lines_of(four)) {
    if (l.empty() || l[0] == '!') continue;
    std::istringstream w(l);
    int h = 1, k = 1, m = 1;
    double s = 0.0, fo = 0.0;
    if ((w >> h >> k >> m >> s >> fo) && h == 0 && k == 0 && m == 0) return fo;
  }
  return 0.0;
}

// The Fo map of the FOUR file by the fast transform as a cube: a nuclear
// density in fm/bohr^3 whose mean over the cell is F(000)/V (the scattering
// lengths of the cell, not its electrons); the comment-less copy gives the
// same numbers labelled as an electron density.
TEST(NeutronFourier, FftCubeIsANuclearDensityInFm) {
  const TempDir* z = NeutronFiles::get();
  ASSERT_NE(z, nullptr) << "the refinement program did not write its neutron files";
  NeutronRun n(*z, "FOUR\nmol_02.FOUR\n\nN\nT\n1 0\nF\nCU\n3\nn.cube\nN\n");
  NeutronRun x(*z, "FOUR\nxray.FOUR\n\nN\nT\n1 0\nF\nCU\n3\nx.cube\nN\n");
  ASSERT_EQ(n.run.status, 0) << n.run.console;
  ASSERT_EQ(x.run.status, 0) << x.run.console;
  const std::vector<std::string> hn = lines_of(n.dir.slurp("n.cube")), hx = lines_of(x.dir.slurp("x.cube"));
  ASSERT_GT(hn.size(), 6u);
  ASSERT_GT(hx.size(), 6u);
  EXPECT_EQ(hn[0], "-- Fourier Nuclear Density (fm/Bohr^3)");
  EXPECT_NE(hn[1].find("[values: Fourier nuclear density, fm/bohr^3]"), std::string::npos) << hn[1];
  EXPECT_EQ(hn[1].find("e/bohr"), std::string::npos) << hn[1];
  EXPECT_EQ(hx[0], "-- Fourier Density (e/Bohr^3)");
  EXPECT_NE(hx[1].find("[values: Fourier density, e/bohr^3]"), std::string::npos) << hx[1];
  const std::vector<double> vn = cube_numbers(n.dir.slurp("n.cube")), vx = cube_numbers(x.dir.slurp("x.cube"));
  EXPECT_LE(largest_difference(vn, vx), 1e-12);
  ASSERT_FALSE(vn.empty());
  // Cell of the example model; the FFT grid covers the cell once.
  const double volume = 5.9279 * 12.2597 * 5.7939, bohr = 0.52917706;
  const double f000 = f000_of(z->slurp("mol_02.FOUR"));
  const double mean = std::accumulate(vn.begin(), vn.end(), 0.0) / static_cast<double>(vn.size()) / (bohr * bohr * bohr);
  // Four alanines: 4 x (3 C + 7 H + N + 2 O) lengths, about 59 fm (X-ray: 192 e).
  EXPECT_NEAR(f000, 58.9, 1.0);
  EXPECT_NEAR(mean * volume, f000, 1e-3 * std::abs(f000) + 1e-3);
}

// The XPLOR map and the plane-stack cube of the FCAL file: the same labels
// follow the file, the listing's plane range too.
TEST(NeutronFourier, XplorAndPlaneStackOfTheFcalFile) {
  const TempDir* z = NeutronFiles::get();
  ASSERT_NE(z, nullptr) << "the refinement program did not write its neutron files";
  const std::string xp = "\n\nN\nT\nF\nXP\n3\nm.xplor\nN\n";
  NeutronRun n(*z, "FOUR\nmol_02_STAT.FCAL" + xp);
  NeutronRun x(*z, "FOUR\nxray.FCAL" + xp);
  ASSERT_EQ(n.run.status, 0) << n.run.console;
  ASSERT_EQ(x.run.status, 0) << x.run.console;
  const std::string tn = n.dir.slurp("m.xplor"), tx = x.dir.slurp("m.xplor");
  EXPECT_NE(tn.find("\nREMARK -- Fourier Nuclear Density (fm/A3): mol_02_STAT.FCAL of "), std::string::npos) << tn.substr(0, 300);
  EXPECT_EQ(tn.find("e/A3"), std::string::npos);
  EXPECT_NE(tx.find("\nREMARK -- Fourier Density (e/A3): xray.FCAL of "), std::string::npos) << tx.substr(0, 300);
  EXPECT_LE(largest_difference(xplor_numbers(tn), xplor_numbers(tx)), 1e-12);

  const std::string pl = "\n\nN\nT\nS\nPL\nAUTO\nXY\nO1\n\nC3\n\nO2\n\n-2 3\n-2 3\nS\n-0.5 0.5\n0.25\nCU\np.cube\n";
  NeutronRun pn(*z, "FOUR\nmol_02_STAT.FCAL" + pl);
  NeutronRun px(*z, "FOUR\nxray.FCAL" + pl);
  ASSERT_EQ(pn.run.status, 0) << pn.run.console;
  ASSERT_EQ(px.run.status, 0) << px.run.console;
  const std::vector<std::string> hn = lines_of(pn.dir.slurp("p.cube")), hx = lines_of(px.dir.slurp("p.cube"));
  ASSERT_GT(hn.size(), 6u);
  ASSERT_GT(hx.size(), 6u);
  EXPECT_EQ(hn[0], "-- Fourier Nuclear Density (fm/B^3)");
  EXPECT_NE(hn[1].find("[values: Fourier nuclear density, fm/bohr^3]"), std::string::npos) << hn[1];
  EXPECT_EQ(hx[0], "-- Fourier Density (e/B^3)");
  EXPECT_LE(largest_difference(cube_numbers(pn.dir.slurp("p.cube")), cube_numbers(px.dir.slurp("p.cube"))), 1e-12);
  const std::string ln = pn.dir.slurp("vzerna.out"), lx = px.dir.slurp("vzerna.out");
  EXPECT_NE(ln.find("VALUE RANGE in fm/A^n"), std::string::npos);
  EXPECT_EQ(ln.find("VALUE RANGE in e/A^n"), std::string::npos);
  EXPECT_NE(lx.find("VALUE RANGE in e/A^n"), std::string::npos);
}

// The FCF files of neutron data say so in a CIF comment: gemmi reads them
// as it reads the files without it, and VZerna labels their maps as the
// nuclear density, with the numbers of the comment-less copies.
TEST(NeutronFourier, FcfFilesSayNeutronInACifComment) {
  const TempDir* z = NeutronFiles::get();
  ASSERT_NE(z, nullptr) << "the refinement program did not write its neutron files";
  const std::string marker = "# Fo and Fc from neutron diffraction (scattering lengths in fm)";
  for (const char* list : {"fcf3", "fcf6"}) {
    SCOPED_TRACE(list);
    const std::string text = z->slurp(std::string("mol_02.") + list);
    const size_t block = text.find("\ndata_mol");
    ASSERT_NE(block, std::string::npos);
    EXPECT_NE(text.substr(0, block).find("\n" + marker + "\n"), std::string::npos) << text.substr(0, block);
    const std::string py = std::string("import gemmi\n") + "for f in ['" + z->file(std::string("mol_02.") + list) + "', '" +
                           z->file(std::string("xray.") + list) + "']:\n" +
                           "    b = gemmi.cif.read(f).sole_block()\n" +
                           "    print(b.name, b.find_value('_shelx_refln_list_code'), len(b.find_values('_refln_index_h')))\n";
    std::istringstream got(run_python(py, z->path()));
    std::string name[2], code[2];
    int n[2] = {-1, -2};
    got >> name[0] >> code[0] >> n[0] >> name[1] >> code[1] >> n[1];
    EXPECT_EQ(name[0], "mol");
    EXPECT_EQ(code[0], code[1]);
    EXPECT_GT(n[0], 20);
    EXPECT_EQ(n[0], n[1]);

    const std::string xp = std::string("\n\nN\nT\n1 1\nF\nXP\n3\nm.xplor\nN\n");
    NeutronRun nr(*z, std::string("FOUR\nmol_02.") + list + xp);
    NeutronRun xr(*z, std::string("FOUR\nxray.") + list + xp);
    ASSERT_EQ(nr.run.status, 0) << nr.run.console;
    ASSERT_EQ(xr.run.status, 0) << xr.run.console;
    const std::string tn = nr.dir.slurp("m.xplor"), tx = xr.dir.slurp("m.xplor");
    EXPECT_NE(tn.find(std::string("\nREMARK -- Fourier Nuclear Density (fm/A3): mol_02.") + list + " of "), std::string::npos)
        << tn.substr(0, 300);
    EXPECT_NE(tx.find(std::string("\nREMARK -- Fourier Density (e/A3): xray.") + list + " of "), std::string::npos)
        << tx.substr(0, 300);
    EXPECT_FALSE(xplor_numbers(tn).empty());
    EXPECT_LE(largest_difference(xplor_numbers(tn), xplor_numbers(tx)), 1e-12);
  }
}

// CRIT FOUR and GRAD FOUR on the neutron FCAL file: the listing's legend,
// the check file's Hessian, the plane's value range and the XPLOR gradient
// map are in fm; no kinetic or potential energy densities are made of a
// nuclear density. The comment-less copy keeps the electron words and the
// energy file.
TEST(NeutronFourier, CriticalPointsAndGradientOfANuclearDensityInFm) {
  const TempDir* z = NeutronFiles::get();
  ASSERT_NE(z, nullptr) << "the refinement program did not write its neutron files";
  const struct {
    const char* file;
    bool nuclear;
  } files[] = {{"mol_02_STAT.FCAL", true}, {"xray.FCAL", false}};
  std::string points[2];
  for (const auto& c : files) {
    SCOPED_TRACE(c.file);
    const std::string pre = std::string("FOUR\n") + c.file + "\n\nN\nT\nS\n";
    NeutronRun bonds(*z, "CRIT\n" + pre + "55501\ncp.dat\nB\n\n\n");
    ASSERT_EQ(bonds.run.status, 0) << bonds.run.console;
    const std::string out = bonds.dir.slurp("vzerna.out"), check = bonds.dir.slurp("vzerna.check");
    EXPECT_NE(out.find(c.nuclear ? "\n RHOtot total nuclear density at CP: fm/A3\n Laplacian of nuclear density at CP: fm/A5\n"
                                 : "\n RHOtot total electron density at CP: e/A3\n Laplacian of electron density at CP: e/A5\n"),
              std::string::npos);
    const int hessians = count_of(check, "HESSIAN Eigenvalues:");
    EXPECT_GE(hessians, 4);
    EXPECT_EQ(count_of(check, c.nuclear ? " fm/A5\n" : " e/A5\n"), hessians);
    std::istringstream cp(bonds.dir.slurp("cp.dat"));
    for (std::string l; std::getline(cp, l);)
      if (l.find("DEN=") != std::string::npos) points[c.nuclear ? 0 : 1] += l + "\n";

    NeutronRun inter(*z, "CRIT\n" + pre + "55501\ncp.dat\nI\n\n\n");
    ASSERT_EQ(inter.run.status, 0) << inter.run.console;
    EXPECT_EQ(inter.dir.exists("Gcp_Vcp.dat"), !c.nuclear);
    EXPECT_EQ(inter.dir.slurp("vzerna.out").find("no kinetic and potential energy densities: the map is a nuclear density") !=
                  std::string::npos,
              c.nuclear);

    NeutronRun plane(*z, "GRAD\n" + pre + "PL\nAUTO\nXY\nO1\n\nC3\n\nO2\n\n-2 3\n-2 3\n1\n0.0\n0.25\ncp.dat\nB\n\n\ngrad.grd\n");
    ASSERT_EQ(plane.run.status, 0) << plane.run.console;
    const std::string pout = plane.dir.slurp("vzerna.out");
    EXPECT_GT(count_of(pout, c.nuclear ? "VALUE RANGE in fm/A^n" : "VALUE RANGE in e/A^n"), 0);
    EXPECT_EQ(count_of(pout, c.nuclear ? "VALUE RANGE in e/A^n" : "VALUE RANGE in fm/A^n"), 0);
    EXPECT_NE(pout.find(c.nuclear ? "total nuclear density at CP: fm/A3" : "total electron density at CP: e/A3"),
              std::string::npos);
  }
  // The same points, at the same values, whatever the words.
  EXPECT_FALSE(points[0].empty());
  EXPECT_EQ(points[0], points[1]);

  const std::string box = "\n\nN\nT\n1 0\nS\nXP\n55501\nY\n1.0\nA\n\n8 8 8\n\ng.xplor\n";
  NeutronRun gn(*z, "GRAD\nFOUR\nmol_02.FOUR" + box);
  NeutronRun gx(*z, "GRAD\nFOUR\nxray.FOUR" + box);
  ASSERT_EQ(gn.run.status, 0) << gn.run.console;
  ASSERT_EQ(gx.run.status, 0) << gx.run.console;
  const std::string tn = gn.dir.slurp("g.xplor"), tx = gx.dir.slurp("g.xplor");
  EXPECT_NE(tn.find("\nREMARK -- Gradient of Fourier Nuclear Density 10fm/A4 :mol_02.FOUR of "), std::string::npos)
      << tn.substr(0, 300);
  EXPECT_NE(tx.find("\nREMARK -- Gradient of Total Electron Density 10e/A4 :"), std::string::npos) << tx.substr(0, 300);
  EXPECT_EQ(xplor_numbers(tn).size(), 512u);
  EXPECT_LE(largest_difference(xplor_numbers(tn), xplor_numbers(tx)), 1e-12);
}

}  // namespace
}  // namespace vzerna::vztest
