// Axis atoms on symmetry copies of centred crystals: the codes of the
// parameter file are the refinement's (cards, their inverses from 51, a
// centring suffix; the properties program's numbers past the cards), and the
// viewer builds every frame on the atoms those codes name.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

#include <QRegularExpression>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

namespace {

// Hand-made C2/c fragment: O1 on the inversion centre (1/4, 1/4, 0) bridges
// Si1 and its copy through that centre (-x+1/2, -y+1/2, -z), which is the
// inverted card on the C-centred block.
const char* const kC2cCif =
    "data_c2c\n_cell_length_a 10.0\n_cell_length_b 8.0\n_cell_length_c 9.0\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 105\n_cell_angle_gamma 90\n"
    "_symmetry_space_group_name_H-M 'C 2/c'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
    "x,y,z\n-x,y,-z+1/2\nx+1/2,y+1/2,z\n-x+1/2,y+1/2,-z+1/2\n-x,-y,-z\nx,-y,z+1/2\n"
    "-x+1/2,-y+1/2,-z\nx+1/2,-y+1/2,z+1/2\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
    "O1 O 0.25 0.25 0.0 0.02\nSi1 Si 0.36 0.33 0.10 0.01\nO2 O 0.40 0.52 0.09 0.02\nO3 O 0.48 0.24 0.12 0.02\n";

// Corundum, hexagonal axes of R -3 c (a = 4.759, c = 12.991 A; Al 0 0 0.3521,
// O 0.3064 0 1/4), as a parameter file with the six cards of the group.
QString corundum(const QString& alAxes, const QString& oAxes) {
  return "CELL 4.759 4.759 12.991 90.0 90.0 120.0 0.71073\nSYMM 6 R CENTRO\n X, Y, Z\n -Y, X-Y, Z\n"
         " -X+Y, -X, Z\n Y, X, 1/2-Z\n X-Y, -Y, 1/2-Z\n -X, -X+Y, 1/2-Z\nSCALE 1 1.0\nFMULT 1.0\n"
         "KAPPA 2\n 1.0 1.0\n 1.0 1.0\nDUMMY 0\nATOMS 2\n"
         "ATOM 1 Al1 MOL 1 0.000000 0.000000 0.352100 1.0 3 Al\n" + alAxes +
         " HEX K1\nUISO 0.005\n3.0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n"
         "ATOM 2 O1 MOL 1 0.306400 0.000000 0.250000 1.0 2 O\n" + oAxes +
         " OCT K2\nUISO 0.006\n6.0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\nSTOP\n";
}

// The viewer's frame of every atom that has one equals Zerna's (WRIT AXES,
// fractional components to three decimals).
void expectZernasFrames(const Molecule& mol, const QString& par, int expected) {
  std::string console;
  const std::map<int, std::array<float, 9>> zerna = zernaFrames(par, console);
  ASSERT_EQ(int(zerna.size()), expected) << console;
  const arma::fmat33 F = mol.getFracToOrth();
  for (const auto& [number, f] : zerna) {
    const AxisSystem* ax = mol.getAtom(number - 1)->getAxis();
    ASSERT_TRUE(ax->isOk()) << number;
    const qglviewer::Vec mine[3] = {ax->getDirX() - ax->getOrigin(), ax->getDirY() - ax->getOrigin(),
                                    ax->getDirZ() - ax->getOrigin()};
    for (int k = 0; k < 3; ++k) {
      const arma::fvec3 frac = {f[size_t(3 * k)], f[size_t(3 * k + 1)], f[size_t(3 * k + 2)]};
      EXPECT_LT(arma::norm(F * frac - vec2fvec3(mine[k])), 0.015) << "atom " << number << " axis " << k;
    }
  }
}

}  // namespace

