// The VRML export driven as a user drives it: "Save VRML" opens the dialog,
// "Make VRML" writes the file, and an independent reader parses it. The
// iso-surface of a spherical Gaussian map against its closed form and the
// view's own triangles; L-alanine as one sphere piece per atom, with the
// interior, the selection, the physical-model flats, holes and shells.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "interface/LogConsole.h"
#include "maps/map3d.h"
#include "maps_fixture.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "vrml/VrmlSphere.h"
#include "vrml_support.h"
#include "../../bench/viewer_tiled_alanine.h"
#include "window_support.h"

namespace {

const double kPi = 3.141592653589793;

struct VrmlRun {
  RunningViewer v;
  QTemporaryDir dir;
  Viewer* view = nullptr;
  MakeVRMLdialog* d = nullptr;
  explicit VrmlRun(bool molecule = true)
      : VrmlRun(molecule ? QStringList{"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")}
                         : QStringList{"ZernaViewer"}) {}
  explicit VrmlRun(const QStringList& args) : v(args) {
    view = v.window->getViewer();
    d = v.window->findChild<MakeVRMLdialog*>();
  }
  Molecule* mol() const { return view->getMol(); }
  // Opens the dialog from the menu, names the file and presses "Make VRML".
  QString make(const QString& name) {
    trigger(v.window, "Save VRML");
    const QString path = dir.path() + "/" + name;
    d->ui.imp_file_name->setText(path);
    d->ui.saveButton->click();
    QApplication::processEvents();
    return path;
  }
};

// Welds points closer than tol; returns the id of each point.
std::vector<int> weld(const std::vector<arma::vec3>& p, double tol) {
  std::vector<int> id(p.size(), -1);
  std::vector<arma::vec3> reps;
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t r = 0; r < reps.size() && id[i] < 0; ++r)
      if (arma::norm(p[i] - reps[r]) < tol) id[i] = int(r);
    if (id[i] < 0) {
      id[i] = int(reps.size());
      reps.push_back(p[i]);
    }
  }
  return id;
}

// V - E + F of a piece once coincident points are welded and faces folded
// to fewer than three corners dropped; `manifold` tells whether every edge
// has exactly two faces.
int eulerCharacteristic(const VrmlShape& s, bool* manifold) {
  const std::vector<int> id = weld(s.points, 1e-3);
  std::set<int> used;
  std::map<std::pair<int, int>, int> edges;
  int faces = 0;
  for (const auto& f : s.faces) {
    std::vector<int> loop;
    for (int i : f) {
      const int w = id[std::size_t(i)];
      if (loop.empty() || loop.back() != w) loop.push_back(w);
    }
    while (loop.size() > 1 && loop.front() == loop.back()) loop.pop_back();
    if (loop.size() < 3) continue;
    ++faces;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const int a = loop[k], b = loop[(k + 1) % loop.size()];
      ++edges[{std::min(a, b), std::max(a, b)}];
      used.insert(a);
    }
  }
  *manifold = true;
  for (const auto& e : edges)
    if (e.second != 2) *manifold = false;
  return int(used.size()) - int(edges.size()) + faces;
}

// Points that some face uses.
std::vector<arma::vec3> usedPoints(const VrmlShape& s) {
  std::set<int> u;
  for (const auto& f : s.faces) u.insert(f.begin(), f.end());
  std::vector<arma::vec3> out;
  for (int i : u) out.push_back(s.points[std::size_t(i)]);
  return out;
}

arma::vec3 centreOf(Atom* a, double scale) { return arma::conv_to<arma::vec>::from(a->getCoords()) * scale; }
arma::vec3 rgb(const QColor& c) { return {c.redF(), c.greenF(), c.blueF()}; }

}  // namespace

