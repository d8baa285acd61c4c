// Structures with elements beyond krypton (iodine, palladium; platinum,
// beyond the suite's table, with the user's own entry), hand-made,
// through the suite: imported, then refined by Zerna against intensities
// made with numpy from the International Tables form factors (gemmi's
// IT92) and xraylib's f', f''; VZerna's density of the palladium atom
// against the Hartree-Fock density of the wave functions, and its bond
// critical points.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "import_fixture.h"

namespace zimport::test {
namespace {

std::string data_file(const std::string& n) { return std::string(ZERNA_DATA_DIR) + "/" + n; }

std::string cif(const std::string& cell, const std::string& group, const std::string& ops, double lambda,
                const std::string& atoms) {
  return "data_x\n" + cell + "_diffrn_radiation_wavelength " + std::to_string(lambda) +
         "\n_symmetry_space_group_name_H-M '" + group + "'\nloop_\n_symmetry_equiv_pos_as_xyz\n" + ops +
         "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
         atoms;
}

// Hand-made iodomethane in P2_1/c (C-I 2.14 A, C-H 1.09 A) and a square
// [PdI4] (Pd-I 2.55 A) in a P1 cell of 15 A.
const std::string kCh3i = cif(
    "_cell_length_a 6.2\n_cell_length_b 7.1\n_cell_length_c 8.3\n_cell_angle_alpha 90\n_cell_angle_beta 101.5\n"
    "_cell_angle_gamma 90\n",
    "P 21/c", "x,y,z\n-x,y+1/2,-z+1/2\n-x,-y,-z\nx,-y+1/2,z+1/2\n", 0.5594,
    "I1 I 0.20000 0.15000 0.25000 0.035\nC1 C 0.53791 0.23506 0.29950 0.030\n"
    "H1 H 0.64299 0.11091 0.30792 0.050\nH2 H 0.56874 0.32561 0.20047 0.050\n"
    "H3 H 0.57437 0.31206 0.41537 0.050\n");
const std::string kPdI4 = cif(
    "_cell_length_a 15\n_cell_length_b 15\n_cell_length_c 15\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
    "_cell_angle_gamma 90\n",
    "P 1", "x,y,z\n", 1.54184,
    "Pd1 Pd 0.5 0.5 0.5 0.020\nI1 I 0.67 0.5 0.5 0.025\nI2 I 0.33 0.5 0.5 0.025\nI3 I 0.5 0.67 0.5 0.025\n"
    "I4 I 0.5 0.33 0.5 0.025\n");

// Writes data.hkl (unique reflections to s = 0.7 or theta = 72 degrees, I = |F|^2 with IT92
// f0, xraylib f' f'' at the CIF's wavelength and the isotropic
// displacements, sigma 1 % + 0.5) and fcal.ref (h k l |F| without the
// anomalous terms, and the spread that the form factors allow: 3 % of the
// sum of the atoms' |f0 T|, the Hartree-Fock atoms lying up to some 3 %
// below IT92's relativistic ones) and fcaln.ref (h k l |F| of neutrons,
// coherent lengths of V. F. Sears, Neutron News 3, 29 (1992), in fm; the
// program's are rounded to 0.01 fm).
// Prints "anom El f' f''" per element.
std::string reference_script(const std::string& dir) {
  return "import os\nos.chdir('" + dir + R"(')
import gemmi, xraylib, numpy as np
st = gemmi.read_small_structure('in.cif')
lam = float(gemmi.cif.read('in.cif').sole_block().find_value('_diffrn_radiation_wavelength'))
sg = st.find_spacegroup()
ops = list(sg.operations())
E = 12.3985 / lam
sites = st.sites
anom = {}
for s in sites:
    z = s.element.atomic_number
    anom[s.element.name] = (xraylib.Fi(z, E), -xraylib.Fii(z, E))
for el, (fp, fpp) in sorted(anom.items()):
    print('anom', el, '%.4f %.4f' % (fp, fpp))
asu = gemmi.ReciprocalAsu(sg)
hkl = []
m = 14
for h in range(-m, m + 1):
    for k in range(-m, m + 1):
        for l in range(-m, m + 1):
            if (h, k, l) == (0, 0, 0) or not asu.is_in([h, k, l]) or sg.operations().is_systematically_absent([h, k, l]):
                continue
            s = 0.5 / st.cell.calculate_d([h, k, l])
            if s <= min(0.7, 0.95 / lam):
                hkl.append((h, k, l, s))
blen = {'H': -3.739, 'C': 6.646, 'Pd': 5.91, 'I': 5.28}
with open('data.hkl', 'w') as fd, open('fcal.ref', 'w') as fr, open('fcaln.ref', 'w') as fn:
    for h, k, l, s in hkl:
        F = 0j; F0 = 0j; Fn = 0j; spread = 0.0; spread_n = 0.0
        for site in sites:
            f0 = site.element.it92.calculate_sf(s * s)
            T = np.exp(-8 * np.pi ** 2 * site.u_iso * s * s)
            fp, fpp = anom[site.element.name]
            for op in ops:
                x = np.array(op.apply_to_xyz(site.fract.tolist()))
                ph = np.exp(2j * np.pi * np.dot([h, k, l], x))
                F += (f0 + fp + 1j * fpp) * T * ph
                F0 += f0 * T * ph
                Fn += blen[site.element.name] * T * ph
                spread_n += abs(blen[site.element.name] * T)
                spread += abs(f0 * T)
        I = abs(F) ** 2
        fd.write('%4d%4d%4d %14.4f %12.4f\n' % (h, k, l, I, 0.01 * I + 0.5))
        fr.write('%d %d %d %.5f %.5f\n' % (h, k, l, abs(F0), 0.03 * spread + 0.05))
        fn.write('%d %d %d %.5f %.5f\n' % (h, k, l, abs(Fn), 0.001 * spread_n + 0.002))
print('reflections', len(hkl))
)";
}

struct Lines {
  std::map<std::string, std::pair<double, double>> anom;  // element -> f' f''
  int reflections = 0;
};

Lines read_reference(const std::string& out) {
  Lines r;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string key, el;
    w >> key;
    if (key == "anom") {
      double a = 0, b = 0;
      w >> el >> a >> b;
      r.anom[el] = {a, b};
    } else if (key == "reflections") {
      w >> r.reflections;
    }
  }
  return r;
}

