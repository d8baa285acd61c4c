// The copies a job dialog asks VZerna for are the copies the user picked in
// the view: the view numbers its operators (cards, centred copies, inverted
// ones from 51) otherwise than the programs (a card, its inverse from 51 and
// a centring suffix), so every code goes out in the programs' form.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <array>
#include <memory>
#include <vector>

#include "interface/energy.h"
#include "jobs_support.h"
#include "maps/vz2d.h"
#include "maps/vz3d.h"
#include "maps/vzCP.h"
#include "selection/advancedSelection.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

QString model(const QString& cell, const QString& symm) {
  return "CELL " + cell + " 0.71073\nSYMM " + symm +
         "KAPPA 2\n 1.0 1.0\n 1.0 1.0\nATOMS 2\n"
         "ATOM 1 Al1 MOL 1 0.0 0.0 0.3521 1.0 3 Al\nZX 1 1 MON K1\nUISO 0.004\n1.5 0.0\n"
         "ATOM 2 O1 MOL 1 0.3064 0.0 0.25 1.0 2 O\nZX 2 2 MON K2\nUISO 0.005\n7.0 0.0\n";
}

const char* const kCorundumCell = "4.759 4.759 12.991 90.0 90.0 120.0";
const char* const kCorundumSymm =
    "6 R CENTRO\n X,Y,Z\n -Y,X-Y,Z\n -X+Y,-X,Z\n Y,X,-Z+1/2\n X-Y,-Y,-Z+1/2\n -X,-X+Y,-Z+1/2\n";

struct Group {
  const char* name;
  const char* cell;
  const char* symm;
};

const Group kGroups[] = {
    {"P-1", "5.0 6.0 7.0 80.0 85.0 95.0", "1 P CENTRO\n X,Y,Z\n"},
    {"P2(1)/c", "5.0 6.0 7.0 90.0 100.0 90.0", "2 P CENTRO\n X,Y,Z\n -X,Y+1/2,-Z+1/2\n"},
    {"C2/c", "10.0 6.0 8.0 90.0 105.0 90.0", "2 C CENTRO\n X,Y,Z\n -X,Y,-Z+1/2\n"},
    {"R-3c hexagonal", kCorundumCell, kCorundumSymm},
    {"Fdd2", "8.0 9.0 10.0 90.0 90.0 90.0", "4 F\n X,Y,Z\n -X,-Y,Z\n X+1/4,-Y+1/4,Z+1/4\n -X+1/4,Y+1/4,Z+1/4\n"},
};

std::unique_ptr<Molecule> readModel(const JobFolder& folder, const QString& text) {
  writeText(folder.path("m.par"), text);
  return std::unique_ptr<Molecule>(Molecule::readZerna(folder.path("m.par").toLatin1().constData()));
}

// A code as the programs read it, decoded here on its own: card m (its
// inverse for 50 + m), the cell digits and the suffix's vector.
bool theirOperator(const Molecule& mol, const QString& code, arma::fmat33& R, arma::fvec3& t) {
  static const QRegularExpression form("^([1-9])([1-9])([1-9])([0-9]{2})(\\+A|\\+B|\\+C|\\+I|\\+R1|\\+R2)?$");
  const QRegularExpressionMatch m = form.match(code);
  if (!m.hasMatch()) return false;
  std::vector<const Symop*> cards;
  for (const Symop* s : mol.getSymops())
    if (s->is_primitive()) cards.push_back(s);
  int n = m.captured(4).toInt();
  const float sign = n > 50 ? -1.0f : 1.0f;
  if (n > 50) n -= 50;
  if (n < 1 || n > static_cast<int>(cards.size())) return false;
  const QString sfx = m.captured(5);
  const float h = 0.5f, a = 1.0f / 3.0f, b = 2.0f / 3.0f;
  const arma::fvec3 c = sfx == "+A"   ? arma::fvec3{0, h, h}
                        : sfx == "+B" ? arma::fvec3{h, 0, h}
                        : sfx == "+C" ? arma::fvec3{h, h, 0}
                        : sfx == "+I" ? arma::fvec3{h, h, h}
                        : sfx == "+R1" ? arma::fvec3{b, a, a}
                        : sfx == "+R2" ? arma::fvec3{a, b, b}
                                       : arma::fvec3{0, 0, 0};
  R = sign * cards[static_cast<size_t>(n - 1)]->get_rot();
  t = cards[static_cast<size_t>(n - 1)]->get_trans() + c;
  for (int i = 0; i < 3; ++i) t(i) += static_cast<float>(m.captured(i + 1).toInt() - 5);
  return true;
}

