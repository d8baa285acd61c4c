// A mixed metal site: (Mg,Fe)O in rock salt, Fm-3m, a = 4.24 A, Mg1 and Fe1
// on one site. Each metal of the site is bonded to its six O at a/2, as
// either would be alone, and to no metal of a neighbouring site; PREP CONS
// OCC ties the two occupancies to fill the site, and a refinement on data
// simulated from Mg 0.7 / Fe 0.3 gives them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "Lib/fortran_io.h"
#include "test_tools.h"

namespace mixed_site {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::capture;
using zerna::testsupport::count_of;
using zerna::testsupport::run_in;
using zerna::testsupport::run_python;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

const char* const kOps[24] = {"X,Y,Z",   "-Y,X,Z",   "X,-Y,-Z", "Z,X,Y",   "-X,-Y,Z", "Y,X,-Z",
                              "-X,Z,Y",  "-Y,-X,-Z", "Z,-X,-Y", "Z,-Y,X",  "-Z,X,-Y", "Y,Z,X",
                              "Y,-X,Z",  "-X,Y,-Z",  "-Z,-X,Y", "X,Z,-Y",  "-X,-Z,-Y", "-Z,Y,X",
                              "Z,Y,-X",  "Y,-Z,-X",  "-Z,-Y,-X", "-Y,Z,-X", "-Y,-Z,X", "X,-Z,Y"};

// The rock-salt model with the metals' occupancies; the EQUIV copies put
// the six O around the metal and the twelve metal sites around it. With
// O1 first it is stored at (1/2,0,0), one of the metal's six neighbours.
std::string model(double mg, double fe, bool oxygen_first = false) {
  std::string t = "! (Mg,Fe)O, rock salt\nCELL 4.2400 4.2400 4.2400 90.0 90.0 90.0 0.71073\n"
                  "ZERR 0.0 0.0 0.0 0.0 0.0 0.0\nSYMM 24 F CENTRO\n";
  for (const char* op : kOps) t += std::string(" ") + op + "\n";
  t += oxygen_first ? "EQUIV 45501 55504 54504 55512 55412 55501+A 54501+A 55401+A 54401+A 55501+B 45501+B 55401+B "
                      "45401+B 55501+C 45501+C 54501+C 44501+C\n"
                    : "EQUIV 44401+A 54401+A 54501+A 55401+A 55501+A 65501+A 44401+B 45401+B 45501+B 55401+B "
                      "55501+B 56501+B 44401+C 44501+C 45501+C 54501+C 55501+C 55601+C\n";
  t += "SCALE 1 1.0\nFMULT 1.0\nUOVER 0.0 ISO\nEXTIN 0.0 GAUSSIAN ISOT TYP1\nDUMMY 0\n"
       "KAPPA 3\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\nATOMS 3\n";
  auto atom = [&](int n, const char* name, const double (&x)[3], double occ, const char* chem, const char* axes,
                  int k, double pv) {
    t += "ATOM " + std::to_string(n) + " " + name + " MOL 1" + fio::fmt_f(x[0], 10, 6) + fio::fmt_f(x[1], 10, 6) +
         fio::fmt_f(x[2], 10, 6) + fio::fmt_f(occ, 8, 4) + " 48 " + chem + "\n " + axes + " K" + std::to_string(k) +
         " V0 M0 Q0\nUISO 0.006\n" + fio::fmt_f(pv, 8, 4) + " 0.\n";
  };
  const double origin[3] = {0, 0, 0}, body[3] = {0.5, 0.5, 0.5}, edge[3] = {0.5, 0, 0};
  const char* metal_axes = oxygen_first ? "XY O1 O1_SYM55504 MON" : "XY O1_SYM44401+A O1_SYM44401+B MON";
  const int mg_number = oxygen_first ? 2 : 1;
  if (oxygen_first) atom(1, "O1", edge, 1.0, "O", "ZX Mg1 Mg1_SYM55501+C MON", 3, 6.0);
  atom(mg_number, "Mg1", origin, mg, "Mg", metal_axes, 1, 2.0);
  atom(mg_number + 1, "Fe1", origin, fe, "Fe", metal_axes, 2, 8.0);
  if (!oxygen_first) atom(3, "O1", body, 1.0, "O", "ZX Mg1_SYM55501+A Mg1_SYM55501+C MON", 3, 6.0);
  return t + "STOP\n";
}

void tables(TempDir& d) {
  for (const char* t : {"zerna.tab", "WAVEF", "asf_Kissel.dat"})
    d.write(t, slurp_file(fs::path(ZERNA_DATA_DIR) / t));
}

std::string cif_of(const TempDir& d) {
  for (const auto& e : fs::directory_iterator(d.path()))
    if (e.path().extension() == ".CIF") return e.path().filename().string();
  return "";
}

const char* kHead = "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE ANOM asf_Kissel.dat\n";

// Iron holding the site (Fe 0.7) takes iron's bonds: its twelve metal
// neighbours at a/sqrt(2) pass the radius test beside the six O. The table
// keeps twelve partners, the nearest, so no M-O bond of a/2 is lost (the
// first twelve found lost two of them), and the warning says so.
TEST(MixedSite, ACrowdedMetalKeepsItsNearestPartners) {
  TempDir d;
  tables(d);
  d.write("mix.par", model(0.3, 0.7));
  d.write("run.inp", std::string(kHead) + "FILE PARA mix.par\nWRIT DIST\nEXIT\n");
  std::string console;
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "run.inp", console)) << console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("bond partners: the bond table keeps 12"), std::string::npos) << lst;
  for (const char* m : {"Mg1", "Fe1"}) {
    const std::regex row(std::string(m) + R"( +MOL +1  --  O1 +MOL +1 +(\S+ +)?2\.120000 )");
    EXPECT_EQ(std::distance(std::sregex_iterator(lst.begin(), lst.end(), row), std::sregex_iterator()), 6) << m << lst;
  }
}

