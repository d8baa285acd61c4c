// A user's own monoclinic crystal in the running viewer with VZerna's
// crystal critical points and density cube: formic acid (hand-made) in
// P 21/c with its C1=O1 and C1-H1 bonds across the cell edge x = 0. Every
// point of the file drawn once, where gemmi puts the file's fractions, in
// its kind's colour; the molecule grown across the edge onto its bond
// points; the cube's surface over the cell's atoms; the selected points'
// report naming each atom with its own copy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTreeWidgetItemIterator>
#include <sstream>

#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "tree/Tree.h"
#include "viewer/Viewer.h"
#include "projection_support.h"
#include "window_support.h"

namespace cp_crystal {

void settle(int n = 20) {
  for (int k = 0; k < n; ++k) QApplication::processEvents();
}

// Hand-made: C=O 1.20, C-O 1.34, C-H 1.09, O-H 0.97 A, placed so that C1
// lies at x = 0.006 and O1, H1 across the edge at x = 0.959, 0.853.
const char *const kCif =
    "data_formic\n_cell_length_a 5.6\n_cell_length_b 6.6\n_cell_length_c "
    "7.2\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 104.0\n_cell_angle_gamma "
    "90\n_symmetry_space_group_name_H-M 'P 1 21/c 1'\n"
    "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,y+1/2,-z+1/"
    "2\n-x,-y,-z\nx,-y+1/2,z+1/2\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_"
    "atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
    "C1 C 0.00600 0.22672 0.41146 0.02\nO1 O 0.95940 0.10578 0.28331 0.02\nO2 "
    "O 0.23486 0.27460 0.50818 0.02\n"
    "H1 H 0.85281 0.30223 0.45164 0.03\nH2 H 0.34672 0.19433 0.45432 0.03\n";



// The model imported from the CIF with a hand-made deformation, VZerna's
// crystal search (AUTO, all kinds) and its density over the cell (AUTO,
// 0.2 A steps).
struct CrystalRun {
  QTemporaryDir dir;
  QString path(const QString &n) const { return dir.path() + "/" + n; }
  std::string vzerna(const QString &commands, int *status) {
    writeText(path("cmd.inp"), commands);
    return runIn(dir.path(),
                 "HOME='" + dir.path().toStdString() + "/home' '" + std::string(VZERNA_EXE) + "' cmd.inp < /dev/null",
                 status);
  }
  CrystalRun() {
    // The programs' own zerna.ini: a viewer run names its folder in the
    // shared one.
    QDir().mkpath(path("home/.config/zerna"));
    writeText(path("home/.config/zerna/zerna.ini"),
              QString("FILE  TABL  ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE  WAVE  " + ZERNA_DATA_DIR + "/WAVEF\n");
    writeText(path("formic.cif"), kCif);
    int status = 0;
    std::string out = runIn(dir.path(),
                            "HOME='" + dir.path().toStdString() + "/home' '" + std::string(IZERNA_EXE) +
                                "' formic.cif C formic.par NONE < /dev/null",
                            &status);
    EXPECT_EQ(status, 0) << out;
    // Dipoles and quadrupoles on C and O, bond dipoles on the contracted H.
    QString par = readText(path("formic.par"));
    const QString blank = " 0.      0.     0.     0.      0.     0.     0.     0.     0.";
    par.replace(" 4.00000 " + blank,
                " 4.00000  0.      0.02   0.     0.03    "
                "0.08   0.     0.     0.05   0.");
    par.replace(" 6.00000 " + blank,
                " 6.00000  0.      0.     0.     -0.03   "
                "-0.04   0.     0.     -0.02  0.");
    par.replace(" 1.00000  0.      0.     0.     0.   ", " 1.00000  0.      0.     0.     0.12 ");
    for (const char *h : {"4", "5"})
      par.replace(QString("   1.000000   1.000000        !  #   ") + h,
                  QString("   1.200000   1.200000        !  #   ") + h);
    writeText(path("formic.par"), par);
    out = vzerna("formic.par\nCRIT\nSTAT\nTOT\nAUTO\ncp.dat\nA\n\n\nEND\n", &status);
    EXPECT_EQ(status, 0) << out;
    listing = readText(path("vzerna.out"));
    out = vzerna(
        "formic.par\nSTAT\nTOT\nCU\nAUTO\nY\n\nA\n0 0 0\nX\n5.4 6.4 "
        "7.0\n\n28 33 36\ncell.cube\n\nEND\n",
        &status);
    EXPECT_EQ(status, 0) << out;
  }
  // The viewer named this folder in the shared zerna.ini: the next tests'
  // programs must not look for their files here.
  ~CrystalRun() { forgetEverything(); }
  QString listing;
};

// One record of the points file as python reads it: identifier, kind tag,
// the copies of its two atoms (those of the line that names the atoms a
// bond path really ends on, when there is one), the fractions through
// gemmi, the file's Cartesian position, density.
struct FilePoint {
  std::string id, tag;
  int own, other;  // the copies of the first and the second atom
  arma::fvec3 gemmi, cart;
  double rho;
};

std::vector<FilePoint> filePoints(const QString &cp) {
  std::istringstream in(
      runPython("import gemmi, re\nc = gemmi.UnitCell(5.6, 6.6, 7.2, 90, 104, 90)\n"
                "L = open('" +
                cp.toStdString() +
                "').read().split('\\n')\n"
                // VZerna numbers the two inverted cards 3 and 4, after the
                // two cards; the view names them 51 and 52.
                "view = lambda c: c[:3] + ('%02d' % (48 + int(c[3:])) if 3 <= int(c[3:]) <= 4 else c[3:])\n"
                "for i, l in enumerate(L):\n"
                "  f = l.split()\n"
                "  if len(f) >= 12 and f[0].startswith('cp') and '(3,' in l:\n"
                "    p = c.orthogonalize(gemmi.Fractional(*map(float, f[1:4])))\n"
                "    tag = re.search(r'\\(3,[-+][13]\\)', l).group(0)\n"
                "    own = re.search(r'sym1 +(\\d{5})', l).group(1); other = "
                "re.search(r'sym(\\d{5})', l).group(1)\n"
                "    for e in L[i + 1:]:\n"
                "      if len(e.split()) >= 12 and '(3,' in e: break\n"
                "      m = re.search(r'actually.* sym(\\d{5})\\S* +sym1 (\\d{5})', e)\n"
                "      if m: other, own = m.group(1), m.group(2)\n"
                "    own, other = view(own), view(other)\n"
                "    print(f[0], tag, own, other, p.x, p.y, p.z, *f[4:7], float(L[i + "
                "1].split()[2]))\n"));
  std::vector<FilePoint> out;
  FilePoint p;
  while (in >> p.id >> p.tag >> p.own >> p.other >> p.gemmi(0) >> p.gemmi(1) >> p.gemmi(2) >> p.cart(0) >> p.cart(1) >>
         p.cart(2) >> p.rho)
    out.push_back(p);
  return out;
}

// The view from above the cell's edge x = 0, atoms and bond paths hidden,
// on black.
void pointsOnly(Viewer *view) {
  view->changeBackgroundColor(Qt::black);
  view->hideAllAtoms();
  view->setAtomsDisplayList();
  for (int id = 5; id < 10; ++id) view->changeCpBpShow(false, id);
  view->camera()->setSceneRadius(40.0);
  view->camera()->setZClippingCoefficient(40.0);
  const qglviewer::Vec centre(0.5, 1.5, 3.0);
  view->camera()->setPosition(centre + qglviewer::Vec(2.0, -3.0, 16.0));
  view->camera()->lookAt(centre);
  view->update();
  settle();
}

}  // namespace cp_crystal

// Every point VZerna wrote is in the view and in the object tree once, at
// the file's place (gemmi's from the fractions), drawn in its kind's colour
// (covalent bond points red, the others green); the search's count per
// asymmetric unit is a crystal's.
TEST(CrystalCriticalPoints, EveryPointDrawnOnceWhereTheFilePutsIt) {
  using namespace cp_crystal;
  CrystalRun run;
  EXPECT_TRUE(run.listing.contains(QRegularExpression("n - b \\+ r - c = +0\\n"))) << run.listing.toStdString();
  const std::vector<FilePoint> ref = filePoints(run.path("cp.dat"));
  ASSERT_GE(ref.size(), 10u);
  // The covalent bonds first, the edge's two among them.
  ASSERT_EQ(ref[0].tag, "(3,-1)");

  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", run.path("formic.par")});
  Interface *w = v.window;
  Viewer *view = w->getViewer();
  ASSERT_NE(w->getMolecule(), nullptr);
  w->loadCriticalPoints(run.path("cp.dat"));
  settle();
  const QList<Criticalpoint *> cps = view->getCpLists();
  ASSERT_EQ(std::size_t(cps.size()), ref.size());
  // The tree names each point's atoms with their own copies.
  std::map<QString, QString> inTree;
  for (QTreeWidgetItemIterator it(w->findChild<Tree *>()); *it; ++it)
    if ((*it)->text(0).startsWith("Cp ")) inTree[(*it)->text(0).section(' ', 0, 1)] = (*it)->text(0);
  EXPECT_EQ(inTree.size(), ref.size());
  int elsewhere = 0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    const QString row = inTree["Cp " + QString::number(k + 1)];
    const QRegularExpressionMatch m = QRegularExpression("\\((\\d+)\\) - \\S+ \\((\\d+)\\)$").match(row);
    ASSERT_TRUE(m.hasMatch()) << row.toStdString();
    EXPECT_EQ(m.captured(1).toInt(), ref[k].own) << row.toStdString();
    EXPECT_EQ(m.captured(2).toInt(), ref[k].other) << row.toStdString();
    // A code the view makes that copy with.
    for (int c : {1, 2}) EXPECT_TRUE(w->getMolecule()->getSymopFromOrtep(m.captured(c))) << row.toStdString();
    elsewhere += ref[k].own != 55501;
  }
  EXPECT_GT(elsewhere, 0);  // seeded points between two copies

