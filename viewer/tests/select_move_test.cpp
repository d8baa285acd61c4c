// The move tool on the example L-alanine, its frame moved in code: a
// committed move is rigid; the linker modes keep what they hold; cancel and
// reset give the positions back exactly; a group without valence electrons
// turns about its plain centre; unloading ends the move.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"
#include "selection/selectionMove.h"
#include "viewer_test_support.h"

namespace {

using qglviewer::Quaternion;
using qglviewer::Vec;

struct MoveFixture {
  MoveFixture() {
    mol.reset(Molecule::readZerna(sourceFile("examples/first-run/true.par").toLocal8Bit().constData()));
    tool = std::make_unique<selectionMove>(nullptr);
    tool->setMolecule(mol.get());
    QObject::connect(tool.get(), &selectionMove::validMove, [this](QList<int>* a, QList<arma::fvec3>* p) {
      committedAtoms = *a;
      committed = *p;
    });
    QObject::connect(tool.get(), &selectionMove::finishMove, [this] { ++finished; });
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });  // "Yes confirm"
  }
  ~MoveFixture() {
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  }
  QList<int> atoms(const QStringList& names) const {
    QList<int> out;
    for (const QString& n : names)
      for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
        if (mol->getAtom(i)->getName() == n) out << i;
    return out;
  }
  Vec pos(int n) const { return mol->getAtom(n)->getCoords_v(); }
  std::unique_ptr<Molecule> mol;
  std::unique_ptr<selectionMove> tool;
  QList<int> committedAtoms;
  QList<arma::fvec3> committed;
  int finished = 0;
};

Vec toVec(const arma::fvec3& p) { return Vec(p(0), p(1), p(2)); }

TEST(SelectMove, CommittedMoveIsRigidAndModesHoldTheLinker) {
  MoveFixture f;
  ASSERT_NE(f.mol, nullptr);
  // The carboxylate: one linker C3-C1, group neighbour O1 or O2.
  QList<int> group = f.atoms({"C3", "O1", "O2"});
  f.tool->setupmove(&group);
  ASSERT_EQ(f.tool->getLinkers().size(), 1);
  const int c3 = group[0], c1 = f.atoms({"C1"})[0];
  EXPECT_EQ(f.tool->infotext2->text(),
            f.mol->getAtom(c3)->getFullName() + " (selected) - " + f.mol->getAtom(c1)->getFullName());
  EXPECT_EQ(f.tool->moveBox->itemData(3, Qt::UserRole - 1).toInt(), 33);
  qglviewer::ManipulatedFrame* frame = f.tool->getFrame();
  ASSERT_NE(frame, nullptr);
  const Vec axis = f.pos(c3) - f.pos(c1);
  const Quaternion turn(Vec(0.3, -0.5, 0.8), 0.7);
  const Vec shift(0.4, -0.2, 0.9);
  // The frame's constraint trims what it is given: a fresh copy each time.
  auto push = [frame, &turn, &shift] {
    Vec t = shift;
    frame->translate(t);
    Quaternion q = turn;
    frame->rotate(q);
  };

  // Mode 1: no translation, rotation about the linker only.
  f.tool->moveBox->setCurrentIndex(1);
  EXPECT_EQ(f.tool->getMoveMode(), 1);
  push();
  EXPECT_LT((f.tool->movedPosition(0) - f.pos(c3)).norm(), 1e-5);
  EXPECT_GT((f.tool->movedPosition(1) - f.pos(group[1])).norm(), 0.05);
  // The bond keeps its direction: the group atom and the linker axis stay.
  const Vec a1 = f.tool->movedPosition(0) - f.pos(c1);
  EXPECT_LT((a1 - axis).norm(), 1e-5);
  // Each atom keeps its distance from the linker axis line.
  for (int i = 1; i < group.size(); ++i) {
    const Vec before = f.pos(group[i]) - f.pos(c3), after = f.tool->movedPosition(i) - f.pos(c3);
    EXPECT_NEAR(before * axis.unit(), after * axis.unit(), 1e-5);
  }
  // Reset: exactly the starting positions, "Free move" again.
  f.tool->resetmove();
  EXPECT_EQ(f.tool->getMoveMode(), 0);
  EXPECT_EQ(f.tool->moveBox->currentIndex(), 0);
  for (int i = 0; i < group.size(); ++i) EXPECT_EQ(f.tool->movedPosition(i), f.pos(group[i]));

  // Mode 2: translation along the linker only, orientation kept.
  f.tool->moveBox->setCurrentIndex(2);
  push();
  const Vec moved = f.tool->movedPosition(0) - f.pos(c3);
  EXPECT_LT((moved - (moved * axis.unit()) * axis.unit()).norm(), 1e-5);
  EXPECT_GT(moved.norm(), 0.05);
  f.tool->resetmove();

  // Mode 3: the group atom stays while the angle at it opens.
  f.tool->moveBox->setCurrentIndex(3);
  EXPECT_EQ(f.tool->getMoveMode(), 3);
  EXPECT_TRUE(f.tool->hasGroupNeighbour());
  EXPECT_EQ(f.tool->movedPosition(0), f.pos(c3));
  push();
  EXPECT_LT((f.tool->movedPosition(0) - f.pos(c3)).norm(), 1e-5);
  f.tool->moveBox->setCurrentIndex(0);
  push();

  // Valid: every distance within the group kept.
  const QList<Vec> start = {f.pos(group[0]), f.pos(group[1]), f.pos(group[2])};
  f.tool->validmove();
  EXPECT_EQ(f.committedAtoms, group);
  ASSERT_EQ(f.committed.size(), group.size());
  for (int i = 0; i < group.size(); ++i)
    for (int j = i + 1; j < group.size(); ++j)
      EXPECT_NEAR((toVec(f.committed[i]) - toVec(f.committed[j])).norm(), (start[i] - start[j]).norm(), 1e-5);
  EXPECT_GT((toVec(f.committed[0]) - start[0]).norm(), 0.1);
  EXPECT_EQ(f.finished, 1);
  EXPECT_EQ(f.tool->getFrame(), nullptr);
}

