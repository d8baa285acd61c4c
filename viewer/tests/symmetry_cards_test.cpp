// Symmetry cards to operators, ORTEP codes and symmetry mates, against
// gemmi's operators.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <sstream>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

TEST(SymmetryCards, TranslationsReadWhole) {
  struct Case {
    const char* card;
    float t[3];
  } cases[] = {
      {"x,y,z", {0, 0, 0}},
      {"x-1/2,-1/2+y,1/2-z", {-0.5f, -0.5f, 0.5f}},
      {"x+3/4,y+0.5,z+0.25", {0.75f, 0.5f, 0.25f}},
      {"x+1/12,y+5/6,z-1/3", {1.0f / 12, 5.0f / 6, -1.0f / 3}},
      {"x+3/2,1.5-y,z+0.125", {1.5f, 1.5f, 0.125f}},
  };
  for (const Case& c : cases) {
    const arma::fvec3 t = Molecule::getTransfromSymline(c.card);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(t(k), c.t[k], 1e-6) << c.card << " " << k;
  }
  const arma::fmat33 r = Molecule::getRotfromSymline("-x+y,-x,z");
  EXPECT_FLOAT_EQ(r(0, 0), -1);
  EXPECT_FLOAT_EQ(r(0, 1), 1);
  EXPECT_FLOAT_EQ(r(1, 0), -1);
  EXPECT_FLOAT_EQ(r(2, 2), 1);
  LogCatcher log;
  const arma::fvec3 bad = Molecule::getTransfromSymline("x+1/0,y,z+1/2");
  EXPECT_TRUE(log.contains("Something went wrong when parsing"));
  EXPECT_FLOAT_EQ(bad(2), 0.0f);
}

