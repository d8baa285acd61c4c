// The map's panel and the grid export tool as a user drives them: levels,
// "Show" and "Transp.", the colouring list whose "None" asks for nothing,
// the export rows' file names, rows that go with their maps, atoms grouped
// by element for VASP files, the map box's lengths.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "maps/exportGridManager.h"
#include "maps_fixture.h"
#include "viewer_test_support.h"

namespace {

std::unique_ptr<map3d> smallMap(const QString& name) {
  auto m = makeMap({4, 5, 6, 90, 90, 90}, {8, 10, 12}, {0, 0, 0}, {8, 10, 12},
                   [](const arma::fvec3& p) { return 3 - arma::dot(p - 2, p - 2); });
  m->mapName = name;
  return m;
}

TEST(MapPanel, LevelsShowTransparencyAndPrint) {
  auto m = smallMap("a.xplor_1");
  std::vector<int> update, ready;
  QObject::connect(m.get(), &map3d::updateCurrentmap, [&](int r) { update.push_back(r); });
  QObject::connect(m.get(), &map3d::surfaceReady, [&](map3d*, int r) { ready.push_back(r); });
  m->valisolevel_1->setText("1.500");
  m->updatelvl_1->click();
  QElapsedTimer clock;
  clock.start();
  while (ready.empty() && clock.elapsed() < 20000) QCoreApplication::processEvents();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0], 0);
  EXPECT_FALSE(m->surfaceTriangles[0].empty());
  EXPECT_FLOAT_EQ(m->isoLevel(0), 1.5f);
  EXPECT_TRUE(m->updatelvl_1->isEnabled());
  m->iso_plus_1->click();
  EXPECT_EQ(m->valisolevel_1->text(), "1.510");
  m->showbutton_1->setChecked(true);
  EXPECT_TRUE(m->showSurface[0]);
  m->transp_1->setValue(40);
  EXPECT_FLOAT_EQ(m->surfaceAlpha(0), 0.6f);
  EXPECT_FALSE(update.empty());

  // The colouring list: "None" first, the map itself left out; "print" on
  // "None" asks for nothing, on a map for that entry.
  std::vector<int> printed;
  QObject::connect(m.get(), &map3d::print_mapSurface_Property, [&](int i) { printed.push_back(i); });
  std::vector<QString> named;
  QObject::connect(m.get(), &map3d::print_mapSurface_PropertyOf, [&](QString n) { named.push_back(n); });
  m->chartBound = true;
  m->updateMapList({"a.xplor_1", "b.cube_1", "c.cube_1"});
  ASSERT_EQ(m->maplist1->count(), 3);
  EXPECT_EQ(m->maplist1->itemText(0), "None");
  m->print->click();
  EXPECT_TRUE(printed.empty());
  m->maplist1->setCurrentIndex(2);
  m->print->click();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], 2);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0], "c.cube_1");
  m->updateMapList({"c.cube_1", "a.xplor_1"});
  EXPECT_EQ(m->maplist1->currentText(), "c.cube_1");

  // Steepest ascent from a point ends at the maximum (2, 2, 2); the
  // records label points and list their labels once.
  const QList<arma::fvec3> path = m->followGradientVectorPath({1.f, 1.5f, 3.f}, 1, true, 1, 1e-6f, 0.02f, 1000, 0.9f);
  ASSERT_GT(path.size(), 10);
  EXPECT_LT(arma::norm(path.last() - arma::fvec3{2, 2, 2}), 0.05);
  EXPECT_TRUE(m->followGradientVectorPath({0.f, 0.f, 0.f}, 1, true, 1, 1e-6f, 0.02f, 1000, 0.9f).isEmpty());
  m->initProperties();
  m->setColorationAt(3, 7, 1);
  m->setColorationAt(5, 2, -1);
  m->setColorationAt(9, 7, -1);
  EXPECT_EQ(m->getColorations(), (QList<int>{7, 2}));
  EXPECT_EQ(m->PropertiesAt(4).cpSignature, 0);

  // Box lengths along a, b, c and the diagonal.
  EXPECT_NEAR(m->mapBox.getLength(1), 4.0, 1e-5);
  EXPECT_NEAR(m->mapBox.getLength(2), 5.0, 1e-5);
  EXPECT_NEAR(m->mapBox.getLength(3), 6.0, 1e-5);
  EXPECT_NEAR(m->mapBox.getLength(4), std::sqrt(16.0 + 25 + 36), 1e-5);
  EXPECT_EQ(m->mapBox.getLength(5), 0.f);
  EXPECT_EQ(m->dimlabel->text(), "4.00x5.00x6.00");
}

TEST(GridExport, RowsNamesAndDeletedMaps) {
  exportGridManager tool;
  auto a = smallMap("AECCAR2_1");
  auto b = smallMap("b.xplor_2");
  tool.addExportGrid(true, a.get());
  tool.addExportGrid(false, b.get());
  tool.updateScrollArea();
  tool.setFolder("/tmp/out");
  tool.setFolder("/elsewhere");
  EXPECT_EQ(tool.getFolder(), "/tmp/out");
  ASSERT_EQ(tool.getSelectedMaps().size(), 1);
  ExportGrid* row = tool.getSelectedMaps()[0];
  // The default name is never the file the map was read from (AECCAR2,
  // b.xplor): the map's name, without the file's extension.
  EXPECT_EQ(row->exportMapNameLineEdit->text(), "AECCAR2_1");
  EXPECT_EQ(defaultExportName("b.xplor_2"), "b_2");
  EXPECT_EQ(defaultExportName("rho.cube_0_AO=3"), "rho_0_AO=3");
  EXPECT_EQ(row->getName(), "/tmp/out/AECCAR2_1.xplor");
  row->formatMapComboBox->setCurrentText("CUBE");
  EXPECT_EQ(row->getName(), "/tmp/out/AECCAR2_1.cube");
  row->setSpecificFolderPath("/data/x.Cube");
  row->useSpecificFolderCheckBox->setChecked(true);
  row->setSpecificFolderPath("/data/x.Cube");
  EXPECT_EQ(row->getName(), "/data/x.Cube/AECCAR2_1");
  // No name, no file.
  row->exportMapNameLineEdit->setText("  ");
  EXPECT_TRUE(row->getName().isEmpty());
  row->exportMapNameLineEdit->setText("AECCAR2_1");
  tool.selectAll();
  EXPECT_EQ(tool.getSelectedMaps().size(), 2);
  tool.selectNone();
  EXPECT_TRUE(tool.getSelectedMaps().isEmpty());
  // A deleted map takes its row with it.
  tool.selectAll();
  b.reset();
  QCoreApplication::processEvents();
  ASSERT_EQ(tool.rows().size(), 1);
  EXPECT_EQ(tool.getSelectedMaps()[0]->getMap(), a.get());
  tool.removeAllPreviousMaps();
  EXPECT_TRUE(tool.rows().isEmpty());
}

TEST(GridExport, VaspAtomsGroupedByElement) {
  QList<QString> names;
  QList<int> counts;
  QList<arma::fvec3> grouped;
  groupAtomsByElement({"O", "N", "C", "H"}, {"C", "O", "H", "C", "O"},
                      {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, names, counts, grouped);
  EXPECT_EQ(names, (QList<QString>{"O", "C", "H"}));
  EXPECT_EQ(counts, (QList<int>{2, 2, 1}));
  ASSERT_EQ(grouped.size(), 5);
  const float order[5] = {2, 5, 1, 4, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(grouped[i](0), order[i]);
}

}  // namespace
