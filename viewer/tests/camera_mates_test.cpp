// Symmetry mates through the running viewer's context menu, each way of
// making them on a fresh model and on one that already holds mates (one
// shown far away, one deleted): the mates shown, the atoms shown and the
// atoms held match gemmi's symmetry expansion of the same model.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <set>
#include <sstream>

#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// What gemmi's operators make of the model's asymmetric unit: the copies
// with an atom in [0, 1)^3 (the identity included), the atoms of those
// copies inside the cell, and the copies in contact (< 3.5 A) whose
// centre image is a marker of the view (within 2 L of the centre, 0.65 of
// that for cells under 10 A) more than 1 A and less than s + 3 A away.
struct Expansion {
  std::set<int> inCell, contact;
  std::map<int, int> insideByCode;  // atoms of each copy inside the cell
  int distinctInside = 0;           // of those, one per atom and place
};

Expansion gemmiExpansion(const Molecule& mol) {
  std::ostringstream py;
  py.precision(9);
  py << "import gemmi, numpy as np\n"
     << "cell = gemmi.UnitCell(" << mol.getADimension() << "," << mol.getBDimension() << "," << mol.getCDimension()
     << "," << mol.getAlphaAngle() << "," << mol.getBetaAngle() << "," << mol.getGammaAngle() << ")\n"
     << "ops = [";
  for (const Symop* s : mol.getSymops()) py << "gemmi.Op('" << s->get_symline().remove(' ').toStdString() << "'),";
  py << "]\nfrac = [";
  for (int i = 0; i < mol.getInitnbat(); ++i) {
    const arma::fvec3 f = mol.getAtom(i)->getFracCoords();
    py << "(" << f(0) << "," << f(1) << "," << f(2) << "),";
  }
  const arma::fvec3 m = mol.getCenter();
  py << "]\nm = np.array([" << m(0) << "," << m(1) << "," << m(2) << "])\ns = " << mol.getMolSize() << "\n"
     << "L = max(cell.a, cell.b, cell.c)\nr = 2 * L * (0.65 if L < 10 else 1.0)\n"
     << "orth = lambda f: np.array(cell.orthogonalize(gemmi.Fractional(*f)).tolist())\n"
     << "asu = np.array([orth(f) for f in frac])\n"
     << "mf = cell.fractionalize(gemmi.Position(*m)).tolist()\n"
     << "places = set()\n"
     << "for j, op in enumerate(ops, 1):\n"
     << "    for tx in range(-4, 5):\n"
     << "        for ty in range(-4, 5):\n"
     << "            for tz in range(-4, 5):\n"
     << "                code = (tx + 5) * 10000 + (ty + 5) * 1000 + (tz + 5) * 100 + j\n"
     << "                t = np.array([tx, ty, tz])\n"
     << "                img = [np.array(op.apply_to_xyz(list(f))) + t for f in frac]\n"
     << "                inside = sum(1 for f in img if all(0 <= x < 1 for x in f))\n"
     << "                if inside: print('cell', code, inside)\n"
     << "                places |= {(k,) + tuple(round(x, 4) for x in f) for k, f in enumerate(img)\n"
     << "                           if all(0 <= x < 1 for x in f)}\n"
     << "                c = orth(np.array(op.apply_to_xyz(mf)) + t)\n"
     << "                d = np.linalg.norm(c - m)\n"
     << "                if not (d < r and 1 < d < s + 3): continue\n"
     << "                pts = np.array([orth(f) for f in img])\n"
     << "                gap = np.linalg.norm(asu[:, None, :] - pts[None, :, :], axis=2).min()\n"
     << "                if gap < 3.5: print('contact', code)\n"
     << "print('distinct', len(places))\n";
  Expansion e;
  std::istringstream in(runPython(py.str()));
  std::string kind;
  int code;
  while (in >> kind >> code) {
    if (kind == "cell") {
      int inside = 0;
      in >> inside;
      e.inCell.insert(code);
      e.insideByCode[code] = inside;
    } else if (kind == "distinct") {
      e.distinctInside = code;
    } else {
      e.contact.insert(code);
    }
  }
  return e;
}

int shownAtoms(const Molecule* mol) {
  int n = 0;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) n += mol->getAtom(i)->getIsVisible();
  return n;
}

std::set<int> shownCodes(const Molecule* mol) {
  std::set<int> out;
  for (int c : mol->getSymmates())
    if (c > 0) out.insert(c);
  return out;
}

// The main window's ORTEP code entry.
void generateByCode(Interface* w, int code) {
  for (QPushButton* b : w->findChildren<QPushButton*>()) {
    if (b->text() != "Generate Ortep : ") continue;
    QLineEdit* field = b->parentWidget()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText(QString::number(code));
    b->click();
    return;
  }
  ADD_FAILURE() << "no ORTEP entry";
}

}  // namespace

TEST(CameraMates, EveryModeWithAndWithoutOldMates) {
  enum Mode { Fill, Strict, Cluster };
  const char* const menu[] = {"Fill unit cell", "Strictly fill unit cell", "Create cluster around 55501 molecule"};
  for (const char* model : {"examples/first-run/true.par", "refine/tests/data/urea.par"}) {
    for (Mode mode : {Fill, Strict, Cluster}) {
      for (bool old : {false, true}) {
        SCOPED_TRACE(testing::Message() << model << " " << menu[mode] << (old ? " after old mates" : ""));
        forgetEverything();
        ScriptedAnswers answers;
        RunningViewer v({"ZernaViewer", sourceFile(model)});
        Interface* w = v.window;
        Viewer* view = w->getViewer();
        Molecule* mol = w->getMolecule();
        ASSERT_NE(mol, nullptr);
        const int n = mol->getInitnbat();
        std::set<int> made;  // every code generated at some point
        int far = 0, deleted = 0;
        if (old) {
          // One mate far from the cell and from the molecule, one of the
          // cell's mates generated and then deleted through its atoms.
          const Expansion first = gemmiExpansion(*mol);
          far = 95501;
          ASSERT_FALSE(first.inCell.count(far) || first.contact.count(far));
          for (int c : first.inCell)
            if (c != 55501 && (mode != Cluster || first.contact.count(c))) {
              deleted = c;
              break;
            }
          ASSERT_NE(deleted, 0);
          generateByCode(w, far);
          generateByCode(w, deleted);
          for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
            if (mol->getAtom(i)->getOrtep() == deleted) view->addIdToSelection(i);
          trigger(w, "Delete selected symmetry mates");
          ASSERT_EQ(shownCodes(mol), std::set<int>{far});
          ASSERT_EQ(shownAtoms(mol), 2 * n);
          made = {far, deleted};
        }
        const Expansion e = gemmiExpansion(*mol);
        trigger(w, menu[mode]);

        std::set<int> want = mode == Cluster ? e.contact : e.inCell;
        want.erase(55501);
        ASSERT_FALSE(want.empty());
        made.insert(want.begin(), want.end());
        if (far) want.insert(far);
        EXPECT_EQ(shownCodes(mol), want);
        // Each code once: no mate is made twice, deleted ones come back.
        EXPECT_EQ(mol->getSymmates().size(), int(made.size()));
        EXPECT_EQ(mol->getNbAtomsInModel(), n * int(1 + made.size()));
        EXPECT_EQ(view->getNbAtoms(), mol->getNbAtomsInModel());
        if (mode == Strict) {
          // Atoms on special positions, which several mates put on one
          // place, are shown once.
          EXPECT_EQ(shownAtoms(mol), e.distinctInside);
        } else {
          EXPECT_EQ(shownAtoms(mol), n * int(1 + want.size()));
        }
      }
    }
  }
}