// The f' f'' Zerna's listing gives a type: "[I] Anomalous Scattering
// Amplitudes lambda= 0.5594(A)  f' = -0.2761(e)  f'' =  0.9938(e)".
bool listed_anom(const std::string& listing, const std::string& type, double& fp, double& fpp) {
  const std::string key = " [" + type + "] Anomalous Scattering Amplitudes";
  const size_t p = listing.find(key);
  if (p == std::string::npos) return false;
  const std::string line = listing.substr(p, listing.find('\n', p) - p);
  const size_t a = line.find("f' ="), b = line.find("f'' =");
  if (a == std::string::npos || b == std::string::npos) return false;
  fp = std::stod(line.substr(a + 4));
  fpp = std::stod(line.substr(b + 5));
  return true;
}

// The |F| of m01_DYNA.FCAL against a reference file of "h k l |F| tol".
void compare_fcal(const TempDir& d, const std::string& reference, int reflections) {
  SCOPED_TRACE(reference);
  std::map<std::string, std::pair<double, double>> fref;
  std::istringstream rin(d.slurp(reference));
  for (std::string l; std::getline(rin, l);) {
    std::istringstream w(l);
    std::string h, k, ll;
    double f = 0, tol = 0;
    w >> h >> k >> ll >> f >> tol;
    fref[h + " " + k + " " + ll] = {f, tol};
  }
  int compared = 0;
  std::istringstream in(d.slurp("m01_DYNA.FCAL"));
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '!') continue;
    std::istringstream w(l);
    std::string h, k, ll;
    double s = 0, fa = 0, fb = 0, f = 0;
    if (!(w >> h >> k >> ll >> s >> fa >> fb >> f)) continue;
    const auto it = fref.find(h + " " + k + " " + ll);
    if (it == fref.end()) continue;
    ++compared;
    EXPECT_NEAR(f, it->second.first, it->second.second) << h << " " << k << " " << ll;
  }
  EXPECT_GT(compared, reflections / 2);
}