TEST(VrmlDialog, OpensFromTheMenuAndThePhysicalModelBoxLocksAndUnlocks) {
  {
    VrmlRun none(false);
    ScriptedAnswers answers;
    trigger(none.v.window, "Save VRML");
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "Please load a molecule first !");
    EXPECT_FALSE(none.d->isVisible());
  }
  VrmlRun r;
  ASSERT_NE(r.d, nullptr);
  trigger(r.v.window, "Save VRML");
  EXPECT_TRUE(r.d->isVisible());
  EXPECT_EQ(r.d->windowTitle(), "Make VRML file");
  EXPECT_TRUE(r.d->ui.imp_file_name->text().endsWith(".wrl"));
  EXPECT_TRUE(r.d->isLocked());
  EXPECT_FALSE(r.d->ui.SsFrame->isVisible());
  EXPECT_TRUE(r.d->ui.physicalModel->isVisible());

  r.d->ui.physicalModel->click();
  EXPECT_FALSE(r.d->isLocked());
  EXPECT_TRUE(r.d->ui.SsFrame->isVisible());
  r.d->ui.physicalModel->click();
  EXPECT_TRUE(r.d->isLocked());
  EXPECT_FALSE(r.d->ui.SsFrame->isVisible());
  // "Cancel" locks again and clears the box.
  r.d->ui.physicalModel->click();
  r.d->ui.cancelButton->click();
  EXPECT_TRUE(r.d->isLocked());
  EXPECT_FALSE(r.d->ui.physicalModel->isChecked());
  EXPECT_FALSE(r.d->isVisible());

  // No latitude below one: zero would make every point 0/0.
  for (double typed : {0.0, -3.0, 1.0}) {
    r.d->ui.p_latitude->setValue(typed);
    EXPECT_EQ(r.d->ui.p_latitude->value(), 1.0) << typed;
  }
  // The scale multiplies the lengths of the panel, clamped to their ranges.
  r.d->ui.scale_fact->setValue(2.0);
  for (int k = 0; k < 3; ++k) r.d->ui.adjustButton->click();
  EXPECT_DOUBLE_EQ(r.d->ui.shell_thickness->value(), 1.0);
  EXPECT_DOUBLE_EQ(r.d->ui.cylinder_radius->value(), 3.36);
  EXPECT_DOUBLE_EQ(r.d->ui.flat_N->value(), 0.4);
}