// Every copy of the view, in cells around the model, goes out as a code the
// programs read as the same operation, and comes back as the view's code.
TEST(CopyCodesForThePrograms, EveryOperatorAndCellRoundTrips) {
  for (const Group& g : kGroups) {
    SCOPED_TRACE(g.name);
    JobFolder folder;
    const std::unique_ptr<Molecule> mol = readModel(folder, model(g.cell, g.symm));
    ASSERT_TRUE(mol);
    const bool primitive = mol->getLatmode() == "P";
    int checked = 0;
    for (const Symop* s : mol->getSymops())
      for (int d1 : {4, 5, 6})
        for (int d2 : {4, 5, 6})
          for (int d3 : {1, 5, 9}) {
            const int code = d1 * 10000 + d2 * 1000 + d3 * 100 + s->get_ortep() % 100;
            SCOPED_TRACE(code);
            const std::unique_ptr<arma::fmat> own = mol->getSymopFromOrtep(QString::number(code));
            ASSERT_TRUE(own);
            const QString theirs = mol->programsCode(code);
            // Four cells down with a wrapped centring vector is five for
            // the programs, past their digits: no code rather than another.
            if (theirs.isEmpty() && d3 == 1) continue;
            arma::fmat33 R;
            arma::fvec3 t;
            ASSERT_TRUE(theirOperator(*mol, theirs, R, t)) << theirs.toStdString();
            EXPECT_LT(arma::abs(R - own->cols(0, 2)).max(), 1e-6f) << theirs.toStdString();
            EXPECT_LT(arma::abs(t - own->col(3)).max(), 1e-4f) << theirs.toStdString();
            EXPECT_EQ(mol->codeOfCopy(theirs), code) << theirs.toStdString();
            // A primitive crystal's codes are the same in both numberings.
            if (primitive) {
              EXPECT_EQ(theirs, QString::number(code));
            }
            ++checked;
          }
    // All but the far cells of wrapped centred copies.
    EXPECT_GT(checked, 24 * mol->getNbSymops());
  }
}

// A shift digit 0 is no shift for Zerna and VZerna: a code written by hand
// with it names the same copy in the view, in both numberings.
TEST(CopyCodesForThePrograms, DigitZeroIsNoShiftAsForThePrograms) {
  for (const char* name : {"P2(1)/c", "C2/c"}) {
    SCOPED_TRACE(name);
    const Group* g = nullptr;
    for (const Group& e : kGroups)
      if (QString(e.name) == name) g = &e;
    ASSERT_TRUE(g);
    JobFolder folder;
    const std::unique_ptr<Molecule> mol = readModel(folder, model(g->cell, g->symm));
    ASSERT_TRUE(mol);
    for (const char* pair : {"05502 55502", "50502 55502", "55002 55502", "05052 55552", "45002 45502"}) {
      const QStringList w = QString(pair).split(' ');
      SCOPED_TRACE(pair);
      const std::unique_ptr<arma::fmat> zero = mol->getSymopFromOrtep(w[0]), five = mol->getSymopFromOrtep(w[1]);
      ASSERT_TRUE(zero && five);
      EXPECT_LT(arma::abs(*zero - *five).max(), 1e-6f);
      EXPECT_EQ(mol->codeOfCopy(w[0]), mol->codeOfCopy(w[1]));
      EXPECT_GT(mol->codeOfCopy(w[1]), 0);
    }
  }
}

