// One density, two files: a cube in e/bohr^3 on bohr axes and an XPLOR
// grid in e/A^3, written by numpy. Loaded through File -> Load 3D grid(s),
// they make one map: the same values and unit in their panels, the same
// basin populations (the electrons numpy put in) on the critical-point page,
// the same NCI reduced gradient. Maps on other grids are refused where they
// would be combined point by point, and only there.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

#include "maps/map3d.h"
#include "maps/mapOps.h"
#include "maps/znvCP.h"
#include "maps/znvNCI.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "numpy_maps.h"
#include "window_support.h"

namespace {

// Three normalised Gaussians (6, 8 and 10 electrons, sigma 0.4 A) in an
// 8 A cube sampled at 0.125 A, written per A^3 (XPLOR) and per bohr^3 on
// bohr axes (cube); a third file on the same points shifted by one step.
void writeDensity(const QString& dir) {
  runPython(
      "import numpy as np\n"
      "B = 0.5291772108\n"
      "n, L = 64, 8.0; h = L / n\n"
      "x = np.arange(n) * h\n"
      "X, Y, Z = np.meshgrid(x, x, x, indexing='ij')\n"
      "C = [(3.0, 4.0, 4.1, 6.0), (4.4, 4.1, 3.9, 8.0), (5.6, 3.6, 4.2, 10.0)]\n"
      "s = 0.4\n"
      "rho = sum(q * np.exp(-((X-a)**2 + (Y-b)**2 + (Z-c)**2) / (2*s*s)) for a, b, c, q in C) / (2*np.pi*s*s)**1.5\n"
      "rho[rho < 1e-30] = 0.0  # two exponent digits: the fixed fields hold them\n" +
      numpyGridWriters() +
      "xplor('" + dir.toStdString() + "/rho.xplor', 0, rho)\n"
      "xplor('" + dir.toStdString() + "/shifted.xplor', 1, rho)\n"
      "xplor('" + dir.toStdString() + "/coarse.xplor', 0, rho[::2, ::2, ::2])\n"
      "cube('" + dir.toStdString() + "/rho.cube', rho, h)\n"
      "print(rho.sum() * h**3)\n");
}

double totalMaxima(const QString& log) {
  for (const QString& line : log.split('\n'))
    if (line.startsWith("Total (3,-3)")) return line.split('|').value(2).trimmed().toDouble();
  return std::nan("");
}

// The example's model in the window and the density files in a folder of
// their own, the view working there.
struct DensityWindow {
  DensityWindow() : v(startFresh(dir)) {
    w = v.window;
    view = w->getViewer();
    showForGl(*view);
    view->setWorkdir(dir.path());
  }
  static QStringList startFresh(const QTemporaryDir& dir) {
    forgetEverything();
    writeDensity(dir.path());
    return {"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")};
  }
  // File -> Load 3D grid(s), the dialog answered with these files.
  void load(const QStringList& names) {
    DialogAnswer files;
    for (const QString& n : names) files.paths << dir.path() + "/" + n;
    ScriptedAnswers answers({files});
    trigger(w, "Load 3D grid(s)");
  }
  QTemporaryDir dir;
  RunningViewer v;
  Interface* w;
  Viewer* view;
};

}  // namespace

