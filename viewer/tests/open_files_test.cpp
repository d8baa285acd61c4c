// Opening the files of a study in the running viewer as a user does: by
// name (command line, drop, recent files, the Load menus), with every
// question answered through the dialog hook. The files are the suite's own
// (Zerna's refinement, Import2Zerna, VZerna) and gemmi's and openbabel's
// conversions of the published CIFs; positions are checked against gemmi.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDockWidget>
#include <QTabWidget>
#include <QPushButton>
#include <QMenu>
#include <QStatusBar>
#include <QLabel>

#include <sstream>

#include "interface/ToolBar.h"
#include "interface/zerna.h"
#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Import.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

const QString kCifs = QString(ZERNA_SOURCE_DATA) + "/diffraction/";

// Python list of the orthogonalised positions of a CIF's asymmetric unit.
std::vector<arma::fvec3> gemmiPositions(const QString& cif) {
  std::istringstream in(runPython(
      "import gemmi\n"
      "s = gemmi.read_small_structure('" + cif.toStdString() + "')\n"
      "for a in s.sites:\n"
      "    p = s.cell.orthogonalize(a.fract)\n"
      "    print(p.x, p.y, p.z)\n"));
  std::vector<arma::fvec3> out;
  float x, y, z;
  while (in >> x >> y >> z) out.push_back({x, y, z});
  return out;
}

// Every position of `expected` has an atom of the model within `tol`.
void expectAtomsAt(const Molecule* mol, const std::vector<arma::fvec3>& expected, double tol, const char* what) {
  ASSERT_TRUE(mol) << what;
  ASSERT_EQ(mol->getInitnbat(), int(expected.size())) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_LT(arma::norm(mol->getAtom(int(i))->getCoords() - expected[i]), tol) << what << " atom " << i;
}

QString statusText(Interface* w) {
  for (QLabel* l : w->statusBar()->findChildren<QLabel*>())
    if (l->text().startsWith("CURRENT WORKING DIRECTORY")) return l->text();
  return QString();
}

QString iniDir() { return Global_Config->getZernaIniLine(Configuration::zernaIniPath(), "DIR"); }

// VZerna's grids and critical points of the "true" L-alanine model: the
// static total density as XPLOR and cube (3 A margin, 0.1 A steps) and the
// CRIT file.
struct VZernaFiles {
  QTemporaryDir dir;
  QString path(const QString& n) const { return dir.path() + "/" + n; }
};
const VZernaFiles& vzernaFiles() {
  static VZernaFiles* f = [] {
    auto* v = new VZernaFiles;
    vzernaFolder(v->dir.path(), "true.par");
    writeText(v->path("kb"),
              "true.par\nSTAT\nTOT\nXP\n55501\nY\n\nO\n\n\n\nbox.xplor\n\n"
              "STAT\nTOT\nCU\n55501\nY\n\nA\n\nX\n\n\n\nbox.cube\n\n");
    writeText(v->path("crit.inp"), "true.par\nCRIT\nSTAT\nTOT\n55501\ncp.dat\nA\n\n\nEND\n");
    const std::string home = "HOME='" + v->path("home").toStdString() + "' '" + std::string(VZERNA_EXE) + "'";
    int status = 0;
    std::string out = runIn(v->dir.path(), home + " < kb", &status);
    EXPECT_EQ(status, 0) << out;
    out = runIn(v->dir.path(), home + " crit.inp", &status);
    EXPECT_EQ(status, 0) << out;
    return v;
  }();
  return *f;
}

// Zerna's refinement of examples/first-run: alanine_02.par beside the start.
const ZernaDir& refinedAlanine() {
  static ZernaDir* dir = [] {
    auto* d = new ZernaDir();
    const QString ex = sourceFile("examples/first-run/");
    d->copy(ex + "alanine_01.par", "alanine_01.par");
    d->copy(ex + "alanine.hkl", "alanine.hkl");
    QString commands = readText(ex + "zerna.inp");
    commands.remove(QRegularExpression("^FILE (TABL|WAVE)[^\n]*\n", QRegularExpression::MultilineOption));
    d->run(commands);
    return d;
  }();
  return *dir;
}