TEST(VrmlFailures, UnwritablePathWarnsAndWritesNothing) {
  VrmlRun r;
  ScriptedAnswers answers;
  const QString path = r.make("missing/folder/x.wrl");
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0].title, "Warning");
  EXPECT_EQ(answers.asked[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(answers.asked[0].text.contains(path));
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(r.v.log().contains("has been written"));
  // A good name afterwards is written and announced.
  const QString good = r.make("good.wrl");
  EXPECT_TRUE(QFileInfo::exists(good));
  EXPECT_TRUE(r.v.log().contains("has been written"));
}

// The announcement of the log window is in the log file too, once. Read
// through this process's own handle: another viewer started meanwhile
// replaces the file at the shared path.
TEST(VrmlFailures, AnnouncementReachesTheLogFile) {
  VrmlRun r;
  const QString path = r.make("logged.wrl");
  ASSERT_TRUE(QFileInfo::exists(path));
  const QString line = "VRML file " + path + " has been written in ";
  ASSERT_TRUE(r.v.log().contains(line)) << r.v.log().right(500).toStdString();
  QFile& logFile = GlobalLogFile();
  ASSERT_TRUE(logFile.isOpen());
  logFile.flush();
  ASSERT_TRUE(logFile.seek(0));
  const QString text = QString::fromUtf8(logFile.readAll());
  logFile.seek(logFile.size());
  EXPECT_EQ(text.count(line), 1) << text.right(500).toStdString();
}

TEST(VrmlSurface, SphereMapIsWrittenAsTheViewsMergedSurface) {
  VrmlRun r;
  // A spherical Gaussian: its 0.5 level is the sphere of radius s sqrt(2 ln 2).
  const arma::vec3 c{4.0, 4.0, 4.0};
  const double sigma = 1.0, level = 0.5, radius = sigma * std::sqrt(2 * std::log(2.0));
  auto m = makeMap({8, 8, 8, 90, 90, 90}, {64, 64, 64}, {0, 0, 0}, {63, 63, 63}, [&](const arma::fvec3& p) {
    const arma::vec3 d = arma::conv_to<arma::vec>::from(p) - c;
    return std::exp(-arma::dot(d, d) / (2 * sigma * sigma));
  });
  map3d* map = m.get();
  r.view->loadmap("sphere", "TOPO", m.release());
  ASSERT_EQ(r.view->getNbMapsLoaded(), 1);
  r.view->setCurrentmap(0);
  map->buildSurface(0, float(level));
  map->showSurface[0] = true;
  const Mesh mesh(map->surfaceTriangles[0]);
  ASSERT_GT(mesh.faces.size(), 1000u);

  r.d->ui.saveSurfaceRadio->setChecked(true);
  r.d->ui.scale_fact->setValue(2.0);
  const QString first = r.make("sphere.wrl");
  const QStringList lines = readText(first).split('\n');
  const QStringList head = {"#VRML V2.0 utf8 ", "Viewpoint { ", "  position 0 0 30 ", "  orientation 1 0 0 0 ",
                            "  description \"Z view\" ", "  fieldOfView 0.565421 ", "}", "NavigationInfo { ",
                            " headlight TRUE ", " type \"EXAMINE\"", "}", "Background {", " skyAngle [ 1.2 1.57]",
                            " skyColor [0 0 0, 0 0 0, 0 0 0] ", " groundColor [0 0 0]", "}", "Shape {"};
  ASSERT_GE(lines.size(), head.size());
  for (int i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << i;

  const VrmlFile f = readVrml(first);
  ASSERT_TRUE(f.error.empty()) << f.error;
  ASSERT_EQ(f.shapes.size(), 1u);
  const VrmlShape& s = f.shapes[0];
  expectWellFormed(s);
  EXPECT_TRUE(s.normalPerVertex);
  EXPECT_TRUE(s.colours.empty());  // no chart bound
  EXPECT_EQ(s.points.size(), mesh.points.size());
  EXPECT_EQ(s.faces.size(), mesh.faces.size());
  for (const auto& face : s.faces) EXPECT_EQ(face.size(), 3u);
  EXPECT_NEAR(rgb(map->surfaceColor[0])(0), s.colour(0), 1e-5);
  double worst = 0;
  int inward = 0;
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    const arma::vec3 p = s.points[i] / 2.0;
    worst = std::max(worst, std::fabs(map->getGridValue(arma::conv_to<arma::fvec>::from(p), 0, true) / level - 1));
    EXPECT_NEAR(arma::norm(s.normals[i]), 1.0, 1e-3);
    if (arma::dot(s.normals[i], p - c) <= 0) ++inward;
  }
  EXPECT_LT(worst, 0.01);
  EXPECT_EQ(inward, 0);
  EXPECT_NEAR(s.area() / (mesh.area() * 4.0), 1.0, 1e-4);
  EXPECT_NEAR(s.area() / (4 * kPi * radius * radius * 4.0), 1.0, 0.02);

  // Expanding by d at scale 1 moves every point by d along its normal and
  // keeps the faces.
  r.d->ui.scale_fact->setValue(1.0);
  r.d->ui.contract->setValue(0.1);
  const VrmlFile g = readVrml(r.make("sphere_expanded.wrl"));
  ASSERT_TRUE(g.error.empty()) << g.error;
  ASSERT_EQ(g.shapes.size(), 1u);
  const VrmlShape& t = g.shapes[0];
  ASSERT_EQ(t.points.size(), s.points.size());
  EXPECT_EQ(t.faces, s.faces);
  double moved = 0;
  for (std::size_t i = 0; i < t.points.size(); ++i)
    moved = std::max(moved, arma::norm(t.points[i] - (s.points[i] / 2.0 + 0.1 * s.normals[i])));
  EXPECT_LT(moved, 5e-4);
  EXPECT_NEAR(t.area() / (4 * kPi * (radius + 0.1) * (radius + 0.1)), 1.0, 0.02);

  // A surface export to a folder that does not exist warns as well.
  ScriptedAnswers answers;
  const QString bad = r.make("nowhere/sphere.wrl");
  EXPECT_EQ(answers.asked.size(), 1u);
  EXPECT_FALSE(QFileInfo::exists(bad));
}

TEST(VrmlMolecule, AlanineAsClosedSpheresWithOutwardFaceNormals) {
  VrmlRun r;
  Molecule* mol = r.mol();
  ASSERT_EQ(mol->getNbAtoms(), 13);
  const double scale = 1.5;
  for (bool lighter : {false, true}) {
    SCOPED_TRACE(lighter);
    r.d->ui.bool_del_int->setChecked(false);
    r.d->ui.bool_light_color->setChecked(lighter);
    r.d->ui.scale_fact->setValue(scale);
    const VrmlFile f = readVrml(r.make(lighter ? "light.wrl" : "plain.wrl"));
    ASSERT_TRUE(f.error.empty()) << f.error;
    ASSERT_EQ(f.shapes.size(), 13u);
    EXPECT_NE(std::find(f.comments.begin(), f.comments.end(), "#Number of points for full spheres: 86346"),
              f.comments.end());
    EXPECT_NE(std::find(f.comments.begin(), f.comments.end(), "#Faces per full sphere(face_index): 3280"),
              f.comments.end());
    for (int a = 0; a < 13; ++a) {
      SCOPED_TRACE(a);
      Atom* atom = mol->getAtom(a);
      const VrmlShape& s = f.shapes[std::size_t(a)];
      expectWellFormed(s);
      EXPECT_FALSE(s.normalPerVertex);
      ASSERT_EQ(s.points.size(), 41u * 81u);
      EXPECT_EQ(s.faces.size(), 3240u);
      const QColor col = lighter ? atom->getColor().lighter(150) : atom->getColor();
      EXPECT_LT(arma::norm(s.colour - rgb(col)), 1e-5);
      const arma::vec3 centre = centreOf(atom, scale);
      const double R = atom->getVdwRad() * scale;
      for (const arma::vec3& p : s.points) ASSERT_NEAR(arma::norm(p - centre), R, 2e-4);
      int inward = 0;
      for (std::size_t k = 0; k < s.faces.size(); ++k) {
        EXPECT_NEAR(arma::norm(s.normals[k]), 1.0, 1e-3);
        if (arma::dot(s.normals[k], s.faceCentroid(k) - centre) <= 0) ++inward;
      }
      EXPECT_EQ(inward, 0);
      if (a == 0 && !lighter) {
        bool manifold = false;
        EXPECT_EQ(eulerCharacteristic(s, &manifold), 2);
        EXPECT_TRUE(manifold);
        EXPECT_NEAR(s.area() / (4 * kPi * R * R), 1.0, 0.01);
      }
    }
  }
}

// P4 with Si and Na on the fourfold axes and one Cl in a general position.
const char* const kFourfoldSalt = R"(CELL     6.0000   6.0000   5.0000  90.0000  90.0000  90.0000  0.71073
SYMM     4   P
 X , Y,  Z
 -X , -Y,  Z
 -Y , X,  Z
 Y , -X,  Z

SCALE  1   1.000000
FMULT     1.00000
UOVER     0.00000   ISO
EXTIN  0.00000   GAUSSIAN      ISOT   TYP1
DUMMY      0
KAPPA      3
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000

ATOMS      3

ATOM     1  Si1   MOL    1   0.000000   0.000000   0.100000  1.0000   4 Si
XY  Cl1       Na1    HEX  K1      V0   M0   Q0
UISO  0.020000
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.

ATOM     2  Cl1   MOL    1   0.280000   0.120000   0.200000  1.0000   1 Cl
XY  Si1       Na1          HEX  K2      V0   M0   Q0
UISO  0.020000
 7.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.

ATOM     3  Na1   MOL    1   0.500000   0.500000   0.450000  1.0000   4 Na
XY  Cl1       Si1    OCT  K3      V0   M0   Q0
UISO  0.020000
 1.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.

STOP
)";

