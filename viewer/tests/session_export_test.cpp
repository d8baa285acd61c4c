// "Export Coordinates" through the running viewer: PDB and XYZ that gemmi
// and openbabel read at the model's positions, a parameter file that gives
// the refinement the same R1, the file names, the part and source questions
// and a target that cannot be written.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

DialogAnswer saveAs(const QString& path, const QString& filter) {
  DialogAnswer a;
  a.path = path;
  a.filter = filter;
  return a;
}

const char* const kPdb = "PDB format (*.pdb)";
const char* const kXyz = "XYZ format (*.xyz)";
const char* const kZerna = "Zerna format (*.*)";

// x y z of every atom of the model (mates included when asked), 3 decimals.
std::string modelPositions(const Molecule* mol, int n) {
  std::string out;
  char line[100];
  for (int i = 0; i < n; ++i) {
    const arma::fvec3 p = mol->getAtom(i)->getCoords();
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", p(0), p(1), p(2));
    out += line;
  }
  return out;
}

}  // namespace

TEST(CoordinatesExport, ReadBackByGemmiOpenbabelAndTheRefinement) {
  QTemporaryDir dir;
  ZernaDir zd;
  zd.copy(sourceFile("examples/first-run/true.par"), "true.par");
  zd.copy(sourceFile("examples/first-run/alanine.hkl"), "alanine.hkl");
  forgetEverything();
  RunningViewer v({"ZernaViewer", zd.path("true.par")});
  Interface* w = v.window;
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  const int own = mol->getNbAtomsInModel();
  w->getViewer()->genSymmate(55502, true);
  const int all = mol->getNbAtomsInModel();
  ASSERT_EQ(all, 2 * own);

  // PDB of every atom: the name gets its extension, gemmi reads the positions.
  {
    ScriptedAnswers answers({saveAs(dir.filePath("model"), kPdb), button(1)});
    trigger(w, "Export Coordinates");
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[0].title, "Save Coordinates");
    EXPECT_EQ(answers.asked[0].filter, "XYZ format (*.xyz);;PDB format (*.pdb);;Zerna format (*.*)");
    EXPECT_EQ(answers.asked[1].title, "PDB file exportation");
    EXPECT_EQ(answers.asked[1].labels, QStringList({"55501 only", "All symmetry mates", "Cancel"}));
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("model")));
  EXPECT_EQ(w->getRecentFiles().value(0), dir.filePath("model.pdb"));
  EXPECT_EQ(runPython("import gemmi\n"
                      "st = gemmi.read_structure('" + dir.filePath("model.pdb").toStdString() + "')\n"
                      "for a in st[0].all(): print('%.3f %.3f %.3f' % (a.atom.pos.x, a.atom.pos.y, a.atom.pos.z))\n"),
            modelPositions(mol, all));

  // XYZ of the file's atoms, typed with its own extension: openbabel.
  {
    ScriptedAnswers answers({saveAs(dir.filePath("own.XYZ"), kXyz), button(0)});
    trigger(w, "Export Coordinates");
    EXPECT_EQ(answers.asked.size(), 2u);
  }
  EXPECT_EQ(runPython("from openbabel import pybel\n"
                      "m = next(pybel.readfile('xyz', '" + dir.filePath("own.XYZ").toStdString() + "'))\n"
                      "for a in m.atoms: print('%.3f %.3f %.3f' % a.coords)\n"),
            modelPositions(mol, own));

  // The parameter file of the file's atoms: the refinement's R1 is the one
  // of the original model.
  {
    ScriptedAnswers answers({saveAs(zd.path("saved"), kZerna), button(0)});
    trigger(w, "Export Coordinates");
    EXPECT_EQ(answers.asked.size(), 2u);  // no source question for a parameter file
  }
  ASSERT_TRUE(QFileInfo::exists(zd.path("saved")));
  const QString rfac = "HKLI I\nFILE DATA alanine.hkl\nWRIT RFAC\nEXIT\n";
  double r1 = 0, wr2 = 0, r1s = 0, wr2s = 0;
  ASSERT_EQ(zd.run("FILE PARA true.par\n" + rfac), 0) << zd.console();
  ASSERT_TRUE(finalAgreement(zd.listing(), r1, wr2));
  ASSERT_EQ(zd.run("FILE PARA saved\n" + rfac), 0) << zd.console();
  ASSERT_TRUE(finalAgreement(zd.listing(), r1s, wr2s));
  EXPECT_NEAR(r1s, r1, 1e-3);
  EXPECT_NEAR(wr2s, wr2, 1e-3);

  // Selected atoms: the fourth button.
  w->getViewer()->getSelection()->add_quiet(0);
  w->getViewer()->getSelection()->add_quiet(all - 1);
  {
    ScriptedAnswers answers({saveAs(dir.filePath("sel.xyz"), kXyz), button(2)});
    trigger(w, "Export Coordinates");
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1].labels, QStringList({"55501 only", "All symmetry mates", "Selected atoms", "Cancel"}));
  }
  EXPECT_EQ(runPython("from openbabel import pybel\n"
                      "m = next(pybel.readfile('xyz', '" + dir.filePath("sel.xyz").toStdString() + "'))\n"
                      "for a in m.atoms: print('%.3f %.3f %.3f' % a.coords)\n"),
            modelPositions(mol, 1) + modelPositions(mol, all).substr(modelPositions(mol, all - 1).size()));

  // A target that cannot be opened: the failure box, no recent entry.
  writeText(dir.filePath("plain"), "a regular file");
  const QStringList recent = w->getRecentFiles();
  {
    ScriptedAnswers answers({saveAs(dir.filePath("plain/x.pdb"), kPdb), button(2)});
    trigger(w, "Export Coordinates");
    ASSERT_EQ(answers.asked.size(), 3u);
    EXPECT_EQ(answers.asked[2].title, "Exportation failure");
    EXPECT_EQ(answers.asked[2].icon, QMessageBox::Critical);
  }
  EXPECT_TRUE(v.log().contains("File output error. Exportation aborted."));
  EXPECT_EQ(w->getRecentFiles(), recent);
}