TEST(CopyCodesForThePrograms, KnownCopiesAndCodesOfNoCopy) {
  struct Case {
    const char* group;
    const char* list;      // the view's codes
    const char* theirs;    // as the programs read them
    const char* unknown;   // words that name no copy
  };
  const Case cases[] = {
      // X+1/3, Y+2/3, Z+2/3 in the view; the programs' 55508 is Y, -X+Y, -Z.
      {"R-3c hexagonal", "55501 55508 55502", "55501 55501+R2 55502", ""},
      {"R-3c hexagonal", "55551 55557", "55551 55551+R1", ""},
      // The view's 55452 is the programs' own 55452 (their 55404).
      {"P2(1)/c", "55452 56551", "55452 56551", ""},
      {"C2/c", "55503 55554 55503", "55501+C 55552+C 55501+C", ""},
      {"C2/c", "55505 55501", "55505 55501", "55505"},
      {"Fdd2", "55505 55507 55509 55513", "55501+B 55501+A 55502+C 55503+A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.list);
    const Group* g = nullptr;
    for (const Group& e : kGroups)
      if (QString(e.name) == c.group) g = &e;
    ASSERT_TRUE(g);
    JobFolder folder;
    const std::unique_ptr<Molecule> mol = readModel(folder, model(g->cell, g->symm));
    ASSERT_TRUE(mol);
    QStringList unknown;
    EXPECT_EQ(mol->programsCodes(c.list, &unknown), c.theirs);
    EXPECT_EQ(unknown.join(' '), c.unknown);
  }
}

// VZerna's table of the atoms it sums, for the copy of each kept code
// ("sym#" its place in the list): orthogonal positions, two decimals.
std::vector<arma::fvec3> listedPositions(const QString& listing, int keptIndex) {
  std::vector<arma::fvec3> out;
  static const QRegularExpression row(R"(^\s+\d+\s+\S+\s+\d+\s+(-?\d+\.\d+)\s+(-?\d+\.\d+)\s+(-?\d+\.\d+)\s+(\d+)\s)",
                                      QRegularExpression::MultilineOption);
  const int from = listing.lastIndexOf("contributing atoms for the calculation");
  for (auto it = row.globalMatch(listing.mid(from)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(4).toInt() == keptIndex)
      out.push_back({m.captured(1).toFloat(), m.captured(2).toFloat(), m.captured(3).toFloat()});
  }
  return out;
}

// The view's places of the model's atoms under its code.
std::vector<arma::fvec3> viewPositions(const Molecule& mol, int code) {
  std::vector<arma::fvec3> out;
  const std::unique_ptr<arma::fmat> S = mol.getSymopFromOrtep(QString::number(code));
  if (!S) return out;
  for (int i = 0; i < mol.getNbAtomsInModel(); ++i) {
    const Atom* a = mol.getAtom(i);
    if (a->getOrtep() != 55501) continue;
    out.push_back(mol.getFracToOrth() * arma::fvec3(S->cols(0, 2) * a->getFracCoords() + S->col(3)));
  }
  return out;
}

void expectSamePlaces(const std::vector<arma::fvec3>& got, const std::vector<arma::fvec3>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i](k), want[i](k), 0.006) << i << " " << k;
}

struct CorundumSession {
  JobFolder folder;
  RunningViewer viewer;
  Viewer* view;
  CorundumSession() {
    writeText(folder.path("m.par"), model(kCorundumCell, kCorundumSymm));
    folder.configure();
    EXPECT_TRUE(viewer.window->loadZernaFile(folder.path("m.par"), false));
    folder.configure();
    view = viewer.window->getViewer();
  }
  QString listing() const { return readText(folder.path("vzerna.out")); }
  QStringList script() const { return readText(folder.path("vzerna_zw.inp")).split('\n'); }
};

