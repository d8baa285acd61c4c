// The "Debug" entry on a water in a uniform field made by numpy: the field
// along the water's bisector gives zero angles, Eh2o = (1, 0, 0) and the
// magnitude |E|.144 GV/m; the inputs it cannot use are refused.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// A potential cube V = -k (u . r) around a water whose bisector is u, in
// bohr and e/bohr as cubes hold it (the viewer turns it back into e/A).
// `line` puts the hydrogens on the O-H axis (collinear atoms).
QString waterCube(const QString& dir, bool line, double k) {
  const QString path = dir + "/water.cube";
  runPython(
      "import numpy as np\n"
      "B = 0.529177210903\n"
      "O = np.array([0.0, 0.0, 0.0])\n"
      "th = np.radians(104.5 / 2)\n"
      "u = np.array([0.3, 0.5, 0.8]); u /= np.linalg.norm(u)\n"
      "w = np.cross(u, [1.0, 0, 0]); w /= np.linalg.norm(w)\n"
      "H1 = O + 0.96 * (np.cos(th) * u + np.sin(th) * w)\n"
      "H2 = O + 0.96 * (np.cos(th) * u - np.sin(th) * w)\n" +
      std::string(line ? "H1 = O + 0.96 * u\nH2 = O + 1.92 * u\n" : "") +
      "n = 25; step = 0.25\n"
      "origin = np.array([-3.0, -3.0, -3.0])\n"
      "g = origin[:, None] + step * np.arange(n)[None, :]\n"
      "X, Y, Z = np.meshgrid(g[0], g[1], g[2], indexing='ij')\n"
      "V = -" + std::to_string(k) + " * (u[0] * X + u[1] * Y + u[2] * Z)\n"
      "with open('" + path.toStdString() + "', 'w') as f:\n"
      "    f.write('uniform field\\npotential\\n')\n"
      "    f.write('%5d %12.6f %12.6f %12.6f\\n' % (3, *(origin / B)))\n"
      "    for a in range(3):\n"
      "        v = [0.0, 0.0, 0.0]; v[a] = step / B\n"
      "        f.write('%5d %12.6f %12.6f %12.6f\\n' % (n, *v))\n"
      "    for z, p in ((8, O), (1, H1), (1, H2)):\n"
      "        f.write('%5d %12.6f %12.6f %12.6f %12.6f\\n' % (z, z, *(p / B)))\n"
      "    vals = (V * B).ravel()\n"
      "    for i in range(0, len(vals), 6):\n"
      "        f.write(' '.join('%13.5E' % x for x in vals[i:i + 6]) + '\\n')\n");
  return path;
}

double number(const QString& log, const QString& label) {
  const QRegularExpression re(QRegularExpression::escape(label) + "\\s+([-0-9.eE+]+)");
  const QRegularExpressionMatch m = re.match(log);
  return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

}  // namespace

TEST(DeveloperTest, WaterInAUniformField) {
  QTemporaryDir dir;
  const double k = 0.02;  // e/A^2
  const QString cube = waterCube(dir.path(), false, k);
  forgetEverything();
  RunningViewer v;
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  advancedSelection* sel = view->getSelection();

  // No model, no map: nothing selected gives no output at all.
  int mark = v.log().size();
  trigger(w, "Debug");
  EXPECT_FALSE(v.log().mid(mark).contains("***"));

  w->openFile(cube);
  ASSERT_NE(w->getMolecule(), nullptr);
  ASSERT_EQ(w->getMolecule()->getNbAtomsInModel(), 3);
  sel->add_quiet(0);
  sel->add_quiet(1);
  sel->add_quiet(2);
  if (view->getNbMapsLoaded() == 0) {
    // Three atoms and no map: refused, no field printed.
    mark = v.log().size();
    trigger(w, "Debug");
    EXPECT_TRUE(v.log().mid(mark).contains("Load an electrostatic potential map")) << v.log().mid(mark).toStdString();
    EXPECT_FALSE(v.log().mid(mark).contains("E magnitude"));
    view->loadmap(cube, "CUBE");
  }
  ASSERT_EQ(view->getNbMapsLoaded(), 1);
  view->setCurrentmap(0);

  mark = v.log().size();
  trigger(w, "Debug");
  const QString log = v.log().mid(mark);
  EXPECT_NEAR(number(log, "*** E magnitude"), k * 144.0, 1e-3 * k * 144.0) << log.toStdString();
  EXPECT_NEAR(number(log, "*** Cone angle E vs bissectrice"), 0.0, 0.5);
  EXPECT_NEAR(number(log, "*** Angle E vs HOH plane"), 0.0, 0.5);
  EXPECT_NEAR(number(log, "*** Angle E vs HOH bissect. plane"), 0.0, 0.5);
  EXPECT_NEAR(number(log, "*** Water"), w->getMolecule()->getAtom(0)->getResnumber(), 0);
  // Eh2o: the field's components along b, p and n.
  const int at = log.indexOf("Eh2o =");
  ASSERT_GE(at, 0);
  const QStringList eh = log.mid(at + 6).simplified().split(' ');
  ASSERT_GE(eh.size(), 3);
  EXPECT_NEAR(eh[0].toDouble(), 1.0, 1e-3);
  EXPECT_NEAR(eh[1].toDouble(), 0.0, 1e-2);
  EXPECT_NEAR(eh[2].toDouble(), 0.0, 1e-2);
  for (const char* label : {" COM = ", " vecX = ", " vecY = ", " vecZ = ", " P = "})
    EXPECT_TRUE(log.contains(QString(label).trimmed())) << label;

  // Two or four atoms: not a water.
  for (int extra : {-1, 1}) {
    *sel->getAll() = {0, 1, 2};
    if (extra < 0) sel->getAll()->removeLast(); else *sel->getAll() << 0;
    mark = v.log().size();
    trigger(w, "Debug");
    EXPECT_TRUE(v.log().mid(mark).contains("Not a water molecule !"));
    EXPECT_FALSE(v.log().mid(mark).contains("E magnitude"));
  }
}

// Three atoms on a line have no water plane, a flat potential no field
// direction: both refused, no NaN printed.
TEST(DeveloperTest, UnusableInputsAreRefused) {
  const struct {
    bool line;
    double k;
    const char* message;
  } cases[] = {{true, 0.02, "on one line"}, {false, 0.0, "no gradient"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    QTemporaryDir dir;
    const QString cube = waterCube(dir.path(), c.line, c.k);
    forgetEverything();
    RunningViewer v;
    Interface* w = v.window;
    Viewer* view = w->getViewer();
    w->openFile(cube);
    ASSERT_NE(w->getMolecule(), nullptr);
    if (view->getNbMapsLoaded() == 0) view->loadmap(cube, "CUBE");
    view->setCurrentmap(0);
    *view->getSelection()->getAll() = {0, 1, 2};
    const int mark = v.log().size();
    trigger(w, "Debug");
    const QString log = v.log().mid(mark);
    EXPECT_TRUE(log.contains(c.message)) << log.toStdString();
    EXPECT_FALSE(log.contains("nan", Qt::CaseInsensitive));
    EXPECT_FALSE(log.contains("E magnitude"));
  }
}
