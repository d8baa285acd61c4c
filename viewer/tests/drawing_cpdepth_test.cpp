// Critical points away from the molecule in the running viewer: a point
// on the centre of symmetry at the cell's origin, seen from the origin's
// side, and one far behind the molecule lie outside the depth range the
// framing gives the molecule's own atoms; once their file is read, every
// point is drawn where it projects, in either drawing style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "projection_support.h"
#include "window_support.h"

namespace cp_depth {

void settle(int n = 20) {
  for (int k = 0; k < n; ++k) QApplication::processEvents();
}

// Hand-made SO2 (S=O 1.44 A, 120 degrees) in P -1, its sulphur at
// 0.2 0.2 0.2 of a 9 A cube: the inversion centre at the origin lies
// 3.5 to 3.7 A from the molecule's centre.
const char *const kCif =
    "data_so2\n_cell_length_a 9.0\n_cell_length_b 9.0\n_cell_length_c 9.0\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
    "_symmetry_space_group_name_H-M 'P -1'\n"
    "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
    "S1 S 0.20000 0.20000 0.20000 0.02\nO1 O 0.36000 0.20000 0.20000 0.02\n"
    "O2 O 0.12000 0.33856 0.20000 0.02\n";

// The writer's record of a ring point at fractions f (the cell is a 9 A
// cube: Cartesian = 9 f).
QString record(const QString &id, const arma::fvec3 &f) {
  const arma::fvec3 x = 9.0f * f;
  QString head = QString::asprintf("%-6s %7.4f %7.4f %7.4f    %9.4f %9.4f %9.4f", qPrintable(id), f(0), f(1), f(2),
                                   x(0), x(1), x(2));
  head += "    1 S1       1 O1     sym55501    (3,+1)  Seeded          sym1 55501\n";
  return head + id +
         "     DEN=  6.106E-03  lapl(DEN)=  1.704E-02    lambda123=  1.603E-02  4.843E-03 -3.835E-03  "
         "ellip.=    2.31\n" +
         id +
         "    Eigen_Vectors_abc(fractional):   -0.0679  0.0764  0.0373    0.0459 -0.0540  0.0845    0.0807  "
         "0.0950  0.0180\n! cycle CP  (no bond path)\n";
}



double distance(const qglviewer::Vec &a, const arma::fvec3 &b) {
  return (a - qglviewer::Vec(b(0), b(1), b(2))).norm();
}

struct Spot {
  const char *id;
  arma::fvec3 fractions;
  const char *where;  // before the file was read
};

// On the line of sight, nearer than the near plane; behind the molecule,
// beyond the far plane and off the line of sight; next to the molecule.
const Spot kSpots[] = {{"cp1", {0.0f, 0.0f, 0.0f}, "near"},
                       {"cp2", {0.8068f, 0.5712f, 0.5341f}, "far"},
                       {"cp3", {0.2830f, 0.3175f, 0.0834f}, "inside"}};

}  // namespace cp_depth

class CriticalPointsOutsideTheMolecule : public ::testing::TestWithParam<int> {};

TEST_P(CriticalPointsOutsideTheMolecule, DrawnWhereTheyProject) {
  using namespace cp_depth;
  const int style = GetParam();
  QTemporaryDir dir;
  const QString home = dir.path() + "/home";
  QDir().mkpath(home + "/.config/zerna");
  writeText(home + "/.config/zerna/zerna.ini",
            QString("FILE  TABL  ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE  WAVE  " + ZERNA_DATA_DIR + "/WAVEF\n");
  writeText(dir.path() + "/so2.cif", kCif);
  int status = 0;
  const std::string out = runIn(dir.path(),
                                "HOME='" + home.toStdString() + "' '" + std::string(IZERNA_EXE) +
                                    "' so2.cif C so2.par NONE < /dev/null",
                                &status);
  ASSERT_EQ(status, 0) << out;
  QString cps = "!  CPs of molecular file:so2.par\n! CPs and Laplacian of function: DEN\n"
                "! CP         XYZ fractional         XYZ orthogonal               bonded atoms\n\n";
  for (const Spot &s : kSpots) cps += record(s.id, s.fractions);
  writeText(dir.path() + "/cp.dat", cps);

  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", dir.path() + "/so2.par"});
  Interface *w = v.window;
  Viewer *view = w->getViewer();
  ASSERT_NE(w->getMolecule(), nullptr);
  view->changeViewMode(style);
  // The model turned so that the cell's origin faces the user, framed again.
  qglviewer::Camera *cam = view->camera();
  const qglviewer::Vec centre = cam->sceneCenter();
  cam->setPosition(0.5 * centre);
  view->fitCameraToMol();
  settle();
  const double nearMargin = cam->zClippingCoefficient(), radius = cam->sceneRadius();
  for (const Spot &s : kSpots) {
    const double d = distance(centre, 9.0f * s.fractions);
    if (std::string(s.where) == "near") {
      EXPECT_GT(d, nearMargin + 0.5) << s.id;
      EXPECT_LT(d, radius - 0.5) << s.id;  // in front of the camera
    } else if (std::string(s.where) == "far") {
      EXPECT_GT(d, radius + 0.5) << s.id;
    } else {
      EXPECT_LT(d, nearMargin - 0.5) << s.id;
    }
  }

  w->loadCriticalPoints(dir.path() + "/cp.dat");
  view->changeBackgroundColor(Qt::black);
  view->hideAllAtoms();
  view->setAtomsDisplayList();
  view->update();
  settle();
  const QList<Criticalpoint *> read = view->getCpLists();
  ASSERT_EQ(read.size(), 3);
  const QImage img = view->grabFramebuffer();
  for (int k = 0; k < 3; ++k) {
    const Criticalpoint *cp = read[k];
    ASSERT_EQ(cp->name.toStdString(), kSpots[k].id);
    EXPECT_LT(arma::norm(cp->position - 9.0f * kSpots[k].fractions), 1e-3f) << kSpots[k].id;
    const QPoint p = project(*view, cp->position);
    ASSERT_TRUE(img.rect().adjusted(2, 2, -2, -2).contains(p)) << kSpots[k].id;
    const QColor seen = brightestAround(img, p);
    if (style == 0) {
      // A star in smoothed lines: its full colour on the projection or next to it.
      EXPECT_EQ(seen.name().toStdString(), cp->color.name().toStdString()) << kSpots[k].id << " " << kSpots[k].where;
    } else {
      // A lit sphere: the point's hue, brighter than the background.
      EXPECT_GT(seen.value(), 60) << kSpots[k].id << " " << kSpots[k].where;
      EXPECT_NEAR(seen.hslHue(), cp->color.hslHue(), 20) << kSpots[k].id << " " << kSpots[k].where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, CriticalPointsOutsideTheMolecule, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "Balls" : "Lines"; });
