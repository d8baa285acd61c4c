// Symmetry mates through the running viewer's context menu: the strictly
// filled cell of L-alanine, the contact cluster, deletion and markers.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "molecule/Criticalpoint.h"
#include "molecule/MateGeometry.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "projection_support.h"
#include "window_support.h"

namespace {

int shownAtoms(const Molecule* mol) {
  int n = 0;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) n += mol->getAtom(i)->getIsVisible();
  return n;
}

}  // namespace

// "Strictly fill unit cell" shows the 52 atoms of the cell at gemmi's
// images (the geometry itself is checked against gemmi in the mates tests);
// markers and cluster follow; a mate deleted through the selection hides
// its atoms and shows its marker again, and comes back without a copy.
TEST(WindowMates, CellClusterDeleteAndMarkers) {
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  trigger(w, "Strictly fill unit cell");
  EXPECT_EQ(shownAtoms(mol), 52);
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    if (mol->getAtom(i)->getIsVisible()) {
      EXPECT_TRUE(insideUnitCell(mol->getAtom(i)->getFracCoords()));
    }
  }
  EXPECT_EQ(view->getNbAtoms(), mol->getNbAtomsInModel());

  // The cluster generates the contact codes not yet shown, each once.
  const QList<int> before = mol->getSymmates();
  const QList<int> contacts = clusterCodes(*mol);
  trigger(w, "Create cluster around 55501 molecule");
  for (int code : contacts) EXPECT_EQ(mol->getSymmates().count(code), 1) << code;
  for (int code : before) EXPECT_TRUE(mol->getSymmates().contains(code)) << code;

  // Delete one mate through its atoms' selection.
  const int code = mol->getSymmates().first();
  const int atoms = mol->getNbAtomsInModel();
  for (int i = 0; i < atoms; ++i)
    if (mol->getAtom(i)->getOrtep() == code) view->addIdToSelection(i);
  trigger(w, "Delete selected symmetry mates");
  EXPECT_TRUE(mol->getSymmates().contains(-code));
  for (int i = 0; i < atoms; ++i) {
    if (mol->getAtom(i)->getOrtep() == code) {
      EXPECT_FALSE(mol->getAtom(i)->getIsVisible());
    }
  }
  EXPECT_TRUE(view->getAdvancedSelection()->getAll()->isEmpty());
  // The asymmetric unit cannot be deleted; the view still refreshes.
  view->addIdToSelection(0);
  {
    LogCatcher log;
    trigger(w, "Delete selected symmetry mates");
    EXPECT_TRUE(log.contains("Cannot delete Ortep 55501"));
  }
  EXPECT_TRUE(view->getAdvancedSelection()->getAll()->isEmpty());
  // Shown again: the same atoms, no second copy.
  view->genSymmate(code, true);
  EXPECT_EQ(mol->getNbAtomsInModel(), atoms);
  EXPECT_TRUE(mol->getSymmates().contains(code));
  {
    LogCatcher log;
    view->genSymmate(55501, true);
    view->genSymmate(code, true);
    EXPECT_TRUE(log.contains("Symmetry mate already generated"));
  }
  EXPECT_EQ(mol->getNbAtomsInModel(), atoms);

  // Both marker entries share one switch.
  EXPECT_FALSE(view->getSymopMarkers());
  trigger(w, "Toggle symmetry mates positions");
  EXPECT_TRUE(view->getSymopMarkers());
  const int full = mol->getSymmatescenters().size();
  trigger(w, "Toggle a few symmetry mates positions");
  EXPECT_FALSE(view->getSymopMarkers());
  EXPECT_LT(mol->getSymmatescenters().size(), full);
}