// Import2Zerna names O1's second axis atom O3 on the inverted C-centred copy
// ("O3_SYM55551+C"): the viewer reads that reference and builds O1's frame,
// the one Zerna builds; so are the others.
TEST(CentredAxisReferences, ImportedC2cFramesAreZernas) {
  ZernaDir d;
  writeText(d.path("c2c.cif"), kC2cCif);
  int status = 0;
  const std::string out =
      runIn(d.dir(), "HOME='" + d.dir().toStdString() + "' '" + IZERNA_EXE + "' c2c.cif C c2c.par NONE < /dev/null",
            &status);
  ASSERT_EQ(status, 0) << out;
  const QString par = readText(d.path("c2c.par"));
  ASSERT_TRUE(par.contains(QRegularExpression("_SYM5555[1-9]\\+C"))) << par.toStdString();
  LogCatcher log;
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("c2c.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  EXPECT_FALSE(log.contains("No X direction")) << log.lines().join('\n').toStdString();
  EXPECT_FALSE(log.contains("No Y direction")) << log.lines().join('\n').toStdString();
  expectZernasFrames(*mol, par, 4);
}

// Each code names the point worked out by hand from O1 (x = 0.3064, 0, 1/4)
// and the cards: a suffix adds its centring vector, 51 on inverts the card
// (its translation kept), and a number past the cards is the properties
// program's (cards, inverted cards, then each centring block), not this
// view's order of its copies. A code no program decodes names nothing.
TEST(CentredAxisReferences, CodesOfARhombohedralCrystalNameTheProgramsCopies) {
  ZernaDir d;
  const QString par = corundum("ZX  O1  O1_SYM55502", "XY  Al1  Al1_SYM55504");
  writeText(d.path("cor.par"), par);
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("cor.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  const double x = 0.3064, t = 1.0 / 3.0, tt = 2.0 / 3.0;
  struct Case {
    const char* ref;
    bool found;
    double f[3];
  } cases[] = {
      {"O1_SYM55501+R1", true, {x + tt, t, 0.25 + t}},
      {"O1_SYM55502+R1", true, {tt, x + t, 0.25 + t}},             // -y, x-y, z
      {"O1_SYM55553+R2", true, {x + t, x + tt, -0.25 + tt}},       // x-y, x, -z
      {"O1_SYM45604+R1", true, {-1 + tt, x + t, 1.25 + t}},  // y, x, 1/2-z
      {"O1_SYM55551+R2", true, {-x + t, tt, -0.25 + tt}},
      {"O1_SYM55508", true, {0, -x, -0.25}},                       // inverted card 2: y, -x+y, -z
      {"O1_SYM55520", true, {t, -x + tt, -0.25 + tt}},             // the same on the first centred block
      {"O1_SYM55514", true, {t, x + tt, 0.25 + tt}},               // card 2 of that block
      {"O1_SYM55503", true, {-x, -x, 0.25}},                         // -x+y, -x, z
      {"O1_SYM55537", false, {}},                                  // past the 36 operators
      {"O1_SYM555011", false, {}},
  };
  const arma::fmat33 F = mol->getFracToOrth();
  for (const Case& c : cases) {
    arma::fvec3 p;
    bool away = false;
    const bool found = mol->axisReference(0, c.ref, p, away);
    EXPECT_EQ(found, c.found) << c.ref;
    if (!found || !c.found) continue;
    const arma::fvec3 want = F * arma::fvec3{float(c.f[0]), float(c.f[1]), float(c.f[2])};
    EXPECT_LT(arma::norm(p - want), 2e-4) << c.ref;
    EXPECT_FALSE(away) << c.ref;
  }
}

// Frames on suffixed references of both atoms of corundum: drawn (built) by
// the viewer, and the ones Zerna builds from the same file.
TEST(CentredAxisReferences, RhombohedralFramesAreZernas) {
  const QString par = corundum("ZX  O1_SYM55502+R1  O1_SYM45553+R2", "bZX  Al1_SYM55501+R2  Al1_SYM56554+R1");
  ZernaDir d;
  writeText(d.path("cor.par"), par);
  LogCatcher log;
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("cor.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  EXPECT_FALSE(log.contains("direction for axis system")) << log.lines().join('\n').toStdString();
  expectZernasFrames(*mol, par, 2);
}

// The axis-redefinition tool's texts for atoms picked on symmetry mates of
// corundum: the mate's code as the programs read it (the view's 55508 is
// X+1/3, Y+2/3, Z+2/3, the programs' 55501+R2), so that the frame points at
// the mates picked, and Zerna builds the same frame from the saved file. An
// atom of the model keeps its residue-and-name text.
TEST(CentredAxisReferences, PickedMatesAreNamedByTheProgramsCodes) {
  ZernaDir d;
  writeText(d.path("cor.par"), corundum("ZX  O1  O1_SYM55502", "XY  Al1  Al1_SYM55504"));
  std::unique_ptr<Molecule> mol(Molecule::readZerna(d.path("cor.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  Atom* al = mol->getAtom(0);
  EXPECT_EQ(mol->axisReferenceText(al, mol->getAtom(1)), "1_O1");
  struct Pick {
    int view;
    const char* text;
  } picks[] = {{55508, "O1_SYM55501+R2"}, {55560, "O1_SYM55552+R2"}};
  const Atom* mates[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(mol->addSymmate(QString::number(picks[k].view))) << picks[k].view;
    for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
      if (mol->getAtom(i)->getName() == "O1" && mol->getAtom(i)->getOrtep() == picks[k].view)
        mates[k] = mol->getAtom(i);
    ASSERT_TRUE(mates[k]) << picks[k].view;
    EXPECT_EQ(mol->axisReferenceText(al, mates[k]), picks[k].text);
  }
  // The view's 55114 is card 4 with (1/3, 2/3, 1/6) and four cells down c;
  // the programs' +R2 adds 2/3 to the card's 1/2, so five cells: no code.
  ASSERT_TRUE(mol->addSymmate("55114"));
  int far = 0;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    if (mol->getAtom(i)->getOrtep() != 55114) continue;
    EXPECT_TRUE(mol->axisReferenceText(al, mol->getAtom(i)).isEmpty());
    ++far;
  }
  EXPECT_EQ(far, 2);
  al->setAxis("ZX", mol->axisReferenceText(al, mates[0]), mol->axisReferenceText(al, mates[1]));
  mol->SetAxisSystems(0);
  const AxisSystem* ax = al->getAxis();
  ASSERT_TRUE(ax->isOk());
  const arma::fvec3 z = arma::normalise(vec2fvec3(ax->getDirZ() - ax->getOrigin()));
  EXPECT_LT(arma::norm(z - arma::normalise(mates[0]->getCoords() - al->getCoords())), 1e-4);
  ASSERT_GE(mol->writeZerna(d.path("saved.par")), 0);
  const QString saved = readText(d.path("saved.par"));
  ASSERT_TRUE(saved.contains("O1_SYM55501+R2")) << saved.toStdString();
  expectZernasFrames(*mol, saved, 2);
}
