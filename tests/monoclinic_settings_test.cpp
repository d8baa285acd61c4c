// One crystal in the settings a diffractometer writes: the nickel complex
// of tests/data/special-positions (P 1 21/c 1, Ni on the inversion centre)
// brought by a script onto the axes of P 1 21/n 1 (obtuse beta), P 1 21/a 1
// and P 1 1 21/b (unique axis c): cell, coordinates, U and reflections,
// with glide and screw absences of each setting added to the data. Each
// goes through Import2Zerna and a spherical refinement by Zerna in a fresh
// run, and every setting must give the standard one's crystal: the same R,
// the same bonds, the absences of its own glide and screw found, a CIF from
// which gemmi builds that setting's group and the bonds through the CIF's
// symmetry codes, and a CRYSTAL cell line with the setting's oblique angle.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_tools.h"

namespace settings_road {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::capture;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

using zerna::testsupport::build_dir;

using zerna::testsupport::run_in;

std::string python(const TempDir& dir, const std::string& script, const std::string& args) {
  dir.write("script.py", script);
  int status = 0;
  std::string out;
  capture(std::string(ZERNA_PYTHON) + " " + dir.str() + "script.py " + args + " 2>&1", out, status);
  return status == 0 ? out : "FAILED " + out;
}

// in.cif in.hkl out.cif out.hkl 'new axes in old, by rows' symbol: the same
// crystal on other axes, with absent reflections of the standard setting
// (h0l with l odd, 0k0 with k odd) added to the data on the new axes.
const char* kTransform = R"PY(
import sys, numpy as np, gemmi
cif_in, hkl_in, cif_out, hkl_out, rows, symbol = sys.argv[1:7]
P = np.array([float(v) for v in rows.split()]).reshape(3, 3).T
b = gemmi.cif.read(cif_in).sole_block()
cell = gemmi.UnitCell(*[float(b.find_value('_cell_' + k)) for k in
        ['length_a', 'length_b', 'length_c', 'angle_alpha', 'angle_beta', 'angle_gamma']])
A = np.array(cell.orthogonalization_matrix.tolist()); A2 = A @ P
G = A2.T @ A2; L = np.sqrt(np.diag(G))
ang = np.degrees(np.arccos([G[1, 2] / L[1] / L[2], G[0, 2] / L[0] / L[2], G[0, 1] / L[0] / L[1]]))
cell2 = gemmi.UnitCell(*L, *ang)
N = lambda c: np.diag([c.reciprocal().a, c.reciprocal().b, c.reciprocal().c])
N1, N2i, M = N(cell), np.linalg.inv(N(cell2)), np.linalg.inv(A2)
sg = gemmi.SpaceGroup(symbol)
out = ['data_m', "_space_group_name_H-M_alt '%s'" % symbol, 'loop_', '_space_group_symop_operation_xyz']
out += ["'%s'" % op.triplet() for op in sg.operations()]
out += ['_cell_length_%s %.5f' % (k, v) for k, v in zip('abc', L)]
out += ['_cell_angle_%s %.4f' % (k, v) for k, v in zip(['alpha', 'beta', 'gamma'], ang)]
out += ['_diffrn_radiation_wavelength 0.71073', 'loop_'] + ['_atom_site_' + k for k in
        ['label', 'type_symbol', 'fract_x', 'fract_y', 'fract_z', 'U_iso_or_equiv', 'adp_type', 'occupancy']]
for r in b.find('_atom_site_', ['label', 'type_symbol', 'fract_x', 'fract_y', 'fract_z', 'U_iso_or_equiv', 'adp_type', 'occupancy']):
    x = np.linalg.inv(P) @ np.array([float(r[i]) for i in (2, 3, 4)])
    out.append('%s %s %.6f %.6f %.6f %s %s %s' % (r[0], r[1], *x, r[5], r[6], r[7]))
out += ['loop_', '_atom_site_aniso_label'] + ['_atom_site_aniso_U_' + k for k in ['11', '22', '33', '12', '13', '23']]
for r in b.find('_atom_site_aniso_', ['label', 'U_11', 'U_22', 'U_33', 'U_12', 'U_13', 'U_23']):
    u = [float(r[i]) for i in range(1, 7)]
    U = np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])
    U2 = N2i @ M @ A @ N1 @ U @ N1 @ A.T @ M.T @ N2i
    out.append('%s %.6f %.6f %.6f %.6f %.6f %.6f' % (r[0], U2[0, 0], U2[1, 1], U2[2, 2], U2[0, 1], U2[0, 2], U2[1, 2]))
open(cif_out, 'w').write('\n'.join(out) + '\n')
rows = [l.split() for l in open(hkl_in) if len(l.split()) >= 5]
rows += [['1', '0', '1', '3.0', '2.0'], ['2', '0', '3', '2.0', '2.0'], ['0', '1', '0', '1.0', '2.0'], ['0', '3', '0', '4.0', '2.0']]
ops = sg.operations()
with open(hkl_out, 'w') as f:
    for w in rows:
        h = np.rint(np.array([int(v) for v in w[:3]]) @ P).astype(int)
        f.write('%4d%4d%4d %s %s\n' % (*h, w[3], w[4]))
print(sum(ops.is_systematically_absent([int(v) for v in h]) for h in (np.rint(np.array([int(v) for v in w[:3]]) @ P) for w in rows[-4:])))
)PY";

