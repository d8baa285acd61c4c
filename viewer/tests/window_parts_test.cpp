// Pieces of the main window by themselves: numbered parameter files,
// operator texts, the right-click menu's states, the object tree's rows
// and selection, and the shared "zerna.ini".
#include <gtest/gtest.h>

#include "interface/RightMenu.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "selection/SelectionRightMenu.h"
#include "viewer/Viewer.h"
#include "tree/Tree.h"
#include "window_support.h"

// Numeric order matters because a plain text sort would put mol10.par and mol12.par before
// mol2.par. Read as a file glob, mol[0-9]*.par also matches mol12b.par, so the expected list needs
// a stricter check that only digits stand between the stem and the suffix.
TEST(ParameterFiles, NumberedFamilyInNumberOrder) {
  QTemporaryDir dir;
  for (const char* n : {"mol1.par", "mol2.par", "mol7.par", "mol10.par", "mol12.par", "mol12.bak", "molX.par",
                        "mol12b.par", "other3.par"})
    writeText(dir.path() + "/" + n, "x");
  EXPECT_EQ(Interface::zernaFamily(dir.path() + "/mol7.par"),
            (QStringList{"mol1.par", "mol2.par", "mol7.par", "mol10.par", "mol12.par"}));
  // The digits give way to the wildcard wherever they stand, before the suffix or after it, and
  // leading zeros go with them: alanine_02.par gives alanine_[0-9]*.par. A name without digits
  // comes back unchanged.
  const struct {
    const char* name;
    const char* pattern;
  } patterns[] = {{"mol12.par", "mol[0-9]*.par"}, {"mol.par12", "mol.par[0-9]*"}, {"alanine_02.par", "alanine_[0-9]*.par"},
                  {"plain.par", "plain.par"}};
  for (const auto& p : patterns) EXPECT_EQ(Interface::zernaFamilyPattern(p.name), p.pattern) << p.name;
  // A name without a number gives no family.
  writeText(dir.path() + "/plain.par", "x");
  // The file was just written, so the empty result comes from the missing number and not from a
  // missing file.
  EXPECT_TRUE(Interface::zernaFamily(dir.path() + "/plain.par").isEmpty());
}

TEST(ParameterFiles, OperatorTextsAndParameters) {
  // Two-decimal shifts become fractions and keep their sign: 0.33 turns into 1/3 and -0.25 into
  // -1/4. The last row pins the limit, since 0.83 stays a decimal although 0.17 becomes 1/6.
  const struct {
    const char* in;
    const char* out;
  } ops[] = {{"x, y, z", "x, y, z"},
             {"-x, y+0.50, -z+0.50", "-x, y+1/2, -z+1/2"},
             {"x+0.33, y+0.67, z+0.17", "x+1/3, y+2/3, z+1/6"},
             {"x-0.25, y+0.75, z+0.83", "x-1/4, y+3/4, z+0.83"}};
  for (const auto& o : ops) EXPECT_EQ(Interface::fractionText(o.in), o.out);
  // Text that is not a whole integer gives -1, even when it starts with one, as 1.5 does. A caller
  // therefore cannot tell a typed -1 from a failed read.
  const struct {
    const char* text;
    int value;
  } params[] = {{"12", 12}, {"-3", -3}, {"", -1}, {"abc", -1}, {"1.5", -1}};
  for (const auto& p : params) EXPECT_EQ(Interface::getparam(p.text), p.value) << p.text;
}

// Two separate updates are checked: updateStates depends on the file type alone, while
// updateOpeningStates reads the viewer's selection and must be called again after each change to
// it.
TEST(RightMenuStates, ByFileTypeAndSelection) {
  Viewer viewer(nullptr, nullptr);
  RightMenu menu(&viewer, nullptr);
  const struct {
    const char* type;
    bool axes;
  } types[] = {{"ZERNA", true}, {"lsqref", true}, {"PDB", false}, {"XYZ", false}, {"", false}};
  for (const auto& t : types) {
    menu.updateStates(t.type);
    EXPECT_EQ(menu.axisMenu->isEnabled(), t.axes) << t.type;
    EXPECT_EQ(menu.constraintsMenu->isEnabled(), t.axes) << t.type;
  }
  advancedSelection* sel = viewer.getAdvancedSelection();
  menu.updateOpeningStates();
  EXPECT_FALSE(menu.atomsMenu->isEnabled());
  EXPECT_FALSE(menu.saveSelection->isEnabled());
  EXPECT_FALSE(menu.restoreSaved->isEnabled());
  EXPECT_TRUE(menu.selectionMenu->isEnabled());
  (*sel->getAll()) = {1, 2};
  // The saved copy outlives unselectAllAtoms, so afterwards the atoms menu is disabled while the
  // restore entry is enabled.
  sel->saveSelection();
  sel->unselectAllAtoms();
  menu.updateOpeningStates();
  EXPECT_FALSE(menu.atomsMenu->isEnabled());
  EXPECT_TRUE(menu.restoreSaved->isEnabled());
  // While the selection tool is visible the selection menu is disabled, so it is hidden again
  // before the menu's own entry is tried.
  sel->show();
  menu.updateOpeningStates();
  EXPECT_FALSE(menu.selectionMenu->isEnabled());
  sel->hide();
  // "Unselect all" empties the selection and tells the tree.
  (*sel->getAll()) = {3};
  int told = 0;
  QObject::connect(&menu, &RightMenu::allAtomsUnselected, [&told] { ++told; });
  // The entry is found by its visible text. If that text changes, nothing is triggered and both
  // checks below fail.
  for (QAction* a : menu.selectionMenu->actions())
    if (a->text() == "Unselect all") a->trigger();
  EXPECT_TRUE(sel->isEmpty());
  EXPECT_EQ(told, 1);
}