// The operator list of each lattice and centrosymmetric case is gemmi's
// group modulo lattice translations, each operator once.
TEST(SymmetryCards, OperatorListsAreTheGroup) {
  struct Case {
    const char* group;
    const char* lattice;
    bool centro;
  } cases[] = {{"P 21 21 21", "P", false}, {"C 1 2/c 1", "C", true}, {"I 41/a:2", "I", true},
               {"F m -3 m", "F", true}, {"R 3", "R", false}, {"P -4 21 m", "P", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    // Cards: gemmi's coset representatives without the inversion when the
    // file marks the structure centrosymmetric.
    const std::string out = runPython(
        "import gemmi\n"
        "g = gemmi.SpaceGroup('" + std::string(c.group) + "')\n"
        "ops = g.operations()\n"
        "sym = list(ops.sym_ops)\n"
        + (c.centro ? "sym = [o for o in sym if o.det_rot() > 0]\n" : "") +
        "for o in sym: print('C', o.triplet())\n"
        "for o in ops: \n"
        "    r = o.rot; t = o.tran\n"
        "    print('G', *[x // o.DEN for row in r for x in row], *[(x % o.DEN) / o.DEN for x in t])\n");
    Molecule m;
    m.setLatmode(c.lattice);
    m.setCentro(c.centro);
    QStringList cards;
    std::vector<std::vector<double>> group;
    std::istringstream in(out);
    std::string tag;
    while (in >> tag) {
      if (tag == "C") {
        std::string card;
        in >> card;
        cards << QString::fromStdString(card);
      } else {
        std::vector<double> v(12);
        for (double& x : v) in >> x;
        group.push_back(v);
      }
    }
    m.setSymOps(cards);
    ASSERT_EQ(static_cast<size_t>(m.getNbSymops()), group.size());
    std::vector<int> hits(group.size(), 0);
    for (const Symop* s : m.getSymops()) {
      const arma::fmat33 r = s->get_rot();
      const arma::fvec3 t = s->get_trans();
      for (size_t g = 0; g < group.size(); ++g) {
        bool same = true;
        for (int i = 0; i < 9 && same; ++i) same = std::fabs(r(i / 3, i % 3) - group[g][i]) < 1e-6;
        for (int k = 0; k < 3 && same; ++k) {
          double d = t(k) - group[g][9 + k];
          d -= std::round(d);
          same = std::fabs(d) < 1e-4;
        }
        if (same) ++hits[g];
      }
    }
    for (size_t g = 0; g < group.size(); ++g) EXPECT_EQ(hits[g], 1) << g;
  }
}

// Every operator of a group has a code of its own that decodes to it, with
// cell shifts in its digits: the inverted half from 51 while two digits
// reach every operator, each operator's place in the list (three digits
// from 100 on) in the larger groups.
TEST(SymmetryCards, EveryOperatorHasItsOwnCode) {
  struct Case {
    const char* group;
    const char* lattice;
    bool centro;
    int operators;
    bool fromFiftyOne;
  } cases[] = {{"C 1 2/c 1", "C", true, 8, true},
               {"I m -3 m", "I", true, 96, true},
               {"F -4 3 m", "F", false, 96, false},
               {"F m -3 m", "F", true, 192, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    const std::string out = runPython(
        "import gemmi\n"
        "sym = list(gemmi.SpaceGroup('" + std::string(c.group) + "').operations().sym_ops)\n"
        + (c.centro ? "sym = [o for o in sym if o.det_rot() > 0]\n" : "") +
        "for o in sym: print(o.triplet())\n");
    QStringList cards = QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
    Molecule m;
    m.setLatmode(c.lattice);
    m.setCentro(c.centro);
    m.setSymOps(cards);
    ASSERT_EQ(m.getNbSymops(), c.operators);
    EXPECT_EQ(m.invertedFromFiftyOne(), c.fromFiftyOne);
    std::set<int> codes;
    const int half = c.centro ? c.operators / 2 : c.operators;
    for (int k = 0; k < m.getNbSymops(); ++k) {
      const Symop* s = m.getSymop(k);
      const int number = c.fromFiftyOne && k >= half ? k - half + 51 : k + 1;
      EXPECT_EQ(s->get_ortep(), (number < 100 ? 55500 : 555000) + number) << k;
      codes.insert(s->get_ortep());
      for (const std::array<int, 3> shift : {std::array<int, 3>{0, 0, 0}, {-1, 2, 3}, {4, -4, 1}}) {
        const int code = Molecule::shiftedOrtep(s->get_ortep(), shift[0], shift[1], shift[2]);
        const std::unique_ptr<arma::fmat> S = m.getSymopFromOrtep(QString::number(code));
        ASSERT_TRUE(S) << code;
        EXPECT_LT(arma::abs(S->cols(0, 2) - s->get_rot()).max(), 1e-6f) << code;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR((*S)(i, 3), s->get_trans()(i) + float(shift[i]), 1e-5) << code;
      }
    }
    EXPECT_EQ(int(codes.size()), c.operators);
  }
}

// Mates of L-alanine: for each ORTEP code the positions are gemmi's
// operation plus the shift, the text is its triplet, and U turns as R U R^T.
TEST(SymmetryMates, PositionsTextsAndTensorsAsGemmi) {
  std::unique_ptr<Molecule> mol(Molecule::readZerna(sourceFile("examples/first-run/true.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  const int n0 = mol->getNbAtomsInModel();
  const char* codes[] = {"55502", "56503", "45404", "55501"};
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    const std::unique_ptr<arma::fmat> S = mol->getSymopFromOrtep(code);
    ASSERT_TRUE(S);
    const int k = QString(code).mid(3, 2).toInt() - 1;
    const std::string out = runPython(
        "import gemmi\n"
        "o = gemmi.Op('" + mol->getSymop(k)->get_symline().toStdString() + "')\n"
        "s = [" + std::string(1, code[0]) + "-5, " + std::string(1, code[1]) + "-5, " + std::string(1, code[2]) +
        "-5]\n"
        "o = o.translated([x * o.DEN for x in s])\n"
        "print(o.triplet())\n");
    // The same operation, up to the writing of fractions and decimals.
    const std::string triplet = out.substr(0, out.find('\n'));
    const std::string mine = mol->getSylineFromOrtep(code).toStdString();
    // gemmi reads fractions: the two-decimal translations become them.
    const std::string check = runPython("import gemmi, re\nfrom fractions import Fraction\n"
                                        "t = re.sub(r'\\d+\\.\\d+', lambda m: str(Fraction(m.group(0))"
                                        ".limit_denominator(12)), '" +
                                        QString::fromStdString(mine).remove(' ').toStdString() + "')\n"
                                        "print(gemmi.Op('" + triplet + "') == gemmi.Op(t))\n");
    EXPECT_EQ(check.substr(0, 4), "True") << triplet << " vs " << mine;
  }
  ASSERT_TRUE(mol->addSymmate("56503"));
  ASSERT_EQ(mol->getNbAtomsInModel(), 2 * n0);
  const arma::fmat33 F = mol->getFracToOrth(), O = mol->getOrthToFrac();
  const std::unique_ptr<arma::fmat> S = mol->getSymopFromOrtep("56503");
  const arma::fmat33 R = F * S->cols(0, 2) * O;
  for (int i = 0; i < n0; ++i) {
    Atom* a = mol->getAtom(i);
    Atom* b = mol->getAtom(n0 + i);
    EXPECT_EQ(b->getOrtep(), 56503);
    const arma::fvec3 want = F * (S->cols(0, 2) * a->getFracCoords() + S->col(3));
    EXPECT_LT(arma::abs(b->getCoords() - want).max(), 1e-4);
    const arma::fmat33 U = R * (*a->getUij()) * R.t();
    EXPECT_LT(arma::abs(*b->getUij() - U).max(), 1e-7);
    // The moved frame is the one built from the moved axis atoms.
    if (a->getAxis()->isOk()) {
      const qglviewer::Vec dx = b->getAxis()->getDirX() - b->getAxis()->getOrigin();
      const arma::fvec3 want_x = R * vec2fvec3(a->getAxis()->getDirX() - a->getAxis()->getOrigin());
      EXPECT_LT(arma::abs(vec2fvec3(dx) - want_x).max(), 1e-5);
    }
  }
  // Bonds are copied: each mate atom has as many neighbours as its source.
  for (int i = 0; i < n0; ++i) EXPECT_EQ(mol->getLinkedAtoms(n0 + i)->size(), mol->getLinkedAtoms(i)->size());
  EXPECT_TRUE(mol->delSymmate("56503"));
  EXPECT_FALSE(mol->getAtom(n0)->getIsVisible());
  EXPECT_FALSE(mol->delSymmate("56503"));
}

// Mate markers in a cubic P1 cell: the copies within the cut-off are the
// lattice points n with a|n| < r, counted in closed form.
TEST(SymmetryCards, MateCentresWithinTheCutOff) {
  struct Case {
    float a, factor;
    int count;
  } cases[] = {
      {12.0f, 1.0f, 27},  // r = 24: |n|^2 <= 3
      {12.0f, 0.4f, 1},   // r = 9.6: the molecule itself
      {9.0f, 1.0f, 7},    // small cell, r = 11.7 whatever the factor
      {9.0f, 0.4f, 7},
      {10.0f, 1.0f, 27},  // at 10 the factor applies
      {10.0f, 0.5f, 1},   // r = 10 exactly: the six at 10 A are not kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    SCOPED_TRACE(c.factor);
    Molecule m;
    m.setDimensions(c.a, c.a, c.a);
    m.setAngles(90, 90, 90);
    m.setSymOps(QStringList{"X,Y,Z"});
    m.setCenter(0, 0, 0);  // lattice copies at exact distances
    m.setSymmatescenters(c.factor);
    const QList<symMarks> marks = m.getSymmatescenters();
    ASSERT_EQ(marks.size(), c.count);
    // Ordered by shift, tz fastest; the copy at zero shift is 55501 at the centre.
    int self = 0;
    for (int i = 0; i < marks.size(); ++i) {
      if (i > 0) {
        EXPECT_LT(marks[i - 1].ortep, marks[i].ortep);
      }
      if (marks[i].ortep == 55501) {
        ++self;
        EXPECT_LT(arma::norm(marks[i].center - m.getCenter()), 1e-4f);
      }
    }
    EXPECT_EQ(self, 1);
  }
  Molecule none;
  none.setDimensions(12, 12, 12);
  none.setAngles(90, 90, 90);
  none.setSymmatescenters(1.0f);
  EXPECT_TRUE(none.getSymmatescenters().isEmpty());
}

// A 21 screw copy lands where the operator puts the centre, with its code.
TEST(SymmetryCards, MateCentreOfAScrewCopy) {
  Molecule m;
  m.setDimensions(6, 7, 8);
  m.setAngles(90, 100, 90);
  m.setSymOps(QStringList{"X,Y,Z", "-X,Y+1/2,-Z"});
  m.setCenter(1.0f, 2.0f, 3.0f);
  m.setSymmatescenters(1.0f);
  const QList<symMarks> marks = m.getSymmatescenters();
  ASSERT_FALSE(marks.isEmpty());
  // With a largest edge of 8 the first candidate is out of reach, so the
  // first marker is not the operator's code minus 44400, but every marker
  // decodes to an operator and a shift that reproduce its centre.
  const arma::fmat33 M = m.getFracToOrth();
  const arma::fvec3 cf = m.getOrthToFrac() * m.getCenter();
  bool screw = false;
  for (const symMarks& k : marks) {
    const int op = k.ortep % 100, tx = k.ortep / 10000 - 5, ty = k.ortep / 1000 % 10 - 5,
              tz = k.ortep / 100 % 10 - 5;
    ASSERT_TRUE(op == 1 || op == 2) << k.ortep;
    arma::fvec3 f = cf;
    if (op == 2) {
      f = {-cf(0), cf(1) + 0.5f, -cf(2)};
      screw = true;
    }
    f += arma::fvec3{float(tx), float(ty), float(tz)};
    EXPECT_LT(arma::norm(M * f - k.center), 1e-3f) << k.ortep;
    EXPECT_LT(arma::norm(k.center - m.getCenter()), 2.0f * 8.0f * 0.65f);
  }
  EXPECT_TRUE(screw);
}
