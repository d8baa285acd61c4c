// Which symmetry copies fill a cell and which touch the asymmetric unit,
// against gemmi's cell content and a brute-force numpy contact search.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "molecule/MateGeometry.h"
#include "molecule/Molecule.h"
#include "viewer_test_support.h"

namespace {

std::unique_ptr<Molecule> readPar(const QString& rel) {
  return std::unique_ptr<Molecule>(Molecule::readZerna(sourceFile(rel).toLatin1().constData()));
}

// Fractional positions of the cell content as gemmi makes it from the
// model's own cell, space group cards and asymmetric unit: each atom's
// images in [0, 1), those closer than 0.01 A to one already kept dropped.
std::vector<arma::fvec3> gemmiCellContent(const Molecule& mol) {
  std::ostringstream py;
  py << "import gemmi\n"
     << "c = gemmi.UnitCell(" << mol.getADimension() << "," << mol.getBDimension() << "," << mol.getCDimension()
     << "," << mol.getAlphaAngle() << "," << mol.getBetaAngle() << "," << mol.getGammaAngle() << ")\n"
     << "ops = gemmi.GroupOps([";
  for (const Symop* s : mol.getSymops()) py << "gemmi.Op('" << s->get_symline().remove(' ').toStdString() << "'),";
  py << "])\natoms = [";
  for (int i = 0; i < mol.getInitnbat(); ++i) {
    const arma::fvec3 f = mol.getAtom(i)->getFracCoords();
    py << "(" << f(0) << "," << f(1) << "," << f(2) << "),";
  }
  py << "]\nkept = []\n"
     << "def gap(f, k):\n"
     << "    d = [u - v - round(u - v) for u, v in zip(f.tolist(), k.tolist())]\n"
     << "    return c.orthogonalize(gemmi.Fractional(*d)).length()\n"
     << "for a in atoms:\n"
     << "    for op in ops.sym_ops:\n"
     << "        f = gemmi.Fractional(*op.apply_to_xyz(list(a))).wrap_to_unit()\n"
     << "        if all(gap(f, k) > 0.01 for k in kept):\n"
     << "            kept.append(f)\n"
     << "for f in kept: print(f.x, f.y, f.z)\n";
  std::istringstream in(runPython(py.str()));
  std::vector<arma::fvec3> out;
  float x, y, z;
  while (in >> x >> y >> z) out.push_back({x, y, z});
  return out;
}

// The periodic distance in A between two fractional positions.
float cellDistance(const Molecule& mol, arma::fvec3 a, arma::fvec3 b) {
  arma::fvec3 d = a - b;
  d -= arma::round(d);
  return arma::norm(mol.getFracToOrth() * d);
}

// What the view does for "Strictly fill unit cell", on the model alone:
// every copy with an atom in the cell generated, every atom outside hidden.
void fillCellStrictly(Molecule& mol) {
  for (int code : mateCodesInBox(mol, {0, 0, 0}, {1, 1, 1})) {
    if (code != 55501) {
      ASSERT_TRUE(mol.addSymmate(QString::number(code))) << code;
    }
  }
  for (int i = 0; i < mol.getNbAtomsInModel(); ++i)
    if (!insideUnitCell(mol.getAtom(i)->getFracCoords())) mol.getAtom(i)->setVisibleState(false);
}

std::vector<arma::fvec3> shownPositions(const Molecule& mol) {
  std::vector<arma::fvec3> out;
  for (int i = 0; i < mol.getNbAtomsInModel(); ++i)
    if (mol.getAtom(i)->getIsVisible()) out.push_back(mol.getAtom(i)->getFracCoords());
  return out;
}

}  // namespace