const char* kPoscar = "NaCl\n1.0\n5.64 0 0\n0 5.64 0\n0 0 5.64\nNa Cl\n1 1\nDirect\n0 0 0\n0.5 0.5 0.5\n";

}  // namespace

// Each name reaches its loader: the name test before the suffix, the
// complete suffix lower-cased, the numbered-name pattern only for the
// warnings. After each load: the title, the tools of the type, the status
// line, the recent list and "zerna.ini" (parameter files only).
TEST(OpenByName, NamesToLoadersAndWhatFollows) {
  forgetEverything();
  QTemporaryDir tmp;
  const QString parDir = tmp.path() + "/par", otherDir = tmp.path() + "/other";
  QDir().mkpath(parDir);
  QDir().mkpath(otherDir);
  const QString par = sourceFile("examples/first-run/alanine_01.par");
  for (const char* n : {"abc12.par", "abc.par12", "my-mol.par12"}) QFile::copy(par, parDir + "/" + n);
  for (const char* n : {"POSCAR.pdb", "my_poscar.xyz"}) writeText(otherDir + "/" + n, kPoscar);
  const QString cif = kCifs + "l-alanine/l-alanine.cif";
  runPython("import gemmi\n"
            "s = gemmi.read_small_structure('" + cif.toStdString() + "')\n"
            "st = gemmi.Structure(); st.cell = s.cell; st.spacegroup_hm = s.spacegroup_hm\n"
            "m = gemmi.Model('1'); c = gemmi.Chain('A'); r = gemmi.Residue(); r.name = 'ALA'; r.seqid = gemmi.SeqId(1, ' ')\n"
            "for i, a in enumerate(s.sites):\n"
            "    at = gemmi.Atom(); at.name = a.label; at.element = a.element; at.pos = s.cell.orthogonalize(a.fract)\n"
            "    at.occ = 1.0; at.b_iso = 1.0; r.add_atom(at)\n"
            "c.add_residue(r); m.add_chain(c); st.add_model(m); st.setup_entities()\n"
            "st.write_pdb('" + (otherDir + "/Mol.PDB").toStdString() + "')\n"
            "from openbabel import pybel\n"
            "mol = next(pybel.readfile('cif', '" + cif.toStdString() + "'))\n"
            "mol.write('xyz', '" + (otherDir + "/MOL.XYZ").toStdString() + "', overwrite=True)\n");
  // A cube under a name whose complete suffix is tar.cube.
  writeText(otherDir + "/mol.tar.cube", "c\nc\n    1    0.0 0.0 0.0\n    2    1.0 0.0 0.0\n    2    0.0 1.0 0.0\n"
                                        "    2    0.0 0.0 1.0\n    1    1.0 0.0 0.0 0.0\n 1 2 3 4 5 6 7 8\n");

  struct Case {
    QString file;
    QString type;  // "" for no molecule
    bool warned;
  } cases[] = {
      {parDir + "/abc12.par", "ZERNA", false},       {parDir + "/abc.par12", "ZERNA", false},
      {parDir + "/my-mol.par12", "ZERNA", true},     {otherDir + "/POSCAR.pdb", "POSCAR", false},
      {otherDir + "/my_poscar.xyz", "POSCAR", false}, {otherDir + "/Mol.PDB", "PDB", false},
      {otherDir + "/MOL.XYZ", "XYZ", false},          {otherDir + "/mol.tar.cube", "", true},
  };
  RunningViewer v;
  Interface* w = v.window;
  ScriptedAnswers answers;  // the parameter reader's refusal of the cube
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const int before = v.log().size();
    w->openFile(c.file);
    const QString log = v.log().mid(before);
    EXPECT_EQ(log.contains("Unrecognized command line input file format"), c.warned);
    EXPECT_EQ(log.contains("Trying to force as Zerna format"), c.warned);
    // A refused file is said so, never reported as loaded.
    EXPECT_EQ(log.contains("File loaded in"), !c.type.isEmpty());
    EXPECT_EQ(log.contains("was not loaded"), c.type.isEmpty());
    if (c.type.isEmpty()) {
      EXPECT_EQ(w->getMolecule(), nullptr);
      EXPECT_EQ(w->windowTitle(), "ZernaViewer");
      EXPECT_FALSE(w->getToolBar()->isEnabled());
      continue;
    }
    ASSERT_NE(w->getMolecule(), nullptr);
    EXPECT_EQ(w->getMolecule()->getFileType(), c.type);
    EXPECT_EQ(w->windowTitle(), "ZernaViewer   -  " + QFileInfo(c.file).fileName());
    const QString folder = QFileInfo(c.file).absolutePath();
    EXPECT_EQ(statusText(w), "CURRENT WORKING DIRECTORY = " + folder);
    EXPECT_EQ(w->getRecentFiles().value(0), c.file);
    // Only parameter files share their folder with the console programs.
    EXPECT_EQ(iniDir(), parDir);
    EXPECT_EQ(w->getZernaConsole()->isEnabled(), c.type == "ZERNA");
    EXPECT_EQ(w->getToolBar()->rigidBond->isEnabled(), c.type == "ZERNA" || c.type == "PDB");
    EXPECT_FALSE(w->getToolBar()->slicePlane->isEnabled());
  }
  // The converted CIF sits where gemmi puts it (PDB: three decimals, so
  // up to sqrt(3)/2000 off).
  const std::vector<arma::fvec3> expected = gemmiPositions(cif);
  w->openFile(otherDir + "/Mol.PDB");
  expectAtomsAt(w->getMolecule(), expected, 9e-4, "PDB");
  w->openFile(otherDir + "/MOL.XYZ");
  expectAtomsAt(w->getMolecule(), expected, 1e-4, "XYZ");

  // The recent-files menu opens through the same entry.
  QAction* recent = w->getRecentMenu()->actions().value(1);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->data().toString(), otherDir + "/Mol.PDB");
  recent->trigger();
  EXPECT_EQ(w->getMolecule()->getFileType(), "PDB");
}