TEST(SelectMove, PivotsCancelAndUnload) {
  MoveFixture f;
  ASSERT_NE(f.mol, nullptr);
  // Whole molecule: no linker, the valence-electron weighted centre.
  QList<int> all;
  Vec weighted;
  double w = 0;
  for (int i = 0; i < f.mol->getNbAtomsInModel(); ++i) {
    all << i;
    const double v = f.mol->getAtom(i)->getProperties()->valenceElectrons;
    weighted += v * f.pos(i);
    w += v;
  }
  f.tool->setupmove(&all);
  EXPECT_EQ(f.tool->infotext2->text(), "0 linkers found");
  EXPECT_EQ(f.tool->moveBox->itemData(1, Qt::UserRole - 1).toInt(), 0);
  EXPECT_LT((f.tool->getInitialPosition() - weighted / w).norm(), 1e-5);
  f.tool->getFrame()->translate(Vec(1, 2, 3));
  f.tool->cancelmove();
  EXPECT_EQ(f.finished, 1);
  EXPECT_EQ(f.tool->getFrame(), nullptr);
  EXPECT_TRUE(f.committed.isEmpty());

  // Atoms of a species without valence electrons: the plain centre.
  QList<int> pair = f.atoms({"H5", "H6"});
  for (int n : pair) f.mol->getAtom(n)->setChem("Q");
  ASSERT_EQ(f.mol->getAtom(pair[0])->getProperties()->valenceElectrons, 0);
  f.tool->setupmove(&pair);
  const Vec centre = (f.pos(pair[0]) + f.pos(pair[1])) / 2.0;
  EXPECT_LT((f.tool->getInitialPosition() - centre).norm(), 1e-5);
  f.tool->validmove();
  for (const arma::fvec3& p : f.committed) EXPECT_TRUE(std::isfinite(p(0)) && std::isfinite(p(1)) && std::isfinite(p(2)));

  // All atoms but H4: the outside atom has no other neighbour.
  QList<int> most;
  for (int i = 0; i < f.mol->getNbAtomsInModel(); ++i)
    if (f.mol->getAtom(i)->getName() != "H4") most << i;
  f.tool->setupmove(&most);
  EXPECT_EQ(f.tool->getLinkers().size(), 1);
  EXPECT_TRUE(f.tool->hasGroupNeighbour());
  EXPECT_FALSE(f.tool->hasOutsideNeighbour());
  // Unloading the molecule ends the move as a cancel does.
  const int before = f.finished;
  f.tool->setMolecule(nullptr);
  EXPECT_EQ(f.finished, before + 1);
  EXPECT_EQ(f.tool->getFrame(), nullptr);
  EXPECT_FALSE(f.tool->isVisible());
}

}  // namespace
