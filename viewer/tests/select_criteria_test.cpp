// The Advanced Selection Tool driven through its form on a tripeptide with
// hydrogens, three waters and one half-occupied atom: every criterion with
// add, intersect and exclude against residue info, numpy and cKDTree; the
// report lines; the one-step actions.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer_test_support.h"

namespace {

// Writes the PDB and prints, per case, the atoms ("name/resnum") that add
// and intersect must give, in residue-walk order.
const char* kFixture = R"PY(
import sys, json, numpy as np
from rdkit import Chem
from rdkit.Chem import AllChem
from scipy.spatial import cKDTree
m = Chem.AddHs(Chem.MolFromSequence("AGS"), addResidueInfo=True)
AllChem.EmbedMolecule(m, randomSeed=7)
xyz = m.GetConformer().GetPositions()
atoms = []
for a in m.GetAtoms():
    r = a.GetPDBResidueInfo()
    atoms.append(dict(name=r.GetName().strip(), res=r.GetResidueName(), num=r.GetResidueNumber(),
                      el=a.GetSymbol(), xyz=xyz[a.GetIdx()], water=False))
for k, (x, y, z) in enumerate([(8.0, 0.0, 0.0), (0.0, 7.5, 1.0), (-7.0, -4.0, 3.0)]):
    for name, el, d in [("O", "O", (0, 0, 0)), ("H1", "H", (0.96, 0, 0)), ("H2", "H", (-0.24, 0.93, 0))]:
        atoms.append(dict(name=name, res="HOH", num=101 + k, el=el, xyz=np.array([x, y, z]) + d, water=True))
# hydrogens beside their residue's heavy atoms: file order is the residue walk
first = []
for a in atoms:
    if (a["res"], a["num"]) not in first: first.append((a["res"], a["num"]))
atoms = [a for r in first for a in atoms if (a["res"], a["num"]) == r]
for i, a in enumerate(atoms):
    a["b"] = 0.0 if i == 5 else round(1.0 + 0.37 * i, 2)
    a["occ"] = 0.5 if (a["name"], a["num"]) == ("OG", 3) else 1.0
with open(sys.argv[1], "w") as f:
    for i, a in enumerate(atoms):
        rec = "HETATM" if a["water"] else "ATOM  "
        f.write("%s%5d %-4s %3s A%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n" % (
            rec, i + 1, a["name"] if len(a["name"]) == 4 else " " + a["name"], a["res"], a["num"],
            a["xyz"][0], a["xyz"][1], a["xyz"][2], a["occ"], a["b"], a["el"]))
    f.write("END\n")
# residues in order of first appearance, atoms in file order within them
order = []
for a in atoms:
    if (a["res"], a["num"]) not in order: order.append((a["res"], a["num"]))
walk = [a for r in order for a in atoms if (a["res"], a["num"]) == r]
key = lambda a: "%s/%d" % (a["name"], a["num"])
P = np.array([a["xyz"] for a in walk]); tree = cKDTree(P)
MAIN = {"O","OT","OT1","OT2","N","NT","C","CT","HA","H0","H1","H2","H3","HT1","HT2","HT3"}
PEPT = MAIN - {"HA"}
main = lambda a: a["name"] in MAIN or (a["name"] == "CA" and a["el"] == "C")
res_of = lambda a: (a["res"], a["num"])
def residues(pred):
    keep = {r for r in order if pred([a for a in walk if res_of(a) == r])}
    return [a for a in walk if res_of(a) in keep]
centre = next(i for i, a in enumerate(walk) if key(a) == "CA/2")
near_c = set(tree.query_ball_point(P[centre], 3.1))
ref = [i for i, a in enumerate(walk) if res_of(a) == order[0]]
R = 2.6
near_any = set(j for i in ref for j in tree.query_ball_point(P[i], R))
near_all = set(j for j in range(len(walk)) if all(np.linalg.norm(P[j] - P[i]) <= R for i in ref))
idx = {id(a): i for i, a in enumerate(walk)}
def at(s): return [a for a in walk if idx[id(a)] in s]
cases = {
  "main": [a for a in walk if main(a)],
  "side": [a for a in walk if not main(a)],
  "peptide": [a for a in walk if a["name"] in PEPT],
  "water": [a for a in walk if a["water"]],
  "oxygen": [a for a in walk if a["el"] == "O"],
  "gly": [a for a in walk if a["res"] == "GLY"],
  "b5to9": [a for a in walk if 5 <= a["b"] <= 9],
  "bto3": [a for a in walk if a["b"] <= 3],
  "bempty": [a for a in walk if a["b"] == 0],
  "occ": [a for a in walk if a["occ"] <= 0.6],
  "resnum": [a for a in walk if 2 <= a["num"] <= 3],
  "atomsnear": at(near_c),
  "resnear": residues(lambda rs: any(idx[id(a)] in near_c for a in rs)),
  "reswithin": residues(lambda rs: all(idx[id(a)] in near_c for a in rs)),
  "atomsnearres": at(near_any),
  "atomsnearallres": at(near_all),
  "resnearres": residues(lambda rs: any(idx[id(a)] in near_any for a in rs)),
  "reswithinres": residues(lambda rs: all(idx[id(a)] in near_all for a in rs)),
  "conf": [a for a in walk if a["occ"] < 1],
  "mainaction": [a for a in walk if main(a) and a["res"] != "HOH"],
  "walk": walk,
}
print(json.dumps({k: [key(a) for a in v] for k, v in cases.items()}))
)PY";