// The critical-point dialog with the view's copy 55508 (X+1/3, Y+2/3,
// Z+2/3) added by hand: VZerna sums the atoms of that copy, where the view
// has them; a code of no copy starts nothing.
TEST(CopyCodesForThePrograms, CriticalPointSearchOnTheCopyPicked) {
  CorundumSession s;
  vzCP* d = s.viewer.window->getVZCP();
  d->popupFromToolbar();
  d->ui.symtypes->setCurrentIndex(2);
  d->changeSymType(2);
  d->ui.ortepedit->setText("55508");
  d->addortep();
  d->ui.cptypelist->setCurrentIndex(2);  // All
  d->changecptype(2);
  EXPECT_EQ(d->symCodes(), "55501 55508");
  d->runvzerna();
  ASSERT_TRUE(waitForEnd(d->job(), 300000));
  ASSERT_FALSE(d->job()->hasFailed()) << d->job()->failure().toStdString();
  EXPECT_EQ(s.script().mid(1, 5), (QStringList{"CRIT", "STAT", "TOT", "55501 55501+R2", "cp.dat"}));
  const QString out = s.listing();
  EXPECT_TRUE(out.contains(QRegularExpression("Symmetry Operator:\\s+55501\\+R2\\s+X\\+1/3 ; Y\\+2/3 ; Z\\+2/3")))
      << out.toStdString();
  const Molecule* mol = s.view->getMol();
  expectSamePlaces(listedPositions(out, 1), viewPositions(*mol, 55501));
  expectSamePlaces(listedPositions(out, 2), viewPositions(*mol, 55508));

  // 55599 names no copy of this crystal: told, and no job.
  QFile::remove(s.folder.path("vzerna_zw.inp"));
  d->ui.ortepedit->setText("55599");
  d->addortep();
  ScriptedAnswers answers({button(0)});
  d->runvzerna();
  EXPECT_FALSE(d->job()->isBusy());
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_TRUE(answers.asked[0].text.contains("55599"));
  EXPECT_FALSE(QFileInfo::exists(s.folder.path("vzerna_zw.inp")));
}

