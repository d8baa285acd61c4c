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
