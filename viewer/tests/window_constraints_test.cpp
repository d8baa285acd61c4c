// Constraint sets shown by the running viewer: the context menu's toggles
// fill the shown list from every atom, then empty it whatever filled it;
// the selection's toggle shows a set shared by two atoms once.
#include <gtest/gtest.h>

#include <QSet>

#include "molecule/Molecule.h"
#include "selection/SelectionRightMenu.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {
// The right-click menu's entry (whole model), not the selection menu's
// entry of the same text.
void triggerModel(Interface* w, const QString& text) {
  for (QAction* a : w->findChildren<QAction*>()) {
    bool inSelectionMenu = false;
    for (QObject* p = a->parent(); p; p = p->parent())
      if (qobject_cast<SelectionRightMenu*>(p)) inSelectionMenu = true;
    if (a->text() == text && !inSelectionMenu) {
      a->trigger();
      QApplication::processEvents();
      return;
    }
  }
  ADD_FAILURE() << "no menu entry " << text.toStdString();
}
}  // namespace

TEST(WindowConstraints, TogglesFillThenEmpty) {
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Viewer* view = v.window->getViewer();
  Molecule* mol = v.window->getMolecule();
  ASSERT_NE(mol, nullptr);
  // Kappa sets of the model, in atom order.
  QList<ConstraintSet*> want;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    ConstraintSet* s = mol->getAtom(i)->getKapSet();
    if (s && !want.contains(s)) want << s;
  }
  ASSERT_GE(want.size(), 2);
  triggerModel(v.window, "Toggle Kappa Constraints");
  EXPECT_EQ(view->getKappaConstraints(), want);
  triggerModel(v.window, "Toggle Kappa Constraints");
  EXPECT_TRUE(view->getKappaConstraints().isEmpty());

  // Two selected atoms of one set: that set once; then the next toggle
  // from the whole model empties the list instead of filling it.
  int a = -1, b = -1;
  for (int i = 0; i < mol->getNbAtomsInModel() && b < 0; ++i)
    for (int j = i + 1; j < mol->getNbAtomsInModel() && b < 0; ++j)
      if (mol->getAtom(i)->getKapSet() && mol->getAtom(i)->getKapSet() == mol->getAtom(j)->getKapSet()) a = i, b = j;
  ASSERT_GE(b, 0);
  view->addIdToSelection(a);
  view->addIdToSelection(b);
  view->toggleSelKappaConstraints();
  EXPECT_EQ(view->getKappaConstraints(), QList<ConstraintSet*>{mol->getAtom(a)->getKapSet()});
  triggerModel(v.window, "Toggle Kappa Constraints");
  EXPECT_TRUE(view->getKappaConstraints().isEmpty());

  // Modes and resolution are kept; "Remove All visible Constraints" empties every kind.
  view->setKappaDisplayMode(RINGS);
  view->setConstraintResolution(7);
  EXPECT_EQ(view->getKappaViewMode(), RINGS);
  EXPECT_EQ(view->getConstraintResolution(), 7);
  triggerModel(v.window, "Toggle Kappa Constraints");
  EXPECT_FALSE(view->getKappaConstraints().isEmpty());
  trigger(v.window, "Remove All visible Constraints");
  EXPECT_TRUE(view->getKappaConstraints().isEmpty());
  EXPECT_TRUE(view->getValenceConstraints().isEmpty());
  EXPECT_TRUE(view->getMultipolarConstraints().isEmpty());
}

// A set of the model answers which atoms it holds, drops one and names
// them: "[ reference : constrained ...]".
TEST(WindowConstraints, SetsTestDropAndNameTheirAtoms) {
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/true.par")});
  Molecule* mol = v.window->getMolecule();
  ASSERT_NE(mol, nullptr);
  ConstraintSet* set = nullptr;
  for (int i = 0; i < mol->getNbAtomsInModel() && !set; ++i)
    if (mol->getAtom(i)->getKapSet() && mol->getAtom(i)->getKapSet()->size() >= 2) set = mol->getAtom(i)->getKapSet();
  ASSERT_NE(set, nullptr);
  const QList<Atom*> atoms = set->getAtoms();
  QString text = "[ " + set->getReference()->getName() + " :";
  for (const Atom* a : atoms) text += " " + a->getName();
  EXPECT_EQ(set->toQString(), text + "]");
  for (Atom* a : atoms) EXPECT_TRUE(set->contains(a));
  EXPECT_EQ(set->contains(set->getReference()), atoms.contains(set->getReference()));
  Atom* dropped = atoms.last();
  set->remove(dropped);
  EXPECT_FALSE(set->contains(dropped));
  EXPECT_EQ(set->size(), atoms.size() - 1);
  set->remove(dropped);  // absent: nothing happens
  EXPECT_EQ(set->size(), atoms.size() - 1);
  set->add(dropped);
  set->add(dropped);
  EXPECT_TRUE(set->toQString().endsWith(" " + dropped->getName() + " " + dropped->getName() + "]"));
  set->remove(dropped);
  EXPECT_TRUE(set->contains(dropped));
  ConstraintSet empty(set->getReference());
  EXPECT_EQ(empty.toQString(), "[ " + set->getReference()->getName() + " :]");
}