// A plane through Al1, O1 and the O1 of the view's copy 55557: the
// plane's atom codes and the contributing copies go out in the programs'
// form, and VZerna's atoms are those of the copies the plane was drawn on.
TEST(CopyCodesForThePrograms, PlaneOnAtomsOfACentredCopy) {
  CorundumSession s;
  Molecule* mol = s.view->getMol();
  ASSERT_TRUE(mol);
  const int copy = 55557;  // inverted, first centring vector: -X+2/3, -Y+1/3, -Z+1/3
  s.view->genSymmate(copy);
  int mateO = -1;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
    if (mol->getAtom(i)->getOrtep() == copy && mol->getAtom(i)->getName() == "O1") mateO = i;
  ASSERT_GE(mateO, 0);
  vz2d* d = s.viewer.window->getVZ2D();
  d->updatevz2d();
  d->ui.maplist->setCurrentIndex(0);
  d->changeproperty(0);
  d->ui.cptypelist->setCurrentIndex(0);
  d->changecptype(0);
  d->ui.xmin_spin->setValue(-0.5);
  d->ui.xmax_spin->setValue(0.5);
  d->ui.ymin_spin->setValue(-0.5);
  d->ui.ymax_spin->setValue(0.5);
  d->ui.step_spin->setValue(0.25);
  d->ui.symtypes->setCurrentIndex(0);
  d->setPlaneAtoms(0, 1, mateO);
  ASSERT_TRUE(d->planeDefined());
  EXPECT_EQ(d->symCodes(), "55501 55557");
  ScriptedAnswers answers({button(0)});
  d->runvzerna();
  ASSERT_TRUE(waitForEnd(d->job(), 300000));
  ASSERT_FALSE(d->job()->hasFailed()) << d->job()->failure().toStdString();
  const QStringList script = s.script();
  const int pl = script.indexOf("PL");
  ASSERT_GE(pl, 0);
  EXPECT_EQ(script.mid(pl + 1, 8),
            (QStringList{"55501 55551+R1", d->getplanetype(), d->getorigin(), "55501", d->getxdir(), "55501",
                         d->getydir(), "55551+R1"}));
  EXPECT_TRUE(d->getydir().startsWith("O1"));
  const QString out = s.listing();
  EXPECT_FALSE(out.contains("ERROR")) << out.toStdString();
  static const QRegularExpression kMateRow("O1\\s+1(\\s+\\S+){3}\\s+2\\s+-X\\+2/3 ; -Y\\+1/3 ; -Z\\+1/3");
  EXPECT_TRUE(out.contains(kMateRow)) << out.toStdString();
  // The map's atoms are listed in the plane's frame: their distances are
  // those of the view's atoms.
  std::vector<arma::fvec3> got = listedPositions(out, 1), want = viewPositions(*mol, 55501);
  for (const arma::fvec3& p : listedPositions(out, 2)) got.push_back(p);
  for (const arma::fvec3& p : viewPositions(*mol, copy)) want.push_back(p);
  ASSERT_EQ(got.size(), 4u);
  ASSERT_EQ(want.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      EXPECT_NEAR(arma::norm(got[i] - got[j]), arma::norm(want[i] - want[j]), 0.015) << i << " " << j;
}

// The energy dialog between Al1 and the O1 of the view's copy 55557: the
// second group's code goes out as the programs read it.
TEST(CopyCodesForThePrograms, EnergyGroupOnACentredCopy) {
  CorundumSession s;
  Molecule* mol = s.view->getMol();
  ASSERT_TRUE(mol);
  s.view->genSymmate(55557);
  int mateO = -1;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
    if (mol->getAtom(i)->getOrtep() == 55557 && mol->getAtom(i)->getName() == "O1") mateO = i;
  ASSERT_GE(mateO, 0);
  energy* d = s.viewer.window->getEnergy();
  *s.view->getAdvancedSelection()->getAll() = {0};
  *s.view->getAdvancedSelection()->getAllSaved() = {mateO};
  d->changeSelection();
  d->ui.optionBox1->setCurrentIndex(4);  // point charges
  d->ui.optionBox2->setCurrentIndex(0);
  d->run();
  ASSERT_TRUE(waitForEnd(d->job(), 300000));
  EXPECT_FALSE(d->job()->hasFailed()) << d->job()->failure().toStdString();
  const QStringList script = s.script();
  const int second = script.lastIndexOf("END");
  ASSERT_GT(second, 0);
  EXPECT_EQ(script.value(second + 1), "55551+R1");
  EXPECT_TRUE(s.listing().contains(QRegularExpression("55551\\+R1\\s+-X\\+2/3 ; -Y\\+1/3 ; -Z\\+1/3")))
      << s.listing().toStdString();
}

// The 3D grid dialog's own list of copies: the script asks for the same
// copies; a code of no copy writes no script.
TEST(CopyCodesForThePrograms, GridOfTheCopiesListed) {
  CorundumSession s;
  vz3d* d = s.viewer.window->getVZ3D();
  d->updatevz3d();
  d->symtypes->setCurrentIndex(3);
  for (const char* code : {"55508", "45558"}) {
    d->ortepedit->setText(code);
    d->addortep();
  }
  EXPECT_EQ(d->symCodes(), "55501 55508 45558");
  EXPECT_EQ(d->getSymAnswer(), "55501 55501+R2 45551+R2");
  ASSERT_TRUE(d->create3Dinput());
  EXPECT_TRUE(s.script().contains("55501 55501+R2 45551+R2"));
  d->ortepedit->setText("55599");
  d->addortep();
  QFile::remove(s.folder.path("vzerna_zw.inp"));
  ScriptedAnswers answers({button(0)});
  EXPECT_FALSE(d->create3Dinput());
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_TRUE(answers.asked[0].text.contains("55599"));
  EXPECT_FALSE(QFileInfo::exists(s.folder.path("vzerna_zw.inp")));
}

}  // namespace