// Import2Zerna's urea parameter file opens with the CIF's atoms in place.
TEST(OpenByName, ImportedUreaParameterFile) {
  forgetEverything();
  QTemporaryDir tmp;
  const QString cif = tmp.path() + "/urea.cif";
  QFile::copy(kCifs + "urea/urea.cif", cif);
  int status = 0;
  const std::string out = runIn(tmp.path(), "'" + std::string(IZERNA_EXE) + "' urea.cif " +
                                                Import::formatLetter(cif).toStdString() + " urea.par NONE < /dev/null",
                                &status);
  ASSERT_EQ(status, 0) << out;
  RunningViewer v({"ZernaViewer", tmp.path() + "/urea.par"});
  expectAtomsAt(v.window->getMolecule(), gemmiPositions(cif), 1e-4, "urea");
  EXPECT_EQ(v.window->getMolecule()->getFileType(), "ZERNA");
  EXPECT_EQ(iniDir(), tmp.path());
}

// VZerna's cube, XPLOR and CRIT files of one model: a grid needs a
// molecule, a cube brings its own atoms or adds its map, every "Cancel"
// keeps the molecule, its maps and the title.
TEST(OpenGrids, CubeXplorAndCriticalPointsOfVZerna) {
  forgetEverything();
  const VZernaFiles& f = vzernaFiles();
  const QString cube = f.path("box.cube"), xplor = f.path("box.xplor"), cp = f.path("cp.dat");
  ASSERT_TRUE(QFileInfo::exists(cube) && QFileInfo::exists(xplor) && QFileInfo::exists(cp));
  RunningViewer v;
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  showForGl(*view);

  {  // No molecule: grids of atoms only and critical points are refused.
    ScriptedAnswers a;
    w->openFile(xplor);
    w->openFile(cp);
    ASSERT_EQ(a.asked.size(), 2u);
    for (const DialogRequest& r : a.asked) {
      EXPECT_EQ(r.title, "Warning");
      EXPECT_EQ(r.text, "Please load a molecule first !");
      EXPECT_EQ(r.labels, QStringList{"OK"});
    }
    EXPECT_EQ(view->getNbMapsLoaded(), 0);
    EXPECT_TRUE(w->getRecentFiles().isEmpty());
  }

  // The cube alone: its atoms (where ase puts them) and its map.
  w->openFile(cube);
  Molecule* first = w->getMolecule();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getFileType(), "CUBE");
  EXPECT_TRUE(w->getToolBar()->slicePlane->isEnabled());
  ASSERT_EQ(view->getNbMapsLoaded(), 1);
  {
    std::istringstream in(runPython(
        "from ase.io.cube import read_cube\n"
        "d = read_cube(open('" + cube.toStdString() + "'))\n"
        "for p in d['atoms'].positions: print('A', *p)\n"
        "v = d['data']; n = v.shape\n"
        "print('N', *n)\n"
        "for (i, j, k) in [(0, 0, 0), (n[0]-1, n[1]-1, n[2]-1), (n[0]//2, n[1]//3, n[2]//2)]:\n"
        "    print('V', i, j, k, v[i, j, k])\n"));
    std::vector<arma::fvec3> atoms;
    std::string tag;
    map3d* map = view->getMapList()[0];
    while (in >> tag) {
      if (tag == "A") {
        float x, y, z;
        in >> x >> y >> z;
        atoms.push_back({x, y, z});
      } else if (tag == "N") {
        int n[3];
        in >> n[0] >> n[1] >> n[2];
        for (int a = 0; a < 3; ++a) EXPECT_EQ(map->nxyz[a], n[a]) << a;
      } else {
        int i, j, k;
        double value;
        in >> i >> j >> k >> value;
        // The cube's values per bohr^3 are held per cubic angstrom.
        const double perBohr3 = map->valueAt(i, j, k) * std::pow(0.5291772108, 3);
        EXPECT_NEAR(perBohr3, value, 1e-6 * std::max(1.0, std::abs(value))) << i << " " << j << " " << k;
      }
    }
    expectAtomsAt(first, atoms, 1e-4, "cube");
  }
  const QString title = w->windowTitle();
  const QString workdir = view->getWorkdir();

  // A grid onto the cube's molecule: title and working directory stay.
  w->openFile(xplor);
  EXPECT_EQ(view->getNbMapsLoaded(), 2);
  EXPECT_EQ(w->windowTitle(), title);
  EXPECT_EQ(w->getRecentFiles().value(0), xplor);

  {  // The cube again: Cancel, then "Load only Map".
    ScriptedAnswers a({button(2), button(0)});
    w->openFile(cube);
    EXPECT_EQ(w->getMolecule(), first);
    EXPECT_EQ(view->getNbMapsLoaded(), 2);
    w->openFile(cube);
    EXPECT_EQ(w->getMolecule(), first);
    EXPECT_EQ(view->getNbMapsLoaded(), 3);
    ASSERT_EQ(a.asked.size(), 2u);
    EXPECT_EQ(a.asked[0].title, "A Molecule is already loaded !");
    EXPECT_EQ(a.asked[0].labels, (QStringList{"Load only Map", "Load Atoms and Map", "Cancel"}));
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(view->getWorkdir(), workdir);
  }
  {  // Another molecule while maps are open: Cancel keeps everything.
    ScriptedAnswers a({button(1), button(1), button(2)});
    w->openFile(f.path("true.par"));
    w->loadXYZ(f.path("true.par"));
    w->openFile(cube);  // "Cancel" at the first question
    ASSERT_GE(a.asked.size(), 2u);
    EXPECT_EQ(a.asked[0].title, "Unload Current Molecule");
    EXPECT_EQ(a.asked[0].text, "All Maps and map slices will be closed as well !");
    EXPECT_EQ(w->getMolecule(), first);
    EXPECT_EQ(view->getNbMapsLoaded(), 3);
    EXPECT_EQ(w->windowTitle(), title);
  }
  {  // "Load Atoms and Map", then "Continue": a new molecule with one map.
    ScriptedAnswers a({button(1), button(0)});
    w->openFile(cube);
    EXPECT_NE(w->getMolecule(), nullptr);
    EXPECT_EQ(view->getNbMapsLoaded(), 1);
  }

  // Critical points of the parameter file's model.
  {
    ScriptedAnswers a({button(0)});
    w->openFile(f.path("true.par"));
  }
  ASSERT_EQ(w->getMolecule()->getFileType(), "ZERNA");
  const int expected =
      QString::fromStdString(runPython("print(sum('(3,' in l for l in open('" + cp.toStdString() + "')))")).toInt();
  ASSERT_GT(expected, 0);
  w->openFile(cp);
  EXPECT_EQ(view->getNbCp(), expected);
  EXPECT_EQ(w->getRecentFiles().value(0), cp);
  EXPECT_TRUE(v.log().contains("Current number of Critical points is " + QString::number(expected)));
}