class SelectCriteria : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    const QString pdb = dir_->path() + "/tri.pdb";
    const QString script = dir_->path() + "/fix.py";
    writeText(script, kFixture);
    const std::string out = runIn(dir_->path(), std::string(ZERNA_PYTHON) + " fix.py tri.pdb");
    truth_ = new QJsonObject(QJsonDocument::fromJson(QByteArray::fromStdString(out)).object());
    mol_ = Molecule::readPDB(pdb.toLocal8Bit().constData());
  }
  static void TearDownTestSuite() {
    delete mol_;
    delete truth_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_NE(mol_, nullptr);
    ASSERT_FALSE(truth_->isEmpty());
    sel = std::make_unique<advancedSelection>(nullptr, mol_);
    f = sel->getUi();
    QObject::connect(sel.get(), &advancedSelection::selectionchanged, [this] { ++changed; });
  }
  QStringList keys(const QList<int>& numbers) const {
    QStringList k;
    for (int n : numbers) k << mol_->getAtom(n)->getName() + "/" + QString::number(mol_->getAtom(n)->getResnumber());
    return k;
  }
  QStringList want(const QString& name) const {
    QStringList k;
    for (const QJsonValue& v : truth_->value(name).toArray()) k << v.toString();
    return k;
  }
  int number(const QString& key) const {
    for (int i = 0; i < mol_->getNbAtomsInModel(); ++i)
      if (keys({i}).first() == key) return i;
    return -1;
  }
  // The user's request: criterion, its item or bounds, operation, Apply.
  void request(int code, int op, int item, const QString& lo, const QString& hi) {
    f->ComboSelection->setCurrentIndex(code);
    if (item >= 0) {
      f->ComboItem->setCurrentIndex(item);
      emit f->ComboItem->activated(item);
    }
    if (code >= 8 && code <= 15) {
      f->EditFirst->setText(lo);
      f->EditSecond->setText(hi);
      sel->updateEditedFields();
    }
    f->ComboAddition->setCurrentIndex(op);
    f->ButtonApply->click();
  }
  QString lastLine() const { return f->TextSelected->toPlainText().split('\n').last(); }

  static QTemporaryDir* dir_;
  static QJsonObject* truth_;
  static Molecule* mol_;
  std::unique_ptr<advancedSelection> sel;
  Ui_advancedSelection* f = nullptr;
  int changed = 0;
};
QTemporaryDir* SelectCriteria::dir_ = nullptr;
QJsonObject* SelectCriteria::truth_ = nullptr;
Molecule* SelectCriteria::mol_ = nullptr;

