// A user's own triclinic structure drawn in the 3D view: a Ni complex on the
// inversion centre of P-1 (all cell angles far from 90 degrees) imported by
// Import2Zerna, its inverted mate, the unit cell, and VZerna's density of the
// complex as XPLOR and as cube drawn where the atoms are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <sstream>

#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "projection_support.h"
#include "viewer_test_support.h"

namespace crystal_drawing {

void settle(int n = 20) {
  for (int k = 0; k < n; ++k) QApplication::processEvents();
}

// Hand-made: Cl at 2.30 A and N at 2.05 A from Ni, the NH3 hydrogens at
// 1.0 A from N, turned into this cell's fractions.
const char* const kCif =
    "data_nitest\n_cell_length_a 7.10\n_cell_length_b 8.30\n_cell_length_c 9.20\n"
    "_cell_angle_alpha 72.0\n_cell_angle_beta 105.0\n_cell_angle_gamma 118.0\n"
    "_symmetry_space_group_name_H-M 'P -1'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
    "Ni1 Ni 0.0 0.0 0.0 0.02\nCl1 Cl 0.32394 0.00000 0.00000 0.03\nN1 N 0.15570 0.27666 0.01154 0.03\n"
    "H1 H 0.31805 0.33124 0.01154 0.03\nH2 H 0.13691 0.30664 0.10382 0.03\nH3 H 0.09783 0.34963 -0.08305 0.03\n";


// Something is drawn at or right beside the pixel (lines are 1-2 px wide).
bool drawnNear(const QImage& img, QPoint p) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (img.pixelColor(p + QPoint(dx, dy)).value() > 40) return true;
  return false;
}

bool surfaceAt(const QImage& img, QPoint p) {
  // Blue, or the white of its highlight.
  const QColor c = img.pixelColor(p);
  return c.blue() > 80 && c.red() <= c.blue() && c.green() <= c.blue();
}

