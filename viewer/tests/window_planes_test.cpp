// The job dialogs' planes and boxes in the running viewer: the show
// switches only for models read from a parameter file, and the selection
// bounds that the box tools fit to.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

TEST(WindowPlanes, ShowSwitchesAndSelectionBounds) {
  forgetEverything();
  ScriptedAnswers answers;
  QTemporaryDir dir;
  // The same atoms as an XYZ file: not a parameter file.
  writeText(dir.path() + "/w.xyz", "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n");
  RunningViewer v({"ZernaViewer"});
  Viewer* view = v.window->getViewer();
  // Without a molecule only the second cut plane stores its switch.
  {
    LogCatcher log;
    view->set_showCutPlan_2(true);
    view->set_showCutPlan(true);
    view->set_showvz2d(true);
  }
  EXPECT_TRUE(view->get_showcutplan_2());
  EXPECT_FALSE(view->get_showcutplan());
  EXPECT_FALSE(view->get_showvz2d());

  v.window->openFile(dir.path() + "/w.xyz");
  ASSERT_NE(v.window->getMolecule(), nullptr);
  view->set_showvz2d(true);
  view->set_showCutPlan(true);
  view->set_showCutPlan_2(true);
  view->set_showfour(true);
  EXPECT_FALSE(view->get_showvz2d());
  EXPECT_FALSE(view->get_showcutplan());
  EXPECT_FALSE(view->get_showcutplan_2());
  EXPECT_TRUE(view->get_showfour());

  v.window->openFile(sourceFile("examples/first-run/true.par"));
  Molecule* mol = v.window->getMolecule();
  ASSERT_NE(mol, nullptr);
  view->set_showvz2d(true);
  view->set_showCutPlan_2(true);
  EXPECT_TRUE(view->get_showvz2d());
  EXPECT_TRUE(view->get_showcutplan_2());

  // Bounds: empty selections give their documented values.
  EXPECT_LT(arma::norm(view->getarmaSelfMin()), 1e-9f);
  EXPECT_LT(arma::norm(view->getarmaSavSelfMin() - arma::fvec3{100000, 100000, 100000}), 1e-9f);
  EXPECT_LT(arma::norm(view->getSelMax() - arma::fvec3{-10000, -10000, -10000}), 1e-9f);
  view->addIdToSelection(2);
  view->addIdToSelection(5);
  const arma::fvec3 p = mol->getAtom(2)->getCoords(), q = mol->getAtom(5)->getCoords();
  EXPECT_LT(arma::norm(view->getSelMax() - arma::max(p, q)), 1e-6f);
  EXPECT_LT(arma::norm(view->getSelMin() - arma::min(p, q)), 1e-6f);
  const arma::fvec3 fp = mol->getAtom(2)->getFracCoords(), fq = mol->getAtom(5)->getFracCoords();
  EXPECT_LT(arma::norm(view->getarmaSelfMax() - arma::max(fp, fq)), 1e-6f);
  EXPECT_LT(arma::norm(view->getarmaSelfMin() - arma::min(fp, fq)), 1e-6f);

  // The plane-atom tool starts with an empty list, each time.
  for (int pass = 0; pass < 2; ++pass) {
    view->getSelectForVz2d()->append(3);
    view->select3planeAtoms();
    EXPECT_TRUE(view->getSelectForVz2d()->isEmpty());
  }

  view->changeVz2dTransp(0.3);
  EXPECT_DOUBLE_EQ(view->getVz2dTransp(), 0.3);
}