// A model read from a PDB file asks before it is written as a parameter
// file (naming the kind), never before PDB or XYZ; "Cancel" writes nothing.
TEST(CoordinatesExport, SourceQuestionAndCancels) {
  QTemporaryDir dir;
  forgetEverything();
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Interface* w = v.window;
  {
    ScriptedAnswers answers({saveAs(dir.filePath("m.pdb"), kPdb), button(0)});
    trigger(w, "Export Coordinates");
  }
  w->openFile(dir.filePath("m.pdb"));
  ASSERT_NE(w->getMolecule(), nullptr);
  ASSERT_EQ(w->getMolecule()->getFileType().toUpper(), "PDB");
  {
    ScriptedAnswers answers({saveAs(dir.filePath("m.par"), kZerna), button(0), button(1)});
    trigger(w, "Export Coordinates");
    ASSERT_EQ(answers.asked.size(), 3u);
    EXPECT_EQ(answers.asked[2].text,
              "You are trying to export a molecule obtained from a PDB file. This may cause inaccuracies or errors in "
              "the output file.");
    EXPECT_EQ(answers.asked[2].labels, QStringList({"Continue anyway", "Cancel"}));
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("m.par")));
  EXPECT_TRUE(v.log().contains("Exportation aborted."));
  {
    ScriptedAnswers answers({saveAs(dir.filePath("again"), kXyz), button(2)});  // the part question cancelled
    trigger(w, "Export Coordinates");
    EXPECT_EQ(answers.asked.size(), 2u);
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("again.xyz")));
  // The selection's own export asks the source question before the file.
  {
    ScriptedAnswers answers({button(1)});
    EXPECT_FALSE(w->exportSel2Zerna());
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].title, "Warning");
  }
  {
    w->getViewer()->getSelection()->add_quiet(0);
    ScriptedAnswers answers({button(0), file(dir.filePath("one.par"))});
    EXPECT_TRUE(w->exportSel2Zerna());
    EXPECT_EQ(answers.asked[1].title, "Export selection as Zerna file");
  }
  EXPECT_TRUE(readText(dir.filePath("one.par")).contains("ATOMS 1"));
}

namespace {

// P2(1)/c with half a molecule on an inversion centre: the C1 axis points
// at the other half.
const char* const kHalfMolecule = R"(CELL     6.0000   7.0000   8.0000  90.0000 100.0000  90.0000  0.71073

SYMM     2   P   CENTRO
 X , Y,  Z
 -X , 1/2+Y,  1/2-Z

SCALE  1   1.000000
FMULT     1.00000
UOVER     0.00000   ISO
EXTIN  0.00000   GAUSSIAN      ISOT   TYP1

DUMMY      0

KAPPA      4
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000

ATOMS      4

ATOM     1  C1    MOL    1   0.100306   0.064172   0.038011  1.0000   1 C
bZX  Cl1       C1_SYM55551    OCT  K1      V0   M0   Q0
UISO  0.020000
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.

ATOM     2  Cl1   MOL    1   0.353413  -0.071872   0.067008  1.0000   1 Cl
 ZX  C1        C1_SYM55551    HEX  K2      V0   M0   Q0
UISO  0.020000
 7.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.

ATOM     3  H1    MOL    1   0.113736   0.182239  -0.048749  1.0000   1 H
 ZX  C1        Cl1          DIP  K3      V0   M0   Q0
UISO  0.020000
 1.00000  0.      0.     0.     0.

ATOM     4  H2    MOL    1   0.072453   0.119346   0.160285  1.0000   1 H
 ZX  C1        Cl1          DIP  K4      V0   M0   Q0
UISO  0.020000
 1.00000  0.      0.     0.     0.

STOP
)";

}  // namespace

