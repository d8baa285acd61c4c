// View, window and tree actions of the main window: projection pair,
// background colours, the default VRML name, the clipping plane without a
// model, and symmetry mates deleted from the object tree.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>

#include "molecule/Molecule.h"
#include "vrml/MakeVRMLdialog.h"
#include "tree/Tree.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

QAction* action(Interface* w, const QString& text) {
  for (QAction* a : w->findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}

void selectTreeCodes(Tree* tree, const QStringList& codes) {
  tree->clearSelection();
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (codes.contains(static_cast<TreeItem*>(*it)->getValueOrtep()) && !(*it)->parent()) (*it)->setSelected(true);
}

}  // namespace

TEST(MenuActions, ProjectionBackgroundAndVrmlName) {
  QTemporaryDir dir;
  forgetEverything();
  RunningViewer v;
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  trigger(w, "Orthographic");
  trigger(w, "Orthographic");
  EXPECT_TRUE(action(w, "Orthographic")->isChecked());
  EXPECT_FALSE(action(w, "Perspective")->isChecked());
  EXPECT_EQ(view->camera()->type(), qglviewer::Camera::ORTHOGRAPHIC);
  trigger(w, "Perspective");
  EXPECT_FALSE(action(w, "Orthographic")->isChecked());

  const struct {
    const char* entry;
    QColor colour;
  } backgrounds[] = {{"Light Grey", QColor(184, 184, 184)}, {"White", Qt::white}, {"Black", Qt::black}};
  for (const auto& b : backgrounds) {
    trigger(w, b.entry);
    EXPECT_EQ(view->backgroundColor(), b.colour) << b.entry;
  }

  // Without a model: one box, the warning, the plane stays off.
  {
    ScriptedAnswers answers;
    trigger(w, "Save VRML");
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "Please load a molecule first !");
  }
  EXPECT_TRUE(v.log().contains(" Load a molecule first"));
  QAction* clip = action(w, "Activate the Clipping Plane");
  ASSERT_NE(clip, nullptr);
  {
    ScriptedAnswers answers;
    clip->setChecked(true);
    QApplication::processEvents();
    EXPECT_EQ(answers.asked.size(), 1u);
  }
  EXPECT_FALSE(clip->isChecked());
  EXPECT_TRUE(v.log().contains("No Molecule loaded : nothing to clip !"));

  // The VRML file is named after a parameter file's base name, after any
  // other file's full name.
  auto* vrml = w->findChild<MakeVRMLdialog*>();
  ASSERT_NE(vrml, nullptr);
  const QString par = dir.filePath("mol.par");
  QFile::copy(sourceFile("examples/first-run/true.par"), par);
  w->openFile(par);
  ASSERT_NE(w->getMolecule(), nullptr);
  trigger(w, "Save VRML");
  EXPECT_EQ(vrml->getFileName(), view->getWorkdir() + "/mol.wrl");
  {
    DialogAnswer pdb;
    pdb.path = dir.filePath("prot.pdb");
    pdb.filter = "PDB format (*.pdb)";
    ScriptedAnswers answers({pdb, button(0)});
    trigger(w, "Export Coordinates");
  }
  w->openFile(dir.filePath("prot.pdb"));
  trigger(w, "Save VRML");
  EXPECT_EQ(vrml->getFileName(), dir.filePath("prot.pdb") + ".wrl");
}

// Two mates selected in the object tree go at once; the molecule itself is
// refused with its warning.
TEST(MenuActions, DeleteSymmetryMatesFromTheTree) {
  forgetEverything();
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Interface* w = v.window;
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  w->getViewer()->genSymmate(55502, true);
  w->getViewer()->genSymmate(55503, true);
  w->getTree()->updateTree(mol);
  selectTreeCodes(w->getTree(), {"55502", "55503"});
  ASSERT_EQ(w->getTree()->getSelectedOrteps().size(), 2);
  trigger(w, "Delete Symmetry mate");
  EXPECT_EQ(mol->getSymmates(), QList<int>({-55502, -55503}));
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
    EXPECT_EQ(mol->getAtom(i)->getIsVisible(), mol->getAtom(i)->getOrtep() == 55501) << i;
  selectTreeCodes(w->getTree(), {"55501"});
  ASSERT_EQ(w->getTree()->getSelectedOrteps(), QList<QString>({"55501"}));
  trigger(w, "Delete Symmetry mate");
  EXPECT_TRUE(v.log().contains("Cannot delete Ortep 55501"));
  EXPECT_TRUE(mol->getAtom(0)->getIsVisible());
}
