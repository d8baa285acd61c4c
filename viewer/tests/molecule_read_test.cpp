// The parameter-file reader and writer: what the model holds against gemmi
// and numpy, and files the viewer saves as the refinement reads them.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "molecule/Molecule.h"
#include "tree/Tree.h"
#include "viewer/Viewer.h"
#include "viewer_test_support.h"

namespace {

std::unique_ptr<Molecule> load(const QString& path) {
  return std::unique_ptr<Molecule>(Molecule::readZerna(path.toLatin1().constData()));
}

}  // namespace

// Positions and Cartesian U of the refined L-alanine model: gemmi's
// orthogonalisation matrix times the fractions, and U_cart = F N U N F^T
// with N the reciprocal lengths, in numpy.
TEST(ParameterRead, PositionsAndTensorsAsGemmiComputesThem) {
  const QString par = sourceFile("refine/tests/data/l-alanine.par");
  auto mol = load(par);
  ASSERT_TRUE(mol);
  EXPECT_EQ(mol->getFileType(), "ZERNA");
  EXPECT_EQ(mol->getNbSymops(), 4);
  const std::string out = runPython(
      "import gemmi, numpy as np\n"
      "lines = open('" + par.toStdString() + "').read().splitlines()\n"
      "cell = [float(x) for x in next(l for l in lines if l.startswith('CELL')).split()[1:7]]\n"
      "uc = gemmi.UnitCell(*cell)\n"
      "F = np.array(uc.orth.mat.tolist())\n"
      "r = uc.reciprocal(); N = np.diag([r.a, r.b, r.c])\n"
      "for i, l in enumerate(lines):\n"
      "    if not l.startswith('ATOM '): continue\n"
      "    w = l.split(); x = F @ np.array([float(v) for v in w[5:8]])\n"
      "    j = i + 1\n"
      "    while lines[j].strip() == '' or lines[j].lstrip().startswith('!'): j += 1\n"
      "    j += 1\n"
      "    while lines[j].strip() == '' or lines[j].lstrip().startswith('!'): j += 1\n"
      "    u = lines[j].split()\n"
      "    if u[0] == 'UANI':\n"
      "        a = [float(v) for v in u[1:7]]\n"
      "        U = np.array([[a[0], a[3], a[4]], [a[3], a[1], a[5]], [a[4], a[5], a[2]]])\n"
      "        U = F @ N @ U @ N @ F.T\n"
      "    else:\n"
      "        U = np.eye(3) * float(u[1])\n"
      "    print(w[2], *x, *U.flatten())\n");
  std::istringstream in(out);
  int n = 0;
  std::string name;
  while (in >> name) {
    double v[12];
    for (double& x : v) in >> x;
    const int k = mol->getAtom(QString::fromStdString(name), mol->getAtom(0)->getResnumber());
    ASSERT_GE(k, 0) << name;
    Atom* a = mol->getAtom(k);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a->getCoords()(c), v[c], 1e-4) << name;
    for (int c = 0; c < 9; ++c) EXPECT_NEAR((*a->getUij())(c % 3, c / 3), v[3 + c], 1e-6) << name << c;
    // The crystal-axis form gives the file's U_ij back.
    if (a->getIsAniso()) {
      const arma::fmat33 back = mol->getUijCryst(a);
      const arma::fmat33 again = mol->getFracToOrth() * arma::diagmat(arma::fvec3(mol->getRecipCell().head(3))) *
                                 back * arma::diagmat(arma::fvec3(mol->getRecipCell().head(3))) *
                                 mol->getFracToOrth().t();
      EXPECT_LT(arma::abs(again - *a->getUij()).max(), 1e-6) << name;
    }
    ++n;
  }
  EXPECT_EQ(n, mol->getNbAtoms());
}

