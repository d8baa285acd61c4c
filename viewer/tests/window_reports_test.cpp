// Reports of the running viewer: the selection's charge and B statistics
// against numbers scripted from the parameter file, the formal charge of a
// mixed-occupancy selection read back by Zerna, and "property.log" on
// numpy cubes.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <sstream>

#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// Urea with charges: Pval moved off the neutral values, N at half
// occupancy; O and C sit on sites of multiplicity 4, N and H on 2.
QString chargedUrea(const QString& dir) {
  const QString path = dir + "/urea.par";
  runPython("import re\n"
            "pval = {'O': 6.30, 'N': 4.85, 'H1': 0.80, 'H2': 0.90, 'C': 3.70}\n"
            "out, atom, seen = [], None, False\n"
            "for l in open('" + sourceFile("refine/tests/data/urea.par").toStdString() + "'):\n"
            "    w = l.split()\n"
            "    if l.startswith('ATOM '):\n"
            "        atom, seen = w[2], False\n"
            "        if atom == 'N': w[8] = '0.5'\n"
            "        l = ' '.join(w) + '\\n'\n"
            "    elif atom and l.startswith('UANI'): seen = True\n"
            "    elif atom and seen:\n"
            "        w[0] = '%.4f' % pval[atom]; l = ' '.join(w) + '\\n'; seen = False; atom = None\n"
            "    out.append(l)\n"
            "open('" + path.toStdString() + "', 'w').write(''.join(out))\n");
  return path;
}

// Net charge sum (Nval - Pval) occ / mult over the file's atoms (python).
double scriptedCharge(const QString& par) {
  const std::string out = runPython(
      "nval = {'O': 6, 'N': 5, 'C': 4, 'H': 1}\n"
      "q, atom, seen = 0.0, None, False\n"
      "for l in open('" + par.toStdString() + "'):\n"
      "    w = l.split()\n"
      "    if l.startswith('ATOM '): atom, seen = w, False\n"
      "    elif atom and l.startswith('UANI'): seen = True\n"
      "    elif atom and seen:\n"
      "        q += (nval[atom[-1]] - float(w[0])) * float(atom[8]) / float(atom[9]); atom = None\n"
      "print('%.8f' % q)\n");
  return std::stod(out);
}

}  // namespace

TEST(WindowReports, ChargeBStatisticsAndFormalCharge) {
  forgetEverything();
  QTemporaryDir dir;
  const QString par = chargedUrea(dir.path());
  ScriptedAnswers answers({button(9), button(-1)});  // -1 e, then the dialog closed
  RunningViewer v({"ZernaViewer", par});
  Viewer* view = v.window->getViewer();
  Molecule* mol = v.window->getMolecule();
  ASSERT_NE(mol, nullptr);
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) view->addIdToSelection(i);

  const double q = scriptedCharge(par);
  EXPECT_NEAR(view->get_sel_charge(), q, 1e-5);
  view->print_sel_charge();
  QApplication::processEvents();
  EXPECT_TRUE(v.log().contains("Selection charge = " + QString::number(view->get_sel_charge())));

  // B statistics from the UANI lines (orthogonal cell: U as given).
  const std::string b = runPython(
      "import numpy as np\n"
      "B = [78.956836 * sum(map(float, l.split()[1:4])) / 3 for l in open('" + par.toStdString() + "') if l.startswith('UANI')]\n"
      "print('%g %g %g %g' % (np.mean(B), np.std(B), max(B), min(B)))\n");
  std::istringstream in(b);
  double mean, sd, bmax, bmin;
  in >> mean >> sd >> bmax >> bmin;
  view->print_sel_bstats();
  QApplication::processEvents();
  const QString log = v.log();
  auto reported = [&](const QString& label) {
    const int at = log.lastIndexOf(label);
    return at < 0 ? NAN : log.mid(at + label.size()).section(' ', 0, 0, QString::SectionSkipEmpty).toDouble();
  };
  EXPECT_NEAR(reported("Average B factor ="), mean, 1e-3 * mean);
  EXPECT_NEAR(reported("Standard deviation ="), sd, 1e-3 * mean);
  EXPECT_NEAR(reported("Max B factor ="), bmax, 1e-3 * bmax);
  EXPECT_NEAR(reported("Min B factor ="), bmin, 1e-3 * bmax);

  // -1 e on the whole molecule: reached although the sites differ.
  trigger(v.window, "Set selection to formal charge");
  EXPECT_NEAR(view->get_sel_charge(), -1.0, 1e-5);
  // Closing the dialog changes nothing.
  const float pval = mol->getAtom(0)->getPval();
  view->setToFormalCharge();
  EXPECT_EQ(mol->getAtom(0)->getPval(), pval);

  // A critical point linked to no second atom: its row says "None".
  auto* cp = new Criticalpoint(1, "n", "Cp 1", {0, 0, 0}, {}, {}, "(3,-1)", 0, -1, true, true, Qt::red, Qt::red,
                               0.1f, 1.0f, -1, -1, 1, 0.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 55501, false, false);
  view->add_one_cp(cp);
  view->addCpToSelection(1000001 + view->getNbCp() - 1);
  view->print_sel_Cpinfo();
  QApplication::processEvents();
  EXPECT_TRUE(v.log().contains("Data for the 1 selected Critical Points"));
  EXPECT_TRUE(v.log().contains(QString(" - None")));

  ZernaDir zerna;
  ASSERT_GE(mol->writeZerna(zerna.path("charged.par")), 0);
  EXPECT_NEAR(scriptedCharge(zerna.path("charged.par")), -1.0, 5e-4);
  EXPECT_EQ(zerna.run("FILE PARA charged.par\nEXIT\n"), 0) << zerna.console();
  EXPECT_EQ(QString::fromStdString(zerna.console()).indexOf("ERROR"), -1) << zerna.console();
}