  pointsOnly(view);
  const QImage img = view->grabFramebuffer();
  const char *const tags[] = {"(3,-1)", "(3,-1)", "(3,+1)", "(3,-3)", "(3,+3)"};
  int covalent = 0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    const Criticalpoint *c = cps[int(k)];
    EXPECT_EQ(c->name.toStdString(), ref[k].id);
    EXPECT_EQ(tags[c->kind], ref[k].tag) << ref[k].id;
    EXPECT_LT(arma::norm(c->position - ref[k].gemmi), 2e-3f) << ref[k].id;
    EXPECT_LT(arma::norm(c->position - ref[k].cart), 1e-4f) << ref[k].id;
    EXPECT_NEAR(c->rho, ref[k].rho, 1e-3 * ref[k].rho);
    const QColor want = c->kind == 0 ? QColor(255, 0, 0) : QColor(0, 255, 0);
    EXPECT_EQ(c->color, want) << ref[k].id;
    // A point's star is drawn in smoothed lines: its full colour lies on
    // the projection or next to it.
    EXPECT_EQ(brightestAround(img, project(*view, c->position)), want) << ref[k].id;
    covalent += c->kind == 0;
  }
  EXPECT_EQ(covalent, 4);  // C1=O1, C1-O2, C1-H1, O2-H2
}