// File > "Load 3D grid(s)": the files in order, an XPLOR grid refused while
// no molecule is loaded, a folder naming AECCAR makes a cube an AECCAR map,
// an unknown ending stops the rest.
TEST(OpenGrids, SeveralGridsFromTheMenu) {
  forgetEverything();
  const VZernaFiles& f = vzernaFiles();
  RunningViewer v;
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  showForGl(*view);
  QTemporaryDir tmp;
  writeText(tmp.path() + "/notes.txt", "nothing\n");
  DialogAnswer pick;
  std::vector<DialogRequest> asked;
  setDialogHook([&](const DialogRequest& r) {
    asked.push_back(r);
    return pick;
  });
  // No molecule: the XPLOR grid is refused, the cube brings its atoms.
  pick.paths = QStringList{f.path("box.xplor"), f.path("box.cube")};
  trigger(w, "Load 3D grid(s)");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, DialogKind::OpenFiles);
  EXPECT_EQ(asked[0].title, "Select 3D grid file(s)");
  EXPECT_EQ(asked[1].text, "Please load a molecule first !");
  ASSERT_NE(w->getMolecule(), nullptr);
  EXPECT_EQ(w->getMolecule()->getFileType(), "CUBE");
  EXPECT_EQ(view->getNbMapsLoaded(), 1);
  EXPECT_TRUE(v.log().contains("File(s) loaded in"));

  // An unknown ending stops the rest: the cube after it is not loaded.
  asked.clear();
  pick.paths = QStringList{f.path("box.xplor"), tmp.path() + "/notes.txt", f.path("box.cube")};
  const int before = v.log().size();
  trigger(w, "Load 3D grid(s)");
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(view->getNbMapsLoaded(), 2);
  EXPECT_TRUE(v.log().mid(before).contains("I dont know how to open this 3D grid file : \"notes.txt\""));
  EXPECT_FALSE(v.log().mid(before).contains("File(s) loaded in"));

  // An AECCAR written by ase in a folder so named; ends in .cube.
  QDir().mkpath(tmp.path() + "/AECCAR_run");
  const QString aeccar = tmp.path() + "/AECCAR_run/charge.cube";
  runPython("import numpy as np\nfrom ase import Atoms\nfrom ase.calculators.vasp import VaspChargeDensity\n"
            "m = Atoms('NaCl', scaled_positions=[(0, 0, 0), (.5, .5, .5)], cell=[5.64] * 3, pbc=True)\n"
            "d = VaspChargeDensity(None); d.atoms = [m]; d.chg = [np.ones((4, 5, 6))]\n"
            "d.write('" + aeccar.toStdString() + "', format='chgcar')\n");
  pick.paths = QStringList{aeccar};
  const int beforeAeccar = v.log().size();
  setDialogHook([&](const DialogRequest&) { return pick; });
  trigger(w, "Load 3D grid(s)");
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  ASSERT_EQ(view->getNbMapsLoaded(), 3);
  EXPECT_EQ(view->getMapList()[2]->mapType, "POSCAR");
  EXPECT_EQ(w->getMolecule()->getFileType(), "CUBE");
  EXPECT_TRUE(v.log().mid(beforeAeccar).contains("File(s) loaded in"));
}