// The cluster of the half molecule written with all its mates: two of the
// copies are lattice repeats of others in the one-card file; what the file
// says of them, and of its warnings, matches what is written.
TEST(CoordinatesExport, MatesFileSaysWhatItWrites) {
  QTemporaryDir dir;
  writeText(dir.filePath("half.par"), kHalfMolecule);
  forgetEverything();
  RunningViewer v({"ZernaViewer", dir.filePath("half.par")});
  Interface* w = v.window;
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  trigger(w, "Create cluster around 55501 molecule");
  ASSERT_EQ(mol->getSymmates(), QList<int>({55551, 65551, 55452, 55552}));
  ScriptedAnswers answers({saveAs(dir.filePath("mates.par"), kZerna), button(1)});
  trigger(w, "Export Coordinates");
  ASSERT_EQ(answers.asked.size(), 3u);
  const QString text = readText(dir.filePath("mates.par"));
  const QStringList lines = text.split('\n');
  // The box's count is that of the file's warnings, each naming the dummy
  // atom the file holds at the axis atom's place.
  QStringList warnings, dummies;
  for (const QString& l : lines) {
    if (l.startsWith("! WARNING")) warnings << l;
    if (l.startsWith("DUMY ")) dummies << l.section(' ', -1);
  }
  EXPECT_TRUE(answers.asked[2].text.startsWith("Exportation finished with " + QString::number(warnings.size()) +
                                               " warnings."))
      << answers.asked[2].text.toStdString();
  ASSERT_FALSE(warnings.isEmpty());
  for (const QString& l : warnings) {
    const QRegularExpressionMatch m =
        QRegularExpression("^! WARNING : Axis atom \\S+ of atom \\S+ \\(copy 55452\\) falls on no atom written; "
                           "dummy atom (D\\d+) stands at its place\\.$")
            .match(l);
    ASSERT_TRUE(m.hasMatch()) << l.toStdString();
    EXPECT_TRUE(dummies.contains(m.captured(1))) << l.toStdString();
  }
  // numpy: the 20 atoms of the five copies, of which those a lattice vector
  // from one met before are the same atom of the one-card crystal.
  const std::string repeats = runPython(
      "import numpy as np\n"
      "xyz = np.array([[0.100306, 0.064172, 0.038011], [0.353413, -0.071872, 0.067008],\n"
      "                [0.113736, 0.182239, -0.048749], [0.072453, 0.119346, 0.160285]])\n"
      "ops = {1: (np.eye(3), np.zeros(3)), 51: (-np.eye(3), np.zeros(3)),\n"
      "       52: (np.diag([1, -1, 1]), np.array([0, 0.5, 0.5]))}\n"
      "kept, out = [], []\n"
      "for code in [55501, 55551, 65551, 55452, 55552]:\n"
      "    R, t = ops[code % 100]\n"
      "    shift = np.array([code // 10000, code // 1000 % 10, code // 100 % 10]) - 5\n"
      "    left = 0\n"
      "    for p in xyz:\n"
      "        q = R @ p + t + shift\n"
      "        if any(np.allclose(q - k, np.round(q - k), atol=1e-4) for k in kept): left += 1\n"
      "        else: kept.append(q)\n"
      "    if left: out.append('%d (%d of 4 atoms)' % (code, left))\n"
      "print(len(kept))\n"
      "print(', '.join(out))\n");
  const QStringList r = QString::fromStdString(repeats).trimmed().split('\n');
  ASSERT_EQ(r.size(), 2) << repeats;
  EXPECT_TRUE(lines.contains("ATOMS " + r[0])) << text.toStdString();
  EXPECT_TRUE(lines.contains("! Atoms left out as lattice repeats of atoms written : " + r[1])) << text.toStdString();
}

namespace {

// A PDB line of the standard columns.
QString pdbLine(const char* record, int serial, const char* name, const char* res, int seq, double x, double y,
                double z, const char* b, const char* element) {
  return QString::asprintf("%-6s%5d %-4s %3s A%4d    %8.3f%8.3f%8.3f%6.2f%6s          %2s", record, serial, name, res,
                           seq, x, y, z, 1.0, b, element);
}

struct WrittenAtom {
  QStringList u;  // the UISO or UANI line's words
  double pval = -1;
};

// Each atom of a parameter file by name: its displacement line and Pval.
std::map<QString, WrittenAtom> writtenAtoms(const QString& text) {
  std::map<QString, WrittenAtom> out;
  const QStringList lines = text.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].startsWith("ATOM ")) continue;
    const QString name = lines[i].split(' ', Qt::SkipEmptyParts).value(2);
    for (int k = i + 1; k < std::min(i + 4, int(lines.size()) - 1); ++k) {
      const QStringList w = lines[k].split(' ', Qt::SkipEmptyParts);
      if (w.value(0) != "UISO" && w.value(0) != "UANI") continue;
      out[name].u = w;
      out[name].pval = lines[k + 1].split(' ', Qt::SkipEmptyParts).value(0).toDouble();
      break;
    }
  }
  return out;
}

}  // namespace