TEST(MapUnits, CubeAndXplorOfOneDensityGiveOneMap) {
  DensityWindow d;
  QTemporaryDir& dir = d.dir;
  RunningViewer& v = d.v;
  Interface* w = d.w;
  Viewer* view = d.view;
  d.load({"rho.xplor", "rho.cube"});
  ASSERT_EQ(view->getNbMapsLoaded(), 2) << v.log().right(3000).toStdString();
  map3d* xp = view->getMap3D("rho.xplor_0");
  map3d* cu = view->getMap3D("rho.cube_0");
  ASSERT_TRUE(xp && cu);
  // One unit, said in the panels.
  EXPECT_EQ(xp->unitlabel->text(), QString::fromUtf8("Values per \xc3\x85\xc2\xb3"));
  EXPECT_EQ(cu->unitlabel->text(), QString::fromUtf8("Values per \xc3\x85\xc2\xb3 (read per bohr^3)"));
  EXPECT_NEAR(cu->valMax, xp->valMax, 1e-4 * xp->valMax);
  EXPECT_EQ(cu->maximum->text(), xp->maximum->text());
  EXPECT_TRUE(xp->sameGrid(*cu));

  // Basin populations on the critical-point page, each map integrated over
  // its own basins: 24 electrons both (7.1 for the cube when it kept
  // e/bohr^3 on angstrom axes).
  znvCP* page = w->findChild<znvCP*>();
  ASSERT_NE(page, nullptr);
  double totals[2] = {0, 0};
  const QString names[2] = {"rho.xplor_0", "rho.cube_0"};
  for (int m = 0; m < 2; ++m) {
    page->primaryMaps->setCurrentText(names[m]);
    page->integrateBox->setChecked(true);
    page->integrateMaps->setCurrentText(names[m]);
    page->runButton->click();
    totals[m] = totalMaxima(readText(dir.path() + "/basinProperty.log"));
  }
  EXPECT_NEAR(totals[0], 24.0, 0.05) << "XPLOR";
  EXPECT_NEAR(totals[1], totals[0], 1e-3 * totals[0]) << "cube";

  // The NCI reduced gradient of either map is the same (it has no unit).
  znvNCI* nci = w->findChild<znvNCI*>();
  ASSERT_NE(nci, nullptr);
  for (const QString& name : names) {
    nci->mapBox->setCurrentText(name);
    nci->launchButton->click();
  }
  map3d* s0 = view->getMap3D("NciIndex_0");
  map3d* s1 = view->getMap3D("NciIndex_1");
  ASSERT_TRUE(s0 && s1);
  EXPECT_EQ(s0->unitlabel->text(), "Values as computed (reduced gradient)");
  int compared = 0;
  for (int i = 0; i < s0->getSize(); i += 101) {
    if (s0->valueAt(i) > 100.f) continue;  // outside the NCI region
    EXPECT_NEAR(s1->valueAt(i), s0->valueAt(i), 2e-3 * std::max(1.f, s0->valueAt(i))) << i;
    ++compared;
  }
  EXPECT_GT(compared, 50);
  // Written as a cube the density is per bohr^3 again, the NCI index as it is.
  const QString out = dir.path() + "/back.cube", nciOut = dir.path() + "/nci.cube";
  ASSERT_TRUE(w->export3dgrid(xp, out, "CUBE"));
  ASSERT_TRUE(w->export3dgrid(s0, nciOut, "CUBE"));
  std::unique_ptr<map3d> back(new map3d("CUBE", out, "back", -1));
  EXPECT_NEAR(back->valMax, xp->valMax, 1e-4 * xp->valMax);
  const QStringList lines = readText(nciOut).split('\n');
  const int firstValues = 6 + w->getMolecule()->getNbAtomsInModel();
  const double written = lines.value(firstValues).split(' ', Qt::SkipEmptyParts).value(0).toDouble();
  EXPECT_NEAR(written, s0->valueAt(0, 0, 0), 1e-4 * std::fabs(s0->valueAt(0, 0, 0)));
}

// The critical-point search with a second map on another grid: refused
// only for the job that reads that map; each list keeps the map it shows
// when maps come and go; map arithmetic refuses grids one step apart.
TEST(MapUnits, GridsThatDifferAreCombinedNowhere) {
  DensityWindow d;
  Interface* w = d.w;
  Viewer* view = d.view;
  for (const char* f : {"rho.xplor", "shifted.xplor", "coarse.xplor"}) d.load({f});
  ASSERT_EQ(view->getNbMapsLoaded(), 3);
  QString why;
  EXPECT_FALSE(view->getMap3D("rho.xplor_0")->sameGrid(*view->getMap3D("shifted.xplor_0"), &why));
  EXPECT_TRUE(why.contains("origins")) << why.toStdString();

  znvCP* page = w->findChild<znvCP*>();
  page->primaryMaps->setCurrentText("rho.xplor_0");
  page->integrateMaps->setCurrentText("coarse.xplor_0");
  page->esfMaps->setCurrentText("coarse.xplor_0");
  {
    // Integration and forces off: the other lists (hidden, on a coarser
    // grid) do not matter.
    ScriptedAnswers answers;
    page->integrateBox->setChecked(false);
    page->runButton->click();
    EXPECT_TRUE(answers.asked.empty()) << answers.asked[0].text.toStdString();
    EXPECT_FALSE(page->basins.isEmpty());
  }
  page->integrateMaps->setCurrentText("shifted.xplor_0");
  {
    ScriptedAnswers answers;
    page->integrateBox->setChecked(true);
    page->runButton->click();
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_TRUE(answers.asked[0].text.contains("do not share their grid points")) << answers.asked[0].text.toStdString();
  }
  // A third map keeps every list where it was.
  d.load({"rho.cube"});
  EXPECT_EQ(page->primaryMaps->currentText(), "rho.xplor_0");
  EXPECT_EQ(page->integrateMaps->currentText(), "shifted.xplor_0");

  // Map arithmetic: the same counts one step apart are refused, the cube of
  // the same points is combined.
  mapOps* ops = w->getMapOps();
  ops->ui.map1_comboBox->setCurrentText("rho.xplor_0");
  ops->ui.map2_comboBox->setCurrentText("shifted.xplor_0");
  ops->ui.opCombo2->setCurrentText("-");
  ops->ui.scal1_edit->setText("1");
  ops->ui.scal2_edit->setText("1");
  ops->ui.result_lineEdit->setText("difference");
  {
    ScriptedAnswers answers;
    ops->ui.execute_Button->click();
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_TRUE(answers.asked[0].text.contains("do not share their grid points")) << answers.asked[0].text.toStdString();
    EXPECT_EQ(view->getNbMapsLoaded(), 4);
  }
  ops->ui.map2_comboBox->setCurrentText("rho.cube_0");
  ops->ui.execute_Button->click();
  ASSERT_EQ(view->getNbMapsLoaded(), 5);
  map3d* diff = view->getMap3D("difference_0");
  ASSERT_NE(diff, nullptr);
  // One density minus itself: nothing left but the files' rounding.
  EXPECT_LT(std::max(std::fabs(diff->valMax), std::fabs(diff->valMin)), 1e-3 * view->getMap3D("rho.xplor_0")->valMax);
}