// The listing and the CIF's bond and angle loops, the CIF read by gemmi:
// six O at a/2 for each metal (six distinct images, placed by gemmi's own
// reading of the symmetry codes), no metal-metal row, O-M-O angles of 90
// and 180 degrees only. The tie keeps Mg1, the first, as the site's holder;
// with O1 first in the file the metals' bonds, which O1 does not list
// (magnesium is no partner of it), still stand in the metals' rows.
TEST(MixedSite, EachMetalHasItsSixOxygensAndNoMetalPartner) {
  struct Case {
    double mg, fe;
    bool oxygen_first;
  };
  for (const Case& c : {Case{0.5, 0.5, false}, Case{0.7, 0.3, false}, Case{0.7, 0.3, true}}) {
    SCOPED_TRACE("Mg " + std::to_string(c.mg) + (c.oxygen_first ? ", O1 first" : ""));
    TempDir d;
    tables(d);
    d.write("mix.par", model(c.mg, c.fe, c.oxygen_first));
    d.write("run.inp", std::string(kHead) + "FILE PARA mix.par\nWRIT DIST\nWRIT ANGL\nWRIT CIF\nEXIT\n");
    std::string console;
    ASSERT_TRUE(run_in(d, ZERNA_EXE, "run.inp", console)) << console;
    EXPECT_EQ(console.find("bond partners"), std::string::npos) << console;
    const std::string lst = d.slurp("zerna.out");
    for (const char* m : {"Mg1", "Fe1"}) {
      const std::regex row(std::string(m) + R"( +MOL +1  --  O1 +MOL +1 +(\S+ +)?2\.120000 )");
      EXPECT_EQ(std::distance(std::sregex_iterator(lst.begin(), lst.end(), row), std::sregex_iterator()), 6) << m;
    }
    EXPECT_FALSE(std::regex_search(lst, std::regex(R"((Mg1|Fe1) +MOL +1  --  (Mg1|Fe1) )"))) << lst;
    const std::string cif = cif_of(d);
    ASSERT_FALSE(cif.empty());
    const std::string py = run_python("import os\nos.chdir('" + d.str() + "')\nCIF = '" + cif + "'\nO1 = " +
                                          (c.oxygen_first ? "[0.5, 0, 0]" : "[0.5, 0.5, 0.5]") + "\n" + R"PY(
import gemmi
b = gemmi.cif.read_file(CIF).sole_block()
cell = gemmi.UnitCell(4.24, 4.24, 4.24, 90, 90, 90)
ops = [gemmi.Op(gemmi.cif.as_string(s)) for s in b.find_values('_space_group_symop_operation_xyz')]
site = {'Mg1': [0, 0, 0], 'Fe1': [0, 0, 0], 'O1': O1}
def place(label, code):
    x = site[label]
    if code == '.':
        return x
    n, t = code.split('_')
    y = ops[int(n) - 1].apply_to_xyz(x)
    return [y[k] + int(t[k]) - 5 for k in range(3)]
bad = []
images = {'Mg1': set(), 'Fe1': set()}
for r in b.find('_geom_bond_', ['atom_site_label_1', 'atom_site_label_2', 'distance', 'site_symmetry_2']):
    a, c, dist, code = r[0], r[1], float(r[2]), r[3]
    if a not in images or c != 'O1':
        bad.append('row %s-%s' % (a, c)); continue
    y = place(c, code)
    d = cell.orthogonalize(gemmi.Fractional(*y)).dist(gemmi.Position(0, 0, 0))
    if abs(d - 2.12) > 1e-4 or abs(dist - 2.12) > 1e-4: bad.append('%s-O1 %s at %.4f' % (a, code, d))
    images[a].add(tuple(round(v, 4) for v in y))
for m, s in images.items():
    if len(s) != 6: bad.append('%s: %d O images' % (m, len(s)))
angles = list(b.find('_geom_angle', ['_atom_site_label_1', '_atom_site_label_2', '_atom_site_label_3', '']))
for r in angles:
    v = float(r[3].split('(')[0])
    if r[0] != 'O1' or r[2] != 'O1' or r[1] not in images or min(abs(v - 90), abs(v - 180)) > 0.01:
        bad.append('angle ' + ' '.join(r[i] for i in range(4)))
if len(angles) != 30: bad.append('%d angles' % len(angles))
print('ALL OK' if not bad else bad)
)PY",
                                      d.path());
    EXPECT_NE(py.find("ALL OK"), std::string::npos) << py;
  }
}