// The viewer's save of a model is the model the refinement reads: the true
// model of the first-run example gives the same R1 and wR2 as its own file.
TEST(ParameterWrite, RefinementReadsTheSaveAsTheSameModel) {
  ZernaDir d;
  d.copy(sourceFile("examples/first-run/true.par"), "true.par");
  d.copy(sourceFile("examples/first-run/alanine.hkl"), "alanine.hkl");
  auto mol = load(d.path("true.par"));
  ASSERT_TRUE(mol);
  ASSERT_EQ(mol->writeZerna(d.path("saved.par")), 0);
  const QString rfac = "HKLI I\nFILE DATA alanine.hkl\nWRIT RFAC\nEXIT\n";
  ASSERT_EQ(d.run("FILE PARA true.par\n" + rfac), 0) << d.console();
  double r1 = 0, wr2 = 0, r1s = 0, wr2s = 0;
  ASSERT_TRUE(finalAgreement(d.listing(), r1, wr2)) << d.listing().toStdString();
  ASSERT_EQ(d.run("FILE PARA saved.par\n" + rfac), 0) << d.console();
  ASSERT_TRUE(finalAgreement(d.listing(), r1s, wr2s));
  EXPECT_NEAR(r1s, r1, 1e-3);
  EXPECT_NEAR(wr2s, wr2, 1e-3);
  // And the viewer reads its own save as the same numbers.
  auto again = load(d.path("saved.par"));
  ASSERT_TRUE(again);
  ASSERT_EQ(again->getNbAtomsInModel(), mol->getNbAtomsInModel());
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    Atom* a = mol->getAtom(i);
    Atom* b = again->getAtom(i);
    EXPECT_EQ(a->getName(), b->getName());
    EXPECT_LT(arma::abs(a->getFracCoords() - b->getFracCoords()).max(), 1.01e-6);
    EXPECT_LT(arma::abs(*a->getUij() - *b->getUij()).max(), 1e-6);
    EXPECT_FLOAT_EQ(a->getPval(), b->getPval());
    for (int k = 0; k < 25; ++k) EXPECT_FLOAT_EQ(a->getPlm(k), b->getPlm(k));
    EXPECT_FLOAT_EQ(a->getKappa(), b->getKappa());
    EXPECT_FLOAT_EQ(a->getKappaPrime(0), b->getKappaPrime(0));
  }
}

// Records the viewer does not interpret come back as they were, in place,
// mode words included; a SOLVT line appears only where there was one.
TEST(ParameterWrite, KeepsWhatItDoesNotRebuild) {
  QTemporaryDir dir;
  const QString src = sourceFile("refine/tests/data/model_rt_level.par");
  auto mol = load(src);
  ASSERT_TRUE(mol);
  const QString out = dir.path() + "/saved.par";
  ASSERT_GE(mol->writeZerna(out), 0);
  const QString text = readText(out);
  for (const char* kept : {"ZERR 0.002 0.001 0.003 0 0.02 0", "SCALE 3 1.0 0.5 0.02 EXP", "SOLVT FILE 0.35 45.0",
                           "WSIG EBS2 3.5", "KAPPA 3 LEVEL", "EXTIN 0.1 0.2 0.3 0.04 0.05 -0.06 0.7 ANIS TYP2 GAUSS",
                           "E 1.05 1.02 0.98 0.01 -0.02 0.03 0.95 0.96 0.97 0.98 0.99 1.01 1.02"})
    EXPECT_TRUE(text.contains(kept)) << kept << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains("SYMM 2 C CENTRO")) << text.toStdString();
  EXPECT_TRUE(text.contains("Fe3+"));
  EXPECT_TRUE(text.contains("DM1"));
  EXPECT_TRUE(text.indexOf("ZERR") < text.indexOf("SYMM"));
  EXPECT_TRUE(text.endsWith("STOP"));

  const QString alanine = dir.path() + "/alanine.par";
  auto ala = load(sourceFile("examples/first-run/true.par"));
  ASSERT_GE(ala->writeZerna(alanine), 0);
  const QString t = readText(alanine);
  EXPECT_FALSE(t.contains("SOLVT"));
  EXPECT_TRUE(t.contains("BOVER 0.0 ISO"));
}

// A write that fails after the open (a full device) is no success.
TEST(ParameterWrite, FailedWriteIsReported) {
  auto mol = load(sourceFile("examples/first-run/true.par"));
  ASSERT_TRUE(mol);
  if (QFile::exists("/dev/full")) {
    EXPECT_EQ(mol->writeZerna("/dev/full"), -1);
  }
  EXPECT_EQ(mol->writeZerna("/nonexistent-folder/x.par"), -1);
}