// Zerna against the IT92 + xraylib intensities: the anomalous terms it
// takes for I and Pd (from the suite's table, away from Mo K-alpha) are
// xraylib's; its calculated |F| of the true model (WRIT FCAL DYNA) agree
// with IT92's within the form-factor difference; refined from the imported
// model, the coordinates and displacements stay at the truth; with
// neutrons, its |F| are those of the published scattering lengths.
TEST(HeavyElements, RefinedAgainstIt92AndXraylibIntensities) {
  struct Case {
    const char* name;
    const std::string* cif;
    const char* select;
    std::vector<std::string> types;
  };
  const Case cases[] = {{"ch3i", &kCh3i, "SELE SCA XYZ UIJ", {"I", "C"}},
                        {"pdi4", &kPdI4, "SELE SCA UIJ", {"Pd", "I"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d(std::string("import_heavy_") + c.name + "_");
    d.write("in.cif", *c.cif);
    const std::string out = run_python(reference_script(d.str()), d.path());
    const Lines ref = read_reference(out);
    if (ref.reflections == 0) GTEST_SKIP() << "python3 with gemmi and xraylib needed: " << out;
    ASSERT_EQ(run_import(d, "in.cif C m.par").status, 0);
    d.write("z.inp",
            "FILE TABL " + data_file("zerna.tab") + "\nFILE WAVE " + data_file("WAVEF") + "\nFILE ANOM " +
                data_file("asf_Kissel.dat") + "\nFILE PARA m.par\nHKLI I\nFILE DATA data.hkl\nWRIT FCAL DYNA\n" +
                c.select + "\nREFI LS 6\nWRIT RFAC\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::string listing = d.slurp("zerna.out");

    for (const std::string& t : c.types) {
      double fp = 0, fpp = 0;
      ASSERT_TRUE(listed_anom(listing, t, fp, fpp)) << t;
      ASSERT_TRUE(ref.anom.count(t)) << t;
      EXPECT_NEAR(fp, ref.anom.at(t).first, 0.005) << t;
      EXPECT_NEAR(fpp, ref.anom.at(t).second, 0.005) << t;
    }

    // |F| of the true model (the imported one, before the refinement).
    compare_fcal(d, "fcal.ref", ref.reflections);

    // The refinement keeps the truth: R1(F) within the form factors'
    // difference, the heavy atoms where they were.
    std::istringstream in(listing);
    double r1 = -1.0;
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 4, ">>> ") == 0) std::istringstream(l.substr(4)) >> r1;
    EXPECT_GE(r1, 0.0);
    EXPECT_LT(r1, 3.0);
    const auto start = par_atoms(d.slurp("m.par")), refined = par_atoms(d.slurp("m01.par"));
    for (const auto& [name, a] : start) {
      ASSERT_TRUE(refined.count(name)) << name;
      if (name[0] == 'H') continue;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(refined.at(name).xyz[i], a.xyz[i], 0.001) << name;
      EXPECT_NEAR(refined.at(name).u[0], a.u[0], 0.2 * a.u[0] + 0.002) << name;
    }

    // Neutrons: the built-in lengths of I and Pd.
    d.write("n.inp", "FILE PARA m.par\nRADI NEUT\nHKLI I\nFILE DATA data.hkl\nWRIT FCAL DYNA\nEXIT\n");
    const zerna::testsupport::RunResult n = zerna::testsupport::run_zerna(d, "n.inp");
    ASSERT_EQ(n.status, 0) << n.console;
    compare_fcal(d, "fcaln.ref", ref.reflections);
  }
}

// K2[PtCl4] (P 4/m m m, a = 7.04 A, c = 4.13 A, Pt-Cl 2.32 A), hand-made.
const std::string kK2PtCl4 = cif(
    "_cell_length_a 7.04\n_cell_length_b 7.04\n_cell_length_c 4.13\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
    "_cell_angle_gamma 90\n",
    "P 4/m m m",
    "x,y,z\n-x,-y,z\n-y,x,z\ny,-x,z\n-x,y,-z\nx,-y,-z\ny,x,-z\n-y,-x,-z\n-x,-y,-z\nx,y,-z\ny,-x,-z\n-y,x,-z\n"
    "x,-y,z\n-x,y,z\n-y,-x,z\ny,x,z\n",
    0.71073, "Pt1 Pt 0 0 0 0.012\nCl1 Cl 0.233 0.233 0 0.018\nK1 K 0 0.5 0.5 0.022\n");

// The user's own entry for platinum, beyond the suite's table: core and
// valence from the suite's wave functions, f' f'' given.
const char* kPtEntry =
    "CHEM Pt\nCORE WAVE 1s2 2s2 2p6 3s2 3p6 3d10 4s2 4p6 4d10 4f14 5s2 5p6\nVALE 10.0 WAVE 5d9 6s1\n"
    "ANOM -1.70 8.48\nMONO 0.0 SLAT 4 5.0\nDIPO SLAT 4 5.0\nQUAD SLAT 4 5.0\nOCTA SLAT 4 5.0\nHEXA SLAT 4 5.0\n"
    "32PO SLAT 4 5.0\n!\n";

// Platinum through the suite: the import leaves its valence to the user;
// with the suite's table the X-ray and the neutron runs stop naming it; with
// the user's entry, the |F| of WRIT FCAL are IT92's within the form-factor
// difference, and the CIF's F(000), formula weight and density are those of
// K2PtCl4 (gemmi's masses), the anomalous terms the entry's, and the wave
// functions of Pt cited from the paper that holds them (Cs to Lr), not the
// one of the lighter atoms.
TEST(HeavyElements, PlatinumFromTheUsersOwnTableEntry) {
  TempDir d("import_heavy_pt_");
  d.write("in.cif", kK2PtCl4);
  ASSERT_EQ(run_import(d, "in.cif C m.par").status, 0);
  EXPECT_NE(d.slurp("Import2Zerna.log").find(" Pt1  CHEMICAL TYPE: 'Pt'"), std::string::npos);
  const std::string files = "FILE WAVE " + data_file("WAVEF") + "\nFILE ANOM " + data_file("asf_Kissel.dat") +
                            "\nFILE PARA m.par\nHKLI I\nFILE DATA data.hkl\n";
  const std::string out = run_python("import os\nos.chdir('" + d.str() + R"(')
import gemmi, numpy as np
st = gemmi.read_small_structure('in.cif')
ops = list(st.find_spacegroup().operations())
anom = {'Pt': (-1.70, 8.48), 'Cl': (0.1484, 0.1585), 'K': (0.2008, 0.2542)}
cell = []
for s in st.sites:
    seen = []
    for op in ops:
        x = np.array(op.apply_to_xyz(s.fract.tolist())) % 1.0
        if not any(np.allclose((x - y + 0.5) % 1 - 0.5, 0, atol=1e-6) for y in seen):
            seen.append(x)
    cell += [(s, x) for x in seen]
with open('data.hkl', 'w') as fd, open('fcal.ref', 'w') as fr:
    for h in gemmi.make_miller_array(st.cell, st.find_spacegroup(), 1 / 1.2):
        s2 = (0.5 / st.cell.calculate_d(list(h))) ** 2
        F = 0j; F0 = 0j; spread = 0.0
        for site, x in cell:
            f0 = site.element.it92.calculate_sf(s2)
            T = np.exp(-8 * np.pi ** 2 * site.u_iso * s2)
            ph = np.exp(2j * np.pi * np.dot(h, x))
            F += (f0 + anom[site.element.name][0] + 1j * anom[site.element.name][1]) * T * ph
            F0 += f0 * T * ph
            spread += abs(f0 * T)
        fd.write('%4d%4d%4d %14.4f %12.4f\n' % (h[0], h[1], h[2], abs(F) ** 2, 0.01 * abs(F) ** 2 + 0.5))
        # k h l is the same reflection (the mirror x <-> y); either may be Zerna's.
        for a, b in {(h[0], h[1]), (h[1], h[0])}:
            fr.write('%d %d %d %.5f %.5f\n' % (a, b, h[2], abs(F0), 0.03 * spread + 0.05))
w = sum(site.element.weight for site, x in cell)
print('weight %.4f electrons %d sites %d' % (w, sum(site.element.atomic_number for site, x in cell), len(cell)))
)",
                                     d.path());
  std::istringstream ref(out.substr(std::min(out.find("weight"), out.size())));
  std::string w1, w2, w3;
  double weight = 0.0;
  int electrons = 0, sites = 0;
  if (!(ref >> w1 >> weight >> w2 >> electrons >> w3 >> sites)) GTEST_SKIP() << "python3 with gemmi needed: " << out;
  EXPECT_EQ(electrons, 184);
  EXPECT_EQ(sites, 7);

  // The suite's table: both radiations stop, naming the type.
  d.write("x.inp", "FILE TABL " + data_file("zerna.tab") + "\n" + files + "SELE SCA\nREFI LS 1\nEXIT\n");
  zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "x.inp");
  EXPECT_NE(z.status, 0);
  EXPECT_NE(z.console.find("Chemical not found before 'STOP' in TABLe file"), std::string::npos) << z.console;
  EXPECT_NE(z.console.find("[Pt]"), std::string::npos) << z.console;
  d.write("n.inp", "RADI NEUT\n" + files + "SELE SCA\nREFI LS 1\nEXIT\n");
  z = zerna::testsupport::run_zerna(d, "n.inp");
  EXPECT_NE(z.status, 0);
  EXPECT_NE(z.console.find("NO NEUTRON SCATTERING LENGTH AVAILABLE in Zerna for atom: Pt"), std::string::npos)
      << z.console;

  // The user's table and the valence the import left to be assigned.
  std::string tab = slurp(data_file("zerna.tab"));
  const size_t stop = tab.rfind("\nSTOP");
  ASSERT_NE(stop, std::string::npos);
  d.write("user.tab", tab.insert(stop + 1, kPtEntry));
  std::string par = d.slurp("m.par");
  const size_t pt = par.find("ATOM     1  Pt1");
  ASSERT_NE(pt, std::string::npos);
  const size_t pop = par.find("\n 0.00000 ", pt);
  ASSERT_NE(pop, std::string::npos);
  d.write("m.par", par.replace(pop, 9, "\n10.00000"));
  d.write("u.inp", "FILE TABL user.tab\n" + files + "WRIT FCAL DYNA\nSELE SCA\nREFI LS 2\nWRIT CIF c.cif\nEXIT\n");
  z = zerna::testsupport::run_zerna(d, "u.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  compare_fcal(d, "fcal.ref", 136);
  const std::string cif = d.slurp("c.cif");
  auto value = [&](const std::string& item) {
    const size_t p = cif.find("\n" + item + " ");
    EXPECT_NE(p, std::string::npos) << item;
    return p == std::string::npos ? -1.0 : std::stod(cif.substr(p + item.size() + 1));
  };
  EXPECT_NEAR(value("_exptl_crystal_F_000"), 184.0, 0.5);
  // Z formula units make the cell's mass.
  const double z_units = value("_cell_formula_units_Z");
  EXPECT_NEAR(value("_chemical_formula_weight") * z_units, weight, 0.05 * z_units);
  // rho = M / (N_A V), V = 7.04^2 * 4.13 A^3.
  EXPECT_NEAR(value("_exptl_crystal_density_diffrn"), weight / (0.602214 * 7.04 * 7.04 * 4.13), 0.002);
  const size_t row = cif.find(" 'Pt' 'Pt' ");
  ASSERT_NE(row, std::string::npos) << cif;
  std::istringstream terms(cif.substr(row + 11, 40));
  double fp = 0.0, fpp = 0.0;
  terms >> fp >> fpp;
  EXPECT_NEAR(fp, -1.70, 1e-4);
  EXPECT_NEAR(fpp, 8.48, 1e-4);
  const std::string pt_source = cif.substr(cif.find('\n', row) + 1, 60);
  EXPECT_EQ(pt_source.rfind("'Koga et al., Theor. Chem. Acc. 104, 411 (2000)'", 0), 0u) << pt_source;
  const size_t cl = cif.find(" 'Cl' 'Cl' ");
  ASSERT_NE(cl, std::string::npos);
  const std::string cl_source = cif.substr(cif.find('\n', cl) + 1, 60);
  EXPECT_EQ(cl_source.rfind("'Koga et al., Int. J. Quantum Chem. 71, 491 (1999)'", 0), 0u) << cl_source;
}