// The asymmetric unit's critical points follow a new mate: each copy sits
// where the mate's operator puts the point (as for its atoms), with the
// next free "Cp" number; a kind-0 point carries the mate's code as its
// linked code, other kinds 0. A point of another mate is not copied.
TEST(WindowMates, CriticalPointsCopiedOntoNewMates) {
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Viewer* view = v.window->getViewer();
  Molecule* mol = v.window->getMolecule();
  ASSERT_NE(mol, nullptr);
  const arma::fvec3 p0 = (mol->getAtom(0)->getCoords() + mol->getAtom(4)->getCoords()) / 2;
  auto point = [&](int kind, int ortep, arma::fvec3 at) {
    auto* cp = new Criticalpoint(kind, "n", "Cp 1", at, {at, at + arma::fvec3{0.1f, 0, 0}}, {at}, "(3,-1)", 0, 4,
                                 true, true, Qt::red, Qt::red, 2.0f, -10.0f, -1, -1, 1, 0.1f, {1, 0, 0}, {0, 1, 0},
                                 {0, 0, 1}, ortep, false, false);
    view->add_one_cp(cp);
  };
  point(0, 55501, p0);
  point(2, 55501, p0 + arma::fvec3{0.5f, 0, 0});
  point(0, 56503, p0);
  view->genSymmate(55502, true);
  const QList<Criticalpoint*> cps = view->getCpLists();
  ASSERT_EQ(cps.size(), 5);
  const std::unique_ptr<arma::fmat> S = mol->getSymopFromOrtep("55502");
  const arma::fmat33 F = mol->getFracToOrth(), O = mol->getOrthToFrac();
  // The mate's first atom is atom 0 moved by the same operator.
  const int n0 = mol->getInitnbat();
  const arma::fmat33 R = F * S->cols(0, 2) * O;
  const arma::fvec3 t = F * arma::fvec3(S->col(3));
  EXPECT_LT(arma::norm(R * mol->getAtom(0)->getCoords() + t - mol->getAtom(n0)->getCoords()), 1e-4f);
  for (int k = 0; k < 2; ++k) {
    const Criticalpoint* src = cps[k];
    const Criticalpoint* copy = cps[3 + k];
    EXPECT_EQ(copy->title, "Cp" + QString::number(4 + k));
    EXPECT_EQ(copy->ortep1, 55502);
    EXPECT_EQ(copy->ortep2, k == 0 ? 55502 : 0);
    EXPECT_LT(arma::norm(copy->position - (R * src->position + t)), 1e-4f);
    EXPECT_LT(arma::norm(copy->path1[1] - (R * src->path1[1] + t)), 1e-4f);
  }
  EXPECT_EQ(view->getCpCompo(0), 3);
  EXPECT_EQ(view->getCpCompo(2), 2);
}

// Cubic cells with Na on the origin and O on x, x, x: "Strictly fill unit
// cell" shows each of gemmi's sites once, the same atom there, nothing
// else. F m -3 m has 192 operators, F -4 3 m 96 without the inversion,
// I m -3 m 96 numbered in two digits; Na sits where many mates meet.
TEST(WindowMates, StrictFillOfCubicGroupsShowsGemmiSites) {
  struct Case {
    const char* group;
    const char* lattice;
    bool centro;
    int sites;
  } cases[] = {{"F m -3 m", "F", true, 36}, {"F -4 3 m", "F", false, 20}, {"I m -3 m", "I", true, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const std::string group = c.group;
    // The cards: the group's operators without the centring and, when the
    // file says centrosymmetric, without the inversion.
    const QStringList cards =
        QString::fromStdString(
            runPython("import gemmi\n"
                      "sym = list(gemmi.SpaceGroup('" + group + "').operations().sym_ops)\n" +
                      (c.centro ? "sym = [o for o in sym if o.det_rot() > 0]\n" : "") +
                      "for o in sym: print(o.triplet())\n"))
            .split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(cards.isEmpty());
    QString par = QString("CELL 5.64 5.64 5.64 90.0 90.0 90.0 0.71073\nSYMM %1 %2%3\n")
                      .arg(cards.size())
                      .arg(c.lattice)
                      .arg(c.centro ? " CENTRO" : "");
    for (const QString& card : cards) par += " " + card + "\n";
    par +=
        "SCALE 1 1.0\nFMULT 1.0\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nDUMMY 0\nATOMS 2\n"
        "ATOM 1 Na1 MOL 1 0.000000 0.000000 0.000000 1.0 2 Na\n ZX O1 Na1_SYM65501 OCT K1\nUISO 0.01\n"
        "1.0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n"
        "ATOM 2 O1 MOL 1 0.100000 0.100000 0.100000 1.0 2 O\n ZX Na1 Na1_SYM65501 OCT K2\nUISO 0.01\n"
        "6.0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\nSTOP\n";
    ZernaDir d;
    writeText(d.path("cubic.par"), par);
    // gemmi's sites of the cell, from the group's own symbol.
    std::istringstream in(runPython(
        "import gemmi\n"
        "ops = gemmi.SpaceGroup('" + group + "').operations()\n"
        "cell = gemmi.UnitCell(5.64, 5.64, 5.64, 90, 90, 90)\n"
        "for name, xyz in (('Na1', (0, 0, 0)), ('O1', (0.1, 0.1, 0.1))):\n"
        "    kept = []\n"
        "    for op in ops:\n"
        "        f = gemmi.Fractional(*op.apply_to_xyz(list(xyz))).wrap_to_unit()\n"
        "        p = cell.orthogonalize(f)\n"
        "        if all(p.dist(cell.orthogonalize(k)) > 0.01 for k in kept): kept.append(f)\n"
        "    for f in kept: print(name, f.x, f.y, f.z)\n"));
    struct Site {
      QString name;
      arma::fvec3 f;
    };
    std::vector<Site> want;
    std::string name;
    float x, y, z;
    while (in >> name >> x >> y >> z) want.push_back({QString::fromStdString(name), {x, y, z}});
    ASSERT_EQ(int(want.size()), c.sites);

    forgetEverything();
    ScriptedAnswers answers;
    RunningViewer v({"ZernaViewer", d.path("cubic.par")});
    Molecule* mol = v.window->getMolecule();
    ASSERT_NE(mol, nullptr);
    ASSERT_EQ(mol->getNbSymops(), cards.size() * (c.lattice[0] == 'F' ? 4 : 2) * (c.centro ? 2 : 1));
    trigger(v.window, "Strictly fill unit cell");
    std::vector<int> hits(want.size(), 0);
    int shown = 0;
    for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
      const Atom* a = mol->getAtom(i);
      if (!a->getIsVisible()) continue;
      ++shown;
      for (std::size_t k = 0; k < want.size(); ++k) {
        arma::fvec3 gap = a->getFracCoords() - want[k].f;
        gap -= arma::round(gap);
        if (a->getName() == want[k].name && arma::norm(mol->getFracToOrth() * gap) < 2e-3f) ++hits[k];
      }
    }
    EXPECT_EQ(shown, c.sites);
    for (std::size_t k = 0; k < want.size(); ++k)
      EXPECT_EQ(hits[k], 1) << want[k].name.toStdString() << " " << want[k].f.t();
  }
}

