// Local axes of an atom on a crystallographic two-fold axis: silicon of
// alpha-quartz in P 31 2 1 and in its enantiomorph P 32 2 1. The bisector
// frame must lie on a pair of oxygens the axis exchanges, in both hands
// alike, and the site keyword may leave free only multipoles the two-fold
// leaves unchanged (checked with numpy on sympy's real harmonics).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "import_fixture.h"

namespace zimport::test {
namespace {

using zerna::testsupport::run_python;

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

// The Si frame of the written file against its site: the largest entry of
// (site two-fold in the local frame) - diag(-1, -1, 1), then the
// components the keyword leaves free that the two-fold changes.
std::string frame_check(const TempDir& d, const std::string& par, const std::string& keyword) {
  const std::string py = "import sys\nsys.path.insert(0, '" + std::string(ZERNA_SOURCE_DIR) + "/refine/tests')\n" +
                         "import numpy as np, gemmi\nimport constraints_symplm_reference as ref\n"
                         "text = open('" + d.str() + par + "').read().splitlines()\nkeyword = '" + keyword + R"('
i = next(k for k, l in enumerate(text) if l.startswith('SYMM'))
ops = [gemmi.Op(l.replace(' ', '').lower()) for l in text[i + 1:i + 1 + int(text[i].split()[1])]]
cell = gemmi.UnitCell(*[float(v) for v in next(l for l in text if l.startswith('CELL')).split()[1:7]])
atoms = {}
for k, l in enumerate(text):
    if l.startswith('ATOM '):
        w = l.split()
        atoms[w[2]] = (np.array([float(v) for v in w[5:8]]), text[k + 1].split())
def place(spec):
    name, _, code = spec.partition('_SYM')
    x = atoms[name][0]
    if not code:
        return x
    op = ops[int(code[3:5]) - 1]
    return np.array(op.apply_to_xyz(list(x))) + np.array([int(c) - 5 for c in code[:3]])
si, axes = atoms['Si1']
assert axes[0] == 'bZX', axes
M = np.array(cell.orthogonalization_matrix.tolist())
u = [M @ (place(s) - si) for s in axes[1:3]]
u = [v / np.linalg.norm(v) for v in u]
z = u[0] + u[1]; z /= np.linalg.norm(z)
x = u[0] - (u[0] @ z) * z; x /= np.linalg.norm(x)
F = np.array([x, np.cross(z, x), z])
site = [op for op in ops[1:]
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

}  // namespace
}  // namespace zimport::test
