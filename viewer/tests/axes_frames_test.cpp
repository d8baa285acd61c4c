// Local frames: the viewer builds each atom's frame as the refinement does
// (its WRIT AXES table), for every axes type and every form of axis atom;
// degenerate definitions give no frame and a warning.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>

#include <QRegularExpression>

#include "molecule/Molecule.h"
#include "tree/Tree.h"
#include "viewer/Viewer.h"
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

namespace {

// Residue 1 and the negative residue -2, and two dummy atoms (the first
// unnamed, so "D1"), every axis atom written in another of the forms the
// refinement reads. Atom numbers: C1 1, O1 2, N1 3, H1 4, C2 5, C3 6, O3 7,
// N3 8; the dummies 9 and 10.
const char* kFormsModel =
    "CELL 9.5 10.5 11.5 83.0 97.0 104.0 0.71073\nSYMM 2 P\n X, Y, Z\n -X, -Y, -Z\nSCALE 1 1.0\nFMULT 1.0\n"
    "KAPPA 1\n 1.0 1.0\nDUMMY 2\nDUMY 0.65 0.55 0.70\nDUMY 0.50 0.65 0.55 X1\nATOMS 8\n"
    "ATOM 1 C1 RS 1 0.30 0.30 0.30 1.0 1 C\nZX 2 -3 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
    "ATOM 2 O1 RS 1 0.42 0.31 0.29 1.0 1 O\nXY -C1 6 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n"
    "ATOM 3 N1 RS 1 0.29 0.42 0.33 1.0 1 N\nYZ C2_1 -1_O1 QUA K1\nUISO 0.01\n5.0 0 0 0 0 0 0 0 0 0\n"
    "ATOM 4 H1 RS 1 0.22 0.25 0.27 1.0 1 H\nZX -8 C2 QUA K1\nUISO 0.01\n1.0 0 0 0 0 0 0 0 0 0\n"
    "ATOM 5 C2 RS 1 0.33 0.28 0.42 1.0 1 C\nZX O1_SYM55502 -N1_SYMM56501 QUA K1\nUISO 0.01\n"
    "4.0 0 0 0 0 0 0 0 0 0\n"
    "ATOM 6 C3 RS -2 0.60 0.60 0.60 1.0 1 C\nZX O3 -N3 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
    "ATOM 7 O3 RS -2 0.71 0.63 0.58 1.0 1 O\nXY 0_X1 1 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n"
    "ATOM 8 N3 RS -2 0.58 0.70 0.66 1.0 1 N\nZX D1 -10 QUA K1\nUISO 0.01\n5.0 0 0 0 0 0 0 0 0 0\nSTOP\n";

}  // namespace