namespace {

// Dimethyl ether in C2/c with O1 on the 2-fold axis at 0, y, 1/4: the two
// methyl groups are copies of one another.
const char* const kEtherCif =
    "data_dme\n_cell_length_a 9.0\n_cell_length_b 6.0\n_cell_length_c 8.0\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 105.0\n_cell_angle_gamma 90\n"
    "_symmetry_space_group_name_H-M 'C 1 2/c 1'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
    "x,y,z\n-x,y,-z+1/2\nx+1/2,y+1/2,z\n-x+1/2,y+1/2,-z+1/2\n-x,-y,-z\nx,-y,z+1/2\n"
    "-x+1/2,-y+1/2,-z\nx+1/2,-y+1/2,z+1/2\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n"
    "O1 O 0.00000 0.20000 0.25000 0.02 1\nC1 C 0.12988 0.06859 0.25000 0.025 1\n"
    "H1A H 0.09282 -0.08827 0.18352 0.04 1\nH1B H 0.20339 0.15763 0.18352 0.04 1\n"
    "H1C H 0.19399 0.03468 0.38297 0.04 1\n";

// Something other than the background at the pixel or right beside it
// (lines are 1-2 px wide).
bool inkNear(const QImage& img, QPoint p, QColor bg) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const QColor c = img.pixelColor(p + QPoint(dx, dy));
      if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) > 60)
        return true;
    }
  return false;
}

}  // namespace