// Files the reader refuses, and how: one table of kind and damage.
TEST(ParameterRead, RefusedFilesSayWhy) {
  QTemporaryDir dir;
  const QString good = readText(sourceFile("examples/first-run/true.par"));
  struct Case {
    const char* what;
    QString text;  // null: no file
    bool unreadable;
    bool loads;
    const char* title;
    const char* message;
  };
  const QString cut = good.left(good.indexOf("UANI", good.indexOf("ATOM 3 ")));
  QString garbled = good;
  garbled.replace("ATOM 2 O2 ALA 1 0.440890", "ATOM 2 O2 ALA 1 0.44x890");
  QString shortLine = good;
  shortLine.replace("ATOM 3 N1 ALA 1 0.647300 0.137420 0.182820 1.0 1 N", "ATOM 3 N1 ALA 1 0.647300");
  // A number the refinement program refuses refuses the file here too.
  auto damaged = [&](const char* from, const char* to) {
    QString t = good;
    EXPECT_TRUE(t.contains(from)) << from;
    return t.replace(t.indexOf(from), int(std::strlen(from)), to);
  };
  const char* const kCell = "CELL 5.9279 12.2597 5.7939 90.00 90.00 90.00 0.71073";
  const Case cases[] = {
      {"missing", QString(), false, false, "Problem with zerna file!", "does not exist"},
      {"unreadable", good, true, false, "Problem with zerna file!", "does not exist"},
      {"no ATOMS", QString(good).replace("ATOMS 13", "NATOM 13"), false, false, "Problem with zerna file!",
       "is probably not a valid Zerna file"},
      {"empty", "", false, false, "Problem with zerna file!", "is probably not a valid Zerna file"},
      {"zero atoms", QString(good).replace("ATOMS 13", "ATOMS 0"), false, false, "Critical",
       "There are no atoms in the file!"},
      {"cut mid-atom", cut, false, true, nullptr, "The file ends inside the block of atom"},
      {"garbled number", garbled, false, false, "Problem with zerna file!",
       "was not loaded: line 26: UNREADABLE X OF ATOM O2 \"0.44x890\""},
      {"NaN cell angle", damaged(kCell, "CELL 5.9279 12.2597 5.7939 NaN 90.00 90.00 0.71073"), false, false,
       "Problem with zerna file!", "line 4: IMPOSSIBLE VALUE NaN OF CELL ANGLE alpha"},
      {"impossible cell", damaged(kCell, "CELL 5.9279 12.2597 5.7939 120.0 120.0 120.0 0.71073"), false, false,
       "Problem with zerna file!", "line 4: IMPOSSIBLE CELL ANGLES"},
      {"unreadable cell", damaged(kCell, "CELL 5.9279 12.2597 abc 90.00 90.00 90.00 0.71073"), false, false,
       "Problem with zerna file!", "UNREADABLE CELL EDGE c \"abc\""},
      {"negative wavelength", damaged(kCell, "CELL 5.9279 12.2597 5.7939 90.00 90.00 90.00 -1e300"), false,
       false, "Problem with zerna file!", "IMPOSSIBLE VALUE -0.1E+301 OF WAVELENGTH"},
      {"2snan occupancy", damaged("0.624350 1.0 1 O", "0.624350 2snan 1 O"), false, false,
       "Problem with zerna file!", "line 20: UNREADABLE OCCUPANCY OF ATOM O1 \"2snan\""},
      {"negative occupancy", damaged("0.624350 1.0 1 O", "0.624350 -0.5 1 O"), false, false,
       "Problem with zerna file!", "IMPOSSIBLE VALUE -0.5 OF OCCUPANCY OF ATOM O1"},
      {"population 1d300", damaged("6.2500 0.0000 -0.0134", "1d300 0.0000 -0.0134"), false, false,
       "Problem with zerna file!", "line 23: IMPOSSIBLE VALUE 0.1E+301 OF PVAL OF ATOM O1"},
      {"displacement 1e39", damaged("UANI 0.00678", "UANI 1e39"), false, false, "Problem with zerna file!",
       "line 22: IMPOSSIBLE VALUE 0.1E+40 OF UIJ OF ATOM O1 #1"},
      {"kappa' zero", damaged(" 0.9800 0.9200", " 0.9800 0.0"), false, false, "Problem with zerna file!",
       "line 14: IMPOSSIBLE VALUE 0.0 OF KAPPA SET 1 KAPPA #2"},
      {"scale NaN", damaged("SCALE 1 1.70000", "SCALE 1 NaN"), false, false, "Problem with zerna file!",
       "line 10: IMPOSSIBLE VALUE NaN OF SCALE FACTOR #1"},
      {"short line", shortLine, false, true, nullptr, "11 expected"},
      {"no CELL", damaged(kCell, "! no cell"), false, false, "Problem with zerna file!",
       "was not loaded: no CELL record, the cell is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.path() + "/" + QString(c.what).replace(' ', '_') + ".par";
    if (!c.text.isNull()) writeText(path, c.text);
    if (c.unreadable) QFile::setPermissions(path, QFileDevice::Permissions());
    if (c.unreadable && QFile(path).open(QIODevice::ReadOnly)) continue;  // root reads everything
    QList<DialogRequest> boxes;
    setDialogHook([&](const DialogRequest& r) {
      boxes << r;
      return DialogAnswer{};
    });
    LogCatcher log;
    auto mol = load(path);
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
    EXPECT_EQ(static_cast<bool>(mol), c.loads);
    if (c.title) {
      ASSERT_EQ(boxes.size(), 1);
      EXPECT_EQ(boxes[0].title, c.title);
      EXPECT_TRUE(boxes[0].text.contains(c.message)) << boxes[0].text.toStdString();
      // The log says it as well.
      if (!c.loads && boxes[0].text.contains("was not loaded")) {
        EXPECT_TRUE(log.contains(c.message)) << LogCatcher::lines().join("\n").toStdString();
      }
    } else if (c.message) {
      EXPECT_TRUE(log.contains(c.message)) << LogCatcher::lines().join("\n").toStdString();
    }
  }
}

// EQUIV lines of any number of codes, as the refinement program reads
// them, load without a warning; the codes are kept, and the file saved is
// one the refinement program reads with the same codes.
TEST(ParameterRead, EquivLinesOfSeveralCodes) {
  ZernaDir d;
  const QString good = readText(sourceFile("examples/first-run/true.par"));
  ASSERT_TRUE(good.contains("\nSCALE "));
  struct Case {
    const char* line;
    const char* codes;
  };
  const Case cases[] = {
      {"EQUIV 55502", "55502"},
      {"EQUIV 55502 56501", "55502 56501"},
      {"EQUIV   55503  45604 55502", "55503 45604 55502"},
      {"EQUIV", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QString text = good;
    text.replace("\nSCALE ", "\n" + QString(c.line) + "\nSCALE ");
    writeText(d.path("e.par"), text);
    std::unique_ptr<Molecule> mol;
    {
      LogCatcher log;
      mol = load(d.path("e.par"));
      EXPECT_FALSE(log.contains("EQUIV")) << LogCatcher::lines().join("\n").toStdString();
    }
    ASSERT_TRUE(mol);
    EXPECT_EQ(mol->getEquiv().toStdString(), c.codes);
    ASSERT_EQ(mol->writeZerna(d.path("saved.par")), 0);
    ASSERT_EQ(d.run("FILE PARA saved.par\nEXIT\n"), 0) << d.console();
    if (*c.codes) {
      const QString check = readText(d.path("zerna.check"));
      const int at = check.indexOf("Applying following ORTEP symmetry cards:");
      ASSERT_GE(at, 0) << check.left(3000).toStdString();
      const QString applied = check.mid(at).section('\n', 1, 1).simplified();
      EXPECT_EQ(applied.toStdString(), c.codes);
    }
  }
}

// L-alanine completed by its three mates and saved in the mates form (one
// identity card) is the same crystal for the refinement: R1 and wR2 of the
// P2(1)2(1)2(1) model.
TEST(ParameterWrite, MatesFormIsTheSameCrystal) {
  ZernaDir d;
  d.copy(sourceFile("examples/first-run/true.par"), "true.par");
  d.copy(sourceFile("examples/first-run/alanine.hkl"), "alanine.hkl");
  auto mol = load(d.path("true.par"));
  ASSERT_TRUE(mol);
  for (const char* code : {"55502", "55503", "55504"}) ASSERT_TRUE(mol->addSymmate(code));
  ASSERT_EQ(mol->writeZerna(d.path("p1.par"), true), 0);
  const QString text = readText(d.path("p1.par"));
  EXPECT_TRUE(text.contains("SYMM 1 P \nX, Y, Z\n! The following symops were used to obtain the symmates : "
                            "55502 55503 55504 55501 "))
      << text.left(600).toStdString();
  EXPECT_TRUE(text.contains("ATOMS 52"));
  const QString rfac = "HKLI I\nFILE DATA alanine.hkl\nWRIT RFAC\nEXIT\n";
  double r1 = 0, wr2 = 0, r1p = 0, wr2p = 0;
  ASSERT_EQ(d.run("FILE PARA true.par\n" + rfac), 0) << d.console();
  ASSERT_TRUE(finalAgreement(d.listing(), r1, wr2));
  ASSERT_EQ(d.run("FILE PARA p1.par\n" + rfac), 0) << d.console();
  ASSERT_TRUE(finalAgreement(d.listing(), r1p, wr2p)) << d.listing().right(3000).toStdString();
  EXPECT_NEAR(r1p, r1, 1e-2);  // percent: 1e-4 of R1
  EXPECT_NEAR(wr2p, wr2, 1e-2);
}

// A reference the model cannot resolve stays as written, with a counted
// warning naming it, instead of becoming another atom.
TEST(ParameterWrite, UnresolvedAxisReferencesAreKeptAndWarned) {
  QTemporaryDir dir;
  QString text = readText(sourceFile("examples/first-run/true.par"));
  text.replace("ATOM 1 O1 ALA 1 0.727070 0.083730 0.624350 1.0 1 O\nZX C3 O2 HEX K1",
               "ATOM 1 O1 ALA 1 0.727070 0.083730 0.624350 1.0 1 O\nZX C9 0_D5 HEX K1");
  writeText(dir.path() + "/in.par", text);
  std::unique_ptr<Molecule> mol(Molecule::readZerna((dir.path() + "/in.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  EXPECT_FALSE(mol->getAtom(0)->getAxis()->isOk());
  EXPECT_EQ(mol->writeZerna(dir.path() + "/out.par"), 2);
  const QString out = readText(dir.path() + "/out.par");
  EXPECT_TRUE(out.contains("ZX    C9    0_D5    HEX    K1")) << out.toStdString();
  EXPECT_TRUE(out.contains("! WARNING : Axis atom C9 of atom O1 is not in the model; kept as written."));
  EXPECT_TRUE(out.contains("! WARNING : Axis atom 0_D5 of atom O1 is not in the model; kept as written."));
}

// Crystals of my own with an atom on a special position (dimethyl ether in
// C2/c, O on the two-fold at 0,0.2,1/4; trimethylamine in P-3, N on the
// three-fold), imported from gemmi's CIF, completed by mates and saved in the
// mates form. Zerna reads the one-card file; its atoms are those of the mates
// once each (gemmi on Zerna's CIF), the axis atoms through symmetry are the
// mates' atoms; with every mate of the lattice's cell the structure factors
// are those of the crystal.
namespace {

const char* const kSpecialCif = R"PY(
import gemmi, numpy as np, sys
def write(name, cell, sg, atoms):
    s = 'data_%s\n' % name
    for k, v in zip(['a', 'b', 'c', 'alpha', 'beta', 'gamma'], cell):
        s += '_cell_%s %s\n' % (('length_' if len(k) == 1 else 'angle_') + k, v)
    g = gemmi.SpaceGroup(sg)
    s += "_symmetry_space_group_name_H-M '%s'\n_diffrn_radiation_wavelength 0.71073\n" % g.xhm()
    s += 'loop_\n_symmetry_equiv_pos_as_xyz\n' + ''.join("'%s'\n" % op.triplet() for op in g.operations())
    s += 'loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n'
    s += '_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n'
    for lab, el, f in atoms:
        s += '%s %s %.5f %.5f %.5f 0.02 1\n' % (lab, el, f[0], f[1], f[2])
    open(name + '.cif', 'w').write(s)
def methyl(uc, X, C, phase):
    d = (C - X) / np.linalg.norm(C - X)
    u = np.cross(d, [0, 0, 1.]); u /= np.linalg.norm(u); w = np.cross(d, u)
    t = np.radians(70.5)
    return [C + 1.09 * (np.cos(t) * d + np.sin(t) * (np.cos(a) * u + np.sin(a) * w))
            for a in [2 * np.pi * k / 3 + phase for k in range(3)]]
def molecule(name, cell, sg, X, xel, C):
    uc = gemmi.UnitCell(*cell)
    fr = lambda p: uc.fractionalize(gemmi.Position(*p)).tolist()
    hs = methyl(uc, X, C, 0.3 if xel == 'N' else 0.0)
    write(name, cell, sg, [(xel + '1', xel, fr(X)), ('C1', 'C', fr(C))] +
          [('H1%d' % (k + 1), 'H', fr(h)) for k, h in enumerate(hs)])
uc = gemmi.UnitCell(10, 6, 8, 90, 105, 90)
O = np.array(uc.orthogonalize(gemmi.Fractional(0, 0.2, 0.25)).tolist())
h = np.radians(111 / 2)
molecule('ether', (10, 6, 8, 90, 105, 90), 'C 1 2/c 1', O, 'O', O + 1.42 * np.array([np.sin(h), -np.cos(h), 0]))
uc = gemmi.UnitCell(7, 7, 6, 90, 90, 120)
N = np.array(uc.orthogonalize(gemmi.Fractional(1 / 3, 2 / 3, 0.3)).tolist())
t = np.radians(68)
molecule('tma', (7, 7, 6, 90, 90, 120), 'P -3', N, 'N', N + 1.47 * np.array([np.sin(t), 0, -np.cos(t)]))
)PY";

// Sites of Zerna's CIF of the one-card model, and how many gemmi puts in the
// cell: each atom once means no two at one place.
const char* const kCifSites = R"PY(
import gemmi, sys
st = gemmi.read_small_structure(sys.argv[1])
sites = st.get_all_unit_cell_sites()
n = len(st.sites)
def gap(a, b):
    d = [x - y - round(x - y) for x, y in zip(a.fract.tolist(), b.fract.tolist())]
    return st.cell.orthogonalize(gemmi.Fractional(*d)).length()
close = sum(1 for i in range(len(sites)) for j in range(i) if gap(sites[i], sites[j]) < 0.05)
print(n, len(sites), close, sum(s.occ for s in st.sites))
)PY";

// Unit-cell sites of the crystal's CIF over the lattice's centring count:
// the atoms of one lattice cell.
const char* const kCrystalAtoms = R"PY(
import gemmi, sys
st = gemmi.read_small_structure(sys.argv[1])
g = st.find_spacegroup()
print(len(st.get_all_unit_cell_sites()) // len(g.operations().cen_ops))
)PY";

// |F| of the lines of a WRIT FCAL file, by index.
std::map<std::array<int, 3>, double> fcal(const QString& path) {
  std::map<std::array<int, 3>, double> out;
  std::istringstream in(readText(path).toStdString());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::array<int, 3> h;
    double s = 0, fa = 0, fb = 0, f = 0;
    if (w >> h[0] >> h[1] >> h[2] >> s >> fa >> fb >> f) out[h] = f;
  }
  return out;
}

}  // namespace

TEST(ParameterWrite, MatesFormOfAtomsOnSpecialPositions) {
  struct Case {
    const char* name;
    std::vector<const char*> mates;
    const char* special;  // the atom on the axis, written once
    int atoms;            // written atoms; 0: every atom of the lattice cell
  };
  const Case cases[] = {
      {"ether", {"55502"}, "O1", 9},
      {"ether", {"55502", "55551", "55552"}, "O1", 0},
      {"tma", {"55502", "55503"}, "N1", 13},
      {"tma", {"55502", "55503", "55551", "55552", "55553"}, "N1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.mates.size()) + " mates");
    ZernaDir d;
    writeText(d.path("mk.py"), kSpecialCif);
    writeText(d.path("sites.py"), kCifSites);
    writeText(d.path("atoms.py"), kCrystalAtoms);
    const std::string py = "'" + std::string(ZERNA_PYTHON) + "' ";
    int status = 0;
    std::string out = runIn(d.dir(), py + "mk.py", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string cif = std::string(c.name) + ".cif";
    out = runIn(d.dir(), "'" + std::string(IZERNA_EXE) + "' " + cif + " C x.par NONE < /dev/null", &status);
    ASSERT_EQ(status, 0) << out;
    auto mol = load(d.path("x.par"));
    ASSERT_TRUE(mol);
    for (const char* code : c.mates) ASSERT_TRUE(mol->addSymmate(code)) << code;
    ASSERT_EQ(mol->writeZerna(d.path("p1.par"), true), 0);
    const QString text = readText(d.path("p1.par"));
    EXPECT_FALSE(text.contains("EQUIV")) << text.toStdString();
    // An axis atom through symmetry is a written atom, at most a lattice
    // translation of one (a code of the identity).
    static const QRegularExpression kCode("_SYM[0-9]{3}([0-9]{2})");
    for (auto it = kCode.globalMatch(text); it.hasNext();) EXPECT_EQ(it.next().captured(1), "01") << text.toStdString();
    int expected = c.atoms;
    if (expected == 0) expected = std::stoi(runIn(d.dir(), py + "atoms.py " + cif));
    EXPECT_TRUE(text.contains("ATOMS " + QString::number(expected) + "\n")) << text.toStdString();
    static const QRegularExpression kAtom("^ATOM \\d+ (\\S+) \\S+ \\S+ +\\S+ \\S+ \\S+ +\\S+ +(\\S+)",
                                          QRegularExpression::MultilineOption);
    int special = 0;
    for (auto it = kAtom.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      EXPECT_EQ(m.captured(2), "1") << m.captured(0).toStdString();
      if (m.captured(1) == c.special) ++special;
    }
    EXPECT_EQ(special, c.atoms ? 1 : expected / (std::string(c.name) == "tma" ? 13 : 9)) << text.toStdString();

    const QString fc = "SINT 0 0.45\nWRIT FCAL STAT\n";
    ASSERT_EQ(d.run("FILE PARA p1.par\nWRIT CIF\n" + fc + "EXIT\n"), 0) << d.console()
                                                                       << d.listing().right(2000).toStdString();
    const QStringList fcals = QDir(d.dir()).entryList({"*_STAT.FCAL"});
    ASSERT_EQ(fcals.size(), 1);
    QDir().rename(d.path(fcals[0]), d.path("one.fcal"));
    const QStringList cifs = QDir(d.dir()).entryList({"*.CIF"}, QDir::Files | QDir::CaseSensitive);
    ASSERT_EQ(cifs.size(), 1) << cifs.join(" ").toStdString();
    std::istringstream sites(runIn(d.dir(), py + "sites.py " + cifs[0].toStdString()));
    int n = 0, cell = 0, close = -1;
    double occ = 0;
    sites >> n >> cell >> close >> occ;
    EXPECT_EQ(n, expected);
    EXPECT_EQ(close, 0) << readText(d.path(cifs[0])).toStdString();
    EXPECT_NEAR(occ, expected, 1e-3);
    if (c.atoms) continue;
    // The whole crystal: F of the crystal's model at its reflections.
    ASSERT_EQ(d.run("FILE PARA x.par\n" + fc + "EXIT\n"), 0) << d.console();
    const QStringList again = QDir(d.dir()).entryList({"*_STAT.FCAL"});
    ASSERT_EQ(again.size(), 1);
    const auto crystal = fcal(d.path(again[0])), one = fcal(d.path("one.fcal"));
    ASSERT_GT(crystal.size(), 10u);
    for (const auto& [h, f] : crystal) {
      auto it = one.find(h);
      if (it == one.end()) it = one.find({-h[0], -h[1], -h[2]});
      ASSERT_NE(it, one.end()) << h[0] << " " << h[1] << " " << h[2];
      EXPECT_NEAR(it->second, f, 1e-3 * std::max(1.0, f)) << h[0] << " " << h[1] << " " << h[2];
    }
  }
}

// The residue of the dummy atoms takes the number after the last residue's
// unless a residue has it already (numbers that fall: -2 after -3), so that
// the tree shows every residue under a number of its own.
TEST(ParameterRead, DummyResidueNumberIsFree) {
  struct Case {
    int first, last, dummies;
  };
  for (const Case& c : {Case{-2, -3, -1}, Case{1, 2, 3}, Case{4, -7, -6}, Case{3, 2, 4}}) {
    SCOPED_TRACE(c.first);
    QString atoms;
    int n = 0;
    for (int res : {c.first, c.last}) {
      const double x = n == 0 ? 0.20 : 0.60;
      atoms += QString("ATOM %1 C1 RS %2 %3 0.30 0.30 1.0 1 C\nZX 5 O1 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
                       "ATOM %4 O1 RS %2 %5 0.31 0.29 1.0 1 O\nXY C1 5 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n")
                   .arg(n + 1).arg(res).arg(x).arg(n + 2).arg(x + 0.12);
      n += 2;
    }
    ZernaDir d;
    writeText(d.path("dum.par"), "CELL 9.5 10.5 11.5 83.0 97.0 104.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\n"
                                 "FMULT 1.0\nKAPPA 1\n 1.0 1.0\nDUMMY 1\nDUMY 0.40 0.50 0.30\nATOMS 4\n" +
                                     atoms + "STOP\n");
    std::unique_ptr<Molecule> mol = load(d.path("dum.par"));
    ASSERT_TRUE(mol);
    EXPECT_EQ(mol->getDummyAANumber(), c.dummies);
    Viewer viewer(nullptr, nullptr);
    viewer.updateViewer(mol.get(), false);
    Tree tree(&viewer, nullptr, nullptr);
    tree.updateTree(mol.get());
    QTreeWidgetItem* top = tree.topLevelItem(0);
    ASSERT_EQ(top->childCount(), 3);
    EXPECT_EQ(top->child(0)->text(0).toStdString(), "RS " + std::to_string(c.first));
    EXPECT_EQ(top->child(1)->text(0).toStdString(), "RS " + std::to_string(c.last));
    EXPECT_EQ(top->child(2)->text(0).toStdString(), "Dum " + std::to_string(c.dummies));
  }
}

// A model read from a coordinate file holds no wavelength: its save carries
// the usual Mo K-alpha one, says so, and reads back as the same atoms.
TEST(ParameterWrite, CoordinateModelReadsBack) {
  QTemporaryDir dir;
  const QString poscar = dir.path() + "/POSCAR", par = dir.path() + "/p.par";
  writeText(poscar,
            "t\n1.0\n5.1 0.3 0.2\n1.2 4.9 0.4\n0.5 0.7 6.2\nSi O\n2 1\nDirect\n"
            "0.1 0.2 0.3\n0.6 0.7 0.8\n0.3 0.1 0.9\n");
  std::unique_ptr<Molecule> mol(Molecule::readPOSCAR(poscar.toLatin1().constData()));
  ASSERT_TRUE(mol);
  {
    LogCatcher log;
    ASSERT_GE(mol->writeZerna(par), 0);
    EXPECT_TRUE(log.contains("holds no wavelength")) << LogCatcher::lines().join("\n").toStdString();
  }
  QString cell;
  for (const QString& l : readText(par).split('\n'))
    if (l.startsWith("CELL")) cell = l;
  EXPECT_TRUE(cell.endsWith(" 0.71073")) << cell.toStdString();
  auto again = load(par);
  ASSERT_TRUE(again);
  EXPECT_FLOAT_EQ(again->getLambda(), 0.71073f);
  ASSERT_EQ(again->getNbAtomsInModel(), mol->getNbAtomsInModel());
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    EXPECT_EQ(again->getAtom(i)->getName(), mol->getAtom(i)->getName());
    EXPECT_LT(arma::abs(again->getAtom(i)->getFracCoords() - mol->getAtom(i)->getFracCoords()).max(), 1e-6) << i;
    // CELL holds 4 decimals for lengths and 2 for angles: that, not the
    // fractions, limits the Cartesian positions.
    EXPECT_LT(arma::norm(again->getAtom(i)->getCoords() - mol->getAtom(i)->getCoords()), 1e-3) << i;
  }
}