namespace {

// The viewer is declared before the tree because the tree's constructor takes its address. The
// molecule stays owned here; the viewer and the tree are handed the bare pointer.
struct TreeFixture {
  TreeFixture() : viewer(nullptr, nullptr), tree(&viewer, nullptr, nullptr) {
    mol.reset(Molecule::readZerna(sourceFile("examples/first-run/alanine_01.par").toLocal8Bit().constData()));
    viewer.updateViewer(mol.get(), false);
    tree.updateTree(mol.get());
  }
  // Goes from the molecule row to its first residue row to atom row i. The tests rely on row i
  // being atom i of the model.
  QTreeWidgetItem* atom(int i) { return tree.topLevelItem(0)->child(0)->child(i); }
  Viewer viewer;
  Tree tree;
  std::unique_ptr<Molecule> mol;
};

}  // namespace

TEST(ObjectTree, SelectionFollowsTheRows) {
  TreeFixture f;
  ASSERT_NE(f.mol, nullptr);
  advancedSelection* sel = f.viewer.getAdvancedSelection();
  // Tool hidden: the atom selection mirrors the selected rows.
  f.atom(2)->setSelected(true);
  f.atom(5)->setSelected(true);
  EXPECT_EQ((*sel->getAll()), (QList<int>{2, 5}));
  f.tree.clearSelection();
  EXPECT_TRUE((*sel->getAll()).isEmpty());
  // A property row acts as its atom.
  f.atom(4)->setExpanded(true);
  // The selection must hold 4, the index of the parent atom, and not 3, the position of the
  // property row.
  f.atom(4)->child(3)->setSelected(true);
  EXPECT_EQ((*sel->getAll()), (QList<int>{4}));
  f.tree.clearSelection();
  // The residue row selects all its atoms.
  f.tree.topLevelItem(0)->child(0)->setSelected(true);
  EXPECT_EQ((*sel->getAll()).size(), 13);
  f.tree.clearSelection();
  // Tool shown, box ticked: a residue whose atoms are all selected is
  // deselected, and the rows are cleared after the click.
  sel->show();
  sel->getUi()->CheckTree->setChecked(true);
  // The list is filled directly, without touching the rows, so the residue row is still unselected
  // and selecting it below counts as a change.
  for (int i = 0; i < 13; ++i) (*sel->getAll()) << i;
  f.tree.topLevelItem(0)->child(0)->setSelected(true);
  EXPECT_TRUE((*sel->getAll()).isEmpty());
  EXPECT_TRUE(sel->getUi()->TextSelected->toPlainText().contains("<AminoAcid deselected through the tree>"));
  // Clearing matters for the next step too: Qt reports no change when a row that is already
  // selected is selected again.
  EXPECT_TRUE(f.tree.selectedItems().isEmpty());
  // One atom missing: all are added.
  for (int i = 1; i < 13; ++i) (*sel->getAll()) << i;
  f.tree.topLevelItem(0)->child(0)->setSelected(true);
  // Atoms 1 to 12 were present and only atom 0 was missing, so 13 also shows that the twelve were
  // not added twice.
  EXPECT_EQ((*sel->getAll()).size(), 13);
  // Box not ticked: atom rows change nothing.
  sel->getUi()->CheckTree->setChecked(false);
  (*sel->getAll()).clear();
  f.atom(1)->setSelected(true);
  EXPECT_TRUE((*sel->getAll()).isEmpty());
  sel->hide();
  // Orteps of a molecule row and one of its atoms: the code twice.
  f.tree.clearSelection();
  f.tree.topLevelItem(0)->setSelected(true);
  f.atom(0)->setSelected(true);
  // The list has one entry for each selected row and is not reduced to distinct codes.
  EXPECT_EQ(f.tree.getSelectedOrteps(), (QList<QString>{"55501", "55501"}));
  f.tree.unloadTree();
  // With the molecule's rows gone, the state update must cope with an empty tree.
  f.tree.updateTreeStates();
  EXPECT_EQ(f.tree.topLevelItemCount(), 0);
}