// The numbered versions of a real refinement: next and previous keep the
// camera and the generated mates; a version with another atom count asks
// first and "Cancel" keeps the model and the list's selection.
TEST(NumberedVersions, StepThroughARefinement) {
  forgetEverything();
  const ZernaDir& dir = refinedAlanine();
  const QString v1 = dir.path("alanine_01.par"), v2 = dir.path("alanine_02.par");
  ASSERT_TRUE(QFileInfo::exists(v2)) << dir.console();
  RunningViewer v({"ZernaViewer", v1});
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  showForGl(*view);
  ASSERT_NE(w->getMolecule(), nullptr);
  view->genSymmate(25501);
  const QList<int> mates = w->getMolecule()->getSymmates();
  ASSERT_FALSE(mates.isEmpty());
  const int shown = w->getMolecule()->getNbAtomsInModel();
  view->camera()->setPosition(qglviewer::Vec(3.0, -20.0, 7.0));
  view->camera()->lookAt(qglviewer::Vec(1.0, 2.0, 3.0));
  const qglviewer::Vec position = view->camera()->position();
  const qglviewer::Quaternion orientation = view->camera()->orientation();
  auto sameCamera = [&](const char* when) {
    EXPECT_LT((view->camera()->position() - position).norm(), 1e-9) << when;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(view->camera()->orientation()[i], orientation[i], 1e-12) << when;
  };
  QComboBox* list = w->getZernaCombo();

  // The toolbar's button, as the user clicks it.
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == "next") b->click();
  EXPECT_EQ(view->getWorkfile(), v2);
  EXPECT_EQ(list->currentText(), "alanine_02.par");
  sameCamera("next");
  EXPECT_EQ(w->getMolecule()->getSymmates(), mates);
  EXPECT_EQ(w->getMolecule()->getNbAtomsInModel(), shown);

  int before = v.log().size();
  w->loadNext();
  EXPECT_TRUE(v.log().mid(before).contains("The NEXT file you are trying to load does not exist !"));
  EXPECT_EQ(view->getWorkfile(), v2);

  w->loadPrevious();
  EXPECT_EQ(view->getWorkfile(), v1);
  sameCamera("previous");
  EXPECT_EQ(w->getMolecule()->getSymmates(), mates);
  before = v.log().size();
  w->loadPrevious();
  EXPECT_TRUE(v.log().mid(before).contains("The PREV file you are trying to load does not exist !"));

  // The loaded entry loads nothing.
  Molecule* loaded = w->getMolecule();
  w->loadSelectedInToolbar("alanine_01.par");
  EXPECT_EQ(w->getMolecule(), loaded);

  // A third version with the last atom gone.
  QString text = readText(v2);
  text = text.left(text.lastIndexOf("\nATOM ")) + "\nSTOP\n";
  text.replace(QRegularExpression("^ATOMS +13$", QRegularExpression::MultilineOption), "ATOMS 12");
  writeText(dir.path("alanine_03.par"), text);
  w->loadSelectedInToolbar("alanine_02.par");
  ASSERT_EQ(view->getWorkfile(), v2);
  {
    ScriptedAnswers a({button(1)});
    w->loadNext();
    ASSERT_EQ(a.asked.size(), 1u);
    EXPECT_EQ(a.asked[0].title, "Warning!");
    EXPECT_TRUE(a.asked[0].text.contains("different atom number (12) than the actual one (13)"));
    EXPECT_EQ(a.asked[0].labels, (QStringList{"Continue anyway", "Cancel"}));
    EXPECT_EQ(view->getWorkfile(), v2);
    EXPECT_EQ(w->getMolecule()->getSymmates(), mates);
    EXPECT_EQ(list->currentText(), "alanine_02.par");
  }
  {
    ScriptedAnswers a({button(0)});
    w->loadNext();
    EXPECT_EQ(view->getWorkfile(), dir.path("alanine_03.par"));
    EXPECT_EQ(w->getMolecule()->getInitnbat(), 12);
    EXPECT_TRUE(w->getMolecule()->getSymmates().isEmpty());
  }
  QFile::remove(dir.path("alanine_03.par"));
}

