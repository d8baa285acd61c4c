// Local axes of an atom on a crystallographic two-fold axis: silicon of
// alpha-quartz in P 31 2 1 and in its enantiomorph P 32 2 1. The bisector
// frame must lie on a pair of oxygens the axis exchanges, in both hands
// alike, and the site keyword may leave free only multipoles the two-fold
// leaves unchanged (checked with numpy on sympy's real harmonics). And
// octahedra on -3 sites, whose four-fold axes no site operator keeps: the
// frame must lie along the site's three-fold axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>

#include "import_fixture.h"
#include "scattering/deformation.h"

namespace zimport::test {
namespace {

using zerna::testsupport::run_python;

// The local-symmetry keyword of each atom, from the import log's SYMPLM lines.
std::map<std::string, std::string> symplm_keywords(const std::string& log) {
  std::map<std::string, std::string> keyword;
  std::istringstream lines(log);
  for (std::string l; std::getline(lines, l);) {
    std::istringstream w(l);
    std::string word, key, name;
    if (w >> word >> key >> name && word == "SYMPLM") keyword[name] = key;
  }
  return keyword;
}

// Levien, Prewitt & Weidner (1980), Am. Mineral. 65, 920 (rounded), and
// its mirror image.
struct Quartz {
  const char* file;
  const char* group;
  const char* si;
  const char* o;
};

std::string quartz_cif(const Quartz& q) {
  return std::string("data_quartz\n_cell_length_a 4.9160\n_cell_length_b 4.9160\n_cell_length_c 5.4054\n"
                     "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
                     "_symmetry_space_group_name_H-M '") +
         q.group +
         "'\n_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nSi1 Si " +
         q.si + " 0.0066\nO1 O " + q.o + " 0.0127\n";
}

// A written parameter file's lines `text` in python: its symmetry cards,
// cell, atoms (position and axes line by name) and place(), the position
// of an axis atom given with or without its _SYM code.
const char* kParPy = R"(i = next(k for k, l in enumerate(text) if l.startswith('SYMM'))
cards = [gemmi.Op(l.replace(' ', '').lower()) for l in text[i + 1:i + 1 + int(text[i].split()[1])]]
cell = gemmi.UnitCell(*[float(v) for v in next(l for l in text if l.startswith('CELL')).split()[1:7]])
atoms = {}
for k, l in enumerate(text):
    if l.startswith('ATOM '):
        w = l.split()
        atoms[w[2]] = (np.array([float(v) for v in w[5:8]]), text[k + 1].split())
def place(spec):  # cards 51 on: the card on the inverted atom
    name, _, code = spec.partition('_SYM')
    x = atoms[name][0]
    if not code:
        return x
    k = int(code[3:5])
    y = np.array(cards[(k - 50 if k > 50 else k) - 1].apply_to_xyz(list(-x if k > 50 else x)))
    return y + np.array([int(c) - 5 for c in code[:3]])
)";

// The Si frame of the written file against its site: the largest entry of
// (site two-fold in the local frame) - diag(-1, -1, 1), then the
// components the keyword leaves free that the two-fold changes.
std::string frame_check(const TempDir& d, const std::string& par, const std::string& keyword) {
  const std::string py = "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\n" +
                         "import numpy as np, gemmi\nimport constraints_symplm_reference as ref\n"
                         "text = open('" + d.str() + par + "').read().splitlines()\nkeyword = '" + keyword + "'\n" +
                         kParPy + R"(
si, axes = atoms['Si1']
assert axes[0] == 'bZX', axes
M = np.array(cell.orthogonalization_matrix.tolist())
u = [M @ (place(s) - si) for s in axes[1:3]]
u = [v / np.linalg.norm(v) for v in u]
z = u[0] + u[1]; z /= np.linalg.norm(z)
x = u[0] - (u[0] @ z) * z; x /= np.linalg.norm(x)
F = np.array([x, np.cross(z, x), z])
site = [op for op in cards[1:]
        if np.allclose((lambda d: d - np.round(d))(np.array(op.apply_to_xyz(list(si))) - si), 0, atol=1e-4)]
assert len(site) == 1, len(site)
R = np.array([[v / 24 for v in row] for row in site[0].rot])
L = F @ M @ R @ np.linalg.inv(M) @ F.T
print('axis %.5f' % np.max(np.abs(L - np.diag([-1, -1, 1]))))
funcs = ref.components()
rng = np.random.default_rng(3)
pts = rng.normal(size=(40, 3)); pts /= np.linalg.norm(pts, axis=1)[:, None]
def at(f, p):
    return f(np.arccos(np.clip(p[:, 2], -1, 1)), np.arctan2(p[:, 1], p[:, 0]))
banned = set(ref.forbidden(funcs, ref.GROUPS[keyword], pts))
moved = [i for i, f in enumerate(funcs, start=1)
         if i not in banned and np.max(np.abs(at(f, pts @ L.T) - at(f, pts))) > 1e-3 * np.max(np.abs(at(f, pts)))]
print('moved', len(moved), *moved)
)";
  return run_python(py, d.path());
}