// "property.log" on numpy cubes: a Gaussian's iso-surface at r0 sampled
// in the map of r^2: the areas add up to the sphere's, each value is r0^2.
TEST(WindowReports, PropertyOnSurfaceOfNumpyCubes) {
  forgetEverything();
  QTemporaryDir dir;
  const double r0 = 1.2;
  runPython("import numpy as np\nfrom ase import Atoms\nfrom ase.io.cube import write_cube\n"
            "n, L = 60, 6.0\n"
            "x = np.arange(n) * L / n - 3.0\n"
            "X, Y, Z = np.meshgrid(x, x, x, indexing='ij')\n"
            "r2 = X**2 + Y**2 + Z**2\n"
            "a = Atoms('H', positions=[[3, 3, 3]], cell=[L, L, L], pbc=True)\n"
            "write_cube(open('" + dir.path().toStdString() + "/g.cube', 'w'), a, data=np.exp(-r2 / 2))\n"
            "write_cube(open('" + dir.path().toStdString() + "/r2.cube', 'w'), a, data=r2)\n");
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Viewer* view = v.window->getViewer();
  view->setWorkdir(dir.path());
  view->loadmap(dir.path() + "/g.cube", "CUBE");
  view->loadmap(dir.path() + "/r2.cube", "CUBE");
  ASSERT_EQ(view->getNbMapsLoaded(), 2);
  // ase's cubes name no quantity: their values are held as the files have
  // them (r^2 is no density per bohr^3).
  const double perA3 = 1.0;
  map3d* g = view->getMap3D(0);
  g->buildSurface(0, float(std::exp(-r0 * r0 / 2) * perA3));
  ASSERT_FALSE(g->surfaceTriangles[0].empty());
  view->setCurrentmap(0);
  view->print_MapSurface_Property(1);
  const QStringList lines = readText(dir.path() + "/property.log").split('\n', Qt::SkipEmptyParts);
  ASSERT_GT(lines.size(), 100);
  EXPECT_EQ(lines[0], " N\t\tS\t\tPr");
  double area = 0;
  int last = -1;
  for (int i = 1; i < lines.size(); ++i) {
    const QStringList w = lines[i].split(' ');
    ASSERT_EQ(w.size(), 3) << lines[i].toStdString();
    EXPECT_GT(w[0].toInt(), last);
    last = w[0].toInt();
    area += w[1].toDouble();
    EXPECT_NEAR(w[2].toDouble(), r0 * r0 * perA3, 0.02 * r0 * r0 * perA3) << lines[i].toStdString();
  }
  EXPECT_NEAR(area, 4 * M_PI * r0 * r0, 0.02 * 4 * M_PI * r0 * r0);
  // No map chosen, or no active map: refused, no crash.
  LogCatcher log;
  view->print_MapSurface_Property(0);
  view->setCurrentmap(-1);
  view->print_MapSurface_Property(1);
  EXPECT_TRUE(log.contains("No property map chosen"));
  EXPECT_TRUE(log.contains("No active map"));
}