TEST_F(SelectCriteria, EachCriterionAddsIntersectsAndExcludesAsSetAlgebra) {
  const QStringList walk = want("walk");
  ASSERT_EQ(walk.size(), mol_->getNbAtomsInModel());
  struct Row {
    const char* label;
    int code;
    QString item;  // ComboItem text, or a key naming the centre atom
    QString lo, hi;
    const char* add;
    const char* intersect;
  };
  const Row rows[] = {
      {"Main chain", 1, "", "", "", "main", "main"},
      {"Side chain", 2, "", "", "", "side", "side"},
      {"Peptide Unit", 3, "", "", "", "peptide", "peptide"},
      {"Water molecules", 4, "", "", "", "water", "water"},
      {"Chemical element", 5, "O", "", "", "oxygen", "oxygen"},
      {"Residue", 7, "GLY", "", "", "gly", "gly"},
      {"Equivalent B Factor", 8, "", "5", "9", "b5to9", "b5to9"},
      {"Equivalent B Factor", 8, "", "", "3", "bto3", "bto3"},
      {"Equivalent B Factor", 8, "", "", "", "bempty", "bempty"},
      {"Occupancy", 9, "", "", "0.6", "occ", "occ"},
      {"Residue Number", 11, "", "2", "3", "resnum", "resnum"},
      {"Residues at distance from atom", 12, "CA/2", "", "3.1", "resnear", "reswithin"},
      {"Atoms at distance from atom", 13, "CA/2", "", "3.1", "atomsnear", "atomsnear"},
      {"Residues at distance from residue", 14, "#0", "", "2.6", "resnearres", "reswithinres"},
      {"Atoms at distance from residue", 15, "#0", "", "2.6", "atomsnearres", "atomsnearallres"},
      {"Conformations", 16, "", "", "", "conf", "conf"},
  };
  QList<int> reversed;
  for (int i = walk.size() - 1; i >= 0; --i) reversed << number(walk[i]);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.label) + " " + r.add);
    int item = -1;
    auto choose = [&] {
      if (r.item.startsWith('#'))
        item = r.item.mid(1).toInt();
      else if (r.item.contains('/'))
        item = number(r.item);
      else if (r.code == 5 || r.code == 7 || r.code == 16) {
        f->ComboSelection->setCurrentIndex(r.code);
        item = f->ComboItem->findText(r.item);
      }
    };
    for (int op = 0; op < 3; ++op) {
      sel->clear();
      if (op > 0) sel->add(reversed);
      f->ComboSelection->setCurrentIndex(0);
      choose();
      if (r.code == 5 || r.code == 7 || (r.code >= 12 && r.code <= 15)) {
        ASSERT_GE(item, 0);
      }
      changed = 0;
      request(r.code, op, item, r.lo, r.hi);
      EXPECT_EQ(changed, 1);
      const QStringList got = keys(*sel->getAll());
      const QStringList truth = want(op == 1 ? r.intersect : r.add);
      QStringList expect;
      int count = 0;
      if (op == 0) {
        expect = truth;
        count = truth.size();
      } else {
        for (int n : reversed) {
          const QString k = keys({n}).first();
          if (truth.contains(k) == (op == 1)) expect << k;
        }
        count = walk.size() - expect.size();
      }
      EXPECT_EQ(got, expect) << op;
      // Report line: tag, label, detail, count.
      static const char* const tags[] = {" [+] ", " [x] ", " [-] "};
      QString detail;
      if (r.code == 5 || r.code == 7) detail = "[" + r.item + "]";
      if (r.code >= 8 && r.code <= 15) detail = "[" + r.lo + "~" + r.hi + "]";
      if (r.code == 16) detail = "[]";
      const QString tail =
          count > 0 ? " (" + QString::number(count) + (op == 0 ? " added)" : " deleted)") : " (no modification)";
      EXPECT_EQ(lastLine(), tags[op] + QString(r.label) + detail + tail);
    }
  }
  // Adding the same criterion twice adds nothing the second time.
  sel->clear();
  request(1, 0, -1, "", "");
  request(1, 0, -1, "", "");
  EXPECT_EQ(lastLine(), " [+] Main chain (no modification)");
}

TEST_F(SelectCriteria, DistanceRadiusFollowsTheField) {
  // A typed radius, then another distance criterion: the field shows 10 and
  // the selection uses 10 (the sphere with it).
  f->ComboSelection->setCurrentIndex(13);
  f->EditSecond->setText("1.2");
  sel->updateEditedFields();
  EXPECT_FLOAT_EQ(sel->getSphereRadius(), 1.2f);
  f->ComboSelection->setCurrentIndex(15);
  f->ComboSelection->setCurrentIndex(13);
  EXPECT_EQ(f->EditSecond->text(), "10");
  EXPECT_FLOAT_EQ(sel->getSphereRadius(), 10.f);
  // An emptied distance field changes nothing.
  f->EditSecond->setText("");
  sel->updateEditedFields();
  EXPECT_TRUE(f->ButtonApply->isEnabled());
  f->ButtonApply->click();
  EXPECT_TRUE(sel->isEmpty());
  EXPECT_EQ(lastLine(), " [+] Atoms at distance from atom[~] (no modification)");
  // Range bounds: From 2, To 1 keeps Apply off; one bound alone turns it on.
  f->ComboSelection->setCurrentIndex(8);
  EXPECT_FALSE(f->ButtonApply->isEnabled());
  f->EditFirst->setText("2");
  f->EditSecond->setText("1");
  sel->updateEditedFields();
  EXPECT_FALSE(f->ButtonApply->isEnabled());
  f->EditSecond->setText("");
  sel->updateEditedFields();
  EXPECT_TRUE(f->ButtonApply->isEnabled());
}