TEST(SiteAxes, BothQuartzHandsPutTheSiliconFrameOnItsTwofoldAxis) {
  const Quartz hands[] = {{"q121", "P 31 2 1", "0.4697 0 0.333333", "0.4135 0.2669 0.214233"},
                          {"q221", "P 32 2 1", "0.5303 0 0.666667", "0.5865 0.7331 0.785767"}};
  std::string keywords[2];
  for (int h = 0; h < 2; ++h) {
    const Quartz& q = hands[h];
    SCOPED_TRACE(q.group);
    TempDir d(std::string("import_siteaxes_") + q.file + "_");
    d.write(std::string(q.file) + ".cif", quartz_cif(q));
    const ImportRun r = run_import(d, std::string(q.file) + ".cif C " + q.file + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(log.find("no local-symmetry keyword holds"), std::string::npos) << log;
    const size_t at = log.find(" SYMPLM  ");
    ASSERT_NE(at, std::string::npos) << log;
    std::istringstream line(log.substr(at + 9, log.find('\n', at) - at - 9));
    std::string name;
    line >> keywords[h] >> name;
    ASSERT_EQ(name, "Si1") << log;

    std::istringstream check(frame_check(d, std::string(q.file) + ".par", keywords[h]));
    std::string word;
    double off = 1.0;
    int moved = -1;
    check >> word >> off >> word >> moved;
    EXPECT_LT(off, 1e-3) << check.str();
    EXPECT_EQ(moved, 0) << check.str();

    // The refinement program's symmetry constraints take the frame as it is.
    d.write("s.inp", std::string("FILE PARA ") + q.file + ".par\nFILE CONS CONS.txt\nPREP CONS SYMP\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "s.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    EXPECT_EQ(d.slurp("zerna.out").find("no local-symmetry keyword holds"), std::string::npos);
    EXPECT_NE(d.slurp("CONS.txt").find("\nSYMPLM " + keywords[h]), std::string::npos) << d.slurp("CONS.txt");
  }
  EXPECT_EQ(keywords[0], keywords[1]);
}

// [Ni(H2O)6][SiF6] in R -3 (hexagonal axes), hand-made coordinates: Ni and
// Si on -3 sites, each in a regular octahedron, so the first shell reads
// as Oh.
const char* const kNiSiF6 =
    "data_nisif6\n_cell_length_a 9.31\n_cell_length_b 9.31\n_cell_length_c 9.55\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 120\n_symmetry_space_group_name_H-M 'R -3'\n"
    "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
    "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nNi1 Ni 0 0 0 0.015\nSi1 Si 0 0 0.5 0.015\n"
    "O1 O 0.19508 0.03605 0.12393 0.015\nH1 H 0.19944 0.03686 0.22438 0.03\nH2 H 0.30194 0.05580 0.09415 0.03\n"
    "F1 F 0.09758 -0.07190 0.39843 0.015\n";

// For each atom named: the components of l = 1..4 its site allows in its
// written frame (site operators of gemmi's group) and whether they are
// exactly those its keyword leaves free; then data.hkl, spherical IT92
// intensities to s = 0.5 (only the normal matrix matters here).
std::string octahedra_check(const TempDir& d, const std::string& par, const std::string& pairs) {
  const std::string py = "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\n" +
                         "import numpy as np, gemmi\nimport constraints_symplm_reference as ref\nimport os\nos.chdir('" +
                         d.str() + "')\ntext = open('" + par + "').read().splitlines()\npairs = '" + pairs + "'.split()\n" +
                         kParPy + R"(
ops = list(gemmi.SpaceGroup('R -3').operations())
M = np.array(cell.orthogonalization_matrix.tolist())
funcs = ref.components()
rng = np.random.default_rng(3)
pts = rng.normal(size=(40, 3)); pts /= np.linalg.norm(pts, axis=1)[:, None]
for name, keyword in zip(pairs[0::2], pairs[1::2]):
    x, axes = atoms[name]
    assert axes[0] == '3ZX', axes
    u = [M @ (place(s) - x) for s in axes[1:4]]
    u = [v / np.linalg.norm(v) for v in u]
    z = u[0] + u[1] + u[2]; z /= np.linalg.norm(z)
    xa = u[0] - (u[0] @ z) * z; xa /= np.linalg.norm(xa)
    F = np.array([xa, np.cross(z, xa), z])
    site = [op for op in ops
            if np.allclose((lambda e: e - np.round(e))(np.array(op.apply_to_xyz(list(x))) - x), 0, atol=1e-4)]
    L = [F @ M @ np.array([[v / 24 for v in row] for row in op.rot]) @ np.linalg.inv(M) @ F.T for op in site]
    allowed = set(range(1, 25)) - set(ref.forbidden(funcs, L, pts))
    free = set(range(1, 25)) - set(ref.forbidden(funcs, ref.GROUPS[keyword], pts))
    print(name, len(site), len(allowed), int(allowed == free))
st = gemmi.read_small_structure('in.cif')
sg = st.find_spacegroup()
asu = gemmi.ReciprocalAsu(sg)
with open('data.hkl', 'w') as fd:
    for h in range(-10, 11):
        for k in range(-10, 11):
            for l in range(-10, 11):
                if (h, k, l) == (0, 0, 0) or not asu.is_in([h, k, l]) or sg.operations().is_systematically_absent([h, k, l]):
                    continue
                s = 0.5 / st.cell.calculate_d([h, k, l])
                if s > 0.5:
                    continue
                F = 0j
                for a in st.sites:
                    f = a.element.it92.calculate_sf(s * s) * np.exp(-8 * np.pi ** 2 * a.u_iso * s * s)
                    for op in sg.operations():
                        F += f * np.exp(2j * np.pi * np.dot([h, k, l], op.apply_to_xyz(a.fract.tolist())))
                I = abs(F) ** 2
                fd.write('%4d%4d%4d %14.4f %12.4f\n' % (h, k, l, I, 0.01 * I + 0.5))
)";
  return run_python(py, d.path());
}

TEST(SiteAxes, OctahedraOnMinusThreeSitesTakeTheThreefoldFrame) {
  TempDir d("import_siteaxes_nisif6_");
  d.write("in.cif", kNiSiF6);
  const ImportRun r = run_import(d, "in.cif C m.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("Import2Zerna.log");
  EXPECT_EQ(log.find("no local-symmetry keyword holds"), std::string::npos) << log;
  std::map<std::string, std::string> keyword = symplm_keywords(log);
  EXPECT_EQ(keyword["Ni1"], "3zin") << log;
  EXPECT_EQ(keyword["Si1"], "3zin") << log;
  const std::string pairs = "Ni1 " + keyword["Ni1"] + " Si1 " + keyword["Si1"];
  // Six site operators; P20, P40, P43+ and P43- allowed, and exactly those free.
  const std::string check = octahedra_check(d, "m.par", pairs);
  EXPECT_NE(check.find("Ni1 6 4 1\n"), std::string::npos) << check;
  EXPECT_NE(check.find("Si1 6 4 1\n"), std::string::npos) << check;

  // A multipolar step with the generated symmetry constraints: nothing the
  // site forbids is left free, so the normal matrix is not singular.
  d.write("z.inp", "FILE TABL " + zerna::cmdtest::data_file("zerna.tab") + "\nFILE WAVE " +
                       zerna::cmdtest::data_file("WAVEF") + "\nFILE PARA m.par\nHKLI I\nFILE DATA data.hkl\n"
                       "FILE CONS CONS.txt\nPREP CONS FIXY\nPREP CONS SYMP\nSELE SCA\nREFI LS 2\nSELE SCA VAL + PLM NOH\n"
                       "REFI LS 1\nWRIT RFAC\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
  EXPECT_EQ(z.status, 0) << z.console;
  EXPECT_EQ(z.console.find("Singular"), std::string::npos) << z.console;
  const std::string cons = d.slurp("CONS.txt");
  EXPECT_NE(cons.find("\nSYMPLM 3zin     Ni1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("\nSYMPLM 3zin     Si1"), std::string::npos) << cons;
}

// Yttrium aluminium garnet in I a -3 d, hand-made close to Euler & Bruce
// (1965), Acta Cryst. 19, 971: Y on the 222 site 24c between two Al2
// across its two-fold axis, in line with it. Those two leave no frame, so
// the import builds Y's axes on two neighbours; the refinement program's
// symmetry constraints must take that frame, not call it non-standard and
// send the user back to an import that gives it again.
TEST(SiteAxes, GarnetYttriumBetweenTwoAlignedPartnersKeepsItsFrame) {
  TempDir d("import_siteaxes_garnet_");
  d.write("in.cif",
          "data_yag\n_cell_length_a 12.0\n_cell_length_b 12.0\n_cell_length_c 12.0\n_cell_angle_alpha 90\n"
          "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'I a -3 d'\n"
          "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
          "Y1 Y 0.125 0 0.25 0.004\nAl1 Al 0 0 0 0.0035\nAl2 Al 0.375 0 0.25 0.004\n"
          "O1 O -0.0306 0.0512 0.15 0.0055\n");
  const ImportRun r = run_import(d, "in.cif C m.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("Import2Zerna.log");
  ASSERT_NE(log.find("atom Y1: its axis atoms lie in line with it"), std::string::npos) << log;
  const size_t at = log.find(" SYMPLM  ");
  ASSERT_NE(at, std::string::npos) << log;
  std::istringstream line(log.substr(at + 9));
  std::string keyword, name;
  line >> keyword >> name;
  ASSERT_EQ(name, "Y1") << log;

  // Every multipole the keyword leaves free is one the site's four
  // operators (gemmi's group) leave unchanged in the written ZX frame, and
  // every one they leave unchanged is free (4mmz in a frame on two Al fixed
  // P22+, P32- and P42+).
  const std::string py = "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\n" +
                         "import numpy as np, gemmi\nimport constraints_symplm_reference as ref\n"
                         "text = open('" + d.str() + "m.par').read().splitlines()\nkeyword = '" + keyword + "'\n" +
                         kParPy + R"(
x, axes = atoms['Y1']
assert axes[0] == 'ZX', axes
M = np.array(cell.orthogonalization_matrix.tolist())
z = M @ (place(axes[1]) - x); z /= np.linalg.norm(z)
v = M @ (place(axes[2]) - x)
xa = v - (v @ z) * z; xa /= np.linalg.norm(xa)
F = np.array([xa, np.cross(z, xa), z])
site = [op for op in gemmi.SpaceGroup('I a -3 d').operations()
        if np.allclose((lambda e: e - np.round(e))(np.array(op.apply_to_xyz(list(x))) - x), 0, atol=1e-4)]
L = [F @ M @ np.array([[c / 24 for c in row] for row in op.rot]) @ np.linalg.inv(M) @ F.T for op in site]
funcs = ref.components()
rng = np.random.default_rng(3)
pts = rng.normal(size=(40, 3)); pts /= np.linalg.norm(pts, axis=1)[:, None]
allowed = set(range(1, 25)) - set(ref.forbidden(funcs, L, pts))
free = set(range(1, 25)) - set(ref.forbidden(funcs, ref.GROUPS[keyword], pts))
print('site', len(site), 'held', int(free <= allowed), 'all', int(free == allowed))
)";
  EXPECT_NE(run_python(py, d.path()).find("site 4 held 1 all 1"), std::string::npos);

  d.write("s.inp", "FILE PARA m.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "s.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string out = d.slurp("zerna.out");
  for (const char* wrong : {"no local-symmetry keyword holds", "not standard/optimal", "re-Import2Zerna"})
    EXPECT_EQ(out.find(wrong), std::string::npos) << wrong;
  EXPECT_NE(d.slurp("CONS.txt").find("\nSYMPLM " + keyword + std::string(8 - std::min<size_t>(8, keyword.size()), ' ') + " Y1"), std::string::npos)
      << d.slurp("CONS.txt");
}

// Corundum, alpha-Al2O3 in R -3 c (hexagonal axes), hand-made close to
// Lewis, Schwarzenbach & Flack (1982), Acta Cryst. A38, 733: Al on the
// three-fold with six O and an Al across the shared face at 2.65 A, seven
// partners. The import's frame on the O triangle about the axis is the one
// PREP CONS SYMP and a re-import must find again, not one to re-import for;
// a hand-edited frame off the axis still draws the advice.
TEST(SiteAxes, CorundumAluminiumWithSevenPartnersKeepsItsThreefoldFrame) {
  TempDir d("import_siteaxes_corundum_");
  d.write("in.cif",
          "data_corundum\n_cell_length_a 4.759\n_cell_length_b 4.759\n_cell_length_c 12.991\n_cell_angle_alpha 90\n"
          "_cell_angle_beta 90\n_cell_angle_gamma 120\n_symmetry_space_group_name_H-M 'R -3 c'\n"
          "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
          "Al1 Al 0 0 0.3521 0.003\nO1 O 0.3064 0 0.25 0.004\n");
  ASSERT_EQ(run_import(d, "in.cif C m.par").status, 0);
  const std::string par = d.slurp("m.par");

  // The three axis atoms lie at one distance from Al about the c axis.
  const std::string py = "import numpy as np, gemmi\ntext = open('" + d.str() + "m.par').read().splitlines()\n" +
                         kParPy + R"(
x, axes = atoms['Al1']
M = np.array(cell.orthogonalization_matrix.tolist())
v = np.array([M @ (place(s) - x) for s in axes[1:4]])
c = v.mean(axis=0)
print(axes[0], 'round', int(np.ptp(np.linalg.norm(v, axis=1)) < 1e-3), 'along c', int(np.linalg.norm(c[:2]) < 1e-3 * abs(c[2])))
)";
  ASSERT_NE(run_python(py, d.path()).find("3ZX round 1 along c 1"), std::string::npos) << par;

  d.write("s.inp", "FILE PARA m.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nFILE REST REST.txt\nPREP REST SYMP\nEXIT\n");
  ASSERT_EQ(zerna::testsupport::run_zerna(d, "s.inp").status, 0);
  std::string out = d.slurp("zerna.out");
  for (const char* wrong : {"not standard/optimal", "re-Import2Zerna"}) EXPECT_EQ(out.find(wrong), std::string::npos) << wrong;
  EXPECT_NE(d.slurp("CONS.txt").find("\nSYMPLM 3z       Al1"), std::string::npos) << d.slurp("CONS.txt");
  EXPECT_NE(d.slurp("REST.txt").find("\nRSYMUL 3z       Al1"), std::string::npos) << d.slurp("REST.txt");

  // Importing the written file again finds the same axes.
  ASSERT_EQ(run_import(d, "m.par M m2.par", "\n\n\n\n\n\n\n\n").status, 0);
  EXPECT_EQ(d.slurp("Import2Zerna.log").find("differ from the input's"), std::string::npos) << d.slurp("Import2Zerna.log");

  // Z on the bisector of two Al-O bonds: off the three-fold.
  const std::string line = "\n3ZX  O1        O1_SYM55502 O1_SYM55504";
  const size_t at = par.find(line);
  ASSERT_NE(at, std::string::npos) << par;
  d.write("m.par", std::string(par).replace(at, line.size(), "\nbZX  O1        O1_SYM55502            "));
  d.write("s.inp", "FILE PARA m.par\nFILE CONS CONS2.txt\nPREP CONS SYMP\nEXIT\n");
  ASSERT_EQ(zerna::testsupport::run_zerna(d, "s.inp").status, 0);
  out = d.slurp("zerna.out");
  EXPECT_NE(out.find("Local Axes for    1   atoms are not standard/optimal"), std::string::npos) << out;
  EXPECT_NE(out.find("re-Import2Zerna"), std::string::npos);
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Hexamethylenetetramine in I -4 3 m, hand-made coordinates close to the
// published structure (a = 7.02 A): N on the 3m site 8c, C on the mm2 site
// 12e, H on the mirror 24g.
const char* const kHmt =
    "data_hmt\n_cell_length_a 7.02\n_cell_length_b 7.02\n_cell_length_c 7.02\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'I -4 3 m'\n"
    "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
    "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nN1 N 0.1234 0.1234 0.1234 0.02\n"
    "C1 C 0.2380 0 0 0.02\nH1 H 0.0890 0.0890 -0.3210 0.035\n";

// Spherical IT92 intensities of in.cif to s = smax (gemmi), each atom with
// the weight 1 / (order of its site), one line per orbit of the point group
// (Friedel mates apart).
std::string hmt_data(const TempDir& d, const std::string& file, double smax) {
  return run_python("import numpy as np, gemmi, os\nos.chdir('" + d.str() + "')\nsmax = " + std::to_string(smax) +
                        "\nout = '" + file + R"('
st = gemmi.read_small_structure('in.cif')
ops = list(st.find_spacegroup().operations())
seen = set()
with open(out, 'w') as fd:
    for h in range(-14, 15):
        for k in range(-14, 15):
            for l in range(-14, 15):
                hkl = (h, k, l)
                if hkl == (0, 0, 0) or hkl in seen or 0.5 / st.cell.calculate_d(list(hkl)) > smax:
                    continue
                if st.find_spacegroup().operations().is_systematically_absent(list(hkl)):
                    continue
                seen |= {tuple(op.apply_to_hkl(list(hkl))) for op in ops}
                s = 0.5 / st.cell.calculate_d(list(hkl))
                F = 0j
                for a in st.sites:
                    x = np.array(a.fract.tolist())
                    order = sum(1 for op in ops if np.allclose((lambda e: e - np.round(e))(np.array(op.apply_to_xyz(list(x))) - x), 0, atol=1e-4))
                    f = a.element.it92.calculate_sf(s * s) * np.exp(-8 * np.pi ** 2 * a.u_iso * s * s) / order
                    for op in ops:
                        F += f * np.exp(2j * np.pi * np.dot(hkl, op.apply_to_xyz(a.fract.tolist())))
                fd.write('%4d%4d%4d %14.4f %12.4f\n' % (h, k, l, abs(F) ** 2, 0.01 * abs(F) ** 2 + 0.5))
print(len(seen))
)",
                    d.path());
}

// A hand-made ferrocene-like Fe(C5H5)2 in P 21/c, Fe on the inversion
// centre, staggered rings (Fe-C 2.05, C-C 1.42, C-H 1.08 A). Each ring
// carbon lies on the molecule's mirror through Fe, itself and its hydrogen,
// which exchanges its two ring neighbours (numpy below). Its four partners
// are no stereocentre although Fe and the ring bond close three-membered
// cycles: every ring carbon alike, in the import's log and in a fresh
// Zerna's PREP CONS SYMP, gets the mirror normal to its X axis.
TEST(SiteAxes, MetalloceneRingCarbonsAllKeepTheirMirror) {
  TempDir d("import_siteaxes_ferrocene_");
  const std::string cif =
      "data_fc\n_cell_length_a 11.8\n_cell_length_b 8.6\n_cell_length_c 7.6\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 106.0\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1 21/c 1'\n"
      "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
      "Fe1 Fe 0 0 0 0.015\nC1 C 0.103127 0.170161 -0.065374 0.020\nC2 C 0.166348 0.090670 0.095531 0.020\n"
      "C3 C 0.172338 -0.068925 0.051024 0.020\nC4 C 0.112820 -0.088069 -0.137389 0.020\n"
      "C5 C 0.070045 0.059695 -0.209327 0.020\nH1 H 0.083628 0.293059 -0.076342 0.030\n"
      "H2 H 0.203374 0.142494 0.228429 0.030\nH3 H 0.214721 -0.159794 0.144126 0.030\n"
      "H4 H 0.101987 -0.196053 -0.212746 0.030\nH5 H 0.020967 0.083825 -0.349003 0.030\n";
  d.write("fc.cif", cif);
  const std::string mirror = run_python(
      "import numpy as np, gemmi\ns = gemmi.read_small_structure('" + d.str() + "fc.cif')\n"
      "p = {a.label: np.array(s.cell.orthogonalize(a.fract).tolist()) for a in s.sites}\n"
      "worst = 0\nfor i in range(1, 6):\n"
      "    c, h, a, b = p['C%d' % i], p['H%d' % i], p['C%d' % (i % 5 + 1)], p['C%d' % ((i + 3) % 5 + 1)]\n"
      "    n = np.cross(c - p['Fe1'], h - p['Fe1']); n /= np.linalg.norm(n)\n"
      "    worst = max(worst, np.linalg.norm(a - 2 * np.dot(a - c, n) * n - b))\n"
      "print('%.4f' % worst)\n",
      d.path());
  ASSERT_TRUE(!mirror.empty() && std::isdigit(static_cast<unsigned char>(mirror[0]))) << mirror;
  ASSERT_LT(std::stod(mirror), 1e-3) << mirror;

  const ImportRun r = run_import(d, "fc.cif C fc.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("Import2Zerna.log");
  std::map<std::string, std::string> keyword = symplm_keywords(log);
  EXPECT_EQ(keyword["Fe1"], "in") << log;
  d.write("z.inp", "FILE PARA fc.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string cons = d.slurp("CONS.txt");
  for (const char* c : {"C1", "C2", "C3", "C4", "C5"}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(keyword[c], "mx") << log;
    EXPECT_NE(cons.find("\nSYMPLM mx       " + std::string(c) + " "), std::string::npos) << cons;
  }
}

// The automatic multipolar strategy asks for data to s = 0.8 A^-1: it must
// judge the reflections it refines against, not a limit never set (it
// stopped every run with "SinTheta/Lambda= 0.000").
TEST(SiteAxes, AutomaticRefinementJudgesTheResolutionOfItsData) {
  TempDir d("import_siteaxes_hmt_");
  d.write("in.cif", kHmt);
  const ImportRun r = run_import(d, "in.cif C m.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("Import2Zerna.log");
  EXPECT_NE(log.find(" SYMPLM  3m     N1"), std::string::npos) << log;
  EXPECT_NE(log.find(" SYMPLM  mxmy   C1"), std::string::npos) << log;
  hmt_data(d, "high.hkl", 0.85);
  hmt_data(d, "low.hkl", 0.70);
  const std::string tables = "FILE TABL " + zerna::cmdtest::data_file("zerna.tab") + "\nFILE WAVE " +
                             zerna::cmdtest::data_file("WAVEF") + "\n";
  struct Case {
    const char* data;
    int status;
    const char* seen;
  } cases[] = {{"high.hkl", 0, "step #9 :: AUTO REFI  Final refinement"}, {"low.hkl", 1, "SinTheta/Lambda=   0.6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    d.write("a.inp", tables + "FILE PARA m.par\nHKLI I\nFILE DATA " + c.data +
                         "\nFILE CONS CONS.txt\nFILE REST REST.txt\nPREP CONS FIXY\nAUTO REFI\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "a.inp");
    EXPECT_EQ(z.status, c.status) << z.console;
    const std::string out = d.slurp("zerna.out");
    EXPECT_NE(out.find(c.seen), std::string::npos) << z.console;
    EXPECT_EQ(out.find("SinTheta/Lambda=   0.000"), std::string::npos);
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Hand-made two-atom asymmetric units: hydrogen peroxide (O-O 1.47, O-H
// 0.97 A, H-O-O 100 degrees) with its O-O bond halved by the 2-fold of
// P2/c (dihedral 110), by the mirror of P2_1/m (cis) and by an inversion
// centre of P-1 (trans), and water with its oxygen on the 2-fold of P2/c.
// Each oxygen's second neighbour is an image of an atom of the asymmetric
// unit; the hydrogen, a dipole atom, once stopped the import on a missing
// atom 3. Through .res and CIF, Zerna must build every frame: orthonormal,
// right-handed, on the neighbours gemmi finds.
TEST(SiteAxes, TwoAtomAsymmetricUnitsTakeImagesAsAxisAtoms) {
  TempDir d("import_two_atoms_");
  const std::string gen = "import os\nos.chdir('" + d.str() + R"(')
import gemmi, math
import numpy as np
def write(name, cell, hm, symm, atoms):
    at = [(l, e, cell.fractionalize(gemmi.Position(*p)).tolist()) for l, e, p in atoms]
    with open(name + '.cif', 'w') as o:
        o.write('data_%s\n' % name)
        for k, v in zip(('length_a', 'length_b', 'length_c', 'angle_alpha', 'angle_beta', 'angle_gamma'), cell.parameters):
            o.write('_cell_%s %.4f\n' % (k, v))
        o.write("_space_group_name_H-M_alt '%s'\nloop_\n_space_group_symop_operation_xyz\n" % hm)
        for op in gemmi.SpaceGroup(hm).operations(): o.write("'%s'\n" % op.triplet())
        o.write('loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n'
                '_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n')
        for l, e, f in at: o.write('%s %s %.6f %.6f %.6f 0.02\n' % (l, e, *f))
    if symm is None: return
    with open(name + '.res', 'w') as o:
        o.write('TITL %s\nCELL 0.71073 %.4f %.4f %.4f %.3f %.3f %.3f\nZERR 2 0.001 0.001 0.001 0 0 0\nLATT 1\n'
                % (name, *cell.parameters))
        for s in symm: o.write('SYMM ' + s + '\n')
        o.write('SFAC O H\nUNIT 4 4\nFVAR 1.0\n')
        for l, e, f in at: o.write('%s %d %.6f %.6f %.6f 11.00000 0.02\n' % (l, 1 if e == 'O' else 2, *f))
        o.write('HKLF 4\nEND\n')
def peroxide(m, u, v):
    # O-O along u about the midpoint m; the O-H bond 100 degrees from O1->O2, turned by v
    t = math.radians(100.0)
    o1 = m + 0.735 * u
    return [('O1', 'O', o1), ('H1', 'H', o1 + 0.97 * (-math.cos(t) * u + math.sin(t) * v))]
def cart(cell, f): return np.array(cell.orthogonalize(gemmi.Fractional(*f)).tolist())
x, y, z = np.eye(3)
c = gemmi.UnitCell(6.0, 5.0, 7.0, 90, 100, 90)
p = math.radians(55.0)
write('p2c', c, 'P 1 2/c 1', ['-X, Y, 1/2-Z'], peroxide(cart(c, (0, 0.3, 0.25)), x, math.cos(p) * y + math.sin(p) * z))
c = gemmi.UnitCell(5.5, 6.0, 4.5, 90, 105, 90)
write('p21m', c, 'P 1 21/m 1', ['-X, 1/2+Y, -Z'], peroxide(cart(c, (0.3, 0.25, 0.2)), y, x))
c = gemmi.UnitCell(4.5, 5.0, 5.5, 95, 100, 105)
write('p1', c, 'P -1', [], peroxide(np.zeros(3), x, y))
c = gemmi.UnitCell(6.0, 5.0, 7.0, 90, 100, 90)
o = cart(c, (0, 0.1, 0.25))
h = math.radians(104.5 / 2)
write('water', c, 'P 1 2/c 1', None, [('O1', 'O', o), ('H1', 'H', o + 0.96 * (math.sin(h) * x + math.cos(h) * y))])
print('WRITTEN')
)";
  ASSERT_NE(run_python(gen, d.path()).find("WRITTEN"), std::string::npos);
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  const std::vector<std::pair<std::string, char>> inputs = {{"p2c.res", 'S'},  {"p2c.cif", 'C'}, {"p21m.res", 'S'},
                                                            {"p21m.cif", 'C'}, {"p1.res", 'S'},  {"p1.cif", 'C'},
                                                            {"water.cif", 'C'}};
  std::string runs;
  for (const auto& [file, format] : inputs) {
    SCOPED_TRACE(file);
    const std::string stem = file.substr(0, file.find('.')) + "_" + file.substr(file.find('.') + 1);
    const ImportRun r = run_import(d, file + " " + format + " " + stem + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("too large"), std::string::npos) << r.console;
    d.write("a.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA " + stem + ".par\nWRIT AXES\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "a.inp");
    ASSERT_EQ(z.status, 0) << z.console << d.slurp("zerna.out");
    EXPECT_EQ(d.slurp("zerna.out").find("short"), std::string::npos) << d.slurp("zerna.out");
    d.write(stem + ".frames", d.slurp("zerna.check"));
    runs += "('" + file.substr(0, file.find('.')) + "', '" + stem + "'), ";
  }
  // Frames of the check file (fractional components of unit vectors) in
  // Cartesian: Z of H1 towards O1; the plane of O1's two nearest
  // neighbours holds O1's X and Y, and H1's Z and X.
  const std::string check = "import os\nos.chdir('" + d.str() + R"(')
import gemmi
import numpy as np
for src, stem in [)" + runs + R"(]:
    ss = gemmi.read_small_structure(src + '.cif')
    ss.setup_cell_images()
    pos = {s.label: np.array(ss.cell.orthogonalize(s.fract).tolist()) for s in ss.sites}
    near = []
    for s in ss.sites:
        for op in ss.find_spacegroup().operations():
            f = np.array(op.apply_to_xyz(s.fract.tolist()))
            for t in np.ndindex(3, 3, 3):
                q = np.array(ss.cell.orthogonalize(gemmi.Fractional(*(f + np.array(t) - 1 - np.floor(f)))).tolist())
                if 0.1 < np.linalg.norm(q - pos['O1']) < 2.0: near.append((np.linalg.norm(q - pos['O1']), tuple(q)))
    near = sorted(set(near))
    assert len(near) >= 2, (stem, near)
    n1, n2 = (np.array(p) for _, p in near[:2])
    normal = np.cross(n1 - pos['O1'], n2 - pos['O1'])
    normal /= np.linalg.norm(normal)
    lines = open(stem + '.frames').read().split('LOCAL AXES  : 3 VECTORS')[1].splitlines()
    orth = np.array(ss.cell.orth.mat.tolist())
    frames = {}
    for l in lines:
        w = l.split()
        if len(w) == 12 and w[-1] in ('O1', 'H1'): frames[w[-1]] = [orth @ np.array(w[1 + 3 * k:4 + 3 * k], float) for k in range(3)]
    assert set(frames) == {'O1', 'H1'}, (stem, lines[:8])
    for name, (X, Y, Z) in frames.items():
        F = np.array([X, Y, Z])
        assert np.allclose(F @ F.T, np.eye(3), atol=0.03), (stem, name, F @ F.T)
        assert abs(np.linalg.det(F) - 1) < 0.05, (stem, name, np.linalg.det(F))
    X, Y, Z = frames['O1']
    assert abs(X @ normal) < 0.03 and abs(Y @ normal) < 0.03, (stem, 'O1', X @ normal, Y @ normal)
    X, Y, Z = frames['H1']
    oh = (pos['O1'] - pos['H1']) / np.linalg.norm(pos['O1'] - pos['H1'])
    assert Z @ oh > 0.999, (stem, 'H1', Z @ oh)
    assert abs(X @ normal) < 0.03, (stem, 'H1', X @ normal)
print('FRAMES-OK')
)";
  const std::string out = run_python(check, d.path());
  EXPECT_NE(out.find("FRAMES-OK"), std::string::npos) << out;
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// A cell of `group` holding `atoms` (label, element, x, y, z lines).
std::string small_cif(const std::string& cell, const std::string& group, const std::string& atoms) {
  std::istringstream c(cell);
  std::string v[6];
  for (std::string& x : v) c >> x;
  return "data_small\n_cell_length_a " + v[0] + "\n_cell_length_b " + v[1] + "\n_cell_length_c " + v[2] +
         "\n_cell_angle_alpha " + v[3] + "\n_cell_angle_beta " + v[4] + "\n_cell_angle_gamma " + v[5] +
         "\n_symmetry_space_group_name_H-M '" + group +
         "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" + atoms;
}

// An atom whose one neighbour is its bonded partner or its own image, on
// a site of too low an order for a frame on its images: a diatomic of two
// atoms in P 1, a chlorine molecule across an inversion centre of P -1,
// and solid iodine (hand made in C m c e: I on 8f, bonded to its image
// across the centre). The import stopped there and asked for symmetry
// codes; it must give the frame itself, Z along the bond and X towards a
// neighbouring molecule, as it does for a linear molecule. Zerna builds
// every frame: orthonormal, right-handed, Z on the neighbour gemmi finds.
TEST(SiteAxes, AtomWithOneNeighbourTakesXFromANeighbouringMolecule) {
  const struct {
    const char *name, *cif_cell, *group, *atoms;
  } cases[] = {
      {"n2_p1", "5.0 5.5 6.0 90 95 90", "P 1", "N1 N 0.1 0.2 0.3 0.02\nN2 N 0.3 0.2 0.3 0.02\n"},
      {"cl2_pm1", "5.0 5.5 6.0 90 95 90", "P -1", "Cl1 Cl 0.2 0.05 0.05 0.02\n"},
      {"i2_cmce", "7.136 4.686 9.784 90 90 90", "C m c e", "I1 I 0 0.1543 0.1174 0.02\n"},
  };
  TempDir d("import_one_neighbour_");
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  std::string names;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = c.name;
    d.write(stem + ".cif", small_cif(c.cif_cell, c.group, c.atoms));
    const ImportRun r = run_import(d, stem + ".cif C " + stem + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
    ASSERT_TRUE(d.exists(stem + ".par")) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_NE(log.find(": one neighbour only: Z towards "), std::string::npos) << log;
    d.write("a.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA " + stem + ".par\nWRIT AXES\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "a.inp");
    ASSERT_EQ(z.status, 0) << z.console << d.slurp("zerna.out");
    EXPECT_EQ(d.slurp("zerna.out").find("short"), std::string::npos) << d.slurp("zerna.out");
    d.write(stem + ".frames", d.slurp("zerna.check"));
    names += "'" + stem + "', ";
  }
  const std::string check = "import os\nos.chdir('" + d.str() + R"(')
import gemmi
import numpy as np
for stem in [)" + names + R"(]:
    ss = gemmi.read_small_structure(stem + '.cif')
    ss.setup_cell_images()
    orth = np.array(ss.cell.orth.mat.tolist())
    lines = open(stem + '.frames').read().split('LOCAL AXES  : 3 VECTORS')[1].splitlines()
    frames = {}
    for l in lines:
        w = l.split()
        if len(w) == 12: frames[w[-1]] = [orth @ np.array(w[1 + 3 * k:4 + 3 * k], float) for k in range(3)]
    assert set(frames) == {s.label for s in ss.sites}, (stem, lines[:8])
    for s in ss.sites:
        p = orth @ np.array(s.fract.tolist())
        near = []
        for t in ss.sites:
            for op in ss.find_spacegroup().operations():
                f = np.array(op.apply_to_xyz(t.fract.tolist()))
                for c in np.ndindex(3, 3, 3):
                    q = orth @ (f + np.array(c) - 1 - np.floor(f - s.fract.tolist() + 0.5))
                    if 0.1 < np.linalg.norm(q - p): near.append((round(np.linalg.norm(q - p), 4), tuple(np.round(q, 4))))
        near = sorted(set(near))
        assert near[0][0] < 2.9 and near[1][0] - near[0][0] > 0.5, (stem, s.label, near[:2])
        bond = (np.array(near[0][1]) - p) / near[0][0]
        F = np.array(frames[s.label])
        assert np.allclose(F @ F.T, np.eye(3), atol=0.03), (stem, s.label, F @ F.T)
        assert abs(np.linalg.det(F) - 1) < 0.05, (stem, s.label, np.linalg.det(F))
        assert F[2] @ bond / np.linalg.norm(F[2]) > 0.9995, (stem, s.label, F[2], bond)
print('FRAMES-OK')
)";
  const std::string out = run_python(check, d.path());
  EXPECT_NE(out.find("FRAMES-OK"), std::string::npos) << out;
}

// An atom with no neighbour at all, not even an image of its own (one
// atom in P 1): no frame can be made, and the import stops, saying so
// once (it was reported twice, and waited twice for <return>). The
// iodine of C m c e with the codes of its surroundings, as the message
// asks, goes on.
TEST(SiteAxes, LoneAtomStopsOnceAndIodineGoesOnWithCodes) {
  TempDir d("import_iodine_");
  d.write("ar.cif", small_cif("5.0 5.5 6.0 90 95 90", "P 1", "Ar1 Ar 0.1 0.2 0.3 0.02\n"));
  const ImportRun bare = run_import(d, "ar.cif C ar.par");
  EXPECT_NE(bare.status, 0);
  EXPECT_NE(bare.console.find("NO NEIGHBOURS TO DEFINE THE LOCAL AXES OF ATOM Ar1"), std::string::npos) << bare.console;
  const std::string log = d.slurp("Import2Zerna.log");
  EXPECT_EQ(log.find("ERROR DETECTED"), log.rfind("ERROR DETECTED")) << log;
  EXPECT_FALSE(d.exists("ar.par"));

  d.write("i2.cif", small_cif("7.136 4.686 9.784 90 90 90", "C m c e", "I1 I 0 0.1543 0.1174 0.02\n"));
  const ImportRun coded = run_import(d, "i2.cif C i2.par \"'55551 55502 55503 55504 55552 55553 55554'\"");
  ASSERT_EQ(coded.status, 0) << coded.console;
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("a.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA i2.par\nWRIT AXES\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "a.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  EXPECT_EQ(d.slurp("zerna.out").find("short"), std::string::npos) << d.slurp("zerna.out");
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Olivine-like (Mg0.9Fe0.1)2SiO4 in P n m a, hand made: Mg and Fe share the
// inversion centre 4a (M1) and the mirror site 4c (M2).
std::string olivine_cif(bool iron) {
  std::string cif =
      "data_olivine\n_cell_length_a 10.1920\n_cell_length_b 5.9780\n_cell_length_c 4.7520\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P n m a'\n"
      "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_U_iso_or_equiv\n"
      "Mg1 Mg 0 0 0 0.9 0.006\n";
  if (iron) cif += "Fe1 Fe 0 0 0 0.1 0.006\n";
  cif += "Mg2 Mg 0.2774 0.25 0.9915 0.9 0.006\n";
  if (iron) cif += "Fe2 Fe 0.2774 0.25 0.9915 0.1 0.006\n";
  return cif + "Si1 Si 0.0940 0.25 0.4262 1 0.004\nO1 O 0.0916 0.25 0.7657 1 0.0065\n"
               "O2 O 0.4474 0.25 0.2215 1 0.0062\nO3 O 0.1628 0.0331 0.2777 1 0.007\n";
}

// Each atom's line of the log's bond list, from its arrow on.
std::map<std::string, std::string> bond_list_lines(const std::string& log) {
  std::map<std::string, std::string> out;
  std::istringstream lines(log.substr(std::min(log.size(), log.find("printing List of Covalent Bonds"))));
  for (std::string l; std::getline(lines, l);) {
    std::istringstream w(l);
    std::string nres, res, name, arrow;
    if (w >> nres >> res >> name >> arrow && arrow == "->" && !out.count(name)) out[name] = l.substr(l.find("->"));
  }
  return out;
}

// A site held by two atoms is one partner of its neighbours and one frame:
// the majority atoms keep the partners, axes and local symmetry of the
// same crystal without iron, and each iron atom takes those of the
// magnesium it shares its site with. Without that, iron doubled the
// partner lists (and filled Mg1's eight places) and, heavier, became the
// axis atoms of silicon and oxygen.
TEST(SiteAxes, AtomsSharingOneSiteAreOnePartnerWithOneFrame) {
  TempDir d("import_siteaxes_olivine_");
  d.write("mixed.cif", olivine_cif(true));
  d.write("mg.cif", olivine_cif(false));
  const ImportRun mg = run_import(d, "mg.cif C mg.par");
  ASSERT_EQ(mg.status, 0) << mg.console;
  const std::string mg_log = d.slurp("Import2Zerna.log");
  const ImportRun mixed = run_import(d, "mixed.cif C mixed.par");
  ASSERT_EQ(mixed.status, 0) << mixed.console;
  const std::string log = d.slurp("Import2Zerna.log");

  const auto ref = par_atoms(d.slurp("mg.par"));
  const auto got = par_atoms(d.slurp("mixed.par"));
  ASSERT_EQ(got.size(), 8u);
  const auto ref_keyword = symplm_keywords(mg_log), keyword = symplm_keywords(log);
  const auto ref_bonds = bond_list_lines(mg_log), bonds = bond_list_lines(log);
  for (const auto& [name, a] : ref) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(got.count(name));
    const ParAtom& b = got.at(name);
    EXPECT_EQ(b.axtype + " " + b.ax1 + " " + b.ax2, a.axtype + " " + a.ax1 + " " + a.ax2);
    EXPECT_EQ(keyword.at(name), ref_keyword.at(name));
    EXPECT_EQ(bonds.at(name), ref_bonds.at(name));
    EXPECT_EQ(bonds.at(name).find("Fe"), std::string::npos);
  }
  for (const auto& [fe, mg_atom] : {std::pair<std::string, std::string>{"Fe1", "Mg1"}, {"Fe2", "Mg2"}}) {
    SCOPED_TRACE(fe);
    const ParAtom& f = got.at(fe);
    const ParAtom& m = got.at(mg_atom);
    EXPECT_EQ(f.axtype + " " + f.ax1 + " " + f.ax2, m.axtype + " " + m.ax1 + " " + m.ax2);
    EXPECT_EQ(keyword.at(fe), keyword.at(mg_atom));
    EXPECT_EQ(bonds.at(fe), bonds.at(mg_atom));
  }

  // The metal sites' keywords hold their site operators (gemmi's) in the
  // written frames: -1 on 4a, the mirror normal to b on 4c.
  const std::string py = "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\n" +
                         "import numpy as np, gemmi\nimport constraints_symplm_reference as ref\n"
                         "text = open('" + d.str() + "mixed.par').read().splitlines()\n" + kParPy + R"(
M = np.array(cell.orthogonalization_matrix.tolist())
sg = gemmi.SpaceGroup('P n m a')
groups = dict(ref.GROUPS, **{'in': ref.GROUPS['-1']})
keyword = {l.split()[2]: l.split()[1] for l in open(')" + d.str() + R"(Import2Zerna.log').read().splitlines() if l.startswith(' SYMPLM')}
for name in ('Mg1', 'Fe1', 'Mg2', 'Fe2'):
    x, axes = atoms[name]
    u = [M @ (place(s) - x) for s in axes[1:3]]
    u = [v / np.linalg.norm(v) for v in u]
    z = u[0] + u[1] if axes[0] == 'bZX' else u[0]
    z /= np.linalg.norm(z)
    xa = (u[0] if axes[0] == 'bZX' else u[1]) - ((u[0] if axes[0] == 'bZX' else u[1]) @ z) * z
    xa /= np.linalg.norm(xa)
    F = np.array([xa, np.cross(z, xa), z])
    site = [op for op in sg.operations()
            if np.allclose((lambda t: t - np.round(t))(np.array(op.apply_to_xyz(list(x))) - x), 0, atol=1e-4)]
    held = 0
    for op in site:
        L = F @ M @ np.array([[v / 24 for v in row] for row in op.rot]) @ np.linalg.inv(M) @ F.T
        held += any(np.allclose(L, g, atol=1e-4) for g in groups[keyword[name]])
    print(name, keyword[name], len(site), held)
)";
  const std::string check = run_python(py, d.path());
  EXPECT_NE(check.find("Mg1 in 2 2\n"), std::string::npos) << check;
  EXPECT_NE(check.find("Fe1 in 2 2\n"), std::string::npos) << check;
  EXPECT_NE(check.find("Mg2 mx 2 2\n"), std::string::npos) << check;
  EXPECT_NE(check.find("Fe2 mx 2 2\n"), std::string::npos) << check;
}

// Forsterite, the same crystal without iron: Si1, O1, O2 and Mg2 on the
// mirror normal to b, Mg1 on the inversion centre. O1 ends one Si-O bond
// and SiO4 reads as 3m about Si-O1; a second axis atom off the mirror
// (O3) leaves no axis normal to it, so O1 had no keyword that holds its
// site and Si1 was cut down to cy. Each frame must keep its chemistry's
// keyword and the site, checked with gemmi's site operators in the
// written frames; PREP CONS SYMP and a re-import must take the frames.
TEST(SiteAxes, ForsteriteMirrorAtomsKeepTheirSiteInTheirFrames) {
  TempDir d("import_siteaxes_forsterite_");
  d.write("mg.cif", olivine_cif(false));
  const ImportRun r = run_import(d, "mg.cif C mg.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("Import2Zerna.log");
  EXPECT_EQ(log.find("no local-symmetry keyword holds"), std::string::npos) << log;
  std::map<std::string, std::string> keyword = symplm_keywords(log);
  const std::map<std::string, std::string> expected = {{"Mg1", "in"}, {"Mg2", "mx"}, {"Si1", "3m"},
                                                       {"O1", "mz"},  {"O2", "mz"},  {"O3", "mz"}};
  for (const auto& [name, k] : expected) EXPECT_EQ(keyword[name], k) << name << "\n" << log;

  // Per atom: its keyword, the number of site operators, the free
  // components some site operator changes in the written frame, and the
  // local axis (x, y, z) normal to the site's mirror ('-' for none).
  std::string pairs;
  for (const auto& [name, k] : keyword) pairs += name + " " + k + " ";
  const std::string py = "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\n" +
                         "import numpy as np, gemmi\nimport constraints_symplm_reference as ref\n"
                         "text = open('" + d.str() + "mg.par').read().splitlines()\npairs = '" + pairs + "'.split()\n" +
                         kParPy + R"(
M = np.array(cell.orthogonalization_matrix.tolist())
sg = gemmi.SpaceGroup('P n m a')
groups = dict(ref.GROUPS, **{'in': ref.GROUPS['-1']})
funcs = ref.components()
rng = np.random.default_rng(5)
pts = rng.normal(size=(40, 3)); pts /= np.linalg.norm(pts, axis=1)[:, None]
def at(f, p):
    return f(np.arccos(np.clip(p[:, 2], -1, 1)), np.arctan2(p[:, 1], p[:, 0]))
def unit(v):
    return v / np.linalg.norm(v)
for name, keyword in zip(pairs[0::2], pairs[1::2]):
    x, axes = atoms[name]
    u = [unit(M @ (place(s) - x)) for s in axes[1:3]]
    if axes[0] == 'bZX':
        z = unit(u[0] + u[1]); xa = unit(u[1] - u[0]); F = np.array([xa, np.cross(z, xa), z])
    elif axes[0] == 'ZX':
        z = u[0]; xa = unit(u[1] - (u[1] @ z) * z); F = np.array([xa, np.cross(z, xa), z])
    else:
        assert axes[0] == 'XY', axes
        xa = u[0]; y = unit(u[1] - (u[1] @ xa) * xa); F = np.array([xa, y, np.cross(xa, y)])
    site = [op for op in sg.operations()
            if np.allclose((lambda t: t - np.round(t))(np.array(op.apply_to_xyz(list(x))) - x), 0, atol=1e-4)]
    L = [F @ M @ np.array([[c / 24 for c in row] for row in op.rot]) @ np.linalg.inv(M) @ F.T for op in site]
    banned = set(ref.forbidden(funcs, groups[keyword], pts))
    moved = [i for i, f in enumerate(funcs, start=1) if i not in banned and
             any(np.max(np.abs(at(f, pts @ l.T) - at(f, pts))) > 1e-3 * np.max(np.abs(at(f, pts))) for l in L)]
    normal = '-'
    for l in L:
        for k in range(3):
            if np.allclose(l, np.diag([-1 if j == k else 1 for j in range(3)]), atol=1e-4):
                normal = 'xyz'[k]
    print(name, keyword, len(site), len(moved), normal)
)";
  const std::string check = run_python(py, d.path());
  for (const char* line : {"Mg1 in 2 0 -\n", "Mg2 mx 2 0 x\n", "Si1 3m 2 0 y\n", "O1 mz 2 0 z\n", "O2 mz 2 0 z\n",
                           "O3 mz 1 0 -\n"})
    EXPECT_NE(check.find(line), std::string::npos) << line << check;

  // The refinement program proposes the same keywords in the same axes.
  d.write("s.inp", "FILE PARA mg.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "s.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string out = d.slurp("zerna.out");
  for (const char* wrong : {"no local-symmetry keyword holds", "not standard/optimal", "re-Import2Zerna"})
    EXPECT_EQ(out.find(wrong), std::string::npos) << wrong;
  const std::string cons = d.slurp("CONS.txt");
  EXPECT_NE(cons.find("\nSYMPLM 3m       Si1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("\nSYMPLM mz       O1 "), std::string::npos) << cons;

  // Importing the written file finds its axes again, Mg1's frame on two
  // neighbours (eight partners) included.
  ASSERT_EQ(run_import(d, "mg.par M mg2.par", "\n\n\n\n\n\n\n\n").status, 0);
  const std::string again = d.slurp("Import2Zerna.log");
  EXPECT_EQ(again.find("differ from the input's"), std::string::npos) << again;
  EXPECT_EQ(again.find("computed and input local axes are different"), std::string::npos) << again;
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Beta-quartz in P 62 2 2 and its mirror image in P 64 2 2
// (tests/data/beta-quartz, close to Wright & Lehmann 1981): Si on the 222
// site 3c amid four oxygens, none of them and no pair's bisector and
// difference along two of its two-fold axes. The chemistry's bisector
// frame put Z on one two-fold and X 46 degrees off the others; the keyword
// 2z left 12 components free where the site allows 6, and refining them
// stopped on a singular matrix (Si1 P44+ against P44-, r = 1). The frame
// must lie along the three two-folds (the atom's own images along them)
// with the keyword 222, freeing exactly what the site allows, in both
// hands; the multipoles then refine, and the refined ones keep the site.
TEST(SiteAxes, BetaQuartzSiliconOnA222SiteTakesTheFrameOfItsTwofolds) {
  const std::string data = std::string(ZERNA_SOURCE_DIR) + "/tests/data/beta-quartz/";
  for (const char* name : {"p6222", "p6422"}) {
    SCOPED_TRACE(name);
    TempDir d(std::string("import_siteaxes_") + name + "_");
    d.write("in.cif", slurp(data + name + ".cif"));
    d.write("data.hkl", slurp(data + name + ".hkl"));
    d.write("true.par", slurp(data + name + "_true.par"));
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(log.find("no local-symmetry keyword holds"), std::string::npos) << log;
    std::map<std::string, std::string> keyword = symplm_keywords(log);
    EXPECT_EQ(keyword["Si1"], "222") << log;
    // Importing the written file finds the same axes again.
    ASSERT_EQ(run_import(d, "m.par M again.par", "\n\n\n\n\n\n\n\n").status, 0);
    const std::string again = d.slurp("Import2Zerna.log");
    EXPECT_EQ(again.find("differ from the input's"), std::string::npos) << again;
    EXPECT_EQ(again.find("computed and input local axes are different"), std::string::npos) << again;

    // A fresh Zerna takes the frame as it is and refines the multipoles
    // the keywords leave free.
    d.write("z.inp", "FILE TABL " + zerna::cmdtest::data_file("zerna.tab") + "\nFILE WAVE " +
                         zerna::cmdtest::data_file("WAVEF") + "\nFILE PARA m.par\nHKLI I\nFILE DATA data.hkl\n"
                         "FILE CONS CONS.txt\nPREP CONS FIXY\nPREP CONS SYMP\nSELE SCA\nREFI LS 2\n"
                         "SELE SCA VAL + PLM NOH\nREFI LS 8 CONV 0.01\nWRIT PARA refined.par\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::string out = d.slurp("zerna.out");
    for (const char* wrong : {"Singular", "NULL DIAGONAL", "not standard/optimal", "no local-symmetry keyword holds"})
      EXPECT_EQ(out.find(wrong), std::string::npos) << wrong;
    EXPECT_NE(d.slurp("CONS.txt").find("\nSYMPLM 222      Si1"), std::string::npos) << d.slurp("CONS.txt");

    // The chemistry's bisector frame the import wrote before: not the
    // optimal one, and the proposal names the frame on Si1's own images.
    {
      const std::string par = d.slurp("m.par");
      const size_t at = par.find("\n ZX  Si1_SYM");
      ASSERT_NE(at, std::string::npos) << par;
      const std::string bisector = name == std::string("p6222") ? "bZX  O1_SYM55411 O1_SYM55410"
                                                                : "bZX  O1_SYM54402 O1_SYM54512";
      // " ZX  Si1_SYMabcde Si1_SYMfghij": 30 columns.
      d.write("old.par", std::string(par).replace(at + 1, 30, bisector + "  "));
      d.write("s.inp", "FILE PARA old.par\nFILE CONS OLD.txt\nPREP CONS SYMP\nEXIT\n");
      ASSERT_EQ(zerna::testsupport::run_zerna(d, "s.inp").status, 0);
      EXPECT_NE(d.slurp("zerna.out").find("re-Import2Zerna"), std::string::npos);
      const std::string cons = d.slurp("OLD.txt");
      EXPECT_NE(cons.find("! SYMPLM  222      Si1      1  ! Local axes not standard: " + bisector.substr(0, 4)),
                std::string::npos) << cons;
      EXPECT_NE(cons.find("calculated:  ZX Si1 SYM_"), std::string::npos) << cons;
    }

    // In the written frame (gemmi's site operators): whether each operator
    // is diagonal, the components of l = 1..4 the site allows, those the
    // keyword frees, the refined components the site forbids (above 1e-6)
    // and the largest distance of a refined population from the true one.
    const std::string py = "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\n" +
                           "import numpy as np, gemmi\nimport constraints_symplm_reference as ref\nimport os\nos.chdir('" +
                           d.str() + "')\ngroup = '" + (name == std::string("p6222") ? "P 62 2 2" : "P 64 2 2") + "'\n" +
                           "text = open('refined.par').read().splitlines()\n" + kParPy + R"(
def pops(lines, name):
    k = next(i for i, l in enumerate(lines) if l.startswith('ATOM ') and l.split()[2] == name)
    v = [float(t) for t in ' '.join(lines[k + 3:k + 6]).split()]
    return np.array(v[2:10] + v[10:17] + v[17:26])  # dipoles to hexadecapoles
x, axes = atoms['Si1']
assert axes[0] == 'ZX', axes
M = np.array(cell.orthogonalization_matrix.tolist())
z = M @ (place(axes[1]) - x); z /= np.linalg.norm(z)
v = M @ (place(axes[2]) - x)
xa = v - (v @ z) * z; xa /= np.linalg.norm(xa)
F = np.array([xa, np.cross(z, xa), z])
site = [op for op in gemmi.SpaceGroup(group).operations()
        if np.allclose((lambda e: e - np.round(e))(np.array(op.apply_to_xyz(list(x))) - x), 0, atol=1e-4)]
L = [F @ M @ np.array([[c / 24 for c in row] for row in op.rot]) @ np.linalg.inv(M) @ F.T for op in site]
diagonal = all(np.allclose(l, np.diag(np.diag(l)), atol=1e-4) for l in L)
funcs = ref.components()
rng = np.random.default_rng(3)
pts = rng.normal(size=(40, 3)); pts /= np.linalg.norm(pts, axis=1)[:, None]
allowed = set(range(1, 25)) - set(ref.forbidden(funcs, L, pts))
free = set(range(1, 25)) - set(ref.forbidden(funcs, ref.GROUPS['222'], pts))
got = pops(text, 'Si1')
true = pops(open('true.par').read().splitlines(), 'Si1')
off = [i for i in range(1, 25) if i not in allowed and abs(got[i - 1]) > 1e-6]
print('site', len(site), 'diagonal', int(diagonal), 'allowed', len(allowed), 'free', int(free == allowed),
      'off', len(off), 'err %.3f' % np.max(np.abs(got - true)))
)";
    std::istringstream check(run_python(py, d.path()));
    std::string w[10];
    double err = 1.0;
    for (std::string& s : w) check >> s;
    check >> w[0] >> err;
    EXPECT_EQ(w[1] + " " + w[3] + " " + w[5] + " " + w[7] + " " + w[9], "4 1 6 1 0") << check.str();
    EXPECT_LT(err, 0.1) << check.str();

    // VZerna builds the frame itself: the multipole density of Si1 alone
    // on a plane through it and on the plane's images by each site
    // operator is one map; by the three-fold rotation about c through Si,
    // no operator of the site, it is another.
    const std::string planes = "import numpy as np, gemmi, os\nos.chdir('" + d.str() + "')\ngroup = '" +
                               (name == std::string("p6222") ? "P 62 2 2" : "P 64 2 2") + "'\n" + R"(
si = np.array([0.5, 0, 0]); p = si + [0.1, 0.05, 0.13]; q = si + [-0.07, 0.12, 0.04]
moves = [np.array([[c / 24 for c in row] for row in op.rot]) for op in gemmi.SpaceGroup(group).operations()
         if np.allclose((lambda e: e - np.round(e))(np.array(op.apply_to_xyz(list(si))) - si), 0, atol=1e-6)]
moves.append(np.array([[0, -1, 0], [1, -1, 0], [0, 0, 1]]))
f = lambda v: '%.6f %.6f %.6f' % tuple(v)
cmds = 'refined.par\nSELE\nATOM Si1\nEND\n'
for k, R in enumerate(moves):
    cmds += ('STAT\nMUL\nPL\n55501\nXY\n%s\n55501\n%s\n55501\n%s\n55501\n-1.2 1.2\n-1.2 1.2\n1\n0.0\n0.1\nS\n'
             'g%d\nplot%d.ps\nN\n') % (f(si), f(si + R @ (p - si)), f(si + R @ (q - si)), k, k)
open('v.inp', 'w').write(cmds + 'STOP\n')
print(len(moves))
)";
    ASSERT_EQ(run_python(planes, d.path()).find("5"), 0u);
    d.write(".config/zerna/zerna.ini", "FILE  TABL  " + zerna::cmdtest::data_file("zerna.tab") + "\nFILE  WAVE  " +
                                           zerna::cmdtest::data_file("WAVEF") + "\n");
    const int rc = std::system(("cd '" + d.str() + "' && HOME='" + d.str() + "' '" + VZERNA_EXE +
                                "' v.inp < /dev/null > '" + d.str() + ".vconsole' 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << d.slurp(".vconsole");
    const std::string maps = run_python("import numpy as np, os\nos.chdir('" + d.str() + "')\n" + R"(
def grid(k):
    lines = open('g%d' % k).read().split('\n')[4:]
    return np.array([float(x) for l in lines if not l.startswith('--') for x in l.split()])
g = [grid(k) for k in range(5)]
size = np.max(np.abs(g[0]))
print('points %d site %.6f other %.6f' % (len(g[0]), max(np.max(np.abs(h - g[0])) for h in g[1:4]) / size,
                                          np.max(np.abs(g[4] - g[0])) / size))
)",
                                        d.path());
    std::istringstream m(maps.substr(std::min(maps.size(), maps.find("points"))));
    int points = 0;
    double site_diff = 1.0, other_diff = 0.0;
    ASSERT_TRUE(m >> w[0] >> points >> w[1] >> site_diff >> w[2] >> other_diff) << maps;
    EXPECT_EQ(points, 625);
    EXPECT_LT(site_diff, 1e-3) << maps;
    EXPECT_GT(other_diff, 0.1) << maps;
  }
}

// Linear molecules whose atoms are in line with every neighbour in the
// molecule, so that no frame on the molecule's own atoms has an X axis:
// carbon dioxide on the three-fold axes of P a -3 (C on -3, O on 3; a and
// x(O) as reported for the crystal near 150 K), and in P 1 21/c 1 with its
// carbon on the inversion centre; acetylene about the inversion centre of
// P 1 21/c 1 (hand made). The import gave each atom a frame on two atoms in
// line with it (O1: C1 and O1's own image), which Zerna only warned about.
// Now Z runs along the molecule and X towards an atom of a neighbouring
// molecule off the line; on the axis the keyword is the site's own group.
struct Linear {
  const char* name;
  const char* cell;
  const char* group;
  const char* atoms;
  std::map<std::string, std::string> keywords;
};

std::string linear_cif(const Linear& l) {
  return std::string("data_") + l.name + "\n" + l.cell + "_symmetry_space_group_name_H-M '" + l.group +
         "'\n_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
         l.atoms;
}

// A linear unit whose frame falls back on its own molecule's atoms keeps
// Z along the line, so the symmetries about that line that any X leaves
// as they were still hold: the nitrile N of acetonitrile and the end C of
// propyne stay cylindrical (they became 1, every multipole free).
TEST(SiteAxes, LinearUnitsOnTheirOwnAtomsKeepTheirLineSymmetry) {
  const char* triclinic = "_cell_length_a 13.0\n_cell_length_b 14.0\n_cell_length_c 15.0\n_cell_angle_alpha 88.0\n"
                          "_cell_angle_beta 97.0\n_cell_angle_gamma 103.0\n";
  const std::vector<Linear> cases = {
      {"acetonitrile", triclinic, "P -1",
       "C1 C 0.250000 0.300000 0.200000 0.015\nC2 C 0.339210 0.323019 0.270778 0.015\n"
       "N1 N 0.408866 0.340992 0.326044 0.015\nH1 H 0.225069 0.358348 0.183030 0.02\n"
       "H2 H 0.193553 0.251626 0.221638 0.02\nH3 H 0.272723 0.274892 0.148796 0.02\n",
       {{"C1", "3m"}, {"C2", "cy"}, {"N1", "cy"}}},
      {"propyne", triclinic, "P -1",
       "C1 C 0.250000 0.300000 0.200000 0.015\nC2 C 0.339210 0.323019 0.270778 0.015\n"
       "C3 C 0.412533 0.341938 0.328952 0.015\nH4 H 0.469358 0.356601 0.374037 0.02\n"
       "H1 H 0.225069 0.358348 0.183030 0.02\nH2 H 0.193553 0.251626 0.221638 0.02\n"
       "H3 H 0.272723 0.274892 0.148796 0.02\n",
       {{"C2", "cy"}, {"C3", "cy"}}},
  };
  for (const Linear& l : cases) {
    SCOPED_TRACE(l.name);
    TempDir d("import_linear_own_");
    d.write("in.cif", linear_cif(l));
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    std::map<std::string, std::string> keyword = symplm_keywords(log);
    for (const auto& [atom, key] : l.keywords) EXPECT_EQ(keyword[atom], key) << atom << "\n" << log;
  }
}

TEST(SiteAxes, LinearMoleculesTakeXFromANeighbouringMolecule) {
  const char* cubic = "_cell_length_a 5.624\n_cell_length_b 5.624\n_cell_length_c 5.624\n_cell_angle_alpha 90\n"
                      "_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  const char* monoclinic = "_cell_length_a 6.2\n_cell_length_b 5.9\n_cell_length_c 5.6\n_cell_angle_alpha 90\n"
                           "_cell_angle_beta 104\n_cell_angle_gamma 90\n";
  // Offsets of 1.16 A (C=O) and of 0.60 and 1.66 A (C, H) from the centre
  // along the Cartesian (1, 1, 1) in the monoclinic cell (gemmi), rounded.
  const std::vector<Linear> cases = {
      {"co2_pa3", cubic, "P a -3", "C1 C 0 0 0 0.02\nO1 O 0.118 0.118 0.118 0.03\n", {{"C1", "3zin"}, {"O1", "3z"}}},
      {"co2_p21c", monoclinic, "P 1 21/c 1", "C1 C 0 0 0 0.02\nO1 O 0.13495 0.11351 0.12326 0.03\n",
       {{"C1", "in"}, {"O1", "1"}}},
      {"c2h2_p21c", monoclinic, "P 1 21/c 1",
       "C1 C 0.06980 0.05871 0.06375 0.02\nH1 H 0.19312 0.16244 0.17638 0.03\n", {{"C1", "cy"}}},
  };
  for (const Linear& l : cases) {
    SCOPED_TRACE(l.name);
    TempDir d("import_linear_");
    d.write("in.cif", linear_cif(l));
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(log.find("lie in line with it"), std::string::npos) << log;
    EXPECT_EQ(log.find("no local-symmetry keyword holds"), std::string::npos) << log;
    std::map<std::string, std::string> keyword = symplm_keywords(log);
    for (const auto& [atom, key] : l.keywords) EXPECT_EQ(keyword[atom], key) << atom << "\n" << log;

    // Every frame in the written file: Z towards the first axis atom along
    // the molecule, the second axis atom well off that line.
    const std::string py = "import numpy as np, gemmi\ntext = open('" + d.str() + "m.par').read().splitlines()\n" +
                           kParPy + R"(
M = np.array(cell.orthogonalization_matrix.tolist())
x = {n: M @ a[0] for n, a in atoms.items()}
line = x[sorted(x)[-1]] - x[sorted(x)[0]]
line /= np.linalg.norm(line)
for name, (f, axes) in sorted(atoms.items()):
    assert axes[0] == 'ZX', (name, axes)
    u = [M @ (place(s) - f) for s in axes[1:3]]
    u = [v / np.linalg.norm(v) for v in u]
    along = abs(u[0] @ line)
    off = np.degrees(np.arccos(np.clip(u[0] @ u[1], -1, 1)))
    print(name, 'along %.4f' % along, 'off', int(15 <= off <= 165))
)";
    const std::string out = run_python(py, d.path());
    for (const std::string name : {"C1", "O1", "H1"}) {
      if (log.find(" atom " + name + ":") == std::string::npos) continue;
      EXPECT_NE(out.find(name + " along 1.0000 off 1"), std::string::npos) << out;
    }

    // Zerna builds every frame without a warning, PREP CONS SYMP takes the
    // import's axes as they are, and a re-import finds the same ones.
    d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
    d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
    d.write("a.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA m.par\nFILE CONS CONS.txt\nWRIT AXES\n"
                     "PREP CONS SYMP\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "a.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::string lst = d.slurp("zerna.out");
    for (const char* bad : {"short", "aligned", "not standard", "re-Import2Zerna"})
      EXPECT_EQ(lst.find(bad), std::string::npos) << bad << "\n" << lst;
    const std::string cons = d.slurp("CONS.txt");
    for (const auto& [atom, key] : l.keywords) {
      if (key == "1") continue;
      EXPECT_NE(cons.find("\nSYMPLM " + key + std::string(9 - key.size(), ' ') + atom), std::string::npos) << cons;
    }
    ASSERT_EQ(run_import(d, "m.par M again.par").status, 0);
    EXPECT_EQ(d.slurp("Import2Zerna.log").find("axes are different"), std::string::npos);
    auto atoms_section = [](const std::string& t) { return t.substr(t.find("\nATOMS"), t.find("\nANHAR") - t.find("\nATOMS")); };
    EXPECT_EQ(atoms_section(d.slurp("again.par")), atoms_section(d.slurp("m.par")));
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Two cycles of a multipolar refinement of m.par against intensities
// simulated from it, after `selection` (constraints and SELE lines): the
// site's keywords must leave the normal matrix regular.
void refines_multipoles(const TempDir& d, const std::string& selection) {
  hmt_data(d, "d.hkl", 0.6);
  d.write("r.inp", "FILE TABL " + zerna::cmdtest::data_file("zerna.tab") + "\nFILE WAVE " +
                       zerna::cmdtest::data_file("WAVEF") + "\nFILE PARA m.par\nHKLI I\nFILE DATA d.hkl\n" + selection +
                       "REFI LS 2\nEXIT\n");
  const zerna::testsupport::RunResult f = zerna::testsupport::run_zerna(d, "r.inp");
  EXPECT_EQ(f.status, 0) << f.console;
  EXPECT_EQ(f.console.find("NULL DIAGONAL"), std::string::npos) << f.console;
}

// Chloride ions with no bonds on special positions, hand made: two on the
// two-fold axes of C 2/c among ammine and water ligands of copper, and one
// on the mirror of P 21/m between two hydrogens the mirror exchanges. Their
// contacts gave axes along no element of the site, no keyword held it, and
// the multipole refinement stopped on null diagonal elements. Through the
// import and a fresh PREP CONS SYMP the ion takes its site's keyword, and a
// refinement of its multipoles runs.
TEST(SiteAxes, IonsWithNoBondsTakeAFrameOnTheirNeighbours) {
  struct Case {
    const char* name;
    const char* cif;
    std::vector<std::pair<std::string, std::string>> keyword;  // ion, keyword of its site
    std::pair<std::string, std::string> contacts;  // the first ion's axes written, and the earlier ones on contacts
  } cases[] = {
      {"c2c",
       "data_c2c\n_cell_length_a 14.5\n_cell_length_b 6.8\n_cell_length_c 13.2\n_cell_angle_alpha 90\n"
       "_cell_angle_beta 102.5\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'C 1 2/c 1'\n"
       "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
       "Cu1 Cu 0 0 0 0.020\nCl1 Cl 0 0.12 0.25 0.028\nCl2 Cl 0 0.62 0.25 0.032\n"
       "O1 O 0.101810 0.147748 -0.042470 0.025\nH1 H 0.155156 0.179263 -0.005090 0.040\n"
       "H2 H 0.102084 0.194047 -0.102218 0.040\nN1 N -0.055581 0.254332 0.038738 0.022\n"
       "H1A H -0.013410 0.315263 0.087693 0.035\nH1B H -0.070601 0.331195 -0.016974 0.035\n"
       "H1C H -0.107218 0.228590 0.062563 0.035\n",
       {{"Cl1", "2z"}, {"Cl2", "2z"}},
       {"bZX  H1A       H1A_SYM55502    HEX", "bZX  N1        Cu1          HEX"}},
      {"p21m",
       "data_p21m\n_cell_length_a 7.0\n_cell_length_b 8.0\n_cell_length_c 9.0\n_cell_angle_alpha 90\n"
       "_cell_angle_beta 100\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1 21/m 1'\n"
       "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
       "Cl1 Cl 0.4 0.25 0.45 0.030\nN1 N 0.05 0.25 0.2 0.030\nH1 H 0.116192 0.335222 0.247280 0.045\n"
       "H3 H 0.066845 0.25 0.104606 0.045\nC1 C -0.16 0.25 0.2 0.030\n",
       {{"Cl1", "mx"}},
       {"bZX  H1        H1_SYM55552    HEX", " ZX  H1        H1_SYM55552    HEX"}},
      // K on the -4 site of I 4/m: no keyword is the site's group; 4mmz, Z
      // along the axis between two Cl it exchanges, holds it (with a warning
      // that it also fixes P32+, P32- and P44-).
      {"i4m",
       "data_i4m\n_cell_length_a 7.0\n_cell_length_b 7.0\n_cell_length_c 4.2\n_cell_angle_alpha 90\n"
       "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'I 4/m'\n"
       "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
       "Ni1 Ni 0 0 0 0.008\nCl1 Cl 0.31 0.10 0 0.012\nK1 K 0 0.5 0.25 0.015\n",
       {{"K1", "4mmz"}},
       {"bZX  Cl1_SYM55502 Cl1_SYM56552    HEX", "bZX  Ni1       Cl1          HEX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d(std::string("import_siteaxes_ion_") + c.name + "_");
    d.write("in.cif", c.cif);
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    std::map<std::string, std::string> keyword = symplm_keywords(log);
    d.write("z.inp", "FILE PARA m.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::string cons = d.slurp("CONS.txt");
    for (const auto& [ion, key] : c.keyword) {
      SCOPED_TRACE(ion);
      EXPECT_EQ(keyword[ion], key) << log;
      EXPECT_EQ(log.find("atom " + ion + ": no local-symmetry keyword"), std::string::npos) << log;
      EXPECT_NE(cons.find("\nSYMPLM " + key + std::string(9 - key.size(), ' ') + ion + " "), std::string::npos) << cons;
    }
    // Axes on contacts, as before: PREP CONS SYMP proposes the frame on
    // the neighbours, with the site's keyword.
    const std::string par = d.slurp("m.par");
    ASSERT_NE(par.find(c.contacts.first), std::string::npos) << par;
    d.write("old.par", replaced(par, c.contacts.first, c.contacts.second));
    d.write("o.inp", "FILE PARA old.par\nFILE CONS OLD.txt\nPREP CONS SYMP\nEXIT\n");
    ASSERT_EQ(zerna::testsupport::run_zerna(d, "o.inp").status, 0);
    const std::string ion = c.keyword[0].first, old_cons = d.slurp("OLD.txt");
    const size_t at = old_cons.find("! SYMPLM  " + c.keyword[0].second);
    ASSERT_NE(at, std::string::npos) << old_cons;
    const std::string line = old_cons.substr(at, old_cons.find('\n', at) - at);
    EXPECT_NE(line.find(" " + ion + " "), std::string::npos) << line;
    EXPECT_NE(line.find("calculated: " + c.contacts.first.substr(0, 3)), std::string::npos) << line;
    refines_multipoles(d, "FILE CONS CONS.txt\nPREP CONS FIXY\nPREP CONS SYMP\nSELE SCA XYZ UIJ + PLM NOH\n");
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Al at the origin of a hexagonal cell on a site whose elements all lie
// along c (6/m, -3): six O in the mirror (flat, read as an antiprism of no
// height, they gave a "3ZX" frame with no Z), twelve O off it, six O and
// an N on the axis. Z must run along c, on N, on a pair of O about the
// axis or on Al's own image one row up, with the site's keywords, through
// the import and a fresh PREP CONS SYMP, and the multipoles refine. The
// same flat ring in P 1 gives a frame in its plane.
TEST(SiteAxes, AtomOnAHexagonalAxisTakesZAlongIt) {
  struct Case {
    const char* name;
    const char* group;
    const char* atoms;  // after Al1
    const char* frame;  // Al1's axes as written
    std::vector<std::string> keywords;  // Al1's SYMPLM lines
  } cases[] = {
      {"flat6m", "P 6/m", "O1 O 0.30 0.08 0 0.010\n", " ZX  Al1_SYM55601 O1 ", {"mz3m", "3min"}},
      {"flat-3", "P -3", "O1 O 0.30 0.08 0 0.010\n", " ZX  Al1_SYM55601 O1 ", {"3zin"}},
      {"axisN", "P 6/m", "O1 O 0.30 0.08 0 0.010\nN1 N 0 0 0.32 0.010\n", " ZX  N1        O1 ", {"mz3m", "3min"}},
      {"twelve", "P 6/m", "O1 O 0.24 0.06 0.15 0.010\n", "bZX  O1        O1_SYM55504 ", {"mz3m", "3min"}},
      {"ringP1", "P 1",
       "O1 O 0.30 0.08 0 0.010\nO2 O 0.22 0.30 0 0.010\nO3 O -0.08 0.22 0 0.010\nO4 O -0.30 -0.08 0 0.010\n"
       "O5 O -0.22 -0.30 0 0.010\nO6 O 0.08 -0.22 0 0.010\n",
       " ZX  O3        O1 ", {"2z"}},
  };
  auto al_lines = [](const std::string& text, const std::string& head) {
    std::vector<std::string> keys;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
      std::istringstream w(l);
      std::string word, key, name;
      if (w >> word >> key >> name && word == head && name == "Al1") keys.push_back(key);
    }
    return keys;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d(std::string("import_siteaxes_hexaxis_") + c.name + "_");
    d.write("in.cif", std::string("data_x\n_cell_length_a 6.0\n_cell_length_b 6.0\n_cell_length_c 6.0\n"
                                  "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
                                  "_symmetry_space_group_name_H-M '") +
                          c.group +
                          "'\n_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
                          "Al1 Al 0 0 0 0.006\n" +
                          c.atoms);
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log"), par = d.slurp("m.par");
    EXPECT_EQ(al_lines(log, "SYMPLM"), c.keywords) << log;
    EXPECT_EQ(log.find("atom Al1: no local-symmetry keyword"), std::string::npos) << log;
    EXPECT_NE(par.find("\n" + std::string(c.frame)), std::string::npos) << par;
    d.write("z.inp", "FILE PARA m.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    EXPECT_EQ(al_lines(d.slurp("CONS.txt"), "SYMPLM"), c.keywords) << d.slurp("CONS.txt");
    refines_multipoles(d, "FILE CONS R.txt\nPREP CONS SYMP\nSELE SCA UIJ + PLM\n");
  }
}

// Small molecules from XYZ files: the keyword of each listed atom, and its
// frame (type and first axis atom) in the written file. numpy finds the
// operations that keep the molecule and the atom: the keyword may forbid
// no component they leave free, and where `exact` it frees no other and
// no more components than the dimension of what they leave unchanged (an
// oblique mirror leaves every single component some free part). Square-
// planar ligands are mm2, not three-fold; T-shaped centres have their
// frame on the stem, the bisector of their trans pair being undefined. An
// atom in line with its two partners takes the symmetry of what lies
// beyond them: allene's centre -42m (written as its mm2), staggered and
// eclipsed M-O-M D3d and D3h, a methyl beyond a mercury C3v. The axial F of SF4
// lies on a mirror that bisects its equatorial pair; a carbonyl carbon
// keeps the mirrors its metal's other ligands hold. Zerna's PREP CONS
// SYMP on the written file gives the same keywords, without short axes.
TEST(SiteAxes, SmallMoleculesTakeTheSymmetryTheirGeometryHas) {
  struct Atom {
    const char* name;
    const char* keyword;
    const char* type;
    const char* axis;
    bool exact;
  };
  struct Case {
    const char* name;
    const char* xyz;  // element x y z lines
    std::vector<Atom> atoms;
  } cases[] = {
      {"aucl4", "Au 0 0 0\nCl 2.28 0 0\nCl 0 2.28 0\nCl -2.28 0 0\nCl 0 -2.28 0\n",
       {{"Au1", "4mmz", "XY", "Cl2", true}, {"Cl2", "mxmy", "ZX", "Au1", true}, {"Cl5", "mxmy", "ZX", "Au1", true}}},
      {"xef4", "Xe 0 0 0\nF 1.95 0 0\nF 0 1.95 0\nF -1.95 0 0\nF 0 -1.95 0\n",
       {{"F3", "mxmy", "ZX", "Xe1", true}}},
      {"clf3t", "Cl 0 0 0\nF 0 0 1.6\nF 1.7 0 0\nF -1.7 0 0\n", {{"Cl1", "mymz", "XY", "F2", true}}},
      {"clf3", "Cl 0 0 0\nF 1.598 0 0\nF -0.0763 1.696 0\nF -0.0763 -1.696 0\n",
       {{"Cl1", "mymz", "XY", "F2", true}}},
      {"sif4", "Si 0 0 0\nF 0.898 0.898 0.898\nF -0.898 -0.898 0.898\nF -0.898 0.898 -0.898\nF 0.898 -0.898 -0.898\n",
       {{"Si1", "-43m", "bZX", "F2", true}, {"F4", "3z", "ZX", "Si1", false}}},
      {"ch3f", "F 0 0 0\nC 1.38 0 0\nH 1.75 1.0 0\nH 1.75 -0.5 0.866\nH 1.75 -0.5 -0.866\n",
       {{"F1", "3z", "ZX", "C2", false}}},
      {"allene",
       "C 0 0 0\nC 0 0 1.31\nC 0 0 -1.31\nH 0.92574 0 1.86624\nH -0.92574 0 1.86624\nH 0 0.92574 -1.86624\n"
       "H 0 -0.92574 -1.86624\n",
       {{"C1", "mxmy", "ZX", "C2", false}, {"C2", "mymz", "XY", "C1", true}}},
      {"fe2ocl6d3d",
       "O 0 0 0\nFe 0 0 1.76\nFe 0 0 -1.76\nCl 2.07383 0 2.49440\nCl -1.03691 1.79599 2.49440\n"
       "Cl -1.03691 -1.79599 2.49440\nCl 1.03691 1.79599 -2.49440\nCl -2.07383 0 -2.49440\n"
       "Cl 1.03691 -1.79599 -2.49440\n",
       {{"O1", "3min", "ZX", "Fe2", true}, {"Fe2", "3m", "ZX", "O1", true}}},
      {"fe2ocl6d3h",
       "O 0 0 0\nFe 0 0 1.76\nFe 0 0 -1.76\nCl 2.07383 0 2.49440\nCl -1.03691 1.79599 2.49440\n"
       "Cl -1.03691 -1.79599 2.49440\nCl 2.07383 0 -2.49440\nCl -1.03691 1.79599 -2.49440\n"
       "Cl -1.03691 -1.79599 -2.49440\n",
       {{"O1", "3mmz", "ZX", "Fe2", true}}},
      {"mehgcl",
       "Hg 0 0 0\nCl 0 0 2.28\nC 0 0 -2.06\nH 1.02748 0 -2.42384\nH -0.51374 0.88982 -2.42384\n"
       "H -0.51374 -0.88982 -2.42384\n",
       {{"Hg1", "3m", "ZX", "Cl2", true}}},
      {"sf4", "S 0 0 0\nF -0.09907 0 1.64302\nF -0.09907 0 -1.64302\nF -0.97646 1.19732 0\nF -0.97646 -1.19732 0\n",
       {{"S1", "mxmy", "bZX", "F4", true}, {"F2", "my", "3ZB", "S1", true}, {"F4", "my", "ZX", "S1", true}}},
      {"if2cl", "I 0 0 0\nF 0 2 0\nF 0 -2 0\nCl 2.4 0 0\n", {{"I1", "mymz", "XY", "Cl4", true}}},
      {"if2clunequal", "I 0 0 0\nF 0 1.95 0\nF 0 -2.1 0\nCl 2.4 0 0\n", {{"I1", "mz", "XY", "Cl4", true}}},
      {"iclbrf", "I 0 0 0\nCl 0 2.3 0\nBr 0 -2.5 0\nF 2 0 0\n", {{"I1", "mz", "XY", "F4", true}}},
      // An equatorial carbonyl of M(CO)5Cl: the mirror through its line and
      // the axial CO would swap Cl with that carbon; only the one through
      // the cis carbonyls holds. In Cr(CO)6 the line is a four-fold.
      {"clmnco5",
       "Mn 1.1 -0.3 0.7\nCl 0.903516 -1.329557 -1.425631\nC 1.250887 0.490631 2.332341\n"
       "O 1.345398 0.985861 3.354796\nC 2.701013 -1.183658 0.980012\nO 3.687583 -1.728182 1.15256\n"
       "C 0.185815 -1.712719 1.468759\nO -0.377521 -2.583259 1.942481\nC -0.501013 0.583658 0.419988\n"
       "O -1.487583 1.128182 0.24744\nC 2.014185 1.112719 -0.068759\nO 2.577521 1.983259 -0.542481\n",
       {{"C3", "4m", "ZX", "O4", true}, {"C5", "my", "ZX", "O6", true}, {"C11", "my", "ZX", "O12", true}}},
      {"crco6",
       "Cr 1.1 -0.3 0.7\nC 2.757265 -1.214705 0.98985\nC -0.557265 0.614705 0.41015\n"
       "C 0.153695 -1.762355 1.49577\nC 2.046305 1.162355 -0.09577\nC 0.941237 -1.1319 -1.017545\n"
       "C 1.258763 0.5319 2.417545\nO 3.743835 -1.75923 1.162398\nO -1.543835 1.15923 0.237602\n"
       "O -0.409641 -2.632895 1.969492\nO 2.609641 2.032895 -0.569492\nO 0.846726 -1.62713 -2.040001\n"
       "O 1.353274 1.02713 3.440001\n",
       {{"C2", "4m", "ZX", "O8", true}, {"C7", "4m", "ZX", "O13", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d(std::string("import_siteaxes_small_") + c.name + "_");
    const std::string xyz(c.xyz);
    d.write("m.xyz", std::to_string(std::count(xyz.begin(), xyz.end(), '\n')) + "\n" + c.name + "\n" + xyz);
    const ImportRun r = run_import(d, "m.xyz X m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    std::map<std::string, std::string> keyword = symplm_keywords(log);
    std::string names, kws;
    for (const Atom& a : c.atoms) {
      EXPECT_EQ(keyword[a.name], a.keyword) << a.name << "\n" << log;
      names += std::string("'") + a.name + "', ";
      kws += std::string("('") + a.keyword + "', '" + a.type + "', '" + a.axis + "', " + (a.exact ? "True" : "False") +
             "), ";
    }
    const std::string py = "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\n" +
                           "import numpy as np, gemmi\nimport constraints_symplm_reference as ref\n"
                           "text = open('" + d.str() + "m.par').read().splitlines()\n" +
                           "names = [" + names + "]\nwant = [" + kws + "]\n" + kParPy + R"(
M = np.array(cell.orthogonalization_matrix.tolist())
pos = {n: M @ v[0] for n, v in atoms.items()}
elem = lambda n: n.rstrip('0123456789')
def keeps(g, o):
    return all(any(elem(m) == elem(n) and np.linalg.norm(o + g @ (p - o) - pos[m]) < 0.01 for m in pos)
               for n, p in pos.items())
def site(o):
    # every orthogonal map fixing o fixed by the images of two atoms not in line with o
    others = sorted((n for n in pos if np.linalg.norm(pos[n] - o) > 0.1), key=lambda n: np.linalg.norm(pos[n] - o))
    a = others[0]
    b = next(n for n in others[1:] if np.linalg.norm(np.cross(pos[a] - o, pos[n] - o)) > 0.1)
    u, v = pos[a] - o, pos[b] - o
    A = np.array([u, v, np.cross(u, v)]).T
    ops = []
    for p in pos:
        for q in pos:
            up, vp = pos[p] - o, pos[q] - o
            if elem(p) != elem(a) or elem(q) != elem(b) or abs(np.linalg.norm(up) - np.linalg.norm(u)) > 0.01 \
                    or abs(np.linalg.norm(vp) - np.linalg.norm(v)) > 0.01 or abs(up @ vp - u @ v) > 0.02:
                continue
            for s in (1, -1):
                g = np.array([up, vp, s * np.cross(up, vp)]).T @ np.linalg.inv(A)
                if np.allclose(g @ g.T, np.eye(3), atol=1e-3) and keeps(g, o) \
                        and not any(np.allclose(g, h, atol=1e-3) for h in ops):
                    ops.append(g)
    return ops
funcs = ref.components()
rng = np.random.default_rng(5)
pts = rng.normal(size=(40, 3)); pts /= np.linalg.norm(pts, axis=1)[:, None]
def banned(group):  # group averages; the file's rounded positions need a looser zero than ref.forbidden's
    at = lambda f, q: f(np.arccos(np.clip(q[:, 2], -1, 1)), np.arctan2(q[:, 1], q[:, 0]))
    return {i for i, f in enumerate(funcs, start=1)
            if np.max(np.abs(sum(at(f, pts @ g.T) for g in group))) < 1e-3 * len(group) * max(1.0, np.max(np.abs(at(f, pts))))}
def invariant_dimension(group):  # of the functions up to l = 4 the group leaves unchanged
    at = lambda f, q: f(np.arccos(np.clip(q[:, 2], -1, 1)), np.arctan2(q[:, 1], q[:, 0]))
    s = np.linalg.svd(np.array([sum(at(f, pts @ g.T) for g in group) for f in funcs]), compute_uv=False)
    return int(np.sum(s > 1e-3 * s[0]))
ties = {'-43m': 1}  # components the keyword frees that ride on another
for name, (kw, typ, first, exact) in zip(names, want):
    o = pos[name]
    axes = atoms[name][1]
    u = [pos[n] - o for n in axes[1:4 if axes[0] == '3ZB' else 3]]
    u = [w / np.linalg.norm(w) for w in u]
    if axes[0] == 'bZX':
        z = u[0] + u[1]; z /= np.linalg.norm(z); x = u[0] - (u[0] @ z) * z
    elif axes[0] == 'XY':
        x = u[0]; y = u[1] - (u[1] @ x) * x; z = np.cross(x, y / np.linalg.norm(y))
    elif axes[0] == '3ZB':
        z = u[0]; x = u[1] + u[2] - ((u[1] + u[2]) @ z) * z
    else:
        z = u[0]; x = u[1] - (u[1] @ z) * z
    short = not np.linalg.norm(x) >= 0.1
    if short:
        print(name, axes[0], axes[1], 'short')
        continue
    x /= np.linalg.norm(x)
    F = np.array([x, np.cross(z, x), z])
    local = [F @ g @ F.T for g in site(o)]
    allowed = set(range(1, 25)) - banned(local)
    group = ref.GROUPS[{'3mmz': 'mz3m', '4m': '4z'}.get(kw, kw)]
    freed = set(range(1, 25)) - banned(group)
    over = len(freed) - ties.get(kw, 0) - invariant_dimension(local) if exact else 0
    print(name, axes[0], axes[1], 'defined banned', sorted(allowed - freed),
          'extra', sorted(freed - allowed) if exact else [], 'over', over)
)";
    const std::string out = run_python(py, d.path());
    for (const Atom& a : c.atoms)
      EXPECT_NE(out.find(std::string(a.name) + " " + a.type + " " + a.axis + " defined banned [] extra [] over 0"),
                std::string::npos)
          << a.name << "\n" << out;
    d.write("z.inp", "FILE PARA m.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nWRIT AXES\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::string listing = d.slurp("zerna.out");
    EXPECT_EQ(listing.find("local axis is short"), std::string::npos) << listing;
    std::map<std::string, std::string> prepared = symplm_keywords(d.slurp("CONS.txt"));
    for (const Atom& a : c.atoms) EXPECT_EQ(prepared[a.name], a.keyword) << a.name << "\n" << d.slurp("CONS.txt");
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// The suite's angular functions (the structure-factor table, in the
// population units of the parameter file) as python reads them back.
std::string angular_table_text() {
  std::vector<float> t(zerna::kAngularTableSize);
  zerna::build_angular_table(t.data());
  std::ostringstream out;
  out.precision(9);
  for (float v : t) out << v << "\n";
  return out.str();
}

// For each atom named with a keyword: its site's operators (the file's
// cards, lattice and centre) in its written frame, the dimension of the
// functions of l = 1..4 they leave unchanged (the site average of the
// suite's functions), and of those the keyword frees, each free component
// with what its definition ties to it (-43m: P44+ = -0.74045 P40, in a
// frame whose Z is a cube axis and X a face diagonal; m-3m: +0.74045),
// and how many of those the site changes.
const char* kCubicPy = R"(
nsym = len(cards)
head = text[i].split()
centring = {'P': [(0, 0, 0)], 'I': [(0, 0, 0), (.5, .5, .5)],
            'F': [(0, 0, 0), (0, .5, .5), (.5, 0, .5), (.5, .5, 0)]}[head[2]]
signs = (1, -1) if 'CENTRO' in head else (1,)
suffix = {'+A': (0, .5, .5), '+B': (.5, 0, .5), '+C': (.5, .5, 0), '+I': (.5, .5, .5)}
def where(spec):
    name, _, code = spec.partition('_SYM')
    x = atoms[name][0]
    if not code:
        return x
    k = int(code[3:5]); inv = k > 50
    k -= 50 if inv else 0
    if k > nsym:
        k -= nsym; inv = True
    y = np.array(cards[k - 1].apply_to_xyz(list(-x if inv else x)))
    return y + np.array([int(c) - 5 for c in code[:3]]) + np.array(suffix.get(code[5:], (0, 0, 0)))
M = np.array(cell.orthogonalization_matrix.tolist())
def frame(o, axes):
    t = axes[0] if len(axes[0]) == 3 else ' ' + axes[0]
    n = 3 if t[0] == '3' else 2
    u = [M @ (where(s) - o) for s in axes[1:1 + n]]
    u = [w / np.linalg.norm(w) for w in u]
    unit = lambda w: w / np.linalg.norm(w)
    if t == '3ZX':
        z = unit(u[0] + u[1] + u[2]); y = unit(np.cross(z, u[0])); return np.array([np.cross(y, z), y, z])
    k1, k2 = 'XYZ'.index(t[1]), 'XYZ'.index(t[2])
    k3 = 3 - k1 - k2
    v = [None] * 3
    if t[0] in 'bmn':
        v[k1] = unit(u[0] + u[1]); v[k2] = unit(u[1] - u[0]); v[k3] = np.cross(v[k1], v[k2])
    else:
        c = unit(np.cross(u[0], u[1]))
        v[k1] = u[0]; v[k2] = unit(np.cross(c, u[0])); v[k3] = c if (k2 - k1) % 3 == 1 else -c
    return np.array(v)
tab = np.loadtxt('angular.txt')
offset = [0, 0, 9, 39, 109, 244]
def suite(k, p):
    l, row = 1, k - 1
    while row >= 2 * l + 1:
        row -= 2 * l + 1; l += 1
    c = tab[offset[l] + row * ((l + 1) * (l + 2) // 2):]
    v, j = 0.0, 0
    for a in range(l, -1, -1):
        for b in range(l - a, -1, -1):
            v = v + c[j] * p[:, 0] ** a * p[:, 1] ** b * p[:, 2] ** (l - a - b); j += 1
    return v
rng = np.random.default_rng(11)
pts = rng.normal(size=(80, 3)); pts /= np.linalg.norm(pts, axis=1)[:, None]
A = np.array([suite(k, pts) for k in range(1, 25)]).T
groups = {'m-3m': 'Oh', '4m': '4z', 'in': '-1', '3mmz': 'mz3m'}
ties = {'-43m': {23: (16, -0.74045)}, 'm-3m': {23: (16, 0.74045)}}
funcs = ref.components()
for name, kw in want:
    o, axes = atoms[name]
    F = frame(o, axes)
    site = []
    for card in cards:
        R = np.array([[v / 24 for v in row] for row in card.rot]); t = np.array([v / 24 for v in card.tran])
        for s in signs:
            for c in centring:
                d = s * R @ o + t + np.array(c) - o
                if np.allclose(d - np.round(d), 0, atol=1e-4):
                    site.append(F @ M @ (s * R) @ np.linalg.inv(M) @ F.T)
    P = sum(np.linalg.lstsq(A, np.array([suite(k, pts @ g.T) for k in range(1, 25)]).T, rcond=None)[0]
            for g in site) / len(site)
    allowed = int(np.sum(np.real(np.linalg.eigvals(P)) > 0.5))  # a projector: eigenvalues 0 and 1
    free = set(range(1, 25)) - set(ref.forbidden(funcs, ref.GROUPS[groups.get(kw, kw)], pts))
    tie = ties.get(kw, {})
    moved = freed = 0
    for k in sorted(free - set(tie)):
        w = np.zeros(24); w[k - 1] = 1
        for dep, (f, r) in tie.items():
            if f == k:
                w[dep - 1] = r
        freed += 1
        val = A @ w
        worst = max(np.max(np.abs(np.array([suite(j, pts @ g.T) for j in range(1, 25)]).T @ w - val)) for g in site)
        moved += int(worst > 2e-3 * np.max(np.abs(val)))
    print(name, kw, 'det %.4f' % np.linalg.det(F), 'site', len(site), 'allowed', allowed, 'freed', freed, 'moved', moved)
)";

// K2NiF6 in F m -3 m (hand made, close to the published a = 8.01 A): K on
// the -43m site 8c amid twelve F, more than the identification reads. It
// had no axes on its site and no keyword ("SYMPLM 1"), all 24 multipoles
// free, and Zerna warned of its twelve bonds 43 times and sent the user
// back to the import. Beside it atoms on the cubic sites of other groups:
// tetrahedra on -43m (zinc blende, diamond, Si amid four F in I -4 3 m, O
// of cuprite), whose -43m the site check refused for want of its P44+ tie;
// ions with no bonds on -43m and on 23, whose keyword -43m needs X along a
// face diagonal, no element of a 23 site; V of sulvanite between partners
// in line with it; m-3 and 432 sites, which m-3m holds. Each atom's
// written frame and keyword must free exactly the functions its site
// leaves unchanged (numpy on the suite's table), and a fresh PREP CONS
// SYMP takes frames and keywords as they are, with one warning of K's
// twelve bonds.
TEST(SiteAxes, AtomsOnCubicSitesTakeTheFrameTheirKeywordNeeds) {
  struct Case {
    const char* name;
    const char* a;
    const char* group;
    const char* atoms;
    std::vector<std::pair<std::string, std::string>> want;  // atom, keyword
  } cases[] = {
      {"k2nif6", "8.01", "F m -3 m", "Ni1 Ni 0 0 0 0.005\nK1 K 0.25 0.25 0.25 0.012\nF1 F 0.221 0 0 0.010\n",
       {{"Ni1", "m-3m"}, {"K1", "-43m"}, {"F1", "4m"}}},
      {"zns", "5.41", "F -4 3 m", "Zn1 Zn 0 0 0 0.01\nS1 S 0.25 0.25 0.25 0.01\n", {{"Zn1", "-43m"}, {"S1", "-43m"}}},
      {"diamond", "3.567", "F d -3 m :2", "C1 C 0.125 0.125 0.125 0.005\n", {{"C1", "-43m"}}},
      {"sif4", "6.0", "I -4 3 m", "Si1 Si 0 0 0 0.01\nF1 F 0.15 0.15 0.15 0.01\n", {{"Si1", "-43m"}, {"F1", "3m"}}},
      {"cu2o", "4.27", "P n -3 m :2", "O1 O 0.25 0.25 0.25 0.01\nCu1 Cu 0 0 0 0.01\n",
       {{"O1", "-43m"}, {"Cu1", "3min"}}},
      {"ions-43m", "4.12", "P -4 3 m", "Cs1 Cs 0 0 0 0.01\nCl1 Cl 0.5 0.5 0.5 0.01\n", {{"Cs1", "-43m"}, {"Cl1", "-43m"}}},
      {"ions23", "4.12", "P 2 3", "Cs1 Cs 0 0 0 0.01\nCl1 Cl 0.5 0.5 0.5 0.01\n", {{"Cs1", "-43m"}, {"Cl1", "-43m"}}},
      {"mno4on23", "6.0", "P 2 3", "Mn1 Mn 0 0 0 0.01\nO1 O 0.16 0.16 0.16 0.01\n", {{"Mn1", "-43m"}}},
      {"sulvanite", "5.39", "P -4 3 m", "V1 V 0 0 0 0.01\nCu1 Cu 0.5 0 0 0.01\nS1 S 0.235 0.235 0.235 0.01\n",
       {{"V1", "-43m"}, {"S1", "3m"}}},
      {"ionsm-3", "4.12", "P m -3", "Cs1 Cs 0 0 0 0.01\nCl1 Cl 0.5 0.5 0.5 0.01\n", {{"Cs1", "m-3m"}, {"Cl1", "m-3m"}}},
      {"ions432", "4.12", "P 4 3 2", "Cs1 Cs 0 0 0 0.01\nCl1 Cl 0.5 0.5 0.5 0.01\n", {{"Cs1", "m-3m"}, {"Cl1", "m-3m"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d(std::string("import_siteaxes_cubic_") + c.name + "_");
    d.write("in.cif", std::string("data_x\n_cell_length_a ") + c.a + "\n_cell_length_b " + c.a + "\n_cell_length_c " +
                          c.a + "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                          "_symmetry_space_group_name_H-M '" + c.group +
                          "'\n_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
                          c.atoms);
    d.write("angular.txt", angular_table_text());
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(log.find("no local-symmetry keyword holds"), std::string::npos) << log;
    std::map<std::string, std::string> keyword = symplm_keywords(log);
    std::string want;
    for (const auto& [atom, key] : c.want) {
      EXPECT_EQ(keyword[atom], key) << atom << "\n" << log;
      want += "('" + atom + "', '" + key + "'), ";
    }
    const std::string py = "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\n" +
                           "import os\nos.chdir('" + d.str() + "')\nimport numpy as np, gemmi\n"
                           "import constraints_symplm_reference as ref\ntext = open('m.par').read().splitlines()\n"
                           "want = [" + want + "]\n" + kParPy + kCubicPy;
    const std::string out = run_python(py, d.path());
    for (const auto& [atom, key] : c.want) {
      const size_t at = out.find(atom + " " + key + " det ");
      ASSERT_NE(at, std::string::npos) << out;
      std::istringstream w(out.substr(at, out.find('\n', at) - at));
      std::string name, kw, word, site, allowed, freed, moved;
      double det = 0.0;
      w >> name >> kw >> word >> det >> word >> site >> word >> allowed >> word >> freed >> word >> moved;
      EXPECT_NEAR(det, 1.0, 1e-3) << out;
      EXPECT_GT(std::stoi(site), 1) << out;
      EXPECT_EQ(freed, allowed) << out;
      EXPECT_EQ(moved, "0") << out;
    }
    d.write("z.inp", "FILE PARA m.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::string cons = d.slurp("CONS.txt"), listing = d.slurp("zerna.out");
    std::map<std::string, std::string> prepared = symplm_keywords(cons);
    for (const auto& [atom, key] : c.want) {
      EXPECT_EQ(prepared[atom], key) << atom << "\n" << cons;
      EXPECT_LE(zerna::testsupport::count_of(listing, " " + atom + std::string(6 - atom.size(), ' ') + "atom has"), 1)
          << atom << "\n" << listing;
    }
    EXPECT_EQ(cons.find("not standard"), std::string::npos) << cons;
    EXPECT_EQ(listing.find("re-Import2Zerna"), std::string::npos) << listing;
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// The site operators of each named atom (gemmi's group) as a count of the
// functions of l = 1..4 they leave unchanged, by the characters of the
// rotations, against the count its keyword leaves free (sympy's
// harmonics): what the keyword fixes that the site allows, whatever the frame.
const char* const kStricterPy = R"(
st = gemmi.read_small_structure('in.cif')
ops = list(st.find_spacegroup().operations())
funcs = ref.components()
rng = np.random.default_rng(11)
pts = rng.normal(size=(40, 3)); pts /= np.linalg.norm(pts, axis=1)[:, None]
def chi(l, g):  # of order l; an improper g is -R, R proper
    improper = np.linalg.det(g) < 0
    t = np.arccos(np.clip((np.trace(-g if improper else g) - 1) / 2, -1, 1))
    return ((-1) ** l if improper else 1) * (1 + 2 * sum(np.cos(m * t) for m in range(1, l + 1)))
for name, keyword in want:
    x = np.array(next(s for s in st.sites if s.label == name).fract.tolist())
    site = [np.array(op.rot) / 24.0 for op in ops
            if np.allclose((lambda e: e - np.round(e))(np.array(op.apply_to_xyz(list(x))) - x), 0, atol=1e-4)]
    dim = sum(sum(chi(l, R) for R in site) / len(site) for l in range(1, 5))
    free = 24 - len(ref.forbidden(funcs, ref.GROUPS[{'4m': '4z'}.get(keyword, keyword)], pts))
    print(name, 'fixed', int(round(dim)) - free)
)";

// A label the chemistry gives (3m of a first shell read as D3d, mm2 of a
// water molecule) may hold an atom's crystallographic site and yet fix
// multipoles the site allows: FeS2 with Fe on -3 and S on 3, water on a
// mirror and on a two-fold axis, VOCl4 on a four-fold axis. The label
// stays; the import and PREP CONS SYMP both name site, label and the
// multipoles fixed. The same molecules on sites equal to their labels
// (mm2, 4mm), octahedra whose 3zin is their -3 site and a hexagonal axis
// whose cylinder frees all its 6 allows up to l = 4 give no such line; nor
// hydrogen atoms, nor the multipoles a site keyword loses (O of VOCl4 on
// 4, already warned of).
TEST(SiteAxes, ChemistryStricterThanTheSiteIsNamed) {
  struct Row {
    const char* atom;
    const char* site;
    const char* keyword;
    const char* fixed;  // the multipoles named; "" no notice
    int lost;           // those of the warning that no keyword frees them
  };
  struct Case {
    const char* name;
    const char* group;
    const char* cell;  // a b c gamma
    const char* atoms;
    std::vector<Row> rows;
  } cases[] = {
      {"pyrite", "P a -3", "5.417 5.417 5.417 90", "Fe1 Fe 0 0 0 0.005\nS1 S 0.385 0.385 0.385 0.006\n",
       {{"Fe1", "-3", "3min", "P43-", 0}, {"S1", "3", "3m", "P33- P43-", 0}}},
      {"water_m", "P m m 2", "10 10 10 90", "O1 O 0 0.3 0.3 0.02\nH1 H 0 0.3759 0.35878 0.03\nH2 H 0 0.2241 0.35878 0.03\n",
       {{"O1", "m", "mymz", "P11- P22- P31- P33- P42- P44-", 0}, {"H1", "m", "my", "", 0}}},
      {"water_mm2", "P m m 2", "10 10 10 90", "O1 O 0 0 0.3 0.02\nH1 H 0 0.0759 0.35878 0.03\n",
       {{"O1", "mm2", "mymz", "", 0}}},
      {"water_2", "P 2 2 2", "10 10 10 90", "O1 O 0 0 0.3 0.02\nH1 H 0.0759 0 0.35878 0.03\n",
       {{"O1", "2", "mymz", "P21- P32- P41- P43-", 0}}},
      {"vocl4_4", "P 4", "10 10 10 90", "V1 V 0 0 0 0.02\nO1 O 0 0 0.16 0.02\nCl1 Cl 0.23 0 -0.05 0.02\n",
       {{"V1", "4", "4m", "P44-", 0}, {"O1", "4", "4m", "", 1}}},
      {"vocl4_4mm", "P 4 m m", "10 10 10 90", "V1 V 0 0 0 0.02\nO1 O 0 0 0.16 0.02\nCl1 Cl 0.23 0 -0.05 0.02\n",
       {{"V1", "4mm", "4m", "", 0}}},
      {"hexagonal_6", "P 6", "10 10 10 120", "Cr1 Cr 0 0 0 0.02\nC1 C 0.21 0 0.05 0.02\n", {{"Cr1", "6", "cy", "", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d(std::string("import_siteaxes_stricter_") + c.name + "_");
    std::istringstream cell(c.cell);
    std::string a, b, cc, gamma;
    cell >> a >> b >> cc >> gamma;
    d.write("in.cif", std::string("data_x\n_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + cc +
                          "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma " + gamma +
                          "\n_symmetry_space_group_name_H-M '" + c.group +
                          "'\n_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
                          c.atoms);
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    const std::map<std::string, std::string> keyword = symplm_keywords(log);
    d.write("z.inp", "FILE PARA m.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::string listing = d.slurp("zerna.out");
    const std::map<std::string, std::string> prepared = symplm_keywords(d.slurp("CONS.txt"));
    std::string want;
    for (const Row& w : c.rows) want += std::string("('") + w.atom + "', '" + w.keyword + "'), ";
    const std::string out = run_python("import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) +
                                           "/refine/tests')\nimport os\nos.chdir('" + d.str() +
                                           "')\nimport numpy as np, gemmi\nimport constraints_symplm_reference as ref\n"
                                           "want = [" + want + "]\n" + kStricterPy,
                                       d.path());
    for (const Row& w : c.rows) {
      SCOPED_TRACE(w.atom);
      const std::string atom = w.atom, fixed = w.fixed;
      // The label is kept as the chemistry gives it.
      EXPECT_EQ(keyword.count(atom) ? keyword.at(atom) : "", w.keyword) << log;
      // PREP CONS SYMP leaves a hydrogen's line out of the constraints.
      if (atom[0] != 'H') {
        EXPECT_EQ(prepared.count(atom) ? prepared.at(atom) : "", w.keyword) << listing;
      }
      const std::string text = "local symmetry " + std::string(w.keyword) +
                               " of its chemistry also fixes multipoles its crystallographic site " + w.site +
                               " allows (" + fixed + "): they stay zero";
      const std::string head = "local symmetry " + std::string(w.keyword) + " of its chemistry";
      if (fixed.empty()) {
        EXPECT_EQ(log.find(" atom " + atom + ": " + head), std::string::npos) << log;
        EXPECT_EQ(listing.find(" " + atom + std::string(5 - atom.size(), ' ') + ": " + head), std::string::npos)
            << listing;
      } else {
        EXPECT_NE(log.find(" atom " + atom + ": " + text + "\n"), std::string::npos) << log;
        EXPECT_NE(listing.find(" " + atom + std::string(5 - atom.size(), ' ') + ": " + text + "\n"), std::string::npos)
            << listing;
      }
      // As many named as the site allows beyond the keyword, with those
      // of the warning.
      const int named = fixed.empty() ? 0 : static_cast<int>(std::count(fixed.begin(), fixed.end(), ' ')) + 1;
      EXPECT_NE(out.find(atom + " fixed " + std::to_string(named + w.lost) + "\n"), std::string::npos) << out;
      EXPECT_EQ(log.find("WARNING: atom " + atom + ": local symmetry") != std::string::npos, w.lost > 0) << log;
    }
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Crystals of one element on one site whose bond window finds no bond (fcc
// argon, bcc xenon and potassium, hcp krypton and magnesium): the atom's
// only surroundings are its own images, and the import stopped for want of
// neighbours. The atom must take the keyword a bonded atom of another
// element gets on the same site (copper, iron), in a frame that one of the
// site's operators turns into that atom's, free exactly the functions its
// site leaves unchanged (numpy on the suite's table), and Zerna must read
// the file, build the frame and keep the keyword.
TEST(SiteAxes, OneElementCrystalsWithoutBondsTakeTheFrameOfTheirSite) {
  struct Cell {
    const char* element;
    const char* a;
    const char* c;
  };
  struct Case {
    const char* name;
    const char* group;
    const char* gamma;
    const char* xyz;
    Cell lone, bonded;
    const char* keyword;
  } cases[] = {
      {"ar_fcc", "F m -3 m", "90", "0 0 0", {"Ar", "5.26", "5.26"}, {"Cu", "3.61", "3.61"}, "m-3m"},
      {"xe_bcc", "I m -3 m", "90", "0 0 0", {"Xe", "5.0", "5.0"}, {"Fe", "2.87", "2.87"}, "m-3m"},
      {"k_bcc", "I m -3 m", "90", "0 0 0", {"K", "5.33", "5.33"}, {"Fe", "2.87", "2.87"}, "m-3m"},
      {"kr_hcp", "P 63/m m c", "120", "0.333333 0.666667 0.25", {"Kr", "4.0", "6.5"}, {"Cu", "2.55", "4.16"}, "mz3m"},
      {"mg_hcp", "P 63/m m c", "120", "0.333333 0.666667 0.25", {"Mg", "3.21", "5.21"}, {"Cu", "2.55", "4.16"},
       "mz3m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d(std::string("import_siteaxes_lone_") + c.name + "_");
    d.write("angular.txt", angular_table_text());
    std::map<std::string, std::string> keyword;
    for (const Cell& e : {c.lone, c.bonded}) {
      const std::string el = e.element;
      d.write(el + ".cif", "data_" + el + "\n_cell_length_a " + e.a + "\n_cell_length_b " + e.a + "\n_cell_length_c " +
                               e.c + "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma " + c.gamma +
                               "\n_symmetry_space_group_name_H-M '" + c.group +
                               "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                               "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
                               el + "1 " + el + " " + c.xyz + " 0.02\n");
      const ImportRun r = run_import(d, el + ".cif C " + el + ".par");
      ASSERT_EQ(r.status, 0) << el << "\n" << r.console;
      keyword[el] = symplm_keywords(d.slurp("Import2Zerna.log"))[el + "1"];
    }
    const std::string lone = std::string(c.lone.element) + "1", bonded = std::string(c.bonded.element) + "1";
    EXPECT_EQ(keyword[c.bonded.element], c.keyword);
    EXPECT_EQ(keyword[c.lone.element], c.keyword);

    // Each file's frame against its site, then the bonded atom's frame
    // turned by the site's operators (Cartesian, the same for both cells)
    // onto the lone atom's.
    auto check = [&](const std::string& element, const std::string& atom) {
      return "text = open('" + element + ".par').read().splitlines()\nwant = [('" + atom + "', '" + c.keyword +
             "')]\n" + kParPy + kCubicPy + "frames.append(F)\n";
    };
    const std::string py =
        "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\nimport os\nos.chdir('" +
        d.str() + "')\nimport numpy as np, gemmi\nimport constraints_symplm_reference as ref\nframes = []\n" +
        check(c.bonded.element, bonded) + check(c.lone.element, lone) + R"(
o = atoms[want[0][0]][0]
turns = []
for card in cards:
    R = np.array([[v / 24 for v in row] for row in card.rot]); t = np.array([v / 24 for v in card.tran])
    for s in signs:
        for cen in centring:
            dd = s * R @ o + t + np.array(cen) - o
            if np.allclose(dd - np.round(dd), 0, atol=1e-4):
                turns.append(M @ (s * R) @ np.linalg.inv(M))
Fb, Fl = frames
print('turned', int(any(np.allclose(Fb @ g.T, Fl, atol=2e-3) for g in turns)))
)";
    const std::string out = run_python(py, d.path());
    for (const std::string& atom : {bonded, lone}) {
      const size_t at = out.find(atom + " " + c.keyword + " det ");
      ASSERT_NE(at, std::string::npos) << out;
      std::istringstream w(out.substr(at, out.find('\n', at) - at));
      std::string name, kw, word, site, allowed, freed, moved;
      double det = 0.0;
      w >> name >> kw >> word >> det >> word >> site >> word >> allowed >> word >> freed >> word >> moved;
      EXPECT_NEAR(det, 1.0, 1e-3) << out;
      EXPECT_GT(std::stoi(site), 2) << out;
      EXPECT_EQ(freed, allowed) << out;
      EXPECT_EQ(moved, "0") << out;
    }
    EXPECT_NE(out.find("turned 1"), std::string::npos) << out;

    d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
    d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
    d.write("z.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA " + std::string(c.lone.element) +
                         ".par\nFILE CONS CONS.txt\nPREP CONS SYMP\nWRIT AXES\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    EXPECT_EQ(symplm_keywords(d.slurp("CONS.txt"))[lone], c.keyword) << d.slurp("CONS.txt");
    EXPECT_EQ(d.slurp("zerna.out").find("short"), std::string::npos) << d.slurp("zerna.out");
  }
}

}  // namespace
}  // namespace zimport::test