std::string run_vzerna(const TempDir& d, const std::string& commands) {
  d.write("v.inp", commands);
  const std::string cmd = "cd '" + d.str() + "' && HOME='" + d.str() + "' '" + VZERNA_EXE +
                          "' v.inp < /dev/null > '" + d.str() + ".vconsole' 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << d.slurp(".vconsole");
  return d.slurp(".vconsole");
}

// VZerna on the imported [PdI4]: the four Pd-I bond critical points, and
// the static density of the palladium atom alone, on a line from its
// nucleus (0.002 A steps), is the Hartree-Fock density of neutral Pd
// (numpy from the wave-function file) and holds its 46 electrons.
TEST(HeavyElements, VzernaDensityOfPalladiumAndItsBondPoints) {
  TempDir d("import_heavy_vz_");
  d.write("in.cif", kPdI4);
  ASSERT_EQ(run_import(d, "in.cif C m.par").status, 0);
  d.write(".config/zerna/zerna.ini", "FILE  TABL  " + data_file("zerna.tab") + "\nFILE  WAVE  " + data_file("WAVEF") + "\n");

  const std::string crit = run_vzerna(d, "m.par\nCRIT\nSTAT\nTOT\n55501\ncp.dat\nB\n\n\nSTOP\n");
  int bonds = 0;
  {
    std::istringstream in(crit);
    for (std::string l; std::getline(in, l);)
      if (l.find(" Pd1 ") != std::string::npos && l.find(" I") != std::string::npos &&
          l.find("(3,-1)") != std::string::npos)
        ++bonds;
  }
  EXPECT_EQ(bonds, 4) << crit;

  run_vzerna(d, "m.par\nSELE\nATOM Pd1\nEND\nSTAT\nTOT\nPL\n55501\nXY\nPd1\n55501\nI1\n55501\nI3\n55501\n0.0 5.0\n"
                "0.0 0.0\n1\n0.0\n0.002\nS\nprof\nSTOP\n");
  const std::string out = run_python("import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/scripts')\n"
                                     "sys.dont_write_bytecode = True\n" + R"(
import numpy as np
import make_density_table as M
import slater_hf as S
lines = open(')" + d.str() + R"(prof').read().split('\n')[4:]
v = np.array([float(l) for l in lines if l.strip() and not l.startswith('--')])
r = np.linspace(0.0, 5.0, len(v))
hf = M.density(S.read_wavef(')" + data_file("WAVEF") + R"(')['Pd'], r)
w = 4 * np.pi * r * r
n = np.sum((w[1:] * v[1:] + w[:-1] * v[:-1]) * np.diff(r)) / 2
print('points %d maxrel %.6f electrons %.4f' % (len(v), np.max(np.abs(v - hf) / hf), n))
)",
                                     d.path());
  std::istringstream in(out.substr(out.find("points")));
  std::string w1, w2, w3;
  int points = 0;
  double maxrel = 1.0, electrons = 0.0;
  ASSERT_TRUE(in >> w1 >> points >> w2 >> maxrel >> w3 >> electrons) << out;
  EXPECT_EQ(points, 2501);
  EXPECT_LT(maxrel, 1e-3);
  EXPECT_NEAR(electrons, 46.0, 0.02);
}

}  // namespace
}  // namespace zimport::test