TEST(ObjectTree, RowTexts) {
  // A species the element table does not know shows its symbol.
  EXPECT_EQ(chemicalTypeText("C"), "Carbon");
  EXPECT_EQ(chemicalTypeText("Xx"), "Xx");
  TreeFixture f;
  Criticalpoint cp(0, "bcp", "L", arma::fvec3(arma::fill::zeros), {}, {}, "(3,-1)", 2, 9, true, true, Qt::red,
                   Qt::red, 1.0f, -10.0f, -1.0f, -1.0f, 2.0f, 0.05f, arma::fvec3(arma::fill::zeros),
                   arma::fvec3(arma::fill::zeros), arma::fvec3(arma::fill::zeros), 55501, false, false);
  auto* group = new TreeItem(&f.tree);
  TreeItem* row = f.tree.makeOneCpItem(group, &cp, -1000006);
  const QString a2 = f.mol->getAtom(2)->getName(), a9 = f.mol->getAtom(9)->getName();
  EXPECT_EQ(row->text(0), "L   : " + a2 + "_1 (55501) - " + a9 + "_1 (55501)");
  QStringList props;
  for (int i = 0; i < row->childCount(); ++i) props << row->child(i)->text(0);
  // One bohr is 0.529177 A, so a density is multiplied by its cube, 1.000 x 0.1482 = 0.148, and a
  // Laplacian by its fifth power, -10 x 0.0415 = -0.415.
  EXPECT_TRUE(props.contains("Rho \t: 1.000 e/A3 (0.148 e/au3)"));
  EXPECT_TRUE(props.contains("Laplacian \t: -10.000 e/A5 (-0.415 e/au5)"));
  EXPECT_TRUE(props.contains("Ellipticity \t: 0.05"));
  // An index of -1 means no second atom: the title then falls back to the bare label, and the
  // property row says None.
  cp.atom2 = -1;
  TreeItem* one = f.tree.makeOneCpItem(group, &cp, -1000006);
  EXPECT_EQ(one->text(0), "L");
  EXPECT_EQ(one->child(2)->text(0), "Atoms \t: " + a2 + "_1 (55501) - None");
}

TEST(SharedIni, LineFormsAndWrite) {
  QTemporaryDir dir;
  const QString ini = dir.path() + "/zerna.ini";
  writeText(ini,
            "! comment kept\n"
            "FILE  DIR  /old/dir\n"
            "   FILE WAVF   /w/wavf  \n"
            "file  TABL /t/one\n"
            "FILE TABL /t/two\n"
            "FILE VDWC\n"
            "FILE VDW /v/vdw\n"
            "FILE MACU tape41tomacu.exe\n"
            "FILE PARA my.par\n"
            "FILE DISP gv\n");
  Configuration c;
  const struct {
    const char* key;
    const char* value;
  } reads[] = {{"DIR", "/old/dir"}, {"WAVF", "/w/wavf"}, {"TABL", "/t/two"}, {"VDWC", ""}, {"VDW", "/v/vdw"},
               {"WAVE", ""}, {"DISP", "gv"}};
  // Keys are compared whole, so VDW is not answered by the earlier VDWC line. For a repeated key
  // the last line wins, as /t/two shows. A key without a value and an absent key both give an
  // empty string.
  for (const auto& r : reads) EXPECT_EQ(c.getZernaIniLine(ini, r.key), r.value) << r.key;
}

TEST(SharedIni, ViewerWriteKeepsTheOtherProgramsLines) {
  forgetEverything();
  const QString ini = Configuration::zernaIniPath();
  // The folder may not exist yet after the reset, and the file cannot be written without it.
  QDir().mkpath(QFileInfo(ini).path());
  writeText(ini,
            "! written by VZerna\n"
            "FILE DIR /old\n"
            "FILE WAVF /w/wavf\n"
            "FILE VDW /v/vdw\n"
            "FILE MACU tape41tomacu.exe\n"
            "FILE PARA my.par\n"
            "FILE DISP gv\n");
  Global_Config->workdir = "/new/dir";
  Global_Config->tablePath = "/t/zerna.tab";
  ASSERT_TRUE(Global_Config->WriteZernaIni());
  const QString text = readText(ini);
  for (const char* kept : {"! written by VZerna", "FILE WAVF /w/wavf", "FILE VDW /v/vdw", "FILE MACU tape41tomacu.exe",
                           "FILE PARA my.par", "FILE DISP gv"})
    EXPECT_TRUE(text.contains(kept)) << kept;
  EXPECT_EQ(Global_Config->getZernaIniLine(ini, "DIR"), "/new/dir");
  EXPECT_EQ(Global_Config->getZernaIniLine(ini, "TABL"), "/t/zerna.tab");
  // The sample has one blank between FILE and DIR and the written line has two, so this counts
  // only the new line; the check for /old shows that the former one was replaced.
  EXPECT_EQ(text.count("FILE  DIR"), 1);
  EXPECT_FALSE(text.contains("/old"));
  // The console programs' place, whatever XDG_CONFIG_HOME says.
  EXPECT_EQ(ini, QString(qgetenv("HOME")) + "/.config/zerna/zerna.ini");
  // Global_Config outlives this test, so the paths set above must not reach the tests that follow.
  forgetEverything();
}