// The strictly filled cell of the P4 salt: the molecule and the selection
// of every atom shown are written as the atoms shown, mates included, one
// sphere each at the images numpy finds in the cell from the cards.
TEST(VrmlMolecule, TheAtomsShownAreWrittenMatesIncluded) {
  QTemporaryDir fixture;
  writeText(fixture.filePath("salt.par"), kFourfoldSalt);
  VrmlRun r(QStringList{"ZernaViewer", fixture.filePath("salt.par")});
  ASSERT_NE(r.mol(), nullptr);
  trigger(r.v.window, "Strictly fill unit cell");
  const std::string out = runPython(
      "import numpy as np\n"
      "R = [np.diag([1, 1, 1]), np.diag([-1, -1, 1]), np.array([[0, -1, 0], [1, 0, 0], [0, 0, 1]]),\n"
      "     np.array([[0, 1, 0], [-1, 0, 0], [0, 0, 1]])]\n"
      "atoms = [(0.0, 0.0, 0.1, 'Si'), (0.28, 0.12, 0.2, 'Cl'), (0.5, 0.5, 0.45, 'Na')]\n"
      "cell = np.diag([6.0, 6.0, 5.0])\n"
      "seen = set()\n"
      "for x, y, z, el in atoms:\n"
      "    for m in R:\n"
      "        f = np.mod(m @ np.array([x, y, z]), 1.0)\n"
      "        f[np.isclose(f, 1.0)] = 0.0\n"
      "        key = tuple(np.round(cell @ f, 3)) + (el,)\n"
      "        if key not in seen:\n"
      "            seen.add(key)\n"
      "            print('%.3f %.3f %.3f %s' % key)\n");
  struct Site {
    arma::vec3 p;
    std::string el;
  };
  std::vector<Site> expected;
  std::istringstream in(out);
  for (Site s; in >> s.p(0) >> s.p(1) >> s.p(2) >> s.el;) expected.push_back(s);
  ASSERT_EQ(expected.size(), 6u) << out;

  r.d->ui.bool_del_int->setChecked(false);
  r.d->ui.p_latitude->setValue(12);
  r.d->ui.scale_fact->setValue(1.0);
  for (bool selection : {false, true}) {
    SCOPED_TRACE(selection);
    if (selection) {
      trigger(r.v.window, "Select all");
      r.d->ui.saveSelection->setChecked(true);
    } else {
      r.d->ui.saveMoleculeRadio->setChecked(true);
    }
    const VrmlFile f = readVrml(r.make(selection ? "selection.wrl" : "molecule.wrl"));
    ASSERT_TRUE(f.error.empty()) << f.error;
    ASSERT_EQ(f.shapes.size(), expected.size());
    std::vector<std::string> names;
    for (const std::string& c : f.comments)
      if (c.rfind("#_________Atom ", 0) == 0) names.push_back(c.substr(15, 2));
    ASSERT_EQ(names.size(), expected.size());
    std::vector<bool> met(expected.size(), false);
    for (std::size_t k = 0; k < f.shapes.size(); ++k) {
      // Whole spheres whose meridians include the axes: the box of the
      // points has the centre in its middle.
      arma::vec3 lo(arma::fill::value(1e9)), hi(arma::fill::value(-1e9));
      for (const arma::vec3& p : f.shapes[k].points) {
        lo = arma::min(lo, p);
        hi = arma::max(hi, p);
      }
      const arma::vec3 c = (lo + hi) / 2.0;
      bool found = false;
      for (std::size_t e = 0; e < expected.size() && !found; ++e)
        if (!met[e] && arma::norm(c - expected[e].p) < 2e-3 && names[k] == expected[e].el.substr(0, 2))
          met[e] = found = true;
      EXPECT_TRUE(found) << k << " " << names[k] << " at " << c.t();
      const double R = Atom::properties[QString::fromStdString(names[k])]->vdwRadius;
      for (const arma::vec3& p : f.shapes[k].points) ASSERT_NEAR(arma::norm(p - c), R, 2e-3);
    }
  }
}

