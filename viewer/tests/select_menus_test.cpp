// The selection menus: the atom menu's sub-menus follow the file type; the
// critical-point menu's bundle entry follows the selection of a nucleus and
// a cage point and ignores numbers of points no longer in the view.
#include <gtest/gtest.h>

#include "molecule/Criticalpoint.h"
#include "selection/SelectionRightMenu.h"
#include "selection/Selection.h"
#include "viewer/Viewer.h"
#include "viewer_test_support.h"

namespace {

Criticalpoint* point(int kind) {
  const arma::fvec3 z(arma::fill::zeros);
  return new Criticalpoint(kind, "cp", "cp", z, {}, {}, "", 0, 0, true, true, Qt::red, Qt::red, 0, 0, 0, 0, 0, 0,
                           z, z, z, 55501, false, false);
}

TEST(SelectMenus, AtomMenuFollowsTheFileType) {
  Viewer viewer(nullptr, nullptr);
  SelectionRightMenu menu(&viewer, nullptr);
  struct Row {
    const char* type;
    bool constraints, axes, compute;
  };
  const Row rows[] = {{"ZERNA", true, true, true},  {"pdb", false, false, true}, {"LsqRef", false, true, false},
                      {"XYZ", false, false, false}, {"", false, false, false},   {"zerna", true, true, true}};
  for (const Row& r : rows) {
    menu.updateStates(r.type);
    EXPECT_EQ(menu.constraintsMenu->isEnabled(), r.constraints) << r.type;
    EXPECT_EQ(menu.axisMenu->isEnabled(), r.axes) << r.type;
    EXPECT_EQ(menu.computeMenu->isEnabled(), r.compute) << r.type;
    EXPECT_TRUE(menu.styleMenu->isEnabled());
  }
}

TEST(SelectMenus, BundleEntryNeedsANucleusAndACage) {
  Viewer viewer(nullptr, nullptr);
  SelectionCpRightMenu menu(&viewer, nullptr);
  EXPECT_FALSE(menu.bundle->isEnabled());
  EXPECT_FALSE(menu.influenceMenu->isEnabled());
  EXPECT_TRUE(menu.asDots->isChecked());
  Selection* cps = viewer.getCpSelection();
  // Numbers of points the view does not hold: ignored, entry off.
  cps->add(1000001 + 7);
  cps->add(1000001 + 8);
  EXPECT_FALSE(menu.bundle->isEnabled());
  cps->clear();
  for (int kind : {3, 0, 4, 3}) viewer.add_one_cp(point(kind));
  cps->add(1000001);
  cps->add(1000001 + 2);
  EXPECT_TRUE(menu.bundle->isEnabled());
  cps->add(1000001 + 1);
  EXPECT_FALSE(menu.bundle->isEnabled());
  cps->del(1000001 + 2);
  EXPECT_FALSE(menu.bundle->isEnabled());  // a nucleus and a bond point
  cps->clear();
  cps->add(1000001);
  cps->add(1000001 + 3);
  EXPECT_FALSE(menu.bundle->isEnabled());  // two nuclei
  // Quiet changes leave the entry as it was until the next signal.
  cps->del_quiet(1000001 + 3);
  cps->add_quiet(1000001 + 2);
  EXPECT_FALSE(menu.bundle->isEnabled());
  cps->add_saved();
  EXPECT_TRUE(menu.bundle->isEnabled());
  menu.enableInfluenceAreas(true);
  EXPECT_TRUE(menu.influenceMenu->isEnabled());
  EXPECT_TRUE(menu.hideAreas->isEnabled());
  menu.asLines->trigger();
  EXPECT_FALSE(menu.asDots->isChecked());
}

TEST(SelectMenus, CriticalPointListOperations) {
  Selection s;
  int signals_ = 0;
  QObject::connect(&s, &Selection::selectionchanged, [&] { ++signals_; });
  s.add(QList<int>{3, 3});
  s.del(3);
  EXPECT_EQ(*s.getAll(), QList<int>{3});
  s.add(3);
  EXPECT_EQ(signals_, 2);
  s.clear();
  s.add(QList<int>{1, 4, 9, 4});
  signals_ = 0;
  s.del(QList<int>{4, 9});
  EXPECT_EQ(*s.getAll(), (QList<int>{1, 4}));
  EXPECT_EQ(signals_, 1);
  s.save();
  s.clear();
  s.recall_saved();
  EXPECT_EQ(*s.getAll(), (QList<int>{1, 4}));
  s.clear();
  s.add(QList<int>{1, 2});
  *s.getAllSaved() = {2, 3, 3};
  s.add_saved();
  EXPECT_EQ(*s.getAll(), (QList<int>{1, 2, 3}));
}

}  // namespace