// PREP CONS OCC on the two atoms of the site: the SUMOCC line of the pair
// that fills it, the holder its reference; a site they do not fill gets a
// comment, no line. Then data simulated from Mg 0.7 / Fe 0.3 refined from
// 0.5 / 0.5 with that line give 0.7 and 0.3 within three s.u., summing to 1.
TEST(MixedSite, PrepConsOccTiesTheSiteAndTheRefinementRecoversIt) {
  struct Case {
    double mg, fe;
    bool tied;
  };
  for (const Case& c : {Case{0.5, 0.5, true}, Case{0.4, 0.3, false}}) {
    SCOPED_TRACE("Mg " + std::to_string(c.mg) + " Fe " + std::to_string(c.fe));
    TempDir d;
    tables(d);
    d.write("true.par", model(0.7, 0.3));
    d.write("mix.par", model(c.mg, c.fe));
    std::string out;
    int status = 0;
    capture("cd '" + d.str() + "' && '" + ZERNA_SIMULATE + "' . true.par 1.0 17 > mix.hkl 2> sim.err", out, status);
    ASSERT_EQ(status, 0) << d.slurp("sim.err");
    d.write("run.inp", std::string(kHead) +
                           "FILE PARA mix.par\nHKLI I\nFILE DATA mix.hkl\nPREP CONS OCC\nCONS OCC\nSELE SCA\nREFI LS 3\n"
                           "SELE SCA UIJ OCC\nREFI LS 10 CONV 0.001\nWRIT CIF\nEXIT\n");
    std::string console;
    ASSERT_TRUE(run_in(d, ZERNA_EXE, "run.inp", console)) << console;
    const std::string cons = d.slurp("CONSTRAIN.txt");
    EXPECT_EQ(count_of(cons, "\nSUMOCC"), c.tied ? 1 : 0) << cons;
    if (!c.tied) {
      EXPECT_NE(cons.find("! Mg1 Fe1 share one site, occupancies summing to 0.7"), std::string::npos) << cons;
      continue;
    }
    EXPECT_NE(cons.find("SUMOCC   Fe1      1     Mg1      1\n"), std::string::npos) << cons;
    const std::string cif = cif_of(d);
    ASSERT_FALSE(cif.empty());
    const std::string py = run_python("import os\nos.chdir('" + d.str() + "')\nCIF = '" + cif + "'\n" + R"PY(
import gemmi
b = gemmi.cif.read_file(CIF).sole_block()
occ = {}
for r in b.find('_atom_site_', ['label', 'occupancy']):
    v = r[1]
    occ[r[0]] = (float(v.split('(')[0]), v)
def su(v):
    if '(' not in v: return 0.0
    num, e = v.split('(')
    dec = len(num.split('.')[1]) if '.' in num else 0
    return int(e.rstrip(')')) * 10 ** -dec
bad = []
for lab, want in (('Mg1', 0.7), ('Fe1', 0.3)):
    q, text = occ[lab]
    s = su(text)
    if s <= 0 or s > 0.05 or abs(q - want) > 3 * s: bad.append('%s %s' % (lab, text))
if abs(occ['Mg1'][0] + occ['Fe1'][0] - 1) > 1.5e-3: bad.append('sum %s' % (occ['Mg1'][0] + occ['Fe1'][0]))
print('ALL OK %s %s' % (occ['Mg1'][1], occ['Fe1'][1]) if not bad else bad)
)PY",
                                      d.path());
    EXPECT_NE(py.find("ALL OK"), std::string::npos) << py;
  }
}

}  // namespace
}  // namespace mixed_site
