// PDB and XYZ files: what gemmi and ase write, the viewer reads as they read
// it; what the viewer writes, they read back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

namespace {

// A small structure made by gemmi: two residues, an anisotropic atom, an
// atom with two alternate locations, a water, and a second MODEL.
const char* kGemmiPdb = R"(
import gemmi
st = gemmi.Structure()
st.cell = gemmi.UnitCell(11.2, 12.3, 13.4, 88.0, 97.0, 101.0)
st.spacegroup_hm = 'P 1'
for copy in range(2):
    m = gemmi.Model(str(copy + 1))
    ch = gemmi.Chain('A')
    def res(name, num, atoms):
        r = gemmi.Residue(); r.name = name; r.seqid = gemmi.SeqId(num, ' ')
        for n, el, pos, alt, occ, b, aniso in atoms:
            a = gemmi.Atom(); a.name = n; a.element = gemmi.Element(el); a.pos = gemmi.Position(*pos)
            a.altloc = alt; a.occ = occ; a.b_iso = b
            if aniso: a.aniso = gemmi.SMat33f(*aniso)
            r.add_atom(a)
        return r
    ch.add_residue(res('ALA', 1, [('N', 'N', (1.0, 2.0, 3.0), '\0', 1.0, 10.0, None),
                                 ('CA', 'C', (2.4, 2.1, 3.1), '\0', 1.0, 12.0, (0.011, 0.012, 0.013, 0.001, -0.002, 0.003)),
                                 ('CB', 'C', (2.9, 3.4, 3.5), 'A', 0.6, 14.0, None),
                                 ('CB', 'C', (2.9, 3.3, 2.6), 'B', 0.4, 15.0, None),
                                 ('FE', 'Fe', (5.0, 5.0, 5.0), '\0', 1.0, 20.0, None)]))
    ch.add_residue(res('HOH', 2, [('O', 'O', (7.0, 2.0, 1.0), '\0', 1.0, 30.0, None)]))
    m.add_chain(ch)
    st.add_model(m)
st.setup_entities()
st.write_pdb(OUT)
)";

// Hands the raw pointer from readPDB to a unique_ptr, so each test frees its model at scope end. A
// refused file gives null, which callers must test before use.
std::unique_ptr<Molecule> pdb(const QString& path) {
  return std::unique_ptr<Molecule>(Molecule::readPDB(path.toLatin1().constData()));
}

}  // namespace

TEST(PdbFiles, ReadsWhatGemmiWrites) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/g.pdb";
  runPython("OUT = '" + path.toStdString() + "'\n" + kGemmiPdb);
  auto mol = pdb(path);
  ASSERT_TRUE(mol);
  EXPECT_EQ(mol->getFileType(), "PDB");
  EXPECT_NEAR(mol->getADimension(), 11.2, 1e-4);
  EXPECT_NEAR(mol->getGammaAngle(), 101.0, 1e-4);
  EXPECT_EQ(mol->getNbAtomsInModel(), 6);  // the first MODEL only
  // The water is counted here too: ALA and HOH make two.
  EXPECT_EQ(mol->getNbAminoAcid(), 2);
  const Atom* ca = mol->getAtom(1);
  EXPECT_EQ(ca->getName(), "CA");
  EXPECT_EQ(ca->getChem(), "C");
  EXPECT_NEAR(ca->getUij(0, 0), 0.011f, 1e-6);
  // gemmi takes the six values in the order 11, 22, 33, 12, 13, 23, so 0.003 is U23. Asking for
  // (2,1) checks that the lower triangle is filled as well.
  EXPECT_NEAR(ca->getUij(2, 1), 0.003f, 1e-6);
  // An alternate location becomes a lower-case letter at the end of the name, CB with A giving
  // CBa, and the same letter is the disorder flag.
  EXPECT_EQ(mol->getAtom(2)->getName(), "CBa");
  EXPECT_EQ(mol->getAtom(3)->getDisorderFlag(), 'b');
  EXPECT_EQ(mol->getAtom(4)->getChem(), "Fe");
  EXPECT_TRUE(mol->getAtom(5)->isWater());
  // An isotropic atom holds U = B / (8 pi^2) on its diagonal: 10 / 78.957 is about 0.1267.
  EXPECT_NEAR(mol->getAtom(0)->getUij(1, 1), 10.0 / 78.95683520922792, 1e-6);
  // The two alternate positions of CB are not bonded to each other.
  for (const Atom* b : *mol->getLinkedAtoms(2)) EXPECT_NE(b->getNumber(), 3);
}

