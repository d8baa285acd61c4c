// Local frames: the viewer builds each atom's frame as the refinement does
// (its WRIT AXES table), for every axes type; degenerate definitions give no
// frame and a warning.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include <QRegularExpression>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

namespace {

const char* kTypes[] = {"XY",  "YZ",  "ZX",  "ZY",  "bXY", "bYZ", "bZX", "3ZX", "-XY", "-YZ", "-ZX", "YX",  "XZ",
                        "-YX", "-ZY", "-XZ", "3BZ", "3ZB", "mXY", "nXY", "iZX", "xy",  "bzx", "bYX", "3zx"};

// One residue per type: the multipolar atom C and its three direction atoms.
QString everyTypeModel() {
  QString atoms;
  int n = 0, res = 0;
  for (const char* t : kTypes) {
    ++res;
    const double cx = 0.1 + 0.2 * (res % 5), cy = 0.1 + 0.2 * ((res / 5) % 5), cz = 0.3 + 0.03 * res;
    const double off[3][3] = {{0.09, 0.02, 0.01}, {0.02, 0.08, -0.015}, {-0.01, -0.02, 0.075}};
    const QString type(t);
    const bool three = type.toUpper().startsWith('3');
    atoms += QString("ATOM %1 C RS %2 %3 %4 %5 1.0 1 C\n").arg(++n).arg(res).arg(cx).arg(cy).arg(cz);
    atoms += type + " A " + (three ? "B D" : "B") + " HEX K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
             "0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
    const char* names[3] = {"A", "B", "D"};
    for (int k = 0; k < 3; ++k)
      atoms += QString("ATOM %1 %2 RS %3 %4 %5 %6 1.0 1 N\nZX C %7 MON K1\nUISO 0.01\n5.0 0\n")
                   .arg(++n)
                   .arg(names[k])
                   .arg(res)
                   .arg(cx + off[k][0])
                   .arg(cy + off[k][1])
                   .arg(cz + off[k][2])
                   .arg(k == 0 ? "B" : "A");
  }
  return "CELL 9.5 10.5 11.5 83.0 97.0 104.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
         "KAPPA 1\n 1.0 1.0\nDUMMY 0\nATOMS " + QString::number(n) + "\n" + atoms + "STOP\n";
}

}  // namespace

TEST(LocalFrames, EveryTypeAsTheRefinementBuildsIt) {
  ZernaDir d;
  writeText(d.path("types.par"), everyTypeModel());
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("types.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  ASSERT_EQ(d.run("FILE PARA types.par\nWRIT AXES\nEXIT\n"), 0) << d.console();
  // The refinement's frames: one line per multipolar atom, X, Y and Z in
  // fractional components (1 Angstrom long) after the atom number.
  QString table;
  for (const QString& f : QDir(d.dir()).entryList(QDir::Files)) table += readText(d.path(f));
  const QStringList lines = table.split('\n');
  const int start = lines.indexOf(QRegularExpression(".*axes are normalized.*"));
  ASSERT_GE(start, 0) << table.toStdString();
  const arma::fmat33 F = mol->getFracToOrth();
  int compared = 0;
  for (int l = start + 2; l < lines.size(); ++l) {
    const QStringList w = lines[l].split(' ', Qt::SkipEmptyParts);
    if (w.size() < 11) break;
    const int number = w[0].toInt();
    Atom* a = mol->getAtom(number - 1);
    ASSERT_TRUE(a->getAxis()->isOk()) << a->getAxis_stype().toStdString();
    const AxisSystem* ax = a->getAxis();
    const qglviewer::Vec mine[3] = {ax->getDirX() - ax->getOrigin(), ax->getDirY() - ax->getOrigin(),
                                    ax->getDirZ() - ax->getOrigin()};
    for (int k = 0; k < 3; ++k) {
      const arma::fvec3 frac = {w[1 + 3 * k].toFloat(), w[2 + 3 * k].toFloat(), w[3 + 3 * k].toFloat()};
      const arma::fvec3 cart = F * frac;
      // The table has three decimals of fractions of cells of about 10 A.
      EXPECT_LT(arma::norm(cart - vec2fvec3(mine[k])), 0.012)
          << a->getAxis_stype().toStdString() << " axis " << k;
    }
    ++compared;
  }
  EXPECT_EQ(compared, static_cast<int>(sizeof(kTypes) / sizeof(kTypes[0])));
}

TEST(LocalFrames, DegenerateDefinitionsGiveNoFrame) {
  QColor o[3] = {Qt::red, Qt::green, Qt::blue}, dc[2] = {Qt::white, Qt::white};
  const arma::fvec3 origin = {0, 0, 0};
  struct Case {
    const char* what;
    arma::fvec3 p1, p2;
  } cases[] = {{"second on first", {1, 0, 0}, {1, 0, 0}},
               {"first on the atom", {0, 0, 0}, {0, 1, 0}},
               {"collinear", {1, 0, 0}, {-2, 0, 0}}};
  for (const Case& c : cases) {
    Atom a;
    a.setName("C7");
    LogCatcher log;
    a.setAxis(AXIS_XY, origin, c.p1, c.p2, "XY", "A", "B", dc, o, 0.02f, 0.03f, 1.0f);
    EXPECT_FALSE(a.getAxis()->isOk()) << c.what;
    EXPECT_TRUE(log.contains("C7")) << c.what;
  }
  // The viewer's own cases: "bYZ" is the refinement's, turned 180 degrees
  // from the old viewer's frame about Y.
  Atom a;
  a.setAxis(AXIS_BYZ, origin, {1, 0, 0}, {0, 1, 0}, "bYZ", "A", "B", dc, o, 0.02f, 0.03f, 1.0f);
  ASSERT_TRUE(a.getAxis()->isOk());
  const qglviewer::Vec x = a.getAxis()->getDirX(), z = a.getAxis()->getDirZ();
  EXPECT_NEAR(x.z, 1.0, 1e-6);
  EXPECT_NEAR(z.x, -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(z.y, std::sqrt(0.5), 1e-6);
}