TEST(VrmlMolecule, InteriorRemovalAndSelection) {
  VrmlRun r;
  Molecule* mol = r.mol();
  const int n = mol->getNbAtoms();
  // Plain removal (locked panel): no kept face reaches into a neighbour's
  // sphere less the margin of 1.5 of its mesh steps.
  const VrmlFile f = readVrml(r.make("interior.wrl"));
  ASSERT_TRUE(f.error.empty()) << f.error;
  ASSERT_EQ(int(f.shapes.size()), n);
  int removedFaces = 0;
  for (int a = 0; a < n; ++a) {
    const VrmlShape& s = f.shapes[std::size_t(a)];
    expectWellFormed(s);
    removedFaces += 3240 - int(s.faces.size());
    for (const arma::vec3& p : usedPoints(s))
      for (int b = 0; b < n; ++b) {
        if (b == a) continue;
        const double rb = mol->getAtom(b)->getVdwRad();
        ASSERT_GE(arma::norm(p - centreOf(mol->getAtom(b), 1.0)), rb - 1.5 * rb * kPi / 40 - 1e-3) << a << " " << b;
      }
  }
  EXPECT_GT(removedFaces, 0);

  // The selection: only its atoms, in atom order, still cut by all others.
  r.view->getSelection()->add_quiet(5);
  r.view->getSelection()->add_quiet(2);
  r.d->ui.saveSelection->setChecked(true);
  const VrmlFile g = readVrml(r.make("selection.wrl"));
  ASSERT_TRUE(g.error.empty()) << g.error;
  ASSERT_EQ(g.shapes.size(), 2u);
  std::vector<std::string> names;
  for (const std::string& c : g.comments)
    if (c.rfind("#_________Atom ", 0) == 0) names.push_back(c);
  ASSERT_EQ(names.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const int a = k == 0 ? 2 : 5;
    EXPECT_EQ(names[std::size_t(k)], "#_________Atom " + mol->getAtom(a)->getName().toStdString() + "_________");
    EXPECT_EQ(g.shapes[std::size_t(k)].faces, f.shapes[std::size_t(a)].faces);
  }
}