// The viewer's PDB save as gemmi reads it: cell, positions, B, ANISOU as
// 10^4 U, alternate locations and elements.
TEST(PdbFiles, GemmiReadsWhatTheViewerWrites) {
  QTemporaryDir dir;
  const QString in = dir.path() + "/g.pdb", out = dir.path() + "/v.pdb";
  runPython("OUT = '" + in.toStdString() + "'\n" + kGemmiPdb);
  auto mol = pdb(in);
  ASSERT_TRUE(mol);
  // The return value counts the warnings, so 0 means that no atom name had to be cut.
  ASSERT_EQ(mol->writePDB(out), 0);
  // A missing alternate location is printed as '-'. Without it the line would have one field
  // fewer, and the extraction below would run out of step for all later atoms.
  const std::string text = runPython(
      "import gemmi\n"
      "st = gemmi.read_structure('" + out.toStdString() + "')\n"
      "print(st.cell.a, st.cell.b, st.cell.c, st.cell.alpha, st.cell.beta, st.cell.gamma)\n"
      "for r in st[0][0]:\n"
      "    for a in r:\n"
      "        print(a.name, a.altloc if a.altloc != '\\0' else '-', a.element.name, a.pos.x, a.pos.y, a.pos.z,\n"
      "              a.b_iso, a.aniso.u11, a.aniso.u23)\n");
  std::istringstream s(text);
  double v[6];
  for (double& x : v) s >> x;
  EXPECT_NEAR(v[0], 11.2, 1e-3);
  EXPECT_NEAR(v[5], 101.0, 1e-2);
  // The atoms are compared by position in the list, so this also checks that the writer keeps the
  // order of the model.
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    const Atom* a = mol->getAtom(i);
    std::string name, alt, el;
    double x, y, z, b, u11, u23;
    // All nine fields are read for every atom, even where the last two are not compared, to leave
    // the stream at the start of the next line.
    s >> name >> alt >> el >> x >> y >> z >> b >> u11 >> u23;
    QString want = a->getName();
    // The conformer letter belongs to the model's name only. In the file it has its own column, so
    // CBa must come back as CB with location A.
    if (a->getDisorderFlag()) want.chop(1);
    EXPECT_EQ(name, want.toStdString());
    EXPECT_EQ(alt, a->getDisorderFlag() ? std::string(1, static_cast<char>(toupper(a->getDisorderFlag()))) : "-");
    EXPECT_EQ(el, a->getChem().toStdString());
    EXPECT_NEAR(x, a->getXorth(), 1e-3);
    EXPECT_NEAR(z, a->getZorth(), 1e-3);
    EXPECT_NEAR(b, a->getBFactor(), 0.01);
    // ANISOU holds whole numbers of 10^-4, so 0.011 is stored as 110, and the tolerance is one
    // such unit.
    if (a->getIsAniso()) {
      EXPECT_NEAR(u11, a->getUij(0, 0), 1e-4);
      EXPECT_NEAR(u23, a->getUij(1, 2), 1e-4);
    }
  }
}