TEST_F(SelectCriteria, OneStepActionsAndLists) {
  const int n = mol_->getNbAtomsInModel();
  sel->selectMainChain();
  EXPECT_EQ(keys(*sel->getAll()), want("mainaction"));
  EXPECT_EQ(f->TextSelected->toPlainText(), "* All atoms unselected *");
  // Invert twice gives the selection back; insertion order is the walk's.
  sel->selectAllAtoms();
  EXPECT_EQ(keys(*sel->getAll()), want("walk"));
  EXPECT_EQ(f->TextSelected->toPlainText(), "* All atoms selected *");
  sel->selectWater();
  const QList<int> water = *sel->getAll();
  sel->invertSelectedAtoms();
  EXPECT_EQ(sel->size(), n - water.size());
  sel->invertSelectedAtoms();
  EXPECT_EQ(*sel->getAll(), water);
  // Duplicates through the untested additions: one removal each.
  sel->clear();
  sel->add(QList<int>{3, 3, 4});
  sel->add(3);
  EXPECT_EQ(*sel->getAll(), (QList<int>{3, 3, 4}));
  EXPECT_TRUE(sel->del_quiet(3));
  EXPECT_TRUE(sel->contains(3));
  EXPECT_TRUE(sel->del_quiet(3));
  EXPECT_FALSE(sel->contains(3));
  EXPECT_FALSE(sel->del_quiet(3));
  // The list changed through its pointer is what the tests of presence see.
  *sel->getAll() = {7, 8};
  EXPECT_TRUE(sel->contains(8));
  EXPECT_FALSE(sel->contains(4));
  (*sel->getAll())[0] = 9;
  EXPECT_TRUE(sel->contains(9));
  EXPECT_FALSE(sel->contains(7));
  // Save, add saved to current, restore; the overlap test.
  sel->saveSelection();
  sel->clear();
  sel->add(QList<int>{1, 8});
  EXPECT_TRUE(sel->compareSel());
  sel->addSavedSelection();
  EXPECT_EQ(*sel->getAll(), (QList<int>{1, 8, 9}));
  sel->restoreSavedSelection();
  EXPECT_EQ(*sel->getAll(), (QList<int>{9, 8}));
  EXPECT_EQ(f->TextSelected->toPlainText(), "* Saved selection loaded *");
  // Whole residues of the selected atoms.
  sel->clear();
  sel->add(number("OG/3"));
  sel->SelectCurrentamino();
  QStringList ser;
  for (const QString& k : want("walk"))
    if (k.endsWith("/3")) ser << k;
  QStringList got = keys(*sel->getAll());
  EXPECT_EQ(got.first(), "OG/3");
  got.sort();
  ser.sort();
  EXPECT_EQ(got, ser);
  // clearAll: the active list's signal before the saved list's.
  QStringList order;
  QObject::connect(sel.get(), &advancedSelection::selectionchanged, [&] { order << "active"; });
  QObject::connect(sel.get(), &advancedSelection::saveSelChanged, [&] { order << "saved"; });
  sel->clearAll();
  EXPECT_EQ(order, (QStringList{"active", "saved"}));
}

}  // namespace

// The hydrogen entries of the selection menu on L-alanine with its
// hydrogens typed D: the same atoms as with H (they took none before).
TEST(SelectHydrogens, DeuteriumCountsAsHydrogen) {
  const QString h = readText(sourceFile("examples/first-run/true.par"));
  QString dd = h;
  dd.replace(QRegularExpression("^(ATOM .* )H(\\s*)$", QRegularExpression::MultilineOption), "\\1D\\2");
  ASSERT_EQ(dd.count(" D\n"), 7);
  ZernaDir d;
  auto picked = [&](const QString& text, bool hydrogens) {
    writeText(d.path("m.par"), text);
    std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("m.par").toLatin1().constData()));
    QStringList names;
    if (!mol) return names;
    advancedSelection sel(nullptr, mol.get());
    hydrogens ? sel.selectHydrogenAtoms() : sel.selectAllExceptHydrogenAtoms();
    for (int n : *sel.getAll()) names << mol->getAtom(n)->getName();
    names.sort();
    return names;
  };
  EXPECT_EQ(picked(h, true), QStringList({"H1", "H2", "H3", "H4", "H5", "H6", "H7"}));
  EXPECT_EQ(picked(dd, true), picked(h, true));
  EXPECT_EQ(picked(dd, false), picked(h, false));
  EXPECT_EQ(picked(h, false).size(), 6);
}
