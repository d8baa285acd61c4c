// Symmetry mates through the running viewer's context menu: the strictly
// filled cell of L-alanine, the contact cluster, deletion and markers.
#include <gtest/gtest.h>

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
