// Geometry behind the scene's display lists, free of GL so that it can be
// checked and timed on its own: ellipsoid scale, basin quads and their
// neighbour colouring, gradient-line fans through a map, the cartoon's
// cross-sections and frames, and the snapshot's tiles.
#pragma once

#include <armadillo>

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

#include <array>

#include <QGLViewer/frame.h>
#include <QGLViewer/quaternion.h>

#include "molecule/AminoAcid.h"
#include "viewer/ViewerTypes.h"

class map3d;
class Molecule;

namespace drawgeom {

// Semi-axis factor of a displacement ellipsoid at probability P (percent).
// The straight line c(P) = 0.021 P + 0.53 is what users of the program have
// always seen (1.58 at 50 %, where the exact 3D quantile is 1.5382); keeping
// it keeps pictures comparable with older ones.
inline float ellipsoidScale(int probability) { return float(probability) * 0.021f + 0.53f; }

// The rotation carrying x, y, z onto the given orthonormal basis.
qglviewer::Quaternion basisRotation(const arma::fvec3& x, const arma::fvec3& y, const arma::fvec3& z);

// ---- radial basins: rings of d surface points

// Quads of a basin of n points in rings of d: n - d - 1 of them (none when
// fewer than d + 2 points).
int basinQuadCount(int n, int d);
// Corner indices P0..P3 of quad i; the last point of a ring joins its first.
std::array<int, 4> basinQuadCorners(int i, int d);
// The neighbour tag a triangle with corner tags (x, y, z) is coloured by in
// basin `own`; -2 is the empty tag and `fallback` replaces it. Returns -2
// when the triangle takes no colour.
int neighbourTag(int x, int y, int z, int own, int fallback);

// Basin numbers named by a critical point label of the in-viewer search:
// "4" gives 4, "4-7" gives 4 and 7, anything else nothing.
QList<int> basinNumbersOfLabel(const QString& label);

// ---- gradient lines

// Direction t, k of a fan of density L (t = 0..L, k = 0..L-1).
arma::fvec3 fanDirection(int t, int k, int L);

struct GradientLine {
  QList<arma::fvec3> points;  // the positions reached, in order
  arma::fvec3 end;            // where the walk stopped (may be outside the map)
};

// Follows the map's normalised gradient (tricubic, volume-checked) from
// start + 0.1 u by `step` angstrom a step, up to 9999 steps; stops at a
// turn sharper than minCosine, a vanishing gradient or the map border.
GradientLine traceGradientLine(const map3d& map, const arma::fvec3& start, const arma::fvec3& u, float step,
                               float minCosine);
// The (L + 1) L lines of a fan in the order t then k. Lines are independent,
// so they are traced by several threads; the result does not depend on it.
QVector<GradientLine> traceGradientFan(const map3d& map, const arma::fvec3& start, float step, int L,
                                       float minCosine);
// The lines of a fan from `start` (sharp turns stop them at cosine 0.3) that
// end within 0.2 angstrom of `target`.
QList<GradientLine> primaryBundle(const map3d& map, const arma::fvec3& start, const arma::fvec3& target, float step,
                                  int L);

// ---- protein cartoon

// A closed cross-section in the plane z = 0 of a frame.
class Form {
 public:
  static constexpr int kPoints = 12;
  std::array<arma::vec3, kPoints> points;
  std::array<arma::vec3, kPoints> normals;
  QChar shape;
};

// Ellipse of semi-axis b along X and a along Y, 12 corners counter-clockwise
// from +X, with outward normals.
class EllipseForm : public Form {
 public:
  EllipseForm(float a, float b);
};

// Radii and colours of the four kinds (index SEC_STRUCT), and the smoothing.
struct CartoonStyle {
  float smallRadius[4];
  float bigRadius[4];
  QColor colour[4];
  int smoothing = 10;
};

// One chain's tube: 12 corners and normals a ring (ring k at 12k..12k+11)
// and one colour a ring.
struct CartoonTube {
  std::vector<arma::vec3> points;
  std::vector<arma::vec3> normals;
  QList<QColor> colours;
};

// Assigns the molecule's secondary structure and samples one frame list per
// chain; a chain without a C-alpha triple is logged and left out. The
// smoothing must be at least 1.
QList<QList<SsFrame>> buildCartoonFrames(Molecule& mol, int smoothing, double helixMargin, double sheetMargin);
// The rings of every chain, with sheet arrow heads narrowing over half a
// residue step.
QList<CartoonTube> buildCartoonTubes(const QList<QList<SsFrame>>& chains, const CartoonStyle& style);

// ---- snapshot tiles

struct SnapshotTiles {
  int w = 0, h = 0;    // tile size in the written image
  int nx = 0, ny = 0;  // columns and rows
};
// Rendered pixels per written pixel, along each side.
constexpr int kSnapshotOversampling = 3;
// Tiles of a W x H snapshot oversampled kSnapshotOversampling times.
SnapshotTiles snapshotTiles(int W, int H);

}  // namespace drawgeom