TEST(XyzFiles, AseAndTheViewerReadEachOther) {
  QTemporaryDir dir;
  const QString in = dir.path() + "/a.xyz", out = dir.path() + "/v.xyz";
  // The atoms cover one-letter and two-letter symbols. Chlorine lies 1.78 A from the carbon, and
  // iron about 6.9 A away.
  runPython("from ase import Atoms\nfrom ase.io import write\n"
            "m = Atoms('CH4ClFe', positions=[(0,0,0),(0.6,0.6,0.6),(-0.6,-0.6,0.6),(-0.6,0.6,-0.6),"
            "(0.6,-0.6,-0.6),(0,0,1.78),(4,4,4)])\n"
            "write('" + in.toStdString() + "', m)\n");
  std::unique_ptr<Molecule> mol(Molecule::readXYZ(in.toLatin1().constData()));
  ASSERT_TRUE(mol);
  ASSERT_EQ(mol->getNbAtomsInModel(), 7);
  EXPECT_EQ(mol->getAtom(5)->getChem(), "Cl");
  EXPECT_EQ(mol->getAtom(6)->getChem(), "Fe");
  EXPECT_EQ(mol->getLinkedAtoms(0)->size(), 5);  // C with its four H
  ASSERT_EQ(mol->writeXYZ(out), 0);
  // Index 5 is the chlorine, the one atom with 1.78 as a coordinate, so finding that text shows
  // that its position survived the round trip.
  const std::string text = runPython("from ase.io import read\nm = read('" + out.toStdString() + "')\n"
                                     "print(m.get_chemical_formula(), *m.positions[5])\n");
  EXPECT_EQ(text.substr(0, text.find(' ')), "CH4ClFe");
  EXPECT_NE(text.find("1.78"), std::string::npos);
  // Refused files: the box and the cause in the log.
  const QString bad = dir.path() + "/bad.xyz";
  // The header promises two atoms, and the second has a letter where y should be.
  writeText(bad, "2\ncomment\nC 0 0 0\nH 0 x 1\n");
  QList<DialogRequest> boxes;
  // The hook takes the place of the message box and records each request. It captures a local list
  // by reference, so it has to be replaced before that list goes out of scope.
  setDialogHook([&](const DialogRequest& r) {
    boxes << r;
    return DialogAnswer{};
  });
  LogCatcher log;
  EXPECT_EQ(Molecule::readXYZ(bad.toLatin1().constData()), nullptr);
  // The replacement comes before the ASSERT: a failed ASSERT returns at once and would leave the
  // hook with a dangling reference.
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0].title, "Problem with XYZ file!");
  EXPECT_TRUE(log.contains("a coordinate line is incorrect"));
}

#include "selection/advancedselectionWrite.h"