TEST(VrmlPhysicalModel, FlatsHolesAndShells) {
  VrmlRun r;
  Molecule* mol = r.mol();
  const int n = mol->getNbAtoms();
  trigger(r.v.window, "Save VRML");
  r.d->ui.physicalModel->click();
  ASSERT_FALSE(r.d->isLocked());
  auto& u = r.d->ui;
  u.p_latitude->setValue(20);
  u.bool_del_int->setChecked(false);
  u.smooth_del_int->setChecked(false);
  const float rH = Atom::properties["H"]->vdwRadius;
  const double f = (rH - u.flat_HN->value()) / rH;
  // Hydrogens bonded first to the nitrogen, with their pole axis.
  struct Hyd {
    int atom;
    arma::vec3 centre, away;
    double R;
  };
  std::vector<Hyd> hs;
  for (int a = 0; a < n; ++a) {
    Atom* at = mol->getAtom(a);
    const QList<Atom*>* l = mol->getLinkedAtoms(a);
    if (at->getChem() != "H" || l->size() < 2 || l->at(1)->getChem() != "N") continue;
    const arma::vec3 c = centreOf(at, 1.0);
    hs.push_back({a, c, arma::normalise(c - centreOf(l->at(1), 1.0)), at->getVdwRad()});
  }
  ASSERT_EQ(hs.size(), 3u);

  // Flattened, not carved: the cap's farthest point is at the ratio times
  // the radius.
  u.bool_carv_cyl->setChecked(false);
  const VrmlFile flat = readVrml(r.make("flat.wrl"));
  ASSERT_TRUE(flat.error.empty()) << flat.error;
  ASSERT_EQ(int(flat.shapes.size()), n);
  for (const Hyd& h : hs) {
    double far = -1e9;
    for (const arma::vec3& p : usedPoints(flat.shapes[std::size_t(h.atom)]))
      far = std::max(far, arma::dot(p - h.centre, h.away));
    EXPECT_NEAR(far, f * h.R, 1e-3) << h.atom;
  }

  // Carved: inside the peg-hole radius nothing rises above the hole's floor.
  u.bool_carv_cyl->setChecked(true);
  const VrmlFile carved = readVrml(r.make("carved.wrl"));
  ASSERT_TRUE(carved.error.empty()) << carved.error;
  const double g = u.cylinder_radius->value(), depth = u.cylinder_depth->value();
  for (const Hyd& h : hs) {
    const double floor = f * h.R * std::sqrt(1 - (g / h.R) * (g / h.R)) - depth;
    int onFloor = 0;
    for (const arma::vec3& p : usedPoints(carved.shapes[std::size_t(h.atom)])) {
      const double v = arma::dot(p - h.centre, h.away);
      const double rho = arma::norm((p - h.centre) - v * h.away);
      if (v <= 0 || rho >= g - 1e-3) continue;
      EXPECT_LE(v, floor + 1e-3) << h.atom;
      if (std::fabs(v - floor) < 1e-3) ++onFloor;
    }
    EXPECT_GT(onFloor, 0) << h.atom;
  }

  // Shells alone: every piece followed by its white inner wall at R - t,
  // facing the centre.
  for (QCheckBox* b : {u.bool_flat_h, u.bool_flat_n, u.bool_flat_o, u.bool_carv_cyl, u.bool_poles_orientation})
    b->setChecked(false);
  u.bool_make_shell->setChecked(true);
  const VrmlFile shell = readVrml(r.make("shell.wrl"));
  ASSERT_TRUE(shell.error.empty()) << shell.error;
  ASSERT_EQ(int(shell.shapes.size()), 2 * n);
  const double t = u.shell_thickness->value();
  for (int a = 0; a < n; ++a) {
    SCOPED_TRACE(a);
    const VrmlShape& in = shell.shapes[std::size_t(2 * a + 1)];
    expectWellFormed(in);
    EXPECT_LT(arma::norm(in.colour - arma::vec3{1, 1, 1}), 1e-9);
    const arma::vec3 c = centreOf(mol->getAtom(a), 1.0);
    for (const arma::vec3& p : in.points) ASSERT_NEAR(arma::norm(p - c), mol->getAtom(a)->getVdwRad() - t, 2e-4);
    int outward = 0;
    for (std::size_t k = 0; k < in.faces.size(); ++k)
      if (arma::dot(in.normals[k], in.faceCentroid(k) - c) >= 0) ++outward;
    EXPECT_EQ(outward, 0);
  }
  int duplicates = 0;
  for (const std::string& c : shell.comments)
    if (c.rfind("#DUPLICATE of atom ", 0) == 0 && c.back() == ' ') ++duplicates;
  EXPECT_EQ(duplicates, n);
}