// A PDB model written as a parameter file: its B as U = B / (8 pi^2), its
// ANISOU as the six U of the crystal's axes (numpy on gemmi's cell), the
// neutral atoms' valence populations of the atomic table; Import2Zerna
// reads them back.
TEST(CoordinatesExport, PdbDisplacementsAndPopulationsReachTheParameterFile) {
  QTemporaryDir dir;
  const char* const aniso = "   1500   2100   1800    300   -200    400";
  writeText(dir.filePath("zncu.pdb"),
            "CRYST1   10.000   11.000   12.000  90.00 100.00  90.00 P 1           1\n" +
                pdbLine("HETATM", 1, "ZN1", "LIG", 1, 1.0, 1.0, 1.0, "20.00", "ZN") + "\n" +
                pdbLine("HETATM", 2, "CU1", "LIG", 1, 5.0, 5.0, 5.0, "20.00", "CU") + "\n" +
                pdbLine("HETATM", 3, "O1", "LIG", 1, 3.0, 2.0, 7.0, "13.00", " O") + "\n" +
                QString("ANISOU    3 O1   LIG A   1  ") + aniso + "       O\nEND\n");
  forgetEverything();
  RunningViewer v({"ZernaViewer", dir.filePath("zncu.pdb")});
  Interface* w = v.window;
  ASSERT_NE(w->getMolecule(), nullptr);
  EXPECT_TRUE(v.log().contains("Maximum B equivalent : 20.00 A")) << v.log().toStdString();
  {
    ScriptedAnswers answers({saveAs(dir.filePath("zncu.par"), kZerna), button(0), button(0)});
    trigger(w, "Export Coordinates");
  }
  const QString exported = readText(dir.filePath("zncu.par"));
  EXPECT_FALSE(exported.contains("Missing value for UANI/UISO")) << exported.toStdString();

  int status = 0;
  const std::string out = runIn(dir.path(), "HOME='" + dir.path().toStdString() + "' '" + std::string(IZERNA_EXE) +
                                                "' zncu.par M again.par NONE < /dev/null",
                                &status);
  ASSERT_EQ(status, 0) << out;
  std::map<QString, WrittenAtom> atoms = writtenAtoms(readText(dir.filePath("again.par")));
  ASSERT_EQ(atoms.size(), 3u) << readText(dir.filePath("again.par")).toStdString();

  const double uIso = 20.0 / (8.0 * M_PI * M_PI);
  const std::map<QString, double> neutral = {{"ZN1", 12}, {"CU1", 11}, {"O1", 6}};
  for (const QString name : {"ZN1", "CU1"}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_EQ(atoms[name].u.size(), 2) << atoms[name].u.join(' ').toStdString();
    EXPECT_EQ(atoms[name].u[0], "UISO");
    EXPECT_NEAR(atoms[name].u[1].toDouble(), uIso, 2e-6);
  }
  for (const auto& [name, pval] : neutral) EXPECT_NEAR(atoms[name].pval, pval, 1e-6) << name.toStdString();

  std::istringstream truth(runPython(
      "import gemmi, numpy as np\n"
      "cell = gemmi.UnitCell(10, 11, 12, 90, 100, 90)\n"
      "A = np.array(cell.orth.mat.tolist())\n"
      "u11, u22, u33, u12, u13, u23 = np.array([" + QString(aniso).simplified().replace(' ', ',').toStdString() +
      "]) / 1e4\n"
      "U = np.array([[u11, u12, u13], [u12, u22, u23], [u13, u23, u33]])\n"
      "Ai = np.linalg.inv(A)\n"
      "S = Ai @ U @ Ai.T\n"
      "n = np.array([cell.reciprocal().a, cell.reciprocal().b, cell.reciprocal().c])\n"
      "C = S / np.outer(n, n)\n"
      "print(' '.join('%.8f' % v for v in [C[0,0], C[1,1], C[2,2], C[0,1], C[0,2], C[1,2]]))\n"));
  const QStringList& u = atoms["O1"].u;
  ASSERT_EQ(u.size(), 7) << u.join(' ').toStdString();
  EXPECT_EQ(u[0], "UANI");
  for (int k = 1; k <= 6; ++k) {
    double want = 0;
    truth >> want;
    EXPECT_NEAR(u[k].toDouble(), want, 2e-5) << k;
  }
}