// Axis atoms by number, with a minus (away from the atom), by residue and
// name in both orders, in a negative residue (its own names, another
// residue's atom by its number), through a symmetry code with a lattice
// translation, and dummy atoms by name, by "0_" name and by number: each
// frame is the one built by hand from the coordinates, and the one the
// refinement lists.
TEST(LocalFrames, EveryFormOfAxisAtomAsTheRefinementReadsIt) {
  ZernaDir d;
  writeText(d.path("forms.par"), kFormsModel);
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("forms.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  const arma::fmat33 F = mol->getFracToOrth();
  const double xyz[10][3] = {{0.30, 0.30, 0.30}, {0.42, 0.31, 0.29}, {0.29, 0.42, 0.33}, {0.22, 0.25, 0.27},
                             {0.33, 0.28, 0.42}, {0.60, 0.60, 0.60}, {0.71, 0.63, 0.58}, {0.58, 0.70, 0.66},
                             {0.65, 0.55, 0.70}, {0.50, 0.65, 0.55}};
  auto cart = [&](const arma::fvec3& f) { return arma::fvec3(F * f); };
  auto at = [&](int n) { return cart({float(xyz[n - 1][0]), float(xyz[n - 1][1]), float(xyz[n - 1][2])}); };
  // The directions each line means, worked out by hand: the first fixes the
  // axis named first, the second the plane with the axis named second.
  struct Expected {
    int atom;
    char first, second;
    arma::fvec3 d1, d2;
  };
  const arma::fvec3 o1Inverted = cart({-0.42f, -0.31f, -0.29f}), n1Shifted = cart({0.29f, 1.42f, 0.33f});
  const Expected cases[] = {
      {1, 'Z', 'X', at(2) - at(1), at(1) - at(3)},
      {2, 'X', 'Y', at(2) - at(1), at(6) - at(2)},
      {3, 'Y', 'Z', at(5) - at(3), at(3) - at(2)},
      {4, 'Z', 'X', at(4) - at(8), at(5) - at(4)},
      {5, 'Z', 'X', o1Inverted - at(5), at(5) - n1Shifted},
      {6, 'Z', 'X', at(7) - at(6), at(6) - at(8)},
      {7, 'X', 'Y', at(10) - at(7), at(1) - at(7)},
      {8, 'Z', 'X', at(9) - at(8), at(8) - at(10)},
  };
  auto slot = [](char c) { return c == 'X' ? 0 : c == 'Y' ? 1 : 2; };
  std::map<int, std::array<arma::fvec3, 3>> byHand;
  for (const Expected& e : cases) {
    const arma::fvec3 u = arma::normalise(e.d1);
    const arma::fvec3 v = arma::normalise(e.d2 - arma::dot(e.d2, u) * u);
    std::array<arma::fvec3, 3> frame;
    const int a = slot(e.first), b = slot(e.second), c = 3 - a - b;
    frame[size_t(a)] = u;
    frame[size_t(b)] = v;
    // Right-handed: the third axis follows the cyclic order.
    frame[size_t(c)] = (b == (a + 1) % 3) ? arma::fvec3(arma::cross(u, v)) : arma::fvec3(arma::cross(v, u));
    byHand[e.atom] = frame;
  }
  for (const Expected& e : cases) {
    Atom* a = mol->getAtom(e.atom - 1);
    ASSERT_TRUE(a->getAxis()->isOk()) << a->getName().toStdString() << " " << a->getAxis_first().toStdString()
                                      << " " << a->getAxis_second().toStdString();
    const AxisSystem* ax = a->getAxis();
    EXPECT_LT(arma::norm(vec2fvec3(ax->getOrigin()) - at(e.atom)), 1e-4) << a->getName().toStdString();
    const qglviewer::Vec mine[3] = {ax->getDirX() - ax->getOrigin(), ax->getDirY() - ax->getOrigin(),
                                    ax->getDirZ() - ax->getOrigin()};
    for (int k = 0; k < 3; ++k)
      EXPECT_LT(arma::norm(arma::normalise(vec2fvec3(mine[k])) - byHand[e.atom][size_t(k)]), 1e-4)
          << a->getName().toStdString() << " axis " << k;
  }
  // The refinement reads the same atoms: its table (fractional components,
  // three decimals) gives the same frames.
  ASSERT_EQ(d.run("FILE PARA forms.par\nWRIT AXES\nEXIT\n"), 0) << d.console();
  QString table;
  for (const QString& f : QDir(d.dir()).entryList(QDir::Files)) table += readText(d.path(f));
  const QStringList lines = table.split('\n');
  const int start = lines.indexOf(QRegularExpression(".*axes are normalized.*"));
  ASSERT_GE(start, 0) << table.toStdString();
  int compared = 0;
  for (int l = start + 2; l < lines.size(); ++l) {
    const QStringList w = lines[l].split(' ', Qt::SkipEmptyParts);
    if (w.size() < 11) break;
    const int number = w[0].toInt();
    ASSERT_TRUE(byHand.count(number)) << lines[l].toStdString();
    for (int k = 0; k < 3; ++k) {
      const arma::fvec3 frac = {w[1 + 3 * k].toFloat(), w[2 + 3 * k].toFloat(), w[3 + 3 * k].toFloat()};
      EXPECT_LT(arma::norm(cart(frac) - byHand[number][size_t(k)]), 0.012) << number << " axis " << k;
    }
    ++compared;
  }
  EXPECT_EQ(compared, 8);
}

// Dummy atoms given by number (named ones among them) and an unnamed one by
// its name D2: the file the viewer saves gives Zerna the same frames as the
// one it read.
TEST(LocalFrames, DummiesByNumberSurviveTheViewersParameterFile) {
  const QString model =
      "CELL 9.5 10.5 11.5 83.0 97.0 104.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
      "KAPPA 1\n 1.0 1.0\nDUMMY 3\nDUMY 0.65 0.55 0.70 XA\nDUMY 0.50 0.65 0.55\nDUMY 0.40 0.20 0.60 XC\n"
      "ATOMS 3\n"
      "ATOM 1 C1 RS 1 0.30 0.30 0.30 1.0 1 C\nZX 4 2 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 2 O1 RS 1 0.42 0.31 0.29 1.0 1 O\nXY 5 6 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 3 N1 RS 1 0.29 0.42 0.33 1.0 1 N\nZX D2 -4 QUA K1\nUISO 0.01\n5.0 0 0 0 0 0 0 0 0 0\nSTOP\n";
  ZernaDir d;
  writeText(d.path("dummies.par"), model);
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("dummies.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(mol->getAtom(i)->getAxis()->isOk()) << i;
  ASSERT_GE(mol->writeZerna(d.path("saved.par")), 0);
  std::string console;
  const auto before = zernaFrames(model, console);
  ASSERT_EQ(before.size(), 3u) << console;
  const QString saved = readText(d.path("saved.par"));
  const auto after = zernaFrames(saved, console);
  ASSERT_EQ(after.size(), 3u) << console << "\n" << saved.toStdString();
  expectSameFrames(before, after, {{1, 1}, {2, 2}, {3, 3}});
}

// Residues -2 and 2 (a PDB file's numbering) are two residues: two rows of
// the tree, each selecting its own atoms, and the file the viewer saves
// keeps the sign, so that Zerna finds each residue's own axis atoms.
TEST(LocalFrames, ResiduesOfOppositeSignsStayApart) {
  QString atoms;
  int n = 0;
  for (int res : {-2, 2}) {
    const double x = res < 0 ? 0.20 : 0.60;
    atoms += QString("ATOM %1 C1 RS %2 %3 0.30 0.30 1.0 1 C\nZX O1 N1 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
                     "ATOM %4 O1 RS %2 %5 0.31 0.29 1.0 1 O\nXY C1 N1 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n"
                     "ATOM %6 N1 RS %2 %7 0.42 0.33 1.0 1 N\nZX C1 O1 QUA K1\nUISO 0.01\n5.0 0 0 0 0 0 0 0 0 0\n")
                 .arg(n + 1).arg(res).arg(x).arg(n + 2).arg(x + 0.12).arg(n + 3).arg(x - 0.01);
    n += 3;
  }
  const QString model = "CELL 9.5 10.5 11.5 83.0 97.0 104.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
                        "KAPPA 1\n 1.0 1.0\nDUMMY 0\nATOMS 6\n" + atoms + "STOP\n";
  ZernaDir d;
  writeText(d.path("signs.par"), model);
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("signs.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  EXPECT_EQ(mol->getAtom("O1", -2), 1);
  EXPECT_EQ(mol->getAtom("O1", 2), 4);

  Viewer viewer(nullptr, nullptr);
  viewer.updateViewer(mol.get(), false);
  Tree tree(&viewer, nullptr, nullptr);
  tree.updateTree(mol.get());
  QTreeWidgetItem* top = tree.topLevelItem(0);
  ASSERT_EQ(top->childCount(), 2);
  advancedSelection* sel = viewer.getAdvancedSelection();
  const QList<int> own[2] = {{0, 1, 2}, {3, 4, 5}};
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(top->child(r)->text(0), r == 0 ? "RS -2" : "RS 2");
    tree.clearSelection();
    top->child(r)->setSelected(true);
    EXPECT_EQ(*sel->getAll(), own[r]) << r;
  }
  tree.clearSelection();

  ASSERT_GE(mol->writeZerna(d.path("saved.par")), 0);
  const QString saved = readText(d.path("saved.par"));
  std::unique_ptr<Molecule> again(Molecule::readZerna(d.path("saved.par").toLatin1().constData()));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getAtom("N1", -2), 2);
  EXPECT_EQ(again->getAtom("N1", 2), 5);
  std::string console;
  const auto before = zernaFrames(model, console);
  ASSERT_EQ(before.size(), 6u) << console;
  const auto after = zernaFrames(saved, console);
  ASSERT_EQ(after.size(), 6u) << console << "\n" << saved.toStdString();
  expectSameFrames(before, after, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
}

// A mate saved in the mates form whose axis atoms are given by number: its
// frame is the mate's image of the atom's frame (P2, 2-fold along b: a
// direction's fractional components go to -x, y, -z), not one pointing to
// the atoms read from the file. Residue -1 too: its copy stays one residue.
TEST(LocalFrames, MateAxisAtomsByNumberInTheMatesForm) {
  for (int res : {1, -1}) {
    SCOPED_TRACE(res);
    const QString model =
        QString("CELL 9.5 10.5 11.5 90.0 97.0 90.0 0.71073\nSYMM 2 P\n X, Y, Z\n -X, Y, -Z\nSCALE 1 1.0\n"
                "FMULT 1.0\nKAPPA 1\n 1.0 1.0\nDUMMY 0\nATOMS 3\n"
                "ATOM 1 C1 RS %1 0.30 0.30 0.30 1.0 1 C\nZX 2 3 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
                "ATOM 2 O1 RS %1 0.42 0.31 0.29 1.0 1 O\nXY 1 -3 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n"
                "ATOM 3 N1 RS %1 0.29 0.42 0.33 1.0 1 N\nZX C1 2 QUA K1\nUISO 0.01\n5.0 0 0 0 0 0 0 0 0 0\nSTOP\n")
            .arg(res);
    ZernaDir d;
    writeText(d.path("p2.par"), model);
    std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("p2.par").toLatin1().constData()));
    ASSERT_TRUE(mol);
    ASSERT_TRUE(mol->addSymmate("55502"));
    ASSERT_GE(mol->writeZerna(d.path("mates.par"), true), 0);
    const QString saved = readText(d.path("mates.par"));
    std::string console;
    const auto before = zernaFrames(model, console);
    ASSERT_EQ(before.size(), 3u) << console;
    const auto after = zernaFrames(saved, console);
    ASSERT_EQ(after.size(), 6u) << console << "\n" << saved.toStdString();
    expectSameFrames(before, after, {{1, 1}, {2, 2}, {3, 3}});
    for (int i = 1; i <= 3; ++i) {
      std::array<float, 9> image = before.at(i);
      for (size_t k = 0; k < 3; ++k) image[3 * k] = -image[3 * k], image[3 * k + 2] = -image[3 * k + 2];
      expectSameFrames({{i, image}}, after, {{i, i + 3}});
    }
  }
}