// FOUR files need a molecule and open a Fourier tab; a FOUR or critical-
// point file that its reader rejects is reported and stays out of the
// recent files. After "Unload Molecule" a PDB load enables exactly the
// tools a PDB model has.
TEST(OpenResults, FourFilesRejectedFilesAndThePdbTools) {
  forgetEverything();
  ZernaDir dir;
  writeText(dir.path("mol_01.par"), readText(sourceFile("examples/first-run/true.par")));
  dir.copy(sourceFile("examples/first-run/alanine.hkl"), "alanine.hkl");
  ASSERT_EQ(dir.run("FILE PARA mol_01.par\nHKLI I\nFILE DATA alanine.hkl\nSINT 0.0 1.0\nWRIT FOUR\nEXIT\n"), 0)
      << dir.console();
  const QString four = dir.path("mol_02.FOUR");
  writeText(dir.path("bad.FOUR"), "nothing here\n");
  writeText(dir.path("bad.dat"), "nothing here\n");
  RunningViewer v;
  Interface* w = v.window;
  {
    ScriptedAnswers a;
    trigger(w, "Load FOUR");
    ASSERT_EQ(a.asked.size(), 1u);
    EXPECT_EQ(a.asked[0].text, "Please load a molecule first !");
  }
  w->openFile(dir.path("mol_01.par"));
  ASSERT_NE(w->getMolecule(), nullptr);
  auto* fourDock = w->findChild<QDockWidget*>("fourier");
  ASSERT_NE(fourDock, nullptr);
  auto* tabs = fourDock->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  {
    ScriptedAnswers a({file(dir.path("bad.FOUR")), file(four)});
    trigger(w, "Load FOUR");
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_TRUE(v.log().contains("FOUR processing canceled"));
    EXPECT_EQ(w->getRecentFiles().value(0), dir.path("mol_01.par"));
    trigger(w, "Load FOUR");
    ASSERT_EQ(a.asked.size(), 2u);
    EXPECT_EQ(a.asked[1].title, "Select a FOUR file");
    EXPECT_EQ(a.asked[1].filter, "FOUR files (*.FOUR);;All files (*)");
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_TRUE(fourDock->isVisible());
    EXPECT_EQ(w->getRecentFiles().value(0), four);
  }
  {
    ScriptedAnswers a({file(dir.path("bad.dat"))});
    trigger(w, "Load Zerna Critical Points file");
    ASSERT_EQ(a.asked.size(), 1u);
    EXPECT_EQ(a.asked[0].title, "Select a Zerna Critical Points file");
    EXPECT_EQ(a.asked[0].filter, "CP's files (*.dat);;All files (*)");
    EXPECT_TRUE(v.log().contains("Something went wrong when loading CP file"));
    EXPECT_EQ(w->getRecentFiles().value(0), four);
  }

  trigger(w, "Unload Molecule");
  EXPECT_EQ(w->getMolecule(), nullptr);
  EXPECT_EQ(w->windowTitle(), "ZernaViewer");
  EXPECT_FALSE(w->getToolBar()->isEnabled());
  QTemporaryDir tmp;
  const QString pdb = tmp.path() + "/ala.pdb";
  runPython("import gemmi\n"
            "s = gemmi.read_small_structure('" + (kCifs + "l-alanine/l-alanine.cif").toStdString() + "')\n"
            "st = gemmi.Structure(); st.cell = s.cell; st.spacegroup_hm = s.spacegroup_hm\n"
            "m = gemmi.Model('1'); c = gemmi.Chain('A'); r = gemmi.Residue(); r.name = 'ALA'; r.seqid = gemmi.SeqId(1, ' ')\n"
            "for a in s.sites:\n"
            "    at = gemmi.Atom(); at.name = a.label; at.element = a.element; at.pos = s.cell.orthogonalize(a.fract)\n"
            "    at.occ = 1.0; r.add_atom(at)\n"
            "c.add_residue(r); m.add_chain(c); st.add_model(m)\n"
            "st.write_pdb('" + pdb.toStdString() + "')\n");
  w->openFile(pdb);
  ASSERT_NE(w->getMolecule(), nullptr);
  ToolBar* t = w->getToolBar();
  const QList<QAction*> on = {t->distance, t->angle, t->torsion, t->rigidBond, t->ellipsoids,
                              t->labels,   t->centre, t->info};
  for (QAction* a : {t->distance, t->angle, t->torsion, t->rigidBond, t->ellipsoids, t->defAxes, t->redefAxes,
                     t->orthAxes, t->labels, t->centre, t->info, t->map2d, t->grid3d, t->criticalPoints, t->moments,
                     t->slicePlane, t->valence, t->multipolar, t->kappa, t->energyJob})
    EXPECT_EQ(a->isEnabled(), on.contains(a)) << a->text().toStdString();
}
