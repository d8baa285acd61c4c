// Atoms added to the view after a load (a symmetry mate, the mates of a
// session) are drawn whole: neither the near plane nor the fog of the first
// molecule cuts them. Each picture of the view is saved as a PNG file and its
// pixels at the added atoms and bonds are compared with a picture of the
// same view whose depth range reaches everything.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>

#include <cmath>
#include <vector>

#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// Copper(II) chloride dihydrate, Cu on the inversion centre: the copy
// 55551 is the other half of the complex.
const char* const kCuCl2Cif = R"(data_cucl2w
_cell_length_a 7.6000
_cell_length_b 6.2000
_cell_length_c 8.4000
_cell_angle_alpha 90.000
_cell_angle_beta 104.000
_cell_angle_gamma 90.000
_symmetry_space_group_name_H-M 'P 1 21/c 1'
_diffrn_radiation_wavelength 0.71073
loop_
_symmetry_equiv_pos_as_xyz
'x,y,z'
'-x,y+1/2,-z+1/2'
'-x,-y,-z'
'x,-y+1/2,z+1/2'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
_atom_site_adp_type
_atom_site_occupancy
Cu1   Cu 0.00000 0.00000 0.00000 0.0300 Uiso 1.000
Cl1   Cl 0.27101 0.06292 -0.06279 0.0300 Uiso 1.000
O1    O  0.02553 0.27142 0.12545 0.0300 Uiso 1.000
H1A   H  0.11278 0.30250 0.22621 0.0400 Uiso 1.000
H1B   H  -0.04677 0.39924 0.09814 0.0400 Uiso 1.000
)";

// N2 in P-1: one atom, the molecule's other atom is the copy 55551.
const char* const kN2Cif = R"(data_n2
_cell_length_a 5.2
_cell_length_b 5.6
_cell_length_c 6.0
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'P -1'
loop_
_symmetry_equiv_pos_as_xyz
'x,y,z'
'-x,-y,-z'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
N1 N 0.06000 0.05000 0.06000 0.02
)";

QString imported(const QTemporaryDir& dir, const char* cif, const QString& name) {
  writeText(dir.filePath(name + ".cif"), cif);
  int status = 0;
  const std::string out = runIn(dir.path(), "HOME='" + dir.path().toStdString() + "' '" + std::string(IZERNA_EXE) +
                                                "' " + name.toStdString() + ".cif C " + name.toStdString() +
                                                ".par NONE < /dev/null",
                                &status);
  EXPECT_EQ(status, 0) << out;
  return dir.filePath(name + ".par");
}