// The imported model, VZerna's two grids of its density and a view of it.
struct TriclinicScene {
  TriclinicScene() {
    writeText(dir.path() + "/ni.cif", kCif);
    int status = 0;
    std::string out = runIn(dir.path(), "'" + std::string(IZERNA_EXE) + "' ni.cif C ni.par NONE < /dev/null", &status);
    EXPECT_EQ(status, 0) << out;
    // The static density of the complex (both halves) as XPLOR and as cube,
    // grid along the cell axes.
    QDir().mkpath(dir.path() + "/home/.config/zerna");
    writeText(dir.path() + "/home/.config/zerna/zerna.ini",
              QString("FILE  TABL  ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE  WAVE  " + ZERNA_DATA_DIR + "/WAVEF\n");
    writeText(dir.path() + "/kb",
              "ni.par\nSTAT\nTOT\nXP\n55501 55551\nY\n\nA\n\n\n\nbox.xplor\n\n"
              "STAT\nTOT\nCU\n55501 55551\nY\n\nA\n\nX\n\n\n\nbox.cube\n\n");
    out = runIn(dir.path(), "HOME='" + dir.path().toStdString() + "/home' '" + std::string(VZERNA_EXE) + "' < kb",
                &status);
    EXPECT_EQ(status, 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    mol.reset(Molecule::readZerna((dir.path() + "/ni.par").toLocal8Bit().constData()));
    view = std::make_unique<Viewer>(nullptr, new MyCamera());
    view->resize(700, 700);
    view->show();
    settle();
    if (!mol) return;
    view->updateViewer(mol.get(), false);
    view->changeBackgroundColor(Qt::black);
    view->genSymmate(55551);
    view->changeViewMode(BALLS_AND_STICKS);
    // Far enough back, and near and far planes wide enough, for the cell.
    const qglviewer::Vec centre(1.0, 3.0, 3.0);
    view->camera()->setSceneRadius(40.0);
    view->camera()->setZClippingCoefficient(40.0);
    view->camera()->setPosition(centre + qglviewer::Vec(4.0, -6.0, 30.0));
    view->camera()->lookAt(centre);
    view->update();
    settle();
  }
  QImage grab() {
    view->update();
    settle();
    return view->grabFramebuffer();
  }
  QTemporaryDir dir;
  std::unique_ptr<Molecule> mol;
  std::unique_ptr<Viewer> view;
};

// Fractional coordinates to the frame gemmi uses (a along x, b in the xy
// plane), one "x y z" line each.
std::vector<arma::fvec3> gemmiOrth(const std::vector<arma::fvec3>& frac) {
  std::ostringstream py;
  py << "import gemmi\nc = gemmi.UnitCell(7.10, 8.30, 9.20, 72, 105, 118)\n";
  for (const arma::fvec3& f : frac)
    py << "p = c.orthogonalize(gemmi.Fractional(" << f(0) << ", " << f(1) << ", " << f(2)
       << ")); print(p.x, p.y, p.z)\n";
  std::istringstream in(runPython(py.str()));
  std::vector<arma::fvec3> out;
  float x, y, z;
  while (in >> x >> y >> z) out.push_back({x, y, z});
  return out;
}

}  // namespace crystal_drawing

TEST(CrystalDrawing, TriclinicComplexOnACentreAndItsCell) {
  using namespace crystal_drawing;
  TriclinicScene s;
  ASSERT_NE(s.mol, nullptr);
  // The asymmetric unit and the inverted mate, where gemmi puts them.
  const int n = s.mol->getInitnbat();
  ASSERT_EQ(n, 6);
  ASSERT_EQ(s.view->getNbAtoms(), 2 * n);
  std::vector<arma::fvec3> frac;
  for (int i = 0; i < n; ++i) frac.push_back(s.mol->getAtom(i)->getFracCoords());
  for (int i = 0; i < n; ++i) frac.push_back(-frac[std::size_t(i)]);
  const std::vector<arma::fvec3> cart = gemmiOrth(frac);
  ASSERT_EQ(cart.size(), std::size_t(2 * n));
  for (int i = 0; i < 2 * n; ++i)
    EXPECT_LT(arma::norm(s.mol->getAtom(i)->getCoords() - cart[std::size_t(i)]), 2e-3f) << i;

  const QImage img = s.grab();
  // Every atom is drawn, and the bonds of Ni to the mate's Cl and N too.
  for (int i = 0; i < 2 * n; ++i) EXPECT_TRUE(drawnNear(img, project(*s.view, cart[std::size_t(i)]))) << i;
  for (int j : {1, 2})
    EXPECT_TRUE(drawnNear(img, project(*s.view, 0.5f * (cart[0] + cart[std::size_t(n + j)])))) << j;

  // The cell: corners where gemmi puts them, edges drawn all along.
  const arma::fmat& c = s.mol->getUnitCell()->getedges();
  const std::vector<arma::fvec3> corners =
      gemmiOrth({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}});
  ASSERT_EQ(corners.size(), 8u);
  for (int k = 0; k < 8; ++k)
    EXPECT_LT(arma::norm(arma::fvec3(c.row(k).t()) - corners[std::size_t(k)]), 2e-3f) << k;
  s.view->hideAllAtoms();
  s.view->setAtomsDisplayList();
  s.view->showUnitCell();
  const QImage cell = s.grab();
  const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {4, 5},
                            {5, 6}, {6, 7}, {7, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : edges)
    for (float t : {0.25f, 0.5f, 0.75f}) {
      const arma::fvec3 p = (1 - t) * corners[std::size_t(e[0])] + t * corners[std::size_t(e[1])];
      EXPECT_TRUE(drawnNear(cell, project(*s.view, p))) << e[0] << "-" << e[1] << " at " << t;
    }
  // With the cell off, nothing is left there.
  s.view->showUnitCell();
  const QImage none = s.grab();
  for (const auto& e : edges)
    EXPECT_FALSE(drawnNear(none, project(*s.view, 0.5f * (corners[std::size_t(e[0])] + corners[std::size_t(e[1])]))));
}

