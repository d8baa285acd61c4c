// The grid box of 3D computations on the refined L-alanine cell: fits with
// margins, counts and the steps of the grid they make, typed
// corners, refused corners, reset in place, and nothing without a model.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "maps/Box3d.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// The step of the grid the box makes, as VZerna makes it: n points over
// the edge e, the step dividing the cell edge a into nint(a (n - 1) / e)
// parts, so that (n - 1) steps cover the edge to within that rounding.
void expectTheGridsStep(Box3d& box) {
  const arma::fvec3 e = box.getEdgesLengths();
  QSpinBox* n[3] = {box.ui.nx_spin, box.ui.ny_spin, box.ui.nz_spin};
  QLabel* d[3] = {box.ui.dx, box.ui.dy, box.ui.dz};
  for (int a = 0; a < 3; ++a) {
    const double cell = box.cellLengths(a), intervals = n[a]->value() - 1;
    const double parts = std::max(1.0, std::round(cell * intervals / e(a)));
    EXPECT_NEAR(box.steps(a), cell / parts, 1e-5) << a;
    EXPECT_NEAR(box.steps(a) * intervals, e(a), 0.5 * e(a) / parts + 1e-4) << a;
    EXPECT_EQ(d[a]->text(), QString::number(cell / parts, 'f', 4)) << a;
  }
}

}  // namespace

TEST(GridBox, FitsOnTheAlanineCell) {
  forgetEverything();
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")});
  ASSERT_TRUE(v.window->getMolecule());
  Box3d box(v.window->getViewer(), nullptr);
  box.connectAll();
  int changed = 0;
  QObject::connect(&box, &Box3d::boxChanged, [&](bool shown) {
    EXPECT_TRUE(shown);
    ++changed;
  });
  // Cell 5.9279 x 12.2597 x 5.7939, margin 2: edges 9.9279, 16.2597, 9.7939.
  box.fitBoxToCell();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(box.ui.ui_xmin->text(), "-2.00");
  EXPECT_EQ(box.ui.ui_xmax->text(), "7.93");
  EXPECT_EQ(box.ui.ui_ymax->text(), "14.26");
  EXPECT_EQ(box.ui.nx_spin->value(), 99);
  EXPECT_EQ(box.ui.ny_spin->value(), 162);
  EXPECT_EQ(box.ui.nz_spin->value(), 97);
  expectTheGridsStep(box);
  // The same fit again leaves the counts as they are: the steps still
  // follow them.
  box.fitBoxToCell();
  expectTheGridsStep(box);
  EXPECT_TRUE(arma::approx_equal(*box.getcorners(), *box.getcontribcorners(), "absdiff", 1e-5));
  EXPECT_NEAR((*box.getcorners())(6, 1), 12.2597 + 2, 1e-4);

  // Margins: an extra margin widens only the contribution box.
  box.ui.contrib_margin_spin->setValue(1.0);
  EXPECT_EQ(box.ui.ui_xmin->text(), "-2.00");
  EXPECT_NEAR((*box.getcontribcorners())(0, 0), -3, 1e-4);
  EXPECT_NEAR((*box.getcontribcorners())(6, 0), 5.9279 + 3, 1e-4);
  box.ui.margin_spin->setValue(1.0);
  EXPECT_EQ(box.ui.ui_xmin->text(), "-1.00");
  expectTheGridsStep(box);

  // Counts stay within 2 to 999 whatever the step.
  for (const auto& c : {std::make_pair(0.001f, 999), std::make_pair(100.f, 2)}) {
    box.setDefaultstep(c.first);
    box.fitBoxToCell();
    EXPECT_EQ(box.ui.nx_spin->value(), c.second);
    expectTheGridsStep(box);
  }
  box.setDefaultstep(0.1f);

  // Typed corners: 12.3 A with the step 0.1 gives 120 points; the extra
  // margin goes and both boxes coincide.
  const int before = changed;
  box.ui.ui_xmin->setText("0.00");
  box.ui.ui_xmax->setText("12.30");
  box.ui.ui_ymin->setText("1.00");
  box.ui.ui_ymax->setText("3.00");
  box.ui.ui_zmin->setText("1.00");
  box.ui.ui_zmax->setText("3.00");
  box.changeExtremesPts();
  EXPECT_EQ(changed, before + 1);
  EXPECT_EQ(box.ui.nx_spin->value(), 120);
  EXPECT_EQ(box.ui.contrib_margin_spin->value(), 0.0);
  EXPECT_TRUE(arma::approx_equal(*box.getcorners(), *box.getcontribcorners(), "absdiff", 1e-6));
  EXPECT_NEAR((*box.getcorners())(1, 0), 12.3, 1e-4);
  expectTheGridsStep(box);
  // Equal corners are refused and the fields come back.
  box.ui.ui_ymin->setText("3.00");
  box.changeExtremesPts();
  EXPECT_EQ(changed, before + 1);
  EXPECT_EQ(box.ui.ui_ymin->text(), "1.00");
  EXPECT_EQ(box.ui.ui_ymax->text(), "3.00");

  // Reset keeps the drawn boxes the view may hold, emptied.
  armabox* drawn = box.getvzbox();
  box.resetAll();
  EXPECT_EQ(box.getvzbox(), drawn);
  EXPECT_TRUE(arma::all(arma::vectorise(drawn->getedges()) == 0.f));
  EXPECT_EQ(box.ui.nx_spin->value(), 2);
  EXPECT_TRUE(box.ui.ui_xmin->text().isEmpty());
  EXPECT_TRUE(box.ui.dx->text().isEmpty());
  EXPECT_EQ(box.ui.margin_spin->value(), 2.0);
}

TEST(GridBox, NothingWithoutAModel) {
  forgetEverything();
  RunningViewer v;
  Box3d box(v.window->getViewer(), nullptr);
  box.connectAll();
  int changed = 0;
  QObject::connect(&box, &Box3d::boxChanged, [&](bool) { ++changed; });
  box.fitBoxToCell();
  box.fitBoxTo({0, 0, 0}, {1, 1, 1});
  box.ui.margin_spin->setValue(3.0);
  box.updateBox();
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(box.ui.nx_spin->value(), 2);
  EXPECT_EQ(box.ui.ui_xmin->text(), "0,00");
  EXPECT_TRUE(arma::all(box.getEdgesLengths() == 1.f));
}