// The neighbour cells only skip pairs too far apart to overlap: on a tiled
// L-alanine the smooth deletion (where the order of the neighbours matters)
// leaves every point where the scan of all pairs leaves it.
TEST(VrmlMolecule, NeighbourCellsGiveThePlainScansResult) {
  QTemporaryDir dir;
  std::unique_ptr<Molecule> mol(
      Molecule::readZerna(viewerbench::tiledAlanine(dir.path(), 3, 2, 3).toLocal8Bit().constData()));
  ASSERT_EQ(mol->getNbAtoms(), 13 * 18);
  MakeVRMLdialog d(nullptr, nullptr);
  d.molecule = mol.get();
  d.latitudes = 12;
  d.longitudes = 24;
  d.smoothDelInt = true;
  d.scale = 1.3f;
  VrmlMeshes meshes[2];
  QList<float> angles[2];
  for (int pass = 0; pass < 2; ++pass) {
    for (int a = 0; a < mol->getNbAtoms(); ++a) {
      VrmlSphereSpec s;
      s.centre = mol->getAtom(a)->getCoords() * d.scale;
      s.radius = mol->getAtom(a)->getVdwRad() * d.scale;
      VrmlRings outer, inner;
      vrmlBuildSphere(s, d.latitudes, d.longitudes, outer, inner);
      meshes[pass] << outer;
      angles[pass] << 0.0f;
    }
    if (pass == 0) d.buildNeighbourCells();
    else d.dropNeighbourCells();
    for (int a = 0; a < mol->getNbAtoms(); ++a) d.del_int(a, meshes[pass], angles[pass], false);
  }
  EXPECT_EQ(angles[0], angles[1]);
  int moved = 0, removed = 0;
  for (int a = 0; a < mol->getNbAtoms(); ++a)
    for (int r = 0; r <= d.latitudes; ++r)
      for (int j = 0; j <= d.longitudes; ++j) {
        const dPoint3D& p = meshes[0][a][r][j];
        const dPoint3D& q = meshes[1][a][r][j];
        ASSERT_EQ(p.present, q.present);
        ASSERT_TRUE(arma::all(p.pos == q.pos)) << a << " " << r << " " << j;
        removed += !p.present;
        const arma::fvec3 c = mol->getAtom(a)->getCoords() * d.scale;
        if (std::fabs(arma::norm(p.pos - c) - mol->getAtom(a)->getVdwRad() * d.scale) > 1e-3f) ++moved;
      }
  EXPECT_GT(removed, 0);
  EXPECT_GT(moved, 0);
}

// A second reader: VTK's VRML importer sees the same shapes, points,
// polygons and areas as the test reader in a surface file and in a
// molecule file.
TEST(VrmlIndependentReader, VtkSeesTheSameShapes) {
  VrmlRun r;
  auto m = makeMap({6, 6, 6, 90, 90, 90}, {40, 40, 40}, {0, 0, 0}, {39, 39, 39}, [](const arma::fvec3& p) {
    const arma::vec3 d = arma::conv_to<arma::vec>::from(p) - arma::vec3{3, 3, 3};
    return std::exp(-arma::dot(d, d) / 2);
  });
  map3d* map = m.get();
  r.view->loadmap("sphere", "TOPO", m.release());
  r.view->setCurrentmap(0);
  map->buildSurface(0, 0.5f);
  map->showSurface[0] = true;
  r.d->ui.saveSurfaceRadio->setChecked(true);
  const QString surface = r.make("surface.wrl");
  r.d->ui.saveMoleculeRadio->setChecked(true);
  r.d->ui.p_latitude->setValue(12);
  const QString molecule = r.make("molecule.wrl");
  for (const QString& path : {surface, molecule}) {
    SCOPED_TRACE(path.toStdString());
    const VrmlFile ours = readVrml(path);
    ASSERT_TRUE(ours.error.empty()) << ours.error;
    const std::vector<VtkShape> theirs = readWithVtk(path);
    ASSERT_EQ(theirs.size(), ours.shapes.size());
    for (std::size_t k = 0; k < theirs.size(); ++k) {
      EXPECT_EQ(theirs[k].points, int(ours.shapes[k].points.size())) << k;
      EXPECT_EQ(theirs[k].polygons, int(ours.shapes[k].faces.size())) << k;
      EXPECT_NEAR(theirs[k].area, ours.shapes[k].area(), 1e-6 * ours.shapes[k].area()) << k;
    }
  }
}

