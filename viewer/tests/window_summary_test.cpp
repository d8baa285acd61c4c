// The session tree of the running viewer: its rows after a load and after
// maps are added, the active map marked, clicks passed on to the map tabs,
// and the job rows.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTemporaryDir>

#include "molecule/Molecule.h"
#include "tree/SummaryTree.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

QStringList cells(const QTreeWidgetItem* row) {
  QStringList out;
  for (int c = 0; c < row->columnCount(); ++c) out << row->text(c);
  return out;
}

}  // namespace

TEST(WindowSummaryTree, RowsActiveMapClicksAndJobs) {
  forgetEverything();
  QTemporaryDir dir;
  runPython("import numpy as np\nfrom ase import Atoms\nfrom ase.io.cube import write_cube\n"
            "a = Atoms('H', positions=[[1, 1, 1]], cell=[2, 2, 2], pbc=True)\n"
            "x = np.arange(10) * 0.2\n"
            "write_cube(open('" + dir.path().toStdString() + "/m.cube', 'w'), a, data=np.add.outer(np.add.outer(x, x), x))\n");
  ScriptedAnswers answers;
  const QString par = sourceFile("examples/first-run/true.par");
  RunningViewer v({"ZernaViewer", par});
  Interface* w = v.window;
  SummaryTree* tree = w->findChild<SummaryTree*>();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 8);
  EXPECT_EQ(cells(tree->topLevelItem(0)), (QStringList{"Session", "", "", ""}));
  EXPECT_EQ(cells(tree->topLevelItem(1)), (QStringList{"Molecule", "true.par", "ZERNA", par}));
  EXPECT_EQ(tree->topLevelItem(2)->text(0), "3D Maps");
  EXPECT_EQ(tree->topLevelItem(3)->text(0), "Clipping planes");
  const char* jobs[4] = {"VZerna 3D map job", "VZerna Critical Points search", "VZerna 2D plane job",
                         "VZerna Energy job"};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(tree->topLevelItem(4 + j)->text(0), jobs[j]);
    EXPECT_EQ(tree->topLevelItem(4 + j)->text(2), "Not Running");
    EXPECT_EQ(tree->topLevelItem(4 + j)->background(1).color(), QColor(Qt::green));
  }

  Viewer* view = w->getViewer();
  view->loadmap(dir.path() + "/m.cube", "CUBE");
  view->loadmap(dir.path() + "/m.cube", "CUBE");
  QApplication::processEvents();
  QTreeWidgetItem* maps = tree->topLevelItem(2);
  ASSERT_EQ(maps->childCount(), 2);
  EXPECT_EQ(cells(maps->child(0)).mid(0, 2), (QStringList{"Map0", "m.cube_0"}));
  EXPECT_EQ(cells(maps->child(1)).mid(0, 2), (QStringList{"Map1", "m.cube_1"}));
  EXPECT_EQ(maps->child(1)->text(3), dir.path() + "/m.cube");
  // The last map added is the active one: yellow, " Active ".
  EXPECT_EQ(maps->child(1)->text(2), " Active ");
  EXPECT_EQ(maps->child(1)->background(3).color(), QColor(Qt::yellow));
  EXPECT_EQ(maps->child(0)->text(2), "");

  // A click on the first map makes it the current tab and the active map.
  QTabWidget* tabs = nullptr;
  for (QTabWidget* t : w->findChildren<QTabWidget*>())
    if (t->count() == 2 && t->widget(0) == view->getMap3D(0)) tabs = t;
  ASSERT_NE(tabs, nullptr);
  tree->itemSelected(maps->child(0), 0);
  QApplication::processEvents();
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(view->getActiveMap(), 0);
  maps = tree->topLevelItem(2);
  EXPECT_EQ(maps->child(0)->text(2), " Active ");
  EXPECT_EQ(maps->child(1)->text(2), "");
  // Group and job rows do nothing.
  tree->setCurrentItem(tree->topLevelItem(4));
  tree->itemSelected(tree->topLevelItem(4), 0);
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(4));
  EXPECT_EQ(tabs->currentIndex(), 0);
  // objectChanged with -1 keeps the active map.
  tree->objectChanged(2, -1);
  EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(2), " Active ");

  // A job row follows its dialog's state; a rebuild shows the state passed.
  tree->changeEnerRunStatus(true);
  EXPECT_EQ(tree->topLevelItem(7)->text(2), "Running");
  EXPECT_EQ(tree->topLevelItem(7)->background(1).color(), QColor(Qt::red));
  tree->updateSummaryTree(w->getMolecule(), 1, -1, false, false, true, false);
  EXPECT_EQ(tree->topLevelItem(7)->text(2), "Running");
  EXPECT_EQ(tree->topLevelItem(6)->text(2), "Not Running");
  EXPECT_EQ(tree->topLevelItem(2)->child(1)->text(2), " Active ");

  // Deleting a map through its panel removes its row and its tab.
  QMetaObject::invokeMethod(view->getMap3D(0)->deletemap, "click");
  QApplication::processEvents();
  EXPECT_EQ(view->getNbMapsLoaded(), 1);
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_EQ(tree->topLevelItem(2)->childCount(), 1);
  EXPECT_EQ(tree->topLevelItem(2)->child(0)->text(1), "m.cube_1");

  w->unloadMol(false);
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}
