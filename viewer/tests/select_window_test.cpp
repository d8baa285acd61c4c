// The selection tools reached from the running viewer: Ctrl+A in the view,
// the atom menu's "Constrain Charge Density", the move action on an empty
// selection, and the atom editor filled from the picked atom's numbers of
// the parameter file (B = 8 pi^2 Ueq).
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTableWidget>

#include <cmath>

#include "interface/atomeditor.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

TEST(SelectWindow, ToolsAreReachedFromTheWindow) {
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Viewer* view = v.window->getViewer();
  Molecule* mol = v.window->getMolecule();
  ASSERT_NE(mol, nullptr);
  advancedSelection* sel = view->getAdvancedSelection();

  QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(view, &ctrlA);
  EXPECT_EQ(sel->size(), mol->getNbAtomsInModel());
  EXPECT_EQ(sel->getUi()->LabelSelected->text(), "Currently selected : 13");
  EXPECT_TRUE(sel->getUi()->ButtonExport->isEnabled());

  trigger(v.window, "Constrain Charge Density");
  EXPECT_TRUE(view->getConstrainSelection()->isVisible());
  view->getConstrainSelection()->close();

  trigger(v.window, "Unselect all");
  EXPECT_TRUE(sel->isEmpty());
  EXPECT_FALSE(sel->getUi()->ButtonExport->isEnabled());
  // The move action without a selection starts nothing.
  view->move_trigered();
  EXPECT_EQ(view->getMoveTool()->getFrame(), nullptr);

  // The atom editor of O1 against the parameter file's own numbers.
  const QStringList lines = readText(sourceFile("examples/first-run/true.par")).split('\n');
  const int at = lines.indexOf(QRegularExpression("^ATOM 1 O1 .*"));
  ASSERT_GE(at, 0);
  QList<double> u;
  for (const QString& x : lines[at + 2].split(' ', Qt::SkipEmptyParts).mid(1)) u << x.toDouble();
  const double pval = lines[at + 3].split(' ', Qt::SkipEmptyParts).first().toDouble();
  ASSERT_EQ(u.size(), 6);
  v.window->showAtomInfo(0);
  auto* editor = v.window->findChild<atomeditor*>();
  ASSERT_NE(editor, nullptr);
  auto cell = [editor](int row) { return editor->propertyList->item(row, 0)->text(); };
  EXPECT_EQ(cell(0), "O1");
  EXPECT_EQ(cell(5), "O");
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(cell(19 + k).toDouble(), u[k], 1e-6) << k;
  const double b = 8 * M_PI * M_PI * (u[0] + u[1] + u[2]) / 3;
  EXPECT_NEAR(cell(11).toDouble(), b, 1e-4 * b);
  EXPECT_NEAR(cell(18).toDouble(), b / (8 * M_PI * M_PI), 1e-6);
  EXPECT_NEAR(cell(25).toDouble(), pval, 1e-6);
  EXPECT_NEAR(cell(7).toDouble(), 6 - pval, 1e-6);
  EXPECT_TRUE(editor->propertyList->item(11, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(editor->propertyList->item(1, 0)->flags() & Qt::ItemIsEditable);
  // A species the element table does not know: its cells stay empty.
  mol->getAtom(1)->setChem("Xx");
  v.window->showAtomInfo(1);
  EXPECT_EQ(cell(6), "");
  EXPECT_EQ(cell(8), "");
  EXPECT_EQ(cell(0), "O2");
}