// The molecule completed across the edge by its copy one cell back along a
// (45501): C1 bonded to that copy's O1 and H1, and their two bond points
// of the file on those bonds; the report of the selected points names each
// atom with its own copy, as the object tree does.
TEST(CrystalCriticalPoints, MoleculeGrownAcrossTheEdgeOntoItsBondPoints) {
  using namespace cp_crystal;
  CrystalRun run;
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", run.path("formic.par")});
  Interface *w = v.window;
  Viewer *view = w->getViewer();
  Molecule *mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  w->loadCriticalPoints(run.path("cp.dat"));
  const QList<Criticalpoint *> file = view->getCpLists();
  view->genSymmate(45501, true);
  settle();
  auto atom = [&](const QString &name, int code) {
    for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
      if (mol->getAtom(i)->getName() == name && mol->getAtom(i)->getOrtep() == code) return mol->getAtom(i);
    return static_cast<Atom *>(nullptr);
  };
  Atom *c1 = atom("C1", 55501);
  ASSERT_NE(c1, nullptr);
  int checked = 0;
  for (const Criticalpoint *cp : file) {
    if (cp->kind != 0 || cp->ortep1 != 45501) continue;
    Atom *far = mol->getAtom(cp->atom2);
    Atom *image = atom(far->getName(), 45501);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(c1->isConnectedTo(image)) << far->getName().toStdString();
    EXPECT_FALSE(c1->isConnectedTo(far)) << far->getName().toStdString();
    // Near the segment C1 - image (a curved path), inside it.
    const arma::fvec3 a = c1->getCoords(), b = image->getCoords();
    const float t = arma::dot(cp->position - a, b - a) / arma::dot(b - a, b - a);
    EXPECT_GT(t, 0.2f);
    EXPECT_LT(t, 0.8f);
    EXPECT_LT(arma::norm(cp->position - (a + t * (b - a))), 0.05f) << cp->name.toStdString();
    ++checked;
  }
  EXPECT_EQ(checked, 2);  // C1=O1 and C1-H1

  // The points copied onto the copy 45501 are moved one cell back, and
  // their Hessian's axes, directions, stay as they were (a translation).
  const arma::fvec3 shift = mol->getFracToOrth() * arma::fvec3{-1.0f, 0.0f, 0.0f};
  const QList<Criticalpoint *> all = view->getCpLists();
  int copied = 0;
  for (int k = file.size(); k < all.size(); ++k) {
    const Criticalpoint *copy = all[k];
    const Criticalpoint *from = nullptr;
    for (const Criticalpoint *cp : file)
      if (cp->ortep1 == 55501 && cp->kind == copy->kind && arma::norm(cp->position + shift - copy->position) < 1e-4f)
        from = cp;
    ASSERT_NE(from, nullptr) << copy->title.toStdString();
    EXPECT_LT(arma::norm(copy->eigenvector1 - from->eigenvector1), 1e-5f) << copy->title.toStdString();
    EXPECT_LT(arma::norm(copy->eigenvector2 - from->eigenvector2), 1e-5f) << copy->title.toStdString();
    EXPECT_LT(arma::norm(copy->eigenvector3 - from->eigenvector3), 1e-5f) << copy->title.toStdString();
    ++copied;
  }
  EXPECT_GT(copied, 0);

  // The report of the file's first point, the C1=O1 bond: C1 of the model,
  // O1 of the copy 45501.
  view->addCpToSelection(1000001);
  view->print_sel_Cpinfo();
  settle();
  const QString log = QString(v.log()).replace(QChar(0x00a0), ' ');
  EXPECT_TRUE(log.contains(QRegularExpression("C1_mol_1 +55501 +- O1_mol_1 +45501"))) << log.toStdString();
  QStringList rows;
  for (QTreeWidgetItemIterator it(w->findChild<Tree *>()); *it; ++it)
    if ((*it)->text(0).startsWith("Cp 1 ")) rows << (*it)->text(0);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0].endsWith("C1_1 (55501) - O1_1 (45501)")) << rows[0].toStdString();
}