// L-alanine (P 21 21 21, general positions): 4 x 13 atoms, one at each of
// gemmi's images; urea (P -4 21 m, atoms on mirrors and 2-fold axes): the
// distinct positions shown are gemmi's cell content.
TEST(MatesCellFill, ShowsGemmiCellContent) {
  struct Case {
    const char* file;
    bool distinct;  // special positions repeat: compare distinct positions
  } cases[] = {{"examples/first-run/true.par", false}, {"refine/tests/data/urea.par", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<Molecule> mol = readPar(c.file);
    ASSERT_TRUE(mol);
    const std::vector<arma::fvec3> want = gemmiCellContent(*mol);
    ASSERT_FALSE(want.empty());
    fillCellStrictly(*mol);
    std::vector<arma::fvec3> shown = shownPositions(*mol);
    for (const arma::fvec3& f : shown) EXPECT_TRUE(insideUnitCell(f)) << f.t();
    if (c.distinct) {
      std::vector<arma::fvec3> d;
      for (const arma::fvec3& f : shown) {
        bool seen = false;
        for (const arma::fvec3& g : d) seen = seen || cellDistance(*mol, f, g) < 0.01f;
        if (!seen) d.push_back(f);
      }
      shown = d;
    }
    ASSERT_EQ(shown.size(), want.size());
    for (const arma::fvec3& w : want) {
      int hits = 0;
      for (const arma::fvec3& f : shown) hits += cellDistance(*mol, f, w) < 1e-3f;
      EXPECT_EQ(hits, 1) << w.t();
    }
  }
}

// The box is half-open: an image at exactly 1 does not confirm a copy, one
// at exactly 0 does; no code comes twice.
TEST(MatesCellFill, BoxEdgesAndCodesOnce) {
  Molecule m;
  m.setDimensions(10, 10, 10);
  m.setAngles(90, 90, 90);
  m.setSymOps(QStringList{"X,Y,Z"});
  auto* r = new AminoAcid("RES", 1);
  auto* a = new Atom();
  a->setNumber(0);
  a->setFracCoords(0.0f, 0.5f, 0.5f);
  a->setOrthCoord(0.0f, 5.0f, 5.0f);
  r->addAtom(a);
  m.appendAmino(r);
  m.addInAdjencyList(a, false);
  m.setInitnbat(1);
  m.setCenter(0, 5, 5);
  // A molecule size under 10 A: centre images within half a cell of the box.
  m.updatesExtremes({-1, 4, 4});
  m.updatesExtremes({1, 6, 6});
  // The atom at x = 0 is in the cell (55501); its copy shifted by -1 would
  // sit at x = -1 and by +1 at x = 1: neither is in [0, 1).
  EXPECT_EQ(mateCodesInBox(m, {0, 0, 0}, {1, 1, 1}), QList<int>{55501});
  // A box [-1, 1): the shifted copy at x = -1 is in, the one at 1 is not.
  EXPECT_EQ(mateCodesInBox(m, {-1, 0, 0}, {1, 1, 1}), (QList<int>{45501, 55501}));
}

// Cluster codes: the markers whose copy comes within 3.5 A of the
// asymmetric unit, found by numpy over every atom pair.
TEST(MatesCluster, CodesAreNumpyContacts) {
  for (const char* file : {"examples/first-run/true.par", "refine/tests/data/urea.par"}) {
    SCOPED_TRACE(file);
    std::unique_ptr<Molecule> mol = readPar(file);
    ASSERT_TRUE(mol);
    mol->setSymmatescenters(1.0f);
    const arma::fmat33 F = mol->getFracToOrth();
    std::ostringstream py;
    py.precision(9);
    py << "import numpy as np\n"
       << "F = np.array([" << F(0, 0) << "," << F(0, 1) << "," << F(0, 2) << "," << F(1, 0) << "," << F(1, 1) << ","
       << F(1, 2) << "," << F(2, 0) << "," << F(2, 1) << "," << F(2, 2) << "]).reshape(3, 3)\n"
       << "frac = np.array([";
    for (int i = 0; i < mol->getInitnbat(); ++i) {
      const arma::fvec3 f = mol->getAtom(i)->getFracCoords();
      py << "[" << f(0) << "," << f(1) << "," << f(2) << "],";
    }
    const arma::fvec3 m = mol->getCenter();
    py << "])\north = frac @ F.T\nm = np.array([" << m(0) << "," << m(1) << "," << m(2) << "])\ns = "
       << mol->getMolSize() << "\nops = {}\n";
    for (const Symop* op : mol->getSymops()) {
      const arma::fmat33 R = op->get_rot();
      const arma::fvec3 t = op->get_trans();
      py << "ops[" << op->get_ortep() % 100 << "] = (np.array([" << R(0, 0) << "," << R(0, 1) << "," << R(0, 2) << ","
         << R(1, 0) << "," << R(1, 1) << "," << R(1, 2) << "," << R(2, 0) << "," << R(2, 1) << "," << R(2, 2)
         << "]).reshape(3, 3), np.array([" << t(0) << "," << t(1) << "," << t(2) << "]))\n";
    }
    py << "marks = [";
    for (const symMarks& k : mol->getSymmatescenters())
      py << "(" << k.ortep << ",np.array([" << k.center(0) << "," << k.center(1) << "," << k.center(2) << "])),";
    py << "]\n"
       << "for code, c in marks:\n"
       << "    d = np.linalg.norm(c - m)\n"
       << "    if not (1 < d < s + 3): continue\n"
       << "    R, t = ops[code % 100]\n"
       << "    shift = np.array([code // 10000 - 5, code // 1000 % 10 - 5, code // 100 % 10 - 5])\n"
       << "    img = (frac @ R.T + t + shift) @ F.T\n"
       << "    dist = np.linalg.norm(orth[:, None, :] - img[None, :, :], axis=2)\n"
       << "    if dist.min() < 3.5: print(code)\n";
    std::istringstream in(runPython(py.str()));
    QList<int> want;
    int code;
    while (in >> code) want << code;
    EXPECT_FALSE(want.isEmpty());
    EXPECT_EQ(clusterCodes(*mol), want);
  }
}