// Every map has a name of its own; the export never lands on a loaded
// map's or the model's file without asking.
TEST(MapUnits, NamesAndExportsThatNeverOverwriteSilently) {
  forgetEverything();
  QTemporaryDir dir;
  writeDensity(dir.path());
  const QString par = dir.path() + "/alanine_01.par";
  QFile::copy(sourceFile("examples/first-run/alanine_01.par"), par);
  RunningViewer v({"ZernaViewer", par});
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  showForGl(*view);
  view->loadmap(dir.path() + "/rho.xplor", "XPLOR");
  // A map computed in the view comes without a name: it gets one.
  std::vector<float> zeros(std::size_t(8 * 8 * 8), 0.f);
  auto* four = new map3d("FOUR", "", zeros, {8, 8, 8}, {0, 0, 0}, {7, 7, 7}, {8, 8, 8, 90, 90, 90}, false);
  view->addmap("FOUR", four);
  auto* four2 = new map3d("FOUR", "", zeros, {8, 8, 8}, {0, 0, 0}, {7, 7, 7}, {8, 8, 8, 90, 90, 90}, false);
  view->addmap("FOUR", four2);
  EXPECT_EQ(four->mapName, "Fourier_0");
  EXPECT_EQ(four2->mapName, "Fourier_1");
  EXPECT_EQ(view->getMap3D("Fourier_1"), four2);

  const QByteArray before = readText(dir.path() + "/rho.xplor").toUtf8();
  map3d* rho = view->getMap3D("rho.xplor_0");
  const struct {
    QString file;
    int answer;  // 0 write over, 1 cancel
    bool written;
  } cases[] = {{dir.path() + "/rho.xplor", 1, false}, {par, 1, false}, {dir.path() + "/rho.xplor", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    ScriptedAnswers answers({button(c.answer)});
    const bool ok = w->export3dgrid(four, c.file, "XPLOR");
    EXPECT_EQ(ok, c.written);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].title, "File in use");
    if (!c.written) {
      EXPECT_FALSE(readText(c.file).isEmpty());
    }
  }
  EXPECT_NE(readText(dir.path() + "/rho.xplor").toUtf8(), before);
  (void)rho;
  // A file no map came from is written without a question.
  ScriptedAnswers answers;
  EXPECT_TRUE(w->export3dgrid(four, dir.path() + "/new.xplor", "XPLOR"));
  EXPECT_TRUE(answers.asked.empty());
}

// A picked atom's line gives its Beq in square angstrom.
TEST(MapUnits, PickedAtomBeqInSquareAngstrom) {
  DensityWindow d;
  Viewer* view = d.view;
  Molecule* mol = d.w->getMolecule();
  ASSERT_NE(mol, nullptr);
  view->useActionMode(0);
  const QString beq = QString::number(double(mol->getAtom(0)->getBFactor()), 'f', 2);
  EXPECT_TRUE(d.v.log().contains("Beq = " + beq + QString::fromUtf8(" \xc3\x85\xc2\xb2;"))) << d.v.log().right(500).toStdString();
}