// Corner merging on small fixtures: equal corners (0 and -0 alike) become
// one point with its first normal, a last-bit difference does not, and the
// file order groups equal x in the order the x values were first met.
TEST(VrmlSurface, CornersMergeExactlyAndGroupByX) {
  const float nextTo1 = std::nextafter(1.0f, 2.0f);
  // Two triangles sharing the edge (1,0,0)-(0,1,0), then one whose corner
  // differs from (1,0,0) in the last bit of x.
  const std::vector<float> t = {
      0, 0, 0, 0, 0, 1,  1, 0, 0, 0, 0, 2,  0, 1, 0, 0, 0, 3,
      1, 0, -0.0f, 9, 9, 9,  0, 1, 0, 9, 9, 9,  1, 1, 0, 0, 0, 4,
      nextTo1, 0, 0, 0, 0, 5,  0, 0, 0, 9, 9, 9,  1, 1, 0, 9, 9, 9,
      7, 7};  // a partial triangle, ignored
  const VrmlMergedSurface m = vrmlMergeCorners(t);
  ASSERT_EQ(m.triangles, 3u);
  ASSERT_EQ(m.points.size(), 5u);
  EXPECT_FLOAT_EQ(m.normals[1](2), 2.0f);  // first met, not the later 9s
  // First-met x values: 0, 1, 1+ulp -> groups {p0, p2}, {p1, p3}, {p4}.
  EXPECT_EQ(m.written, (std::vector<int>{0, 2, 1, 3, 4}));
  EXPECT_EQ(m.cornerIndex, (std::vector<int>{0, 2, 1, 2, 1, 3, 4, 0, 3}));
}

// Every stage at the panel's defaults (smooth cuts, flats, holes, pole
// orientation) plus shells: each piece stays a valid face set of finite
// points with one unit normal per face, and the oxygens are flattened away
// from their carbon.
TEST(VrmlPhysicalModel, DefaultKitIsWellFormed) {
  VrmlRun r;
  Molecule* mol = r.mol();
  const int n = mol->getNbAtoms();
  r.d->ui.p_latitude->setValue(20);
  const VrmlFile plain = readVrml(r.make("plain.wrl"));
  ASSERT_TRUE(plain.error.empty()) << plain.error;
  r.d->ui.physicalModel->click();
  r.d->ui.bool_make_shell->setChecked(true);
  const VrmlFile f = readVrml(r.make("kit.wrl"));
  ASSERT_TRUE(f.error.empty()) << f.error;
  ASSERT_EQ(int(f.shapes.size()), 2 * n);
  int oxygens = 0;
  for (int a = 0; a < n; ++a) {
    for (int k = 0; k < 2; ++k) {
      const VrmlShape& s = f.shapes[std::size_t(2 * a + k)];
      SCOPED_TRACE(2 * a + k);
      expectWellFormed(s);
      EXPECT_FALSE(s.normalPerVertex);
      EXPECT_GT(s.faces.size(), 50u);
      for (const arma::vec3& p : s.points) ASSERT_TRUE(p.is_finite());
      for (const arma::vec3& v : s.normals) EXPECT_NEAR(arma::norm(v), 1.0, 1e-3);
    }
    if (mol->getAtom(a)->getChem() != "O") continue;
    ++oxygens;
    // Away from its carbon the sphere reached R; the two flats and the
    // ridge between them now stop short of it.
    const arma::vec3 c = centreOf(mol->getAtom(a), 1.0);
    const arma::vec3 pole = arma::normalise(c - centreOf(mol->getLinkedAtoms(a)->at(1), 1.0));
    double farBefore = 0, farAfter = 0;
    for (const arma::vec3& p : usedPoints(plain.shapes[std::size_t(a)]))
      farBefore = std::max(farBefore, arma::dot(p - c, pole));
    for (const arma::vec3& p : usedPoints(f.shapes[std::size_t(2 * a)]))
      farAfter = std::max(farAfter, arma::dot(p - c, pole));
    EXPECT_NEAR(farBefore, mol->getAtom(a)->getVdwRad(), 5e-3);
    EXPECT_LT(farAfter, farBefore - 0.2);
  }
  EXPECT_EQ(oxygens, 2);
}
