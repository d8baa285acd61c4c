// Saving a selection as a parameter file: atoms renumbered from 1, axis
// atoms left out replaced by dummy atoms at their places, and the file read
// back by the refinement program.
#include <gtest/gtest.h>

#include <memory>

#include "molecule/Molecule.h"
#include "selection/advancedselectionWrite.h"
#include "viewer_test_support.h"

namespace {

QStringList linesStarting(const QString& text, const QString& head) {
  QStringList out;
  for (const QString& l : text.split('\n'))
    if (l.startsWith(head)) out << l;
  return out;
}

}  // namespace

TEST(SelectionParameterFile, AxisAtomsInsideAndOutsideTheSelection) {
  ZernaDir d;
  d.copy(sourceFile("examples/first-run/true.par"), "true.par");
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("true.par").toLatin1().constData()));
  ASSERT_TRUE(mol);

  // O1, O2 and C3 refer only to each other: references kept, no dummy atom.
  // The result counts the warning lines of the file.
  const int acidWarnings = writeCurrentSelection(mol.get(), {0, 1, 12}, d.path("acid.par"));
  QString text = readText(d.path("acid.par"));
  EXPECT_EQ(acidWarnings, linesStarting(text, "! WARNING").size());
  EXPECT_EQ(linesStarting(text, "! WARNING : Missing value, V0 assumed.").size(), 3);
  EXPECT_TRUE(text.contains("ATOMS 3\n"));
  EXPECT_TRUE(text.contains("DUMMY 0\n"));
  QStringList atoms = linesStarting(text, "ATOM ");
  ASSERT_EQ(atoms.size(), 3);
  EXPECT_TRUE(atoms[2].startsWith("ATOM 3 C3 ALA 1 0.553990 0.140800 0.599940 1.0000 1 C")) << atoms[2].toStdString();
  EXPECT_TRUE(text.contains("\nZX C3 O2 HEX K1 V0 M0 Q0\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("SYMM 1 P \nX, Y, Z\n! The following symops were used to obtain the symmates : 55501 \n"));

  // N1 and H1: N1's axis atom C1 is left out and becomes dummy atom 3
  // (two selected atoms, first dummy); H1's reference to C1 gets 3 again.
  const int warnings = writeCurrentSelection(mol.get(), {2, 3}, d.path("nh.par"));
  text = readText(d.path("nh.par"));
  EXPECT_EQ(warnings, linesStarting(text, "! WARNING").size());
  EXPECT_TRUE(text.contains("DUMMY 1\nDUMY 0.46619 0.16105 0.35487\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nZX 3 H1 HEX K2 V0 M0 Q0\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nZX N1 3 MON K4 V0 M0 Q0\n"));

  // The refinement program reads the files and builds each frame as in the
  // full model: the angle between N1's axis vectors (last column of WRIT
  // AXES) is the same with the dummy atom standing in for C1.
  auto n1Angle = [&](const QString& par) {
    EXPECT_EQ(d.run("FILE PARA " + par + "\nWRIT AXES\nEXIT\n"), 0) << d.console();
    for (const QString& l : d.listing().split('\n'))
      if (l.startsWith("N1 ")) return l.split(' ', Qt::SkipEmptyParts).last().toDouble();
    ADD_FAILURE() << "no N1 frame in " << par.toStdString();
    return 0.0;
  };
  EXPECT_NEAR(n1Angle("nh.par"), n1Angle("true.par"), 0.051);
  ASSERT_EQ(d.run("FILE PARA acid.par\nWRIT PARA out.par\nEXIT\n"), 0) << d.console();

  // An empty selection: the plain form and no atom.
  const int noneWarnings = writeCurrentSelection(mol.get(), {}, d.path("none.par"));
  text = readText(d.path("none.par"));
  EXPECT_EQ(noneWarnings, linesStarting(text, "! WARNING").size());
  EXPECT_TRUE(text.contains("ATOMS 0\n"));
  EXPECT_TRUE(linesStarting(text, "SYMM ").first().startsWith("SYMM 4 P"));

  // A reference to a name its residue lacks is kept, with a counted warning.
  mol->getAtom(3)->setAxis("ZX", "N1", "CX");
  const int w = writeCurrentSelection(mol.get(), {3}, d.path("bad.par"));
  text = readText(d.path("bad.par"));
  EXPECT_TRUE(text.contains("! WARNING : Axis atom CX of atom H1 is not in the model; kept as written."));
  EXPECT_EQ(w, linesStarting(text, "! WARNING").size());
}

// Axis atoms given by number (a minus, a symmetry code, dummy atoms with and
// without a name among them): the subset without atom 1 renumbers the atoms,
// and Zerna builds every kept atom's frame as in the whole model.
TEST(SelectionParameterFile, AxisAtomsByNumberKeepTheirFrames) {
  const QString model =
      "CELL 9.5 10.5 11.5 83.0 97.0 104.0 0.71073\nSYMM 2 P\n X, Y, Z\n -X, -Y, -Z\nSCALE 1 1.0\nFMULT 1.0\n"
      "KAPPA 1\n 1.0 1.0\nDUMMY 2\nDUMY 0.65 0.55 0.70\nDUMY 0.50 0.65 0.55 XB\nATOMS 7\n"
      "ATOM 1 C1 RS 1 0.30 0.30 0.30 1.0 1 C\nZX 2 -3 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 2 O1 RS 1 0.42 0.31 0.29 1.0 1 O\nXY -1 6 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 3 N1 RS 1 0.29 0.42 0.33 1.0 1 N\nYZ 5 -2_SYM55502 QUA K1\nUISO 0.01\n5.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 4 H1 RS 1 0.22 0.25 0.27 1.0 1 H\nZX 3 2 QUA K1\nUISO 0.01\n1.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 5 C3 RS 2 0.60 0.60 0.60 1.0 1 C\nZX 6 -7 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 6 O3 RS 2 0.71 0.63 0.58 1.0 1 O\nXY 5 8 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 7 N3 RS 2 0.58 0.70 0.66 1.0 1 N\nZX 9 C3 QUA K1\nUISO 0.01\n5.0 0 0 0 0 0 0 0 0 0\nSTOP\n";
  ZernaDir d;
  writeText(d.path("numbers.par"), model);
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("numbers.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  const int warnings = writeCurrentSelection(mol.get(), {1, 2, 4, 5, 6}, d.path("subset.par"));
  const QString subset = readText(d.path("subset.par"));
  EXPECT_EQ(warnings, linesStarting(subset, "! WARNING").size());
  EXPECT_FALSE(subset.contains("kept as written")) << subset.toStdString();
  std::string console;
  const auto whole = zernaFrames(model, console);
  ASSERT_EQ(whole.size(), 7u) << console;
  const auto part = zernaFrames(subset, console);
  ASSERT_EQ(part.size(), 5u) << console << "\n" << subset.toStdString();
  expectSameFrames(whole, part, {{2, 1}, {3, 2}, {5, 3}, {6, 4}, {7, 5}});
}

// The subset has the identity alone, so an atom on a mirror of the crystal
// (multiplicity 2) is a whole atom in it: Zerna counts the O, C and N of the
// subset as 8 + 6 + 7 electrons in its cell, where the crystal of Pm has
// 2 x (8/2 + 6 + 7). A kept multiplicity left the O at half weight.
TEST(SelectionParameterFile, AtomOnAMirrorIsWholeInTheSubset) {
  const QString model =
      "CELL 6.0 7.0 8.0 90.0 100.0 90.0 0.71073\nSYMM 2 P\n X, Y, Z\n X, -Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
      "KAPPA 1\n 1.0 1.0\nDUMMY 0\nATOMS 3\n"
      "ATOM 1 O1 RS 1 0.20 0.00 0.30 1.0 2 O\nZX C1 N1 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 2 C1 RS 1 0.38 0.12 0.40 1.0 1 C\nXY O1 N1 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
      "ATOM 3 N1 RS 1 0.25 0.22 0.45 1.0 1 N\nZX C1 O1 QUA K1\nUISO 0.01\n5.0 0 0 0 0 0 0 0 0 0\nSTOP\n";
  ZernaDir d;
  writeText(d.path("pm.par"), model);
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("pm.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  ASSERT_GE(writeCurrentSelection(mol.get(), {0, 1, 2}, d.path("subset.par")), 0);
  auto cellElectrons = [&](const QString& par) {
    EXPECT_EQ(d.run("FILE PARA " + par + "\nEXIT\n"), 0) << d.console();
    const QRegularExpression row("Number of Electrons .*Cell=\\s*(\\d+)");
    const QRegularExpressionMatch m = row.match(d.listing());
    EXPECT_TRUE(m.hasMatch()) << par.toStdString();
    return m.captured(1).toInt();
  };
  EXPECT_EQ(cellElectrons("pm.par"), 2 * (4 + 6 + 7));
  EXPECT_EQ(cellElectrons("subset.par"), 8 + 6 + 7) << readText(d.path("subset.par")).toStdString();
}

// A molecule of a C-centred crystal (O on the 2-fold of C 2/c) and the
// molecule half a cell away, saved as a selection: VZerna reads the atoms
// written and no centred image of them. With the lattice letter kept every
// atom stood twice in the cell and the density at the C-O bond point
// doubled. The reference is the hand-written file of the same six atoms;
// the mates form, which keeps the letter and leaves out the centred
// images, is the same crystal.
TEST(SelectionParameterFile, MoleculesOfACentredCrystalAreTheAtomsWritten) {
  const QString head = "CELL 10.0 6.0 8.0 90.0 105.0 90.0 0.71073\n";
  auto atom = [](int n, const char* name, int res, double x, double y, double z, int kappa, double pv) {
    return QString("ATOM %1 %2 MOL %3 %4 %5 %6 1.0 1 %7\nZX %1 %1 MON K%8\nUISO 0.01\n%9 0.0\n")
        .arg(n).arg(name).arg(res).arg(x, 0, 'f', 4).arg(y, 0, 'f', 4).arg(z, 0, 'f', 4)
        .arg(name[0]).arg(kappa).arg(pv, 0, 'f', 1);
  };
  ZernaDir d;
  writeText(d.path("crystal.par"), head + "SYMM 2 C CENTRO\n X,Y,Z\n -X,Y,-Z+1/2\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\n"
                                          "ATOMS 2\n" + atom(1, "O1", 1, 0.0, 0.2, 0.25, 1, 6.0) +
                                          atom(2, "C1", 1, 0.1234, 0.33, 0.21, 2, 4.0) + "STOP\n");
  QString six;
  int n = 0;
  for (double s : {0.0, 0.5}) {
    six += atom(++n, "O1", 1, s, 0.2 + s, 0.25, 1, 6.0);
    six += atom(++n, "C1", 1, 0.1234 + s, 0.33 + s, 0.21, 2, 4.0);
    six += atom(++n, "C1", 2, -0.1234 + s, 0.33 + s, 0.29, 2, 4.0);
  }
  writeText(d.path("six.par"), head + "SYMM 1 P\nX, Y, Z\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nATOMS 6\n" + six + "STOP\n");

  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("crystal.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  // The 2-fold image completes the molecule; 55503 and 55504 are the two
  // with the centring vector in this view's numbering.
  for (const char* code : {"55502", "55503", "55504"}) ASSERT_TRUE(mol->addSymmate(code)) << code;
  QList<int> all;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
    if (mol->getAtom(i)->getName() != "O1" || mol->getAtom(i)->getOrtep() % 2 == 1) all << i;  // each O once
  ASSERT_EQ(all.size(), 6);
  ASSERT_GE(writeCurrentSelection(mol.get(), all, d.path("selection.par")), 0);
  ASSERT_GE(mol->writeZerna(d.path("mates.par"), true), 0);

  // Density of the searched point nearest the first C-O bond.
  auto bondDensity = [&](const QString& par) -> double {
    writeText(d.path("crit.inp"), par + "\nCRIT\nSTAT\nTOT\nAUTO\ncp.dat\nP\n0.06 0.27 0.23\n\nEND\n");
    QFile::remove(d.path("cp.dat"));
    int status = 0;
    const std::string out = runIn(d.dir(), "HOME='" + d.dir().toStdString() + "' '" + std::string(VZERNA_EXE) +
                                               "' crit.inp < /dev/null", &status);
    EXPECT_EQ(status, 0) << out;
    for (const QString& l : readText(d.path("cp.dat")).split('\n'))
      if (l.startsWith("cp1 ") && l.contains("DEN=")) return l.simplified().split(' ')[2].toDouble();
    ADD_FAILURE() << par.toStdString() << ": no point";
    return 0.0;
  };
  const double reference = bondDensity("six.par");
  ASSERT_GT(reference, 0.5);
  const QString selection = readText(d.path("selection.par"));
  EXPECT_TRUE(selection.contains("SYMM 1 P \nX, Y, Z\n")) << selection.toStdString();
  EXPECT_TRUE(selection.contains("ATOMS 6\n"));
  EXPECT_NEAR(bondDensity("selection.par"), reference, 1e-3 * reference);
  const QString mates = readText(d.path("mates.par"));
  EXPECT_TRUE(mates.contains("SYMM 1 C \nX, Y, Z\n")) << mates.toStdString();
  EXPECT_TRUE(mates.contains("ATOMS 3\n")) << mates.toStdString();
  EXPECT_NEAR(bondDensity("mates.par"), reference, 1e-3 * reference);
}

// Axis atoms on centred copies of a rhombohedral crystal (corundum, R -3 c
// hexagonal axes), by codes with a suffix: the subset of one card has dummy
// atoms at their places, and Zerna builds both frames as in the crystal.
TEST(SelectionParameterFile, AxisAtomsOnCentredCopiesBecomeDummies) {
  const QString model =
      "CELL 4.759 4.759 12.991 90.0 90.0 120.0 0.71073\nSYMM 6 R CENTRO\n X, Y, Z\n -Y, X-Y, Z\n"
      " -X+Y, -X, Z\n Y, X, 1/2-Z\n X-Y, -Y, 1/2-Z\n -X, -X+Y, 1/2-Z\nSCALE 1 1.0\nFMULT 1.0\n"
      "KAPPA 2\n 1.0 1.0\n 1.0 1.0\nDUMMY 0\nATOMS 2\n"
      "ATOM 1 Al1 MOL 1 0.000000 0.000000 0.352100 1.0 3 Al\nZX O1_SYM55502+R1 O1_SYM45553+R2 HEX K1\n"
      "UISO 0.005\n3.0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n"
      "ATOM 2 O1 MOL 1 0.306400 0.000000 0.250000 1.0 2 O\nbZX Al1_SYM55501+R2 Al1_SYM56554+R1 OCT K2\n"
      "UISO 0.006\n6.0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\nSTOP\n";
  ZernaDir d;
  writeText(d.path("corundum.par"), model);
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("corundum.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  const int warnings = writeCurrentSelection(mol.get(), {0, 1}, d.path("subset.par"));
  const QString subset = readText(d.path("subset.par"));
  EXPECT_EQ(warnings, linesStarting(subset, "! WARNING").size());
  EXPECT_FALSE(subset.contains("kept as written")) << subset.toStdString();
  EXPECT_TRUE(subset.contains("DUMMY 4\n")) << subset.toStdString();
  std::string console;
  const auto whole = zernaFrames(model, console);
  ASSERT_EQ(whole.size(), 2u) << console;
  const auto part = zernaFrames(subset, console);
  ASSERT_EQ(part.size(), 2u) << console << "\n" << subset.toStdString();
  expectSameFrames(whole, part, {{1, 1}, {2, 2}});
}