// The strictly filled cell of an ether whose O lies on a 2-fold axis: the
// two mates that put an O on the same place show it once, and every bond
// shorter than 1.6 A between shown atoms is drawn, once from each end, in
// the saved picture along its projected segment (the O stood for one mate
// only and lost the other mate's O-C bond). gemmi counts the cell's atoms
// and bonds.
TEST(WindowMates, StrictFillDrawsTheBondsOfAMergedAtomOnAnAxis) {
  QTemporaryDir dir;
  writeText(dir.path() + "/dme.cif", kEtherCif);
  int status = 0;
  const std::string out =
      runIn(dir.path(), "HOME='" + dir.path().toStdString() + "' '" + std::string(IZERNA_EXE) +
                            "' dme.cif C dme.par NONE < /dev/null",
            &status);
  ASSERT_EQ(status, 0) << out;
  std::istringstream truth(runPython(
      "import gemmi, itertools\n"
      "cell = gemmi.UnitCell(9, 6, 8, 90, 105, 90)\n"
      "ops = gemmi.SpaceGroup('C 1 2/c 1').operations()\n"
      "sites = [(0, .2, .25), (.12988, .06859, .25), (.09282, -.08827, .18352), (.20339, .15763, .18352),\n"
      "         (.19399, .03468, .38297)]\n"
      "kept = []\n"
      "for xyz in sites:\n"
      "    for op in ops:\n"
      "        p = cell.orthogonalize(gemmi.Fractional(*op.apply_to_xyz(list(xyz))).wrap_to_unit())\n"
      "        if all(p.dist(k) > 0.01 for k in kept): kept.append(p)\n"
      "print(len(kept), sum(1 for a, b in itertools.combinations(kept, 2) if a.dist(b) < 1.6))\n"));
  int atomsInCell = 0, bondsInCell = 0;
  truth >> atomsInCell >> bondsInCell;
  ASSERT_EQ(atomsInCell, 36);
  ASSERT_EQ(bondsInCell, 26);

  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", dir.path() + "/dme.par"});
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  trigger(w, "Strictly fill unit cell");
  std::vector<int> shown;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
    if (mol->getAtom(i)->getIsVisible()) shown.push_back(i);
  ASSERT_EQ(int(shown.size()), atomsInCell);
  std::vector<std::pair<int, int>> bonds;
  for (std::size_t p = 0; p < shown.size(); ++p)
    for (std::size_t q = p + 1; q < shown.size(); ++q) {
      const float d = arma::norm(mol->getAtom(shown[p])->getCoords() - mol->getAtom(shown[q])->getCoords());
      ASSERT_GT(d, 0.01f) << "an atom drawn twice";
      if (d < 1.6f) bonds.emplace_back(shown[p], shown[q]);
    }
  ASSERT_EQ(int(bonds.size()), bondsInCell);

  // Each bond's two halves, each drawn once.
  std::multiset<std::pair<int, int>> halves;
  const QVector<unsigned int>& links = view->getLinksIndex();
  for (int k = 0; k + 1 < links.size(); k += 2) {
    const int a = int(links[k]), b = int(links[k + 1]);
    if (mol->getAtom(a)->getIsVisible() && mol->getAtom(b)->getIsVisible()) halves.insert({a, b});
  }
  for (const auto& [a, b] : bonds) {
    EXPECT_EQ(halves.count({a, b}), 1u) << mol->getAtom(a)->getName().toStdString() << "-"
                                        << mol->getAtom(b)->getName().toStdString();
    EXPECT_EQ(halves.count({b, a}), 1u) << mol->getAtom(b)->getName().toStdString() << "-"
                                        << mol->getAtom(a)->getName().toStdString();
  }

  // The whole cell in view from a direction that shows no bond end-on.
  const arma::fvec3 c = mol->getFracToOrth() * arma::fvec3{0.5f, 0.5f, 0.5f};
  const qglviewer::Vec centre(c(0), c(1), c(2));
  view->setFogEnabled(false);
  view->camera()->setSceneRadius(40.0);
  view->camera()->setZClippingCoefficient(40.0);
  view->camera()->setPosition(centre + 18.0 * qglviewer::Vec(0.31, 0.52, 0.8).unit());
  view->camera()->lookAt(centre);
  view->update();
  QApplication::processEvents();
  const QString picture = dir.path() + "/cell.png";
  {
    ScriptedAnswers save({file(picture)});
    trigger(w, "Save Image");
  }
  const QImage img(picture);
  ASSERT_FALSE(img.isNull());
  const QColor bg = view->getBackgroundColor();
  int long_ = 0;
  for (const auto& [a, b] : bonds) {
    const QPoint pa = project(*view, mol->getAtom(a)->getCoords()), pb = project(*view, mol->getAtom(b)->getCoords());
    ASSERT_TRUE(img.rect().adjusted(2, 2, -2, -2).contains(pa)) << pa.x() << " " << pa.y();
    const QPoint d = pb - pa;
    if (d.manhattanLength() < 8) continue;
    ++long_;
    int inked = 0, samples = 0;
    for (double t = 0.15; t <= 0.851; t += 0.05, ++samples)
      inked += inkNear(img, pa + QPoint(int(std::lround(t * d.x())), int(std::lround(t * d.y()))), bg);
    EXPECT_GE(inked, samples - 1) << mol->getAtom(a)->getName().toStdString() << "-"
                                  << mol->getAtom(b)->getName().toStdString() << " from " << pa.x() << "," << pa.y()
                                  << " to " << pb.x() << "," << pb.y();
  }
  EXPECT_GE(long_, bondsInCell - 2);
}