// The C1=O1 bond point searched about a position just inside the cell
// (x = 0.995, kind P): VZerna writes it one cell along a from the crystal
// search's, between C1 of the copy 65501 and O1 itself. It is that bond's
// point (red, a covalent bond), named with both copies.
TEST(CrystalCriticalPoints, BondPointSearchedAcrossTheEdgeIsCovalent) {
  using namespace cp_crystal;
  CrystalRun run;
  int status = 0;
  const std::string out =
      run.vzerna("formic.par\nCRIT\nSTAT\nTOT\nAUTO\nnear.dat\nP\n0.995 0.185 0.367\n\nEND\n", &status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<FilePoint> all = filePoints(run.path("cp.dat")), near = filePoints(run.path("near.dat"));
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].own, 65501);
  EXPECT_EQ(near[0].other, 55501);
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", run.path("formic.par")});
  Interface *w = v.window;
  Viewer *view = w->getViewer();
  ASSERT_NE(w->getMolecule(), nullptr);
  w->loadCriticalPoints(run.path("near.dat"));
  ASSERT_EQ(view->getNbCp(), 1);
  const Criticalpoint *cp = view->getCpLists()[0];
  const arma::fvec3 a = w->getMolecule()->getFracToOrth() * arma::fvec3{1.0f, 0.0f, 0.0f};
  EXPECT_LT(arma::norm(cp->position - (all[0].cart + a)), 0.01f);
  EXPECT_EQ(cp->kind, 0);
  EXPECT_EQ(cp->color, QColor(255, 0, 0));
  EXPECT_EQ(view->getCpCompo(0), 1);
  EXPECT_EQ(cp->ortep2, 65501);
  EXPECT_EQ(cp->ortep1, 55501);
}

