// Symmetry mates through the running viewer's context menu: the strictly
// filled cell of L-alanine, the contact cluster, deletion and markers.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "molecule/Criticalpoint.h"
#include "molecule/MateGeometry.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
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
