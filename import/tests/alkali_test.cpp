// Alkali and alkaline-earth atoms, one per hand-made P1 cell of 10 A at the
// origin, through Import2Zerna and Zerna's structure factors: the neutral
// atom's f(s) is the International Tables one (gemmi's IT92), and a
// closed-shell cation type (Li+, Na+, K+, Rb+: the atomic table's valence is
// the closed shell below) gets the neutral atom's electrons in that shell,
// so that its f is the Hartree-Fock ion density of the wave-function file
// scaled to Z (numpy). The import wrote 1 electron there, as for the
// element: Na+ held three electrons, and a Na+ Cl- crystal lost most of its
// low-angle intensity.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "import_fixture.h"

namespace zimport::test::alkali {
namespace {

std::string data_file(const std::string& n) { return std::string(ZERNA_DATA_DIR) + "/" + n; }

std::string one_atom_cif(const std::string& type) {
  return "data_x\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
         "_cell_angle_beta 90\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\n"
         "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\nloop_\n"
         "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
         "_atom_site_U_iso_or_equiv\nX1 " +
         type + " 0 0 0 0\n";
}

// "f TYPE s f" lines: IT92 for a neutral type; for an ion type the density of
// its wave functions, core (every orbital but the outermost s and p) plus
// the valence shell holding Z - core electrons.
std::string reference_script(const std::string& types) {
  return "import gemmi, numpy as np\nfrom math import factorial\nwavef = open('" + data_file("WAVEF") +
         "').read().splitlines()\ntypes = '" + types + R"('.split()
svals = [0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.5]
r = np.linspace(1e-6, 40.0, 40001)
def orbitals(t):
    out = {}
    i = 0
    while i < len(wavef):
        w = wavef[i].split()
        if len(w) == 3 and w[0] == 'ATOM' and w[1] == t:
            l, ns, na = map(int, wavef[i + 1].split())
            rows = [list(map(float, wavef[i + 2 + k].split())) for k in range(ns)]
            R = [sum(row[2 + j] * (2 * row[1]) ** (row[0] + 0.5) / np.sqrt(factorial(2 * int(row[0])))
                     * r ** (row[0] - 1) * np.exp(-row[1] * r) for row in rows) for j in range(na)]
            out[l] = R
            i += 2 + ns
        else:
            i += 1
    return out
def f_of(rho, s):
    q = 4 * np.pi * s * 0.529177
    return np.trapz(r * r * rho * np.sinc(q * r / np.pi), r)
for t in types:
    el = gemmi.Element(t.rstrip('+-'))
    if t == el.name:
        for s in svals:
            print('f', t, s, el.it92.calculate_sf(s * s))
        continue
    orb = orbitals(t)
    occ = {0: 2, 1: 6, 2: 10}
    shell = [(l, k) for l, Rs in orb.items() for k in range(len(Rs)) if l < 2 and k == len(Rs) - 1]
    core = sum(occ[l] * R ** 2 for l, Rs in orb.items() for k, R in enumerate(Rs) if (l, k) not in shell)
    val = sum(occ[l] * orb[l][k] ** 2 for l, k in shell)
    ncore = sum(occ[l] * len(Rs) for l, Rs in orb.items()) - sum(occ[l] for l, k in shell)
    nval = sum(occ[l] for l, k in shell)
    rho = core + (el.atomic_number - ncore) / nval * val
    for s in svals:
        print('f', t, s, f_of(rho, s))
)";
}

// |F| of h k l from an FCAL file, with its sin(theta)/lambda.
std::map<std::string, std::pair<double, double>> fcal(const std::string& text) {
  std::map<std::string, std::pair<double, double>> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '!') continue;
    std::istringstream w(l);
    std::string h, k, ll;
    double s = 0, fa = 0, fb = 0, f = 0;
    if (w >> h >> k >> ll >> s >> fa >> fb >> f) out[h + " " + k + " " + ll] = {s, f};
  }
  return out;
}

// The valence population of the first atom of a parameter file.
double first_pval(const std::string& par) {
  std::istringstream in(par);
  for (std::string l; std::getline(in, l);) {
    if (l.compare(0, 5, "ATOM ") != 0) continue;
    std::string axes, u, pops;
    std::getline(in, axes);
    std::getline(in, u);
    std::getline(in, pops);
    return std::atof(pops.c_str());
  }
  return -1.0;
}

TEST(Alkali, NeutralAtomsAndClosedShellCationsScatterTheirElectrons) {
  struct Case {
    const char* type;
    double pval;  // the neutral atom's electrons outside the type's core
  };
  const Case cases[] = {{"Li", 1}, {"Na", 1},  {"K", 1},   {"Rb", 1},  {"Mg", 2},  {"Ca", 2},
                        {"Sr", 2}, {"Li+", 3}, {"Na+", 9}, {"K+", 9},  {"Rb+", 9}};
  std::string types;
  for (const Case& c : cases) types += std::string(c.type) + " ";
  TempDir top("import_alkali_ref_");
  const std::string out = run_python(reference_script(types), top.path());
  std::map<std::string, std::map<double, double>> ref;
  {
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string key, t;
      double s = 0, f = 0;
      if (w >> key >> t >> s >> f && key == "f") ref[t][s] = f;
    }
  }
  if (ref.size() != sizeof(cases) / sizeof(cases[0])) GTEST_SKIP() << "python3 with numpy and gemmi needed: " << out;
  // Reflections h 0 0 of the 10 A cell: s = h / 20.
  const std::map<double, std::string> hkl = {{0.05, "1 0 0"}, {0.1, "2 0 0"}, {0.15, "3 0 0"}, {0.2, "4 0 0"},
                                             {0.3, "6 0 0"},  {0.4, "8 0 0"}, {0.5, "10 0 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TempDir d("import_alkali_");
    d.write("in.cif", one_atom_cif(c.type));
    // A lone atom takes its axes on its own images one cell over.
    const ImportRun im = run_import(d, "in.cif C m.par \"'65501 56501'\"");
    ASSERT_EQ(im.status, 0) << im.console;
    EXPECT_NEAR(first_pval(d.slurp("m.par")), c.pval, 1e-6);
    // Zerna's neutral atom (ZERO VAL) is the imported one.
    d.write("z.inp", "FILE TABL " + data_file("zerna.tab") + "\nFILE WAVE " + data_file("WAVEF") + "\nFILE ANOM " +
                         data_file("asf_Kissel.dat") +
                         "\nFILE PARA m.par\nSINT 0 0.51\nWRIT FCAL STAT f.fcal\nZERO VAL\nWRIT PARA n.par\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    EXPECT_NEAR(first_pval(d.slurp("n.par")), c.pval, 1e-6);
    const auto fc = fcal(d.slurp("f.fcal"));
    for (const auto& [s, f] : ref[c.type]) {
      SCOPED_TRACE(s);
      const auto it = fc.find(hkl.at(s));
      ASSERT_NE(it, fc.end()) << hkl.at(s);
      EXPECT_NEAR(it->second.first, s, 0.001);
      // IT92 is relativistic, the wave functions not: within 1 %.
      EXPECT_NEAR(it->second.second, f, 0.01 * f + 0.01);
    }
  }
}

}  // namespace
}  // namespace zimport::test::alkali
