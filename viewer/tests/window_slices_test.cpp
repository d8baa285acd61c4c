// A slice in the main window: its panel in a tab of the slice manager, and
// "Contour map" handing the written file to the 2D plotter.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QPushButton>
#include <QTabWidget>

#include "maps/ClippingPlane.h"
#include "maps/ContourPlotter.h"
#include "maps_fixture.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

// The slice passes through the first three atoms of the loaded model and samples a map made from a
// formula. It is handed to the window, and the panel's own button is clicked, so the wiring
// between panel, window and plotter is tested as well.
TEST(WindowSlices, ContourMapReachesThePlotter) {
  forgetEverything();
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")});
  Molecule* mol = v.window->getMolecule();
  ASSERT_TRUE(mol);
  QTemporaryDir dir;
  auto map = makeMap({5.9279f, 12.2597f, 5.7939f, 90, 90, 90}, {30, 60, 30}, {0, 0, 0}, {30, 60, 30},
                     [](const arma::fvec3& p) { return std::sin(p(0)) + std::cos(p(1)) * p(2); });
  map->mapName = "m.xplor_0";
  qglviewer::Vec pts[3];
  for (int k = 0; k < 3; ++k) {
    Atom* a = mol->getAtom(k);
    pts[k] = qglviewer::Vec(a->getXorth(), a->getYorth(), a->getZorth());
  }
  auto* slice = new clippingplane(1, "m.xplor_0_0", mol, map.get(), pts, 0, 1, 2, dir.path(), Qt::red, nullptr);
  v.window->add_one_clipper(slice);
  auto* tabs = v.window->findChild<QDockWidget*>("slice")->widget();
  // The dock's content must itself be the tab widget; with any other widget the cast gives null
  // and the test stops here.
  auto* sliceTabs = qobject_cast<QTabWidget*>(tabs);
  ASSERT_TRUE(sliceTabs);
  ASSERT_EQ(sliceTabs->count(), 1);
  EXPECT_EQ(sliceTabs->tabText(0), "Slice of m.xplor_0_0");
  ContourPlotter* plotter = v.window->getPlotter();
  // Taken before the click, so the check is for exactly one added map, whatever the plotter
  // already held.
  const int before = plotter->mapCount();
  slice->ui.contourmap->click();
  QApplication::processEvents();
  EXPECT_EQ(plotter->mapCount(), before + 1);
  EXPECT_TRUE(QFile::exists(slice->lastExport()));
  EXPECT_TRUE(plotter->isVisible());
}