void waitForGl(Interface* w) {
  w->show();
  for (int i = 0; i < 40 && !w->getViewer()->isValid(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The view as the screen shows it, kept as a PNG file ("Save Image" would
// step back to hold a unit cell shown).
QImage savedImage(Interface* w, const QString& path) {
  Viewer* view = w->getViewer();
  view->update();
  for (int i = 0; i < 3; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  const QImage shown = view->grabFramebuffer();
  EXPECT_TRUE(shown.save(path));
  return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The camera at its distance from the scene centre, on the side of `toward`
// (or the other side) and `tilt` radians off that line, looking at the
// centre: what the user's rotation does.
void lookFrom(Viewer* view, const qglviewer::Vec& toward, bool behind, double tilt = 0.0) {
  qglviewer::Camera* cam = view->camera();
  const qglviewer::Vec centre = cam->sceneCenter();
  const double d = cam->distanceToSceneCenter();
  qglviewer::Vec dir = toward - centre;
  dir.normalize();
  dir = qglviewer::Quaternion(dir.orthogonalVec(), tilt).rotate(dir);
  cam->setPosition(centre + (behind ? -d : d) * dir);
  cam->lookAt(centre);
  view->updateFog();
}

int channelDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

struct Spot {
  QString what;
  qglviewer::Vec at;
};

// The atoms and bond middles of one copy.
std::vector<Spot> spotsOf(Molecule* mol, int ortep) {
  std::vector<Spot> out;
  auto vec = [](const Atom* a) {
    const arma::fvec3 c = a->getCoords();
    return qglviewer::Vec(c(0), c(1), c(2));
  };
  QList<QList<Atom*>*>& adj = *mol->getAdjencyList();
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    const Atom* a = mol->getAtom(i);
    if (a->getOrtep() != ortep) continue;
    out.push_back({a->getName(), vec(a)});
    for (int k = 1; k < adj[i]->size(); ++k) {
      const Atom* b = adj[i]->at(k);
      if (b->getNumber() > i && b->getOrtep() == ortep)
        out.push_back({a->getName() + "-" + b->getName(), 0.5 * (vec(a) + vec(b))});
    }
  }
  return out;
}

// Per spot: the picture's pixel against the one of the reference, whose
// depth range reaches every atom and which has no fog. In front of the
// centre (no fog there) the pixels agree; behind it the fogged pixel keeps
// a part of the atom's colour.
void expectDrawn(Interface* w, const std::vector<Spot>& spots, bool fogged, const QTemporaryDir& dir,
                 const QString& name) {
  Viewer* view = w->getViewer();
  qglviewer::Camera* cam = view->camera();
  const QImage shown = savedImage(w, dir.filePath(name + ".png"));
  ASSERT_FALSE(shown.isNull());
  const qreal clipping = cam->zClippingCoefficient(), radius = cam->sceneRadius();
  const float fog = view->getFogDensity();
  const bool fogOn = view->isFogEnabled();
  cam->setZClippingCoefficient(100.0);
  cam->setSceneRadius(100.0);
  view->setFogEnabled(false);
  const QImage reference = savedImage(w, dir.filePath(name + "_reference.png"));
  ASSERT_EQ(reference.size(), shown.size());
  cam->setZClippingCoefficient(clipping);
  cam->setSceneRadius(radius);
  view->setFogEnabled(fogOn);
  view->setFogDensity(fog);
  const QRgb bg = view->getBackgroundColor().rgb();
  int checked = 0;
  for (const Spot& s : spots) {
    const qglviewer::Vec p = cam->projectedCoordinatesOf(s.at);
    const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
    if (x < 2 || y < 2 || x >= shown.width() - 2 || y >= shown.height() - 2) continue;
    const QRgb want = reference.pixel(x, y), got = shown.pixel(x, y);
    const int ink = channelDistance(want, bg);
    if (ink < 60) continue;  // nothing drawn there even in the reference
    ++checked;
    if (fogged)
      EXPECT_GE(channelDistance(got, bg), ink / 5) << name.toStdString() << " " << s.what.toStdString();
    else
      EXPECT_LE(channelDistance(got, want), 45) << name.toStdString() << " " << s.what.toStdString();
  }
  EXPECT_GE(checked, int(spots.size()) / 2) << name.toStdString();
}

qglviewer::Vec farthest(Viewer* view, const std::vector<Spot>& spots) {
  const qglviewer::Vec centre = view->camera()->sceneCenter();
  qglviewer::Vec best = centre;
  for (const Spot& s : spots)
    if ((s.at - centre).norm() > (best - centre).norm()) best = s.at;
  return best;
}

}  // namespace

// "Generate Ortep" 55551 on the half complex: the new half is drawn from
// the side of the camera (near plane) and from behind with fog.
TEST(ViewDepth, GeneratedMateIsDrawnWhole) {
  QTemporaryDir dir;
  const QString par = imported(dir, kCuCl2Cif, "cucl2w");
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", par});
  Interface* w = v.window;
  waitForGl(w);
  Viewer* view = w->getViewer();
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  view->changeViewMode(BALLS_AND_STICKS);
  auto* bar = w->findChild<QToolBar*>("symbar");
  ASSERT_NE(bar, nullptr);
  bar->findChild<QLineEdit*>()->setText("55551");
  bar->findChild<QPushButton*>()->click();
  QApplication::processEvents();
  ASSERT_TRUE(mol->getSymmates().contains(55551));
  const std::vector<Spot> mate = spotsOf(mol, 55551);
  ASSERT_GE(mate.size(), 6u);  // Cl, O, two H and the O-H bonds
  const qglviewer::Vec far = farthest(view, mate);
  lookFrom(view, far, false);
  expectDrawn(w, mate, false, dir, "front");
  view->setFogEnabled(true);
  lookFrom(view, far, true);
  expectDrawn(w, mate, true, dir, "behind");
}

// A session of the N2 molecule (the atom and its copy 55551) and the next
// molecule along a (65551), saved, the model unloaded and the session
// opened: every atom is drawn, from either side.
TEST(ViewDepth, SessionMatesAreDrawnWhole) {
  QTemporaryDir dir;
  const QString par = imported(dir, kN2Cif, "n2");
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", par});
  Interface* w = v.window;
  waitForGl(w);
  Viewer* view = w->getViewer();
  ASSERT_NE(w->getMolecule(), nullptr);
  view->genSymmate(55551, true);
  view->genSymmate(65551, true);
  const QString session = dir.filePath("n2.znv");
  ASSERT_TRUE(w->writeSession(session));
  ASSERT_TRUE(w->unloadMol());
  w->openFile(session);
  QApplication::processEvents();
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  ASSERT_TRUE(mol->getSymmates().contains(65551));
  view->changeViewMode(BALLS_AND_STICKS);
  std::vector<Spot> atoms = spotsOf(mol, 55501), mates = spotsOf(mol, 55551), next = spotsOf(mol, 65551);
  ASSERT_EQ(atoms.size(), 1u);
  ASSERT_EQ(next.size(), 1u);
  mates.insert(mates.end(), next.begin(), next.end());
  // Off the line through the atom at the centre, which would hide the far
  // atom's place.
  const qglviewer::Vec far = farthest(view, mates);
  lookFrom(view, far, false, 0.35);
  expectDrawn(w, mates, false, dir, "front");
  view->setFogEnabled(true);
  lookFrom(view, far, true, 0.35);
  mates.insert(mates.end(), atoms.begin(), atoms.end());
  expectDrawn(w, mates, true, dir, "behind");
}

