// GL drawing of the scene objects whose lists the view compiles: critical
// points and bond paths, radial basins, influence areas, bundles, the
// protein cartoon, electric-moment glyphs, and the tiled snapshot. Each
// takes what it draws and the settings it needs, so the view's builders
// stay thin and the drawing can be exercised on its own.
#pragma once

#include <armadillo>

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

#include <GL/glu.h>

#include "viewer/ViewerDrawGeometry.h"

class Criticalpoint;
class map3d;

namespace qglviewer {
class Camera;
}

namespace drawscene {

// ---- displacement ellipsoids

// Semi-axes c sqrt(lambda_i) along e0, e1 and e2' = e0 x e1 (right-handed).
struct EllipsoidShape {
  arma::fvec3 centre;
  arma::fvec3 semiAxes;
  qglviewer::Quaternion rotation;
  arma::fvec3 e0, e1, e2;
};
EllipsoidShape ellipsoidShape(const arma::fvec3& centre, const arma::fvec3& eigenvalues,
                              const arma::fvec3& e0, const arma::fvec3& e1, float c);
// The ellipsoid in `colour`: a unit sphere rotated and scaled.
void drawEllipsoid(const EllipsoidShape& e, const QColor& colour, int res, GLUquadric* q);
// Its three principal sections as thin rings 0.02 wide.
void drawEllipsoidSections(const EllipsoidShape& e, int res, GLUquadric* q);

// ---- critical points

// Spheres (or stars in line style 0) at the shown points of shown kinds;
// points carrying an ellipsoid or axes flag are left to their own list.
void drawCps(const QList<Criticalpoint*>& cps, const bool show[10], int viewMode, float size, GLUquadric* q);
// Both halves of each shown path as line strips.
void drawBps(const QList<Criticalpoint*>& cps, const bool show[10], float thickness, float lineWidth);

// ---- basins, influence areas, bundles

// The colour rule of a basin number: 0 by atom (palette beyond the atoms),
// 1 random, otherwise the single colour.
struct BasinColouring {
  int mode = 2;
  QColor single;
  QList<QColor> palette;                    // the view's named colours
  std::function<QColor(int)> atomColour;    // colour of atom i
  int atomCount = 0;
  QColor of(int basin) const;
};

struct RadialStyle {
  BasinColouring colouring;
  int transparency = 100;  // percent opacity
  GLenum shading = GL_SMOOTH;
  GLenum polygonMode = GL_FILL;
  bool showNormals = false;
  QColor normalsColour;
};

// Triangles of each basin in one colour a basin. Returns false when there
// is no basin.
bool drawRadialBasins(const QHash<int, QList<arma::fvec3>>& basins, int d, const RadialStyle& style);
// Triangles coloured by the neighbouring basin's tag, with the colour legend
// written to standard output. A triangle whose tag has no colour (outside
// the colour list, or no tag at a corner) is skipped.
bool drawRadialBasins(const QHash<int, QList<arma::fvec3>>& basins, const QHash<int, QList<int>>& tags, int d,
                      const RadialStyle& style);

struct LineStyle {
  BasinColouring colouring;
  int transparency = 100;
  int pointSize = 100;  // hundredths of a pixel
  int lineWidth = 100;  // hundredths of a pixel
  int density = 10;     // L
};

// Grid points of the map tagged with one of the basins, as dots.
void drawInfluenceDots(const map3d& map, const QList<int>& basins, const LineStyle& style);
// Gradient-line fans from the critical point named by each basin number.
// A basin no point's label names has no start and is skipped.
void drawInfluenceLines(const map3d& map, const QList<int>& basins, const QList<Criticalpoint*>& cps,
                        const LineStyle& style);
// Stored bundle lines as segments.
void drawBundles(const QList<QList<colored_fvec3>>& bundles, int transparency, int lineWidth);

// ---- protein cartoon

// Quads joining consecutive rings of each tube, each ring's colour.
void drawCartoon(const QList<drawgeom::CartoonTube>& tubes);

// ---- electric moments

struct MomentGlyph {
  QString kind;  // "dipo" or "quad"
  bool shown = true;
  QColor colour;
  double radius = 0.05, scale = 1.0;
  arma::vec3 origin{arma::fill::zeros}, p1{arma::fill::zeros}, p2{arma::fill::zeros}, p3{arma::fill::zeros};
  double q1 = 0, q2 = 0, q3 = 0;
  bool eigenvectors = true, tensor = false;
};
// One moment: a dipole's arrow, a quadrupole's axis arrows and tensor glyph.
void drawMoment(const MomentGlyph& m, GLUquadric* q);

// ---- snapshot

// Renders a W x H picture in tiles at three times the resolution through a
// framebuffer object of the current context, each tile under its own part of
// the camera's frustum, filtered down. `drawFrame` draws the scene with the
// model-view matrix loaded. A null image when the picture cannot be made.
QImage renderTiledSnapshot(int W, int H, const qglviewer::Camera& camera, const std::function<void()>& drawFrame,
                           const QColor& background);

}  // namespace drawscene