// The written CIF: the group gemmi builds from its operators and symbol,
// and the largest difference between a bond of the CIF and the distance
// gemmi computes through the bond's symmetry code.
const char* kCheckCif = R"PY(
import sys, gemmi
b = gemmi.cif.read(sys.argv[1]).sole_block(); want = gemmi.SpaceGroup(sys.argv[2])
s = gemmi.read_small_structure(sys.argv[1])
ops = [gemmi.Op(gemmi.cif.as_string(o)) for o in b.find_loop('_space_group_symop_operation_xyz')]
found = gemmi.find_spacegroup_by_ops(gemmi.GroupOps(ops))
pos = {x.label: x.fract for x in s.sites}
worst = 0.0
for r in b.find('_geom_bond_', ['atom_site_label_1', 'atom_site_label_2', 'distance', 'site_symmetry_2']):
    p = pos[r[1]]; v = [p.x, p.y, p.z]
    if r[3] not in '.?':
        k, t = r[3].split('_'); v = ops[int(k) - 1].apply_to_xyz(v); v = [v[i] + int(t[i]) - 5 for i in range(3)]
    d = s.cell.orthogonalize(gemmi.Fractional(*v)).dist(s.cell.orthogonalize(pos[r[0]]))
    worst = max(worst, abs(d - float(r[2].split('(')[0])))
print(found is not None and found.xhm() == want.xhm(), gemmi.cif.as_string(b.find_value('_space_group_name_H-M_alt')) == sys.argv[3], worst)
)PY";

// R1(F) of the last agreement line (>>>).
double final_r1(const std::string& listing) {
  const size_t at = listing.rfind("\n>>> ");
  if (at == std::string::npos) return -1.0;
  std::istringstream in(listing.substr(at + 4));
  double r1 = -1.0;
  in >> r1;
  return r1;
}

TEST(MonoclinicSettings, OneCrystalOnTheAxesOfFourSettings) {
  struct Setting {
    const char* name;
    const char* symbol;
    const char* named;      // in the parameter file and the CIF: the table's short symbol of the standard one
    const char* rows;       // the new axes in the old ones
    const char* cell_line;  // of the CRYSTAL file
  };
  const std::vector<Setting> settings = {
      {"c", "P 1 21/c 1", "P 21/c", "1 0 0  0 1 0  0 0 1", "  6.00000  7.95000  8.27000  101.400"},
      {"n", "P 1 21/n 1", "P 1 21/n 1", "1 0 0  0 -1 0  -1 0 -1", "  6.00000  7.95000  9.20750  118.302"},
      {"a", "P 1 21/a 1", "P 1 21/a 1", "0 0 1  0 -1 0  1 0 0", "  8.27000  7.95000  6.00000  101.400"},
      {"b", "P 1 1 21/b", "P 1 1 21/b", "1 0 0  0 0 1  0 -1 0", "  6.00000  8.27000  7.95000  101.400"},
  };
  const fs::path data = fs::path(ZERNA_SOURCE_DIR) / "tests/data/special-positions";
  double r1_standard = -1.0;
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.symbol);
    TempDir d;
    d.write("p21c.cif", slurp_file(data / "p21c.cif"));
    d.write("p21c.hkl", slurp_file(data / "p21c.hkl"));
    const std::string absent = python(d, kTransform,
                                      d.str() + "p21c.cif " + d.str() + "p21c.hkl " + d.str() + "m.cif " + d.str() + "m.hkl '" +
                                          s.rows + "' '" + s.symbol + "'");
    ASSERT_EQ(absent, "4\n") << "every added reflection is absent in its setting";
    std::string console;
    ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "m.cif C m_00.par", console)) << console;
    const std::string par = d.slurp("m_00.par");
    EXPECT_NE(par.find("! SPACE GROUP " + std::string(s.named)), std::string::npos) << par;
    // Ni on its inversion centre: two in the cell, as on the standard axes.
    EXPECT_NE(par.find("0.000000   0.000000   0.000000  1.0000   2 Ni"), std::string::npos) << par;
    d.write("z.inp",
            "FILE PARA m_00.par\nHKLI I\nFILE DATA m.hkl\nISOT HYD\nFILE CONS CONSTRAIN.txt\nPREP CONS FIXY\n"
            "SELE SCA\nREFI LS 3\nSELE SCA XYZ UIJ\nREFI LS 10 CONV 0.01\nWRIT RFAC\nWRIT CIF\nWRIT CRYS\nEXIT\n");
    ASSERT_TRUE(run_in(d, ZERNA_EXE, "z.inp", console)) << console;
    const std::string lst = d.slurp("zerna.out");
    EXPECT_NE(lst.find("observed reflections that the space group forbids (systematically absent): 4,"), std::string::npos);
    const double r1 = final_r1(lst);
    if (r1_standard < 0) r1_standard = r1;
    EXPECT_GT(r1, 0.0);
    EXPECT_NEAR(r1, r1_standard, 0.002);
    std::istringstream cif(python(d, kCheckCif, d.str() + "m_01.CIF '" + s.symbol + "' '" + s.named + "'"));
    std::string group_ok, symbol_ok;
    double worst = 1.0;
    ASSERT_TRUE(cif >> group_ok >> symbol_ok >> worst) << cif.str();
    EXPECT_EQ(group_ok, "True");
    EXPECT_EQ(symbol_ok, "True");
    EXPECT_LT(worst, 2e-3);
    const std::string crys = d.slurp("m_01.d12");
    EXPECT_NE(crys.find(std::string("\n") + s.cell_line + "\n     8\n"), std::string::npos) << crys;
  }
}

}  // namespace
}  // namespace settings_road