// A selection of L-alanine saved as PDB: gemmi reads the selected atoms,
// and a dummy hydrogen on the far atom of each cut bond, each once.
TEST(SelectionFiles, CutBondsEndOnDummyHydrogens) {
  QTemporaryDir dir;
  std::unique_ptr<Molecule> mol(Molecule::readZerna(sourceFile("examples/first-run/true.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  // The carboxylate group C3, O1, O2: one bond cut, C3-C1 (C1 the alpha carbon).
  const QList<int> sel = {mol->getAtom("C3", 1), mol->getAtom("O1", 1), mol->getAtom("O2", 1)};
  // The lookup by name and residue number yields an index, negative if there is no such atom.
  // Checking here keeps a renamed atom from showing up as a puzzling failure in the writer.
  for (int s : sel) ASSERT_GE(s, 0);
  const QString path = dir.path() + "/sel.pdb";
  ASSERT_EQ(writeCurrentSelectionPDB(mol.get(), sel, path), 0);
  const std::string out = runPython("import gemmi\nst = gemmi.read_structure('" + path.toStdString() + "')\n"
                                    "for r in st[0][0]:\n"
                                    "    for a in r: print(r.name, a.name, a.element.name, a.pos.x, a.pos.y, a.pos.z)\n");
  std::istringstream in(out);
  std::string res, name, el;
  double x, y, z;
  std::vector<std::string> names;
  while (in >> res >> name >> el >> x >> y >> z) {
    names.push_back(name);
    // Dummies are told apart by their residue name DUM. Each is a hydrogen placed exactly on the
    // unselected atom of the cut bond, not at a shortened X-H distance.
    if (res == "DUM") {
      EXPECT_EQ(el, "H");
      const Atom* c1 = mol->getAtom(mol->getAtom("C1", 1));
      EXPECT_NEAR(x, c1->getXorth(), 1e-3);
      EXPECT_NEAR(z, c1->getZorth(), 1e-3);
    }
  }
  // The selected atoms come first, in the order of the selection, then the dummies. One cut bond
  // gives the single D1.
  EXPECT_EQ(names, (std::vector<std::string>{"C3", "O1", "O2", "D1"}));
  ASSERT_EQ(writeCurrentSelectionXYZ(mol.get(), sel, dir.path() + "/sel.xyz"), 0);
  // The first line of an XYZ file is the atom count. It is 3, not 4: the XYZ export gets no dummy
  // hydrogen.
  EXPECT_TRUE(readText(dir.path() + "/sel.xyz").startsWith("3\n"));
}

// The dummy hydrogens' residue takes the number after the last selected
// atom's unless a written residue has it (-2 after -3): the file read back
// has three residues of three numbers.
TEST(SelectionFiles, DummyHydrogensTakeAFreeResidueNumber) {
  struct Case {
    int first, last, dummies;
  };
  // In the first case -3 + 1 = -2 is already used by the first residue, so the dummies move on to
  // -1. In the second, 2 + 1 = 3 is free although residue 5 is also written.
  for (const Case& c : {Case{-2, -3, -1}, Case{5, 2, 3}}) {
    SCOPED_TRACE(c.first);
    QString atoms;
    int n = 0;
    for (int res : {c.first, c.last}) {
      // The two residues are the same three atoms shifted by 0.4 along a, that is 3.8 A, which
      // keeps them apart as separate groups.
      const double x = n == 0 ? 0.20 : 0.60;
      // QString::arg fills the lowest-numbered marker still present, so the arguments must follow
      // the order of %1 to %7. The marker %2 occurs three times, and one call puts the residue
      // number in all of them.
      atoms += QString("ATOM %1 C1 RS %2 %3 0.30 0.30 1.0 1 C\nZX O1 N1 QUA K1\nUISO 0.01\n4.0 0 0 0 0 0 0 0 0 0\n"
                       "ATOM %4 O1 RS %2 %5 0.31 0.29 1.0 1 O\nXY C1 N1 QUA K1\nUISO 0.01\n6.0 0 0 0 0 0 0 0 0 0\n"
                       "ATOM %6 N1 RS %2 %7 0.42 0.33 1.0 1 N\nZX C1 O1 QUA K1\nUISO 0.01\n5.0 0 0 0 0 0 0 0 0 0\n")
                   .arg(n + 1).arg(res).arg(x).arg(n + 2).arg(x + 0.12).arg(n + 3).arg(x - 0.01);
      n += 3;
    }
    QTemporaryDir dir;
    // The atom count in the header must agree with the text built above: two residues of three
    // atoms.
    writeText(dir.path() + "/m.par", "CELL 9.5 10.5 11.5 83.0 97.0 104.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\n"
                                     "FMULT 1.0\nKAPPA 1\n 1.0 1.0\nDUMMY 0\nATOMS 6\n" + atoms + "STOP\n");
    std::unique_ptr<Molecule> mol(Molecule::readZerna((dir.path() + "/m.par").toLatin1().constData()));
    ASSERT_TRUE(mol);
    const QString path = dir.path() + "/sel.pdb";
    // Only C1 of each residue is selected, so its bonds to O1 and N1 are cut and the writer has
    // dummies to place.
    ASSERT_EQ(writeCurrentSelectionPDB(mol.get(), {mol->getAtom("C1", c.first), mol->getAtom("C1", c.last)}, path), 0);
    std::unique_ptr<Molecule> back(Molecule::readPDB(path.toLatin1().constData()));
    ASSERT_TRUE(back);
    std::vector<std::pair<std::string, int>> residues;
    for (const AminoAcid* r : back->getAminos())
      residues.emplace_back(r->getName().toUpper().toStdString(), r->getNumAmino());
    const std::vector<std::pair<std::string, int>> expected = {{"RS", c.first}, {"RS", c.last}, {"DUM", c.dummies}};
    EXPECT_EQ(residues, expected);
  }
}

// openbabel's XYZ and PDB of one molecule: the viewer reads the same atoms.
TEST(CoordinateFiles, OpenbabelFilesReadAsOpenbabelReadsThem) {
  QTemporaryDir dir;
  const QString xyz = dir.path() + "/m.xyz", pdbPath = dir.path() + "/m.pdb";
  // A small molecule read and written by openbabel (its own geometry
  // builder is far too slow for a test).
  const QString src = dir.path() + "/src.xyz";
  writeText(src, "6\nsix atoms\nC 0.0 0.0 0.0\nC 1.52 0.0 0.0\nO 2.1 1.1 0.0\nO 2.2 -1.1 0.1\n"
                 "N -0.6 1.3 0.2\nCl -0.7 -1.5 -0.6\n");
  // One parsed molecule is written in both formats and printed, so the two files and the reference
  // values share one source and one atom order.
  const std::string out = runPython(
      "from openbabel import pybel\n"
      "m = next(pybel.readfile('xyz', '" + src.toStdString() + "'))\n"
      "m.write('xyz', '" + xyz.toStdString() + "', overwrite=True)\n"
      "m.write('pdb', '" + pdbPath.toStdString() + "', overwrite=True)\n"
      "for a in m.atoms: print(a.atomicnum, *a.coords)\n");
  std::unique_ptr<Molecule> fromXyz(Molecule::readXYZ(xyz.toLatin1().constData()));
  std::unique_ptr<Molecule> fromPdb(Molecule::readPDB(pdbPath.toLatin1().constData()));
  ASSERT_TRUE(fromXyz);
  ASSERT_TRUE(fromPdb);
  std::istringstream in(out);
  // Here z is the atomic number, and the third coordinate goes into w.
  int z, k = 0;
  double x, y, w;
  while (in >> z >> x >> y >> w) {
    for (const Molecule* m : {fromXyz.get(), fromPdb.get()}) {
      // Stops the test before a model with too few atoms would be indexed past its end.
      ASSERT_LT(k, m->getNbAtomsInModel());
      const Atom* a = m->getAtom(k);
      EXPECT_EQ(a->getProperties()->atomicNumber, z) << k;
      EXPECT_NEAR(a->getXorth(), x, 1e-3);
      EXPECT_NEAR(a->getZorth(), w, 1e-3);
    }
    ++k;
  }
  // These counts catch what the loop cannot: surplus atoms in a model, or empty output from the
  // script, which would leave k at 0 and every comparison unrun.
  EXPECT_EQ(k, fromXyz->getNbAtomsInModel());
  EXPECT_EQ(k, fromPdb->getNbAtomsInModel());
}

// Hydrogen names of five characters (SHELXL-style methyl hydrogens) beside
// a chlorine and a two-conformer oxygen, saved as PDB by the model and the
// selection writers: the long names are cut to the four name columns with a
// warning, column 17 holds the conformers only, the element stands in
// columns 77-78, and gemmi reads every atom as its own, of its element.
TEST(PdbFiles, NamesOfFiveCharactersFitTheNameColumns) {
  QTemporaryDir dir;
  // One atom of the input together with the columns expected for it, so that input and expectation
  // stay side by side.
  struct Site {
    const char* name;
    const char* chem;
    double x, y, z, occ;
    const char* column13;  // columns 13-16
    char altloc;           // column 17
  };
  // H21A fits as it is, while H21AB and H21AC are both cut to the same four characters. Shorter
  // names start in column 14, chlorine's too, and a four-character name fills columns 13 to 16.
  // O5a and O5b lose their letter to column 17.
  const Site sites[] = {
      {"Cl1", "Cl", 0.10, 0.20, 0.30, 1.0, " Cl1", ' '}, {"C21", "C", 0.35, 0.25, 0.30, 1.0, " C21", ' '},
      {"H21A", "H", 0.40, 0.20, 0.25, 1.0, "H21A", ' '}, {"H21AB", "H", 0.38, 0.35, 0.31, 1.0, "H21A", ' '},
      {"H21AC", "H", 0.40, 0.22, 0.42, 1.0, "H21A", ' '}, {"O5a", "O", 0.60, 0.45, 0.40, 0.5, " O5 ", 'A'},
      {"O5b", "O", 0.62, 0.50, 0.46, 0.5, " O5 ", 'B'},
  };
  QString par = "CELL 7.0000 8.0000 9.0000 90.00 90.00 90.00 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.00000\n"
                "FMULT 1.0\nBOVER 0.0 ISO\nKAPPA 1\n 1.0000 1.0000\nDUMMY 0\nATOMS " +
                QString::number(std::size(sites)) + "\n";
  int n = 0;
  for (const Site& s : sites) {
    par += QString("ATOM %1 %2 RES 1 %3 %4 %5 %6 1 %7\nZX Cl1 C21 MON K1\n")
               .arg(++n)
               .arg(s.name)
               .arg(s.x, 0, 'f', 6)
               .arg(s.y, 0, 'f', 6)
               .arg(s.z, 0, 'f', 6)
               .arg(s.occ, 0, 'f', 2)
               .arg(s.chem);
    // Chlorine anisotropic: its ANISOU record carries the same name columns.
    par += n == 1 ? "UANI 0.02000 0.02100 0.02200 0.00100 0.00000 0.00000\n" : "UISO 0.02000\n";
    // The first number is the valence population: one electron for hydrogen, and the same 6 for
    // the rest, since no check here depends on it.
    par += QString(s.chem) == "H" ? "1.0000 0.0000\n" : "6.0000 0.0000\n";
  }
  writeText(dir.path() + "/m.par", par + "STOP\n");
  std::unique_ptr<Molecule> mol(Molecule::readZerna((dir.path() + "/m.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  ASSERT_EQ(mol->getNbAtomsInModel(), int(std::size(sites)));
  QList<int> all;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) all << i;

  // Pairs a label with a writer, so that both ways of saving go through the same checks and cannot
  // drift apart in their columns.
  struct Writer {
    const char* what;
    std::function<int(const QString&)> write;
  };
  const Writer writers[] = {
      {"model", [&](const QString& p) { return mol->writePDB(p); }},
      {"selection", [&](const QString& p) { return writeCurrentSelectionPDB(mol.get(), all, p); }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    const QString path = dir.path() + "/" + w.what + ".pdb";
    LogCatcher log;
    // Here the return value is not an error code: the file is complete, and 2 stands for H21AB and
    // H21AC.
    EXPECT_EQ(w.write(path), 2);  // one warning per cut name
    for (const char* cut : {"H21AB", "H21AC"})
      EXPECT_TRUE(log.contains(QString("PDB atom name ") + cut + " of residue 1 written as H21A"))
          << LogCatcher::lines().join("\n").toStdString();
    // The blank after H21A matters. Without it the search would also match the warnings for H21AB
    // and H21AC.
    EXPECT_FALSE(log.contains("PDB atom name H21A "));

    // The columns as written.
    QStringList atoms, anisou;
    for (const QString& l : readText(path).split('\n')) {
      // Dummy atoms are left out so that line i of the list belongs to sites[i].
      if (l.startsWith("ATOM  ") && !l.contains("DUM")) atoms << l;
      if (l.startsWith("ANISOU")) anisou << l;
    }
    ASSERT_EQ(atoms.size(), int(std::size(sites))) << readText(path).toStdString();
    for (int i = 0; i < atoms.size(); ++i) {
      const std::string l = atoms[i].toStdString();
      SCOPED_TRACE(l);
      // The lines end with the element in columns 77-78; nothing follows it. Indices into the
      // string are one less than PDB column numbers, so l[11] is column 12 and l[16] column 17.
      EXPECT_EQ(l.size(), 78u);
      EXPECT_EQ(l[11], ' ');
      EXPECT_EQ(l.substr(12, 4), sites[i].column13);
      EXPECT_EQ(l[16], sites[i].altloc);
      // Columns 27 to 30, the insertion code and the gap before x, must be blank. A name or number
      // that overflowed would push characters into them.
      EXPECT_EQ(l.substr(26, 4), "    ");
      EXPECT_EQ(QString::fromStdString(l.substr(76, 2)).trimmed().toStdString(), sites[i].chem);
    }
    // Only the chlorine was given UANI, so the six isotropic atoms must not get a record.
    ASSERT_EQ(anisou.size(), 1);
    // Columns 7 to 27, from the serial number through the insertion code, must be the same in both
    // records, because they tie the tensor to its atom.
    EXPECT_EQ(anisou[0].mid(6, 21), atoms[0].mid(6, 21));
    EXPECT_EQ(anisou[0].size(), 78);

    // gemmi: every atom, of its element, conformers only on the oxygen.
    const std::string out = runPython(
        "import gemmi\nst = gemmi.read_structure('" + path.toStdString() + "')\n"
        "print(' '.join('%s/%s/%s' % (c.atom.name, c.atom.altloc if c.atom.altloc != '\\0' else '-',"
        " c.atom.element.name) for c in st[0].all() if c.residue.name != 'DUM'))\n");
    EXPECT_EQ(out, "Cl1/-/Cl C21/-/C H21A/-/H H21A/-/H H21A/-/H O5/A/O O5/B/O\n");
  }
}

// Coordinates that are not finite numbers give no model: a box and a log
// line that name the file and the line.
TEST(CoordinateFiles, NonFiniteCoordinatesAreRefused) {
  QTemporaryDir dir;
  // A valid first atom, so that the refusal is caused by the second one and the line number in the
  // message is put to the test.
  const QString atom = "ATOM      1  N   ALA A   1       1.000   2.000   3.000  1.00 10.00           N\n";
  struct Case {
    const char* what;
    const char* name;
    QString text;
    bool xyz;
    const char* title;
    const char* message;
  } cases[] = {
      {"xyz nan", "n.xyz", "2\nc\nC 0 0 0\nH 0 nan 1\n", true, "Problem with XYZ file!",
       "Line 4 of n.xyz holds a coordinate that is not a finite number"},
      {"xyz inf", "i.xyz", "1\nc\nC -inf 0 0\n", true, "Problem with XYZ file!",
       "Line 3 of i.xyz holds a coordinate that is not a finite number"},
      {"pdb nan", "n.pdb",
       "CRYST1   10.000   10.000   10.000  90.00  90.00  90.00 P 1\n" + atom +
           "ATOM      2  CA  ALA A   1         nan   2.000   3.000  1.00 10.00           C\nEND\n",
       false, "Problem with PDB file!", "Line 3 of n.pdb holds a coordinate that is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.path() + "/" + c.name;
    writeText(path, c.text);
    QList<DialogRequest> boxes;
    setDialogHook([&](const DialogRequest& r) {
      boxes << r;
      return DialogAnswer{};
    });
    LogCatcher log;
    // The bytes are kept in a named variable because constData() points into them and must stay
    // valid during the read.
    const QByteArray p = path.toLatin1();
    std::unique_ptr<Molecule> mol(c.xyz ? Molecule::readXYZ(p.constData()) : Molecule::readPDB(p.constData()));
    // Put back before the first ASSERT, which could otherwise leave the test while the hook still
    // refers to boxes.
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
    EXPECT_FALSE(mol);
    // Exactly one box: the reader must stop at the bad line and not report the same file twice.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, c.title);
    EXPECT_TRUE(boxes[0].text.contains(c.message)) << boxes[0].text.toStdString();
    EXPECT_TRUE(log.contains(c.message)) << LogCatcher::lines().join("\n").toStdString();
  }
}

// A CRYST1 of zeros has no orthogonal-to-fractional matrix: the SCALE
// records are the identity, finite numbers that gemmi reads.
TEST(PdbFiles, CellWithoutVolumeWritesIdentityScale) {
  QTemporaryDir dir;
  const QString in = dir.path() + "/z.pdb", out = dir.path() + "/zv.pdb";
  writeText(in,
            "CRYST1    0.000    0.000    0.000   0.00   0.00   0.00 P 1\n"
            "ATOM      1  N   ALA A   1       1.000   2.000   3.000  1.00 10.00           N\nEND\n");
  auto mol = pdb(in);
  ASSERT_TRUE(mol);
  LogCatcher log;
  // The fallback to the identity is logged but does not count as a warning in the return value,
  // unlike a cut atom name.
  ASSERT_EQ(mol->writePDB(out), 0);
  EXPECT_TRUE(log.contains("SCALE records are written as the identity"));
  const QStringList lines = readText(out).split('\n');
  QStringList scales;
  for (const QString& l : lines)
    if (l.startsWith("SCALE")) scales << l;
  ASSERT_EQ(scales.size(), 3);
  // The whole line is compared, with its final blank, so a shift in any column shows.
  EXPECT_EQ(scales[0], "SCALE1      1.000000  0.000000  0.000000        0.00000 ");
  EXPECT_EQ(scales[1], "SCALE2      0.000000  1.000000  0.000000        0.00000 ");
  EXPECT_EQ(scales[2], "SCALE3      0.000000  0.000000  1.000000        0.00000 ");
  const std::string text = runPython("import gemmi\nst = gemmi.read_structure('" + out.toStdString() +
                                     "')\nprint(*st[0][0][0][0].pos.tolist())\n");
  std::istringstream s(text);
  // The zeros matter if the script prints nothing: the checks then fail on a known value.
  double x = 0, y = 0, z = 0;
  s >> x >> y >> z;
  EXPECT_NEAR(x, 1.0, 1e-6);
  EXPECT_NEAR(z, 3.0, 1e-6);
}