// VZerna's cube of the crystal's density over the cell, in the model's
// frame: its values at the file's critical points inside the cube are the
// file's densities (trilinear), and with the cell filled its surface at
// 0.5 e/A3 covers the C and O nuclei of the cell that it spans.
TEST(CrystalCriticalPoints, CellCubeOverTheCellsAtoms) {
  using namespace cp_crystal;
  CrystalRun run;
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", run.path("formic.par")});
  Interface *w = v.window;
  Viewer *view = w->getViewer();
  Molecule *mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  w->openFile(run.path("cell.cube"));
  settle();
  ASSERT_EQ(view->getNbMapsLoaded(), 1);
  map3d *m = view->getMap3D(0);
  int inside = 0;
  for (const FilePoint &p : filePoints(run.path("cp.dat"))) {
    const arma::fvec3 f = mol->getOrthToFrac() * p.cart;
    if (arma::any(f < 0.0f) || arma::any(f > 27.0f / 28.0f)) continue;
    // Trilinear on 0.2 A steps: the smooth region between molecules, and
    // the exact value on a grid point.
    EXPECT_NEAR(m->getGridValue(p.cart, 0, true), p.rho, 0.1 * p.rho + 2e-4) << p.id;
    ++inside;
  }
  EXPECT_GE(inside, 5);

  trigger(w, "Strictly fill unit cell");
  settle();
  view->changeBackgroundColor(Qt::black);
  view->hideAllAtoms();
  view->setAtomsDisplayList();
  view->camera()->setSceneRadius(40.0);
  view->camera()->setZClippingCoefficient(40.0);
  const qglviewer::Vec centre(1.6, 3.3, 3.5);
  view->camera()->setPosition(centre + qglviewer::Vec(0.0, 0.0, 30.0));
  view->camera()->lookAt(centre);
  m->showSurface[0] = true;
  m->buildSurface(0, 0.5f);
  view->setMapDisplayLists(0, 0);
  view->update();
  settle();
  const QImage img = view->grabFramebuffer();
  int nuclei = 0;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    const Atom *a = mol->getAtom(i);
    // Nuclei whose surface seen from the camera (along z) lies within the
    // span of the cube (its last planes at 27/28).
    const arma::fvec3 f = a->getFracCoords();
    const arma::fvec3 top = mol->getOrthToFrac() * (a->getCoords() + arma::fvec3{0.0f, 0.0f, 0.8f});
    const auto out = [](const arma::fvec3 &g) { return arma::any(g < 0.0f) || arma::any(g > 27.0f / 28.0f); };
    if (a->getChem() == "H" || out(f) || out(top)) continue;
    const QColor c = img.pixelColor(project(*view, a->getCoords()));
    EXPECT_GT(c.blue(), 80) << a->getName().toStdString() << " " << a->getOrtep();
    ++nuclei;
  }
  EXPECT_EQ(nuclei, 6);
}