// VZerna's cube of the model lies where its XPLOR map (which carries only the
// cell) and the atoms are: the same values at the bond midpoints, the same
// surface on the picture, the surface on every nucleus but the hydrogens.
// The cube was written with b along y and drawn turned by 28 degrees about z.
TEST(CrystalDrawing, VZernaCubeAndXplorOfATriclinicModelWhereTheAtomsAre) {
  using namespace crystal_drawing;
  TriclinicScene s;
  ASSERT_NE(s.mol, nullptr);
  ASSERT_TRUE(s.view->loadmap(s.dir.path() + "/box.xplor", "XPLOR"));
  ASSERT_TRUE(s.view->loadmap(s.dir.path() + "/box.cube", "CUBE"));
  map3d* xp = s.view->getMap3D(0);
  map3d* cu = s.view->getMap3D(1);
  const int n = s.view->getNbAtoms();
  int bonds = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const arma::fvec3 a = s.mol->getAtom(i)->getCoords(), b = s.mol->getAtom(j)->getCoords();
      // Bonds only (the mate's Ni is the same point as the first one).
      const float d = arma::norm(a - b);
      if (d > 2.4f || d < 0.5f || (s.mol->getAtom(i)->getChem() == "H" && s.mol->getAtom(j)->getChem() == "H"))
        continue;
      const arma::fvec3 mid = 0.5f * (a + b);
      const double rx = xp->getGridValue(mid, 1, true), rc = cu->getGridValue(mid, 1, true);
      EXPECT_GT(rx, 0.2) << i << " " << j;
      EXPECT_NEAR(rc, rx, 0.02 * rx) << i << " " << j;
      ++bonds;
    }
  EXPECT_EQ(bonds, 2 * 2 * 2 + 2 * 3);  // either Ni to Cl, N and their mates; N-H
  s.view->hideAllAtoms();
  s.view->setAtomsDisplayList();
  std::vector<QImage> pictures;
  for (int m : {0, 1}) {
    for (int k : {0, 1}) {
      map3d* map = s.view->getMap3D(k);
      map->showSurface[0] = k == m;
      if (k == m) map->buildSurface(0, 0.5f);
      s.view->setMapDisplayLists(k, 0);
    }
    pictures.push_back(s.grab());
  }
  for (const QImage& img : pictures)
    for (int i = 0; i < n; ++i) {
      if (s.mol->getAtom(i)->getChem() == "H") continue;
      EXPECT_TRUE(surfaceAt(img, project(*s.view, s.mol->getAtom(i)->getCoords())))
          << s.mol->getAtom(i)->getName().toStdString() << " " << (&img == &pictures[0] ? "xplor" : "cube");
    }
  int inX = 0, differ = 0;
  for (int y = 0; y < pictures[0].height(); ++y)
    for (int x = 0; x < pictures[0].width(); ++x) {
      const bool a = surfaceAt(pictures[0], {x, y}), b = surfaceAt(pictures[1], {x, y});
      inX += a;
      differ += a != b;
    }
  ASSERT_GT(inX, 2000);
  EXPECT_LT(differ, inX / 30) << differ << " of " << inX;
}

// The complex completed by its inverted mate, exported as XYZ and PDB: the
// Ni on the centre once (the mate's copy falls on it), a mate deleted since
// left out as the header's list of symmetries leaves it out.
TEST(CrystalDrawing, CompletedComplexExportedOnceEach) {
  using namespace crystal_drawing;
  TriclinicScene s;
  ASSERT_NE(s.mol, nullptr);
  s.view->genSymmate(65501);
  ASSERT_TRUE(s.mol->delSymmate("65501"));
  const QString xyz = s.dir.path() + "/all.xyz", pdb = s.dir.path() + "/all.pdb";
  ASSERT_EQ(s.mol->writeXYZ(xyz, true), 0);
  ASSERT_EQ(s.mol->writePDB(pdb, true), 0);
  const QStringList lines = readText(xyz).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0].toStdString(), "11");
  EXPECT_TRUE(lines[1].endsWith("using symmetries :55501 55551")) << lines[1].toStdString();
  EXPECT_EQ(lines.size(), 13);
  EXPECT_EQ(readText(pdb).count(QRegularExpression("^ATOM  ", QRegularExpression::MultilineOption)), 11);
  // The written atoms are the distinct images gemmi makes of the sites.
  const std::string out = runPython(
      "import numpy as np, gemmi\n"
      "c = gemmi.UnitCell(7.10, 8.30, 9.20, 72, 105, 118)\n"
      "L = open('" + xyz.toStdString() + "').read().split('\\n')[2:]\n"
      "got = np.array([[float(w) for w in l.split()[1:4]] for l in L if l.strip()])\n"
      "st = gemmi.read_small_structure('" + (s.dir.path() + "/ni.cif").toStdString() + "')\n"
      "want = []\n"
      "for site in st.sites:\n"
      "  f = site.fract\n"
      "  for g in (f, gemmi.Fractional(-f.x, -f.y, -f.z)):\n"
      "    o = c.orthogonalize(g); p = np.array([o.x, o.y, o.z])\n"
      "    if all(np.linalg.norm(p - q) > 0.01 for q in want): want.append(p)\n"
      "want = np.array(want)\n"
      "d = np.linalg.norm(got[:, None, :] - got[None, :, :], axis=2) + 9 * np.eye(len(got))\n"
      "near = max(np.min(np.linalg.norm(want - g, axis=1)) for g in got)\n"
      "print(len(got), len(want), '%.4f %.4f' % (d.min(), near))\n");
  std::istringstream in(out);
  int got = 0, want = 0;
  double closest = 0, worst = 1;
  in >> got >> want >> closest >> worst;
  EXPECT_EQ(got, want) << out;
  EXPECT_GT(closest, 0.5) << out;
  EXPECT_LT(worst, 2e-3) << out;
}
