/*
 * Issues the fixed-function OpenGL calls for ellipsoids, critical points, basins, influence dots
 * and lines, bundles, the cartoon and electric moments, and renders the tiled snapshot. Shapes
 * come from the caller or from drawgeom; the code here adds colour, lighting and line state. The
 * drawing functions need a current GL context, and several leave fixed state values behind instead
 * of restoring what they found. For a basin, quadsOf prepares the faces, basinTriangles fills them
 * and basinNormals draws on top. renderTiledSnapshot runs a drawing callback once per tile under a
 * projection of its own.
 */
#include "viewer/ViewerDrawScene.h"

#include <QDebug>
#include <QOpenGLFramebufferObject>
#include <QRandomGenerator>

#include <QGLViewer/camera.h>
#include <QGLViewer/qglviewer.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "maps/map3d.h"
#include "molecule/Criticalpoint.h"

namespace drawscene {

namespace {

const char* const kInfo = "<b><font color=#006600>INFO > </font></b>";
// Indexed by the same number as the palette in the printed legend, so text and picture agree only
// while the palette holds these twelve colours in this order.
const char* const kPaletteNames[12] = {"blue",    "white",    "red",   "darkYellow", "darkGreen", "magenta",
                                       "darkCyan", "green",   "yellow", "cyan",      "darkRed",   "darkMagenta"};

void colour4(const QColor& c, float alpha) { glColor4f(float(c.redF()), float(c.greenF()), float(c.blueF()), alpha); }
void vertex(const arma::fvec3& p) { glVertex3f(p(0), p(1), p(2)); }
void normal(const arma::fvec3& n) { glNormal3f(n(0), n(1), n(2)); }
// A zero vector comes back unchanged instead of being divided into NaNs.
arma::fvec3 normalised(const arma::fvec3& v) {
  const float l = arma::norm(v);
  return l > 0 ? arma::fvec3(v / l) : v;
}

void star(const arma::fvec3& p, float h) {
  glBegin(GL_LINES);
  for (int a = 0; a < 3; ++a) {
    arma::fvec3 e(arma::fill::zeros);
    e(a) = h;
    vertex(p - e);
    vertex(p + e);
  }
  glEnd();
}

// Adding 12 before the second modulo brings negative numbers into range: -2 becomes 10. A palette
// of five colours then takes entry 10 % 5 = 0. An empty palette gives white.
QColor paletteAt(const QList<QColor>& palette, int i) {
  return palette.isEmpty() ? QColor(Qt::white) : palette[((i % 12) + 12) % 12 % palette.size()];
}

// Surface points of one basin with the quads' corners and face vectors.
struct Quad {
  std::array<int, 4> c;
  // Both vectors point to the same side of the quad, and their length is the triangle's area. For
  // a unit square P0 (0, 0), P1 (1, 0), P2 (1, 1), P3 (0, 1), each is (0, 0, 0.5).
  arma::fvec3 a, b;  // half cross products of triangles A and B
};

QList<Quad> quadsOf(const QList<arma::fvec3>& pts, int d) {
  QList<Quad> out;
  const int n = pts.size();
  // The count keeps the largest corner, i + d + 1, within the list: 12 points in rings of 4 give i
  // up to 6 and corner 11. It is also 0 for d < 1, which keeps basinQuadCorners from dividing by
  // zero.
  for (int i = 0; i < drawgeom::basinQuadCount(n, d); ++i) {
    Quad q;
    q.c = drawgeom::basinQuadCorners(i, d);
    bool inside = true;
    for (int k : q.c) inside = inside && k >= 0 && k < n;
    if (!inside) continue;
    const arma::fvec3 &P0 = pts[q.c[0]], &P1 = pts[q.c[1]], &P2 = pts[q.c[2]], &P3 = pts[q.c[3]];
    q.a = 0.5f * arma::cross(P1 - P0, P3 - P0);
    q.b = 0.5f * arma::cross(P3 - P2, P1 - P2);
    out << q;
  }
  return out;
}

// One basin's triangles; colourOf gives each triangle's colour index into
// `colours` (-1: not drawn). Triangles are A = (P0, P1, P3), B = (P2, P3, P1).
void basinTriangles(const QList<arma::fvec3>& pts, const QList<Quad>& quads, const RadialStyle& style,
                    const std::function<int(const Quad&, bool)>& colourOf, const QList<QColor>& colours) {
  // The percentage is used directly as alpha, so 100 is opaque and 30 gives 0.3.
  const float alpha = float(style.transparency) / 100.f;
  glEnable(GL_LIGHTING);
  glPolygonMode(GL_FRONT_AND_BACK, style.polygonMode);
  // Any shading value other than GL_FLAT takes the smooth path.
  const bool flat = style.shading == GL_FLAT;
  glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
  glBegin(GL_TRIANGLES);
  if (flat) {
    for (const Quad& q : quads)
      for (bool second : {false, true}) {
        const int ci = colourOf(q, second);
        if (ci < 0) continue;
        colour4(colours[ci], alpha);
        if (!second) {
          normal(normalised(q.a));
          vertex(pts[q.c[0]]), vertex(pts[q.c[1]]), vertex(pts[q.c[3]]);
        } else {
          normal(normalised(q.b));
          vertex(pts[q.c[2]]), vertex(pts[q.c[3]]), vertex(pts[q.c[1]]);
        }
      }
  } else {
    // Smooth shading needs two passes, since a point's normal is complete only after every drawn
    // triangle around it has been added. Undrawn triangles add nothing. The face vectors are not
    // normalised first, so larger triangles weigh more.
    std::vector<arma::fvec3> acc(std::size_t(pts.size()), arma::fvec3(arma::fill::zeros));
    struct Rec {
      int point, colour;
    };
    std::vector<Rec> recs;
    for (const Quad& q : quads)
      for (bool second : {false, true}) {
        const int ci = colourOf(q, second);
        if (ci < 0) continue;
        const std::array<int, 3> t =
            second ? std::array<int, 3>{q.c[2], q.c[3], q.c[1]} : std::array<int, 3>{q.c[0], q.c[1], q.c[3]};
        // The common factor only scales the sums and disappears when they are normalised.
        const arma::fvec3 f = (second ? q.b : q.a) / 6.f;
        for (int k : t) {
          acc[std::size_t(k)] += f;
          recs.push_back({k, ci});
        }
      }
    // Records come in threes in triangle order, which is what GL_TRIANGLES relies on; a point
    // shared by triangles of different colours is emitted once with each.
    for (const Rec& r : recs) {
      colour4(colours[r.colour], alpha);
      normal(normalised(acc[std::size_t(r.point)]));
      vertex(pts[r.point]);
    }
  }
  glEnd();
  glShadeModel(GL_SMOOTH);
  glDisable(GL_LIGHTING);
}

// Draws each face vector from its triangle's centroid, so the line's length shows the triangle's
// area. Called after basinTriangles, which has switched lighting off, so the lines take the plain
// colour.
void basinNormals(const QList<arma::fvec3>& pts, const QList<Quad>& quads, const RadialStyle& style) {
  if (!style.showNormals) return;
  glColor3f(float(style.normalsColour.redF()), float(style.normalsColour.greenF()),
            float(style.normalsColour.blueF()));
  glBegin(GL_LINES);
  for (const Quad& q : quads) {
    const arma::fvec3 ca = (pts[q.c[0]] + pts[q.c[1]] + pts[q.c[3]]) / 3.f;
    const arma::fvec3 cb = (pts[q.c[1]] + pts[q.c[2]] + pts[q.c[3]]) / 3.f;
    vertex(ca), vertex(arma::fvec3(ca + q.a));
    vertex(cb), vertex(arma::fvec3(cb + q.b));
  }
  glEnd();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

}  // namespace

// ---- displacement ellipsoids

EllipsoidShape ellipsoidShape(const arma::fvec3& centre, const arma::fvec3& eigenvalues, const arma::fvec3& e0,
                              const arma::fvec3& e1, float c) {
  EllipsoidShape e;
  e.centre = centre;
  e.e0 = e0;
  e.e1 = e1;
  // The third axis is derived rather than passed in, so the basis is right-handed whatever sign
  // the third eigenvector had, as a rotation requires.
  e.e2 = arma::cross(e0, e1);
  // A negative eigenvalue is raised to 0 and flattens that axis instead of giving NaN. With c =
  // 1.58, an eigenvalue of 0.04 gives 1.58 * 0.2 = 0.316.
  for (int k = 0; k < 3; ++k) e.semiAxes(k) = c * std::sqrt(std::max(0.f, eigenvalues(k)));
  e.rotation = drawgeom::basisRotation(e.e0, e.e1, e.e2);
  return e;
}

void drawEllipsoid(const EllipsoidShape& e, const QColor& colour, int res, GLUquadric* q) {
  glPushMatrix();
  glColor3f(float(colour.redF()), float(colour.greenF()), float(colour.blueF()));
  // GL applies these to the vertices in reverse: the unit sphere is scaled along its own axes,
  // then rotated, then moved. Another order would shear the ellipsoid or displace it.
  glTranslatef(e.centre(0), e.centre(1), e.centre(2));
  glMultMatrixd(e.rotation.matrix());
  glScalef(e.semiAxes(0), e.semiAxes(1), e.semiAxes(2));
  gluSphere(q, 1.0, res, res);
  glPopMatrix();
}

namespace {

void sectionRing(const arma::fvec3& origin, const qglviewer::Quaternion& r, float sx, float sy, int res,
                 GLUquadric* q) {
  glPushMatrix();
  glTranslatef(origin(0), origin(1), origin(2));
  glMultMatrixd(r.matrix());
  // The band is 0.02 high and starts at -0.015, so it spans -0.015 to 0.005 and crosses the
  // section plane.
  glTranslatef(0.f, 0.f, -0.015f);
  glScalef(sx, sy, 1.f);
  gluCylinder(q, 1.0, 1.0, 0.02, res, 1);
  glPopMatrix();
}

}  // namespace

// Each ring takes the axes in cyclic order, which keeps its basis right-handed, and its two radii
// must follow the first two axes of that basis. The extra 0.001 holds the band just outside the
// ellipsoid's surface, where it is not lost in the depth test.
void drawEllipsoidSections(const EllipsoidShape& e, int res, GLUquadric* q) {
  const arma::fvec3& s = e.semiAxes;
  sectionRing(e.centre, drawgeom::basisRotation(e.e0, e.e1, e.e2), s(0) + 0.001f, s(1) + 0.001f, res, q);
  sectionRing(e.centre, drawgeom::basisRotation(e.e2, e.e0, e.e1), s(2) + 0.001f, s(0) + 0.001f, res, q);
  sectionRing(e.centre, drawgeom::basisRotation(e.e1, e.e2, e.e0), s(1) + 0.001f, s(2) + 0.001f, res, q);
}

// ---- critical points

void drawCps(const QList<Criticalpoint*>& cps, const bool show[10], int viewMode, float size, GLUquadric* q) {
  for (const Criticalpoint* cp : cps) {
    if (!cp->shown || cp->axesShown || cp->ellipsoidShown) continue;
    // The range test must come first because kind indexes show. Entries 0 to 4 switch the points
    // and 5 to 9 the paths in drawBps.
    if (cp->kind < 0 || cp->kind > 4 || !show[cp->kind]) continue;
    glColor3f(float(cp->color.redF()), float(cp->color.greenF()), float(cp->color.blueF()));
    if (viewMode != 0) {
      glEnable(GL_LIGHTING);
      glPushMatrix();
      glTranslatef(cp->position(0), cp->position(1), cp->position(2));
      gluSphere(q, double(size), 16, 16);
      glPopMatrix();
      glDisable(GL_LIGHTING);
    } else {
      star(cp->position, 0.15f);
    }
  }
}

void drawBps(const QList<Criticalpoint*>& cps, const bool show[10], float thickness, float lineWidth) {
  glLineWidth(thickness);
  for (const Criticalpoint* cp : cps) {
    glColor3f(float(cp->pathColor.redF()), float(cp->pathColor.greenF()), float(cp->pathColor.blueF()));
    if (!cp->pathShown || cp->kind < 0 || cp->kind > 4 || !show[5 + cp->kind]) continue;
    // The halves are separate strips, so no segment joins the end of one to the start of the
    // other.
    for (const QList<arma::fvec3>* half : {&cp->path1, &cp->path2}) {
      glBegin(GL_LINE_STRIP);
      for (const arma::fvec3& p : *half) vertex(p);
      glEnd();
    }
  }
  glLineWidth(lineWidth);
}

// ---- basins

QColor BasinColouring::of(int basin) const {
  // Mode 0 prefers the atom's colour and falls back to the palette when the number is no atom
  // index or no callback is set. Mode 1 draws a new random colour on every call, so a caller that
  // wants one colour per basin must keep the result. Other modes give the single colour.
  if (mode == 0) {
    if (basin >= 0 && basin < atomCount && atomColour) return atomColour(basin);
    return paletteAt(palette, basin);
  }
  if (mode == 1) return paletteAt(palette, int(QRandomGenerator::global()->bounded(1 << 30)));
  return single;
}

bool drawRadialBasins(const QHash<int, QList<arma::fvec3>>& basins, int d, const RadialStyle& style) {
  // The basin surface is open to view from both sides, so back faces must be drawn. Culling is
  // switched on at the end whatever its state was before.
  glDisable(GL_CULL_FACE);
  const bool any = !basins.isEmpty() && d >= 1;
  if (!any) qCritical() << "Basin empty !";
  if (any)
    for (auto it = basins.constBegin(); it != basins.constEnd(); ++it) {
      const QList<Quad> quads = quadsOf(it.value(), d);
      // Asked once per basin, so that random colouring still gives the whole basin a single
      // colour.
      const QList<QColor> one{style.colouring.of(it.key())};
      basinTriangles(it.value(), quads, style, [](const Quad&, bool) { return 0; }, one);
      basinNormals(it.value(), quads, style);
    }
  glEnable(GL_CULL_FACE);
  return any;
}

bool drawRadialBasins(const QHash<int, QList<arma::fvec3>>& basins, const QHash<int, QList<int>>& tags, int d,
                      const RadialStyle& style) {
  glDisable(GL_CULL_FACE);
  const bool any = !basins.isEmpty() && d >= 1;
  if (!any) qCritical() << "Basin empty !";
  if (any)
    for (auto it = basins.constBegin(); it != basins.constEnd(); ++it) {
      const int own = it.key();
      const QList<int> t = tags.value(own);
      const std::set<int> distinct(t.begin(), t.end());
      // The greatest tag sets the size of the colour list, so that a tag can index it directly: M
      // = 5 makes six entries, 0 to 5. Without tags M is -1, the list stays empty and no triangle
      // is drawn.
      const int M = distinct.empty() ? -1 : *distinct.rbegin();
      printf("%s\nthe colors match to the basin : %d : \n", kInfo, own);
      QList<QColor> colours;
      auto D = distinct.begin();
      for (int k = 0; k <= M; ++k) {
        // Picks are independent, so two neighbours may receive the same colour.
        const int r = int(QRandomGenerator::global()->bounded(1 << 30)) % 12;
        colours << paletteAt(style.colouring.palette, r);
        if (D != distinct.end() && (*D == k || *D == -2)) {
          printf("%sThe %s color corresponds to the area between the basin %d and %d\n", kInfo, kPaletteNames[r], own,
                 *D);
          ++D;
        }
      }
      fflush(stdout);
      // Stands in for triangles whose three corners are all empty. With M = 0 it is -1, which
      // colourOf rejects.
      const int fallback = M - 1;
      // A corner without a tag, or a tag outside the colour list, leaves
      // its triangle undrawn.
      auto colourOf = [&](const Quad& q, bool second) {
        int Q[4];
        // All four corners are read before the triangle is chosen, so one corner without a tag
        // drops both triangles of the quad.
        for (int k = 0; k < 4; ++k) {
          if (q.c[std::size_t(k)] >= t.size()) return -1;
          Q[k] = t[q.c[std::size_t(k)]];
        }
        // Both calls pass Q[3] last, so where three tags differ, that corner's tag is preferred in
        // either triangle.
        const int R = second ? drawgeom::neighbourTag(Q[1], Q[2], Q[3], own, fallback)
                             : drawgeom::neighbourTag(Q[0], Q[1], Q[3], own, fallback);
        return R >= 0 && R < colours.size() ? R : -1;
      };
      const QList<Quad> quads = quadsOf(it.value(), d);
      basinTriangles(it.value(), quads, style, colourOf, colours);
      basinNormals(it.value(), quads, style);
    }
  glEnable(GL_CULL_FACE);
  return any;
}

void drawInfluenceDots(const map3d& map, const QList<int>& basins, const LineStyle& style) {
  const float alpha = float(style.transparency) / 100.f;
  const std::set<int> wanted(basins.begin(), basins.end());
  const int nx = map.nxyz[0], nxy = map.nxyz[0] * map.nxyz[1];
  glEnable(GL_LIGHTING);
  glPointSize(float(style.pointSize) / 100.f);
  glBegin(GL_POINTS);
  // The smaller of the two sizes keeps p valid for both the grid and the property records.
  const int size = std::min(map.getSize(), int(map.pointRecords.size()));
  for (int p = 0; p < size; ++p) {
    const MAP_PT_PROPERTIES r = map.PropertiesAt(p);
    QColor c;
    // The upward basin is tested first, so a point on wanted borders of both kinds takes the
    // upward colour.
    if (wanted.count(r.colorationUp) && r.borderUp) {
      c = style.colouring.of(r.colorationUp);
    } else if (wanted.count(r.colorationDown) && r.borderDown) {
      // In mode 0 a downward number goes straight to the palette, bypassing the atom colours that
      // of() would try first.
      c = style.colouring.mode == 0 ? paletteAt(style.colouring.palette, r.colorationDown)
                                    : style.colouring.of(r.colorationDown);
    } else {
      continue;
    }
    colour4(c, alpha);
    // Splits the linear index with x running fastest. With nx = 10 and ny = 20, p = 437 is x = 7,
    // y = 37 / 10 = 3 and z = 437 / 200 = 2.
    vertex(map.grid2orth(float(p % nx), float((p % nxy) / nx), float(p / nxy)));
  }
  glEnd();
  glDisable(GL_LIGHTING);
}

void drawInfluenceLines(const map3d& map, const QList<int>& basins, const QList<Criticalpoint*>& cps,
                        const LineStyle& style) {
  const float alpha = float(style.transparency) / 100.f;
  glLineWidth(float(style.lineWidth) / 100.f);
  for (int f : basins) {
    const Criticalpoint* start = nullptr;
    for (const Criticalpoint* cp : cps) {
      bool ok = false;
      const int v = cp->title.toInt(&ok);
      // The first match wins. A title that is not a plain integer counts as 0.
      if ((ok ? v : 0) == f) {
        start = cp;
        break;
      }
    }
    if (!start) {
      qWarning() << " No critical point is labelled" << f << ": its gradient lines are skipped";
      continue;
    }
    const QColor c = style.colouring.of(f);
    colour4(c, alpha);
    qDebug() << " basin colour" << c.red() << c.green() << c.blue();
    // The sign sets the direction of the walk: kind 4 climbs the gradient, the other kinds descend
    // it.
    const float step = start->kind == 4 ? 0.05f : -0.05f;
    for (const drawgeom::GradientLine& l :
         drawgeom::traceGradientFan(map, start->position, step, style.density, 0.5f)) {
      glBegin(GL_LINES);
      for (int j = 0; j < l.points.size(); ++j) {
        vertex(l.points[j]);
        // GL_LINES takes vertices in pairs, so inner points are sent twice. Four points send 0, 1,
        // 1, 2, 2, 3, 3: segments 0-1, 1-2 and 2-3, while GL ignores the unpaired last vertex.
        if (j > 0) vertex(l.points[j]);
      }
      glEnd();
    }
  }
}

void drawBundles(const QList<QList<colored_fvec3>>& bundles, int transparency, int lineWidth) {
  const float alpha = float(transparency) / 100.f;
  glLineWidth(float(lineWidth) / 100.f);
  for (const QList<colored_fvec3>& line : bundles) {
    // Points are taken as pairs, 0-1, 2-3 and so on, so the caller must repeat the inner points of
    // a continuous line.
    glBegin(GL_LINES);
    for (const colored_fvec3& p : line) {
      colour4(p.color, alpha);
      vertex(p.pos);
    }
    glEnd();
  }
  glLineWidth(1.5f);
}

// ---- cartoon

void drawCartoon(const QList<drawgeom::CartoonTube>& tubes) {
  for (const drawgeom::CartoonTube& t : tubes) {
    const int F = t.colours.size();
    // Joins ring k to ring k + 1 in the colour of ring k, so the last ring's colour is not used
    // and a tube of fewer than two rings draws nothing. The 12 here must equal Form::kPoints.
    for (int k = 0; k + 1 < F; ++k) {
      const QColor& c = t.colours[k];
      for (int r = 0; r < 12; ++r) {
        const int r2 = (r + 1) % 12;
        glColor3f(float(c.redF()), float(c.greenF()), float(c.blueF()));
        glBegin(GL_QUADS);
        // The corners go round the quad, and r2 closes the ring. For k = 1 and r = 11 they are 23,
        // 35, 24 and 12.
        for (std::size_t idx : {std::size_t(12 * k + r), std::size_t(12 * (k + 1) + r),
                                std::size_t(12 * (k + 1) + r2), std::size_t(12 * k + r2)}) {
          glNormal3d(t.normals[idx](0), t.normals[idx](1), t.normals[idx](2));
          glVertex3d(t.points[idx](0), t.points[idx](1), t.points[idx](2));
        }
        glEnd();
      }
    }
  }
}

// ---- moments

namespace {

// drawArrow works along +Z, so the frame is first turned from +Z to v. Only the direction of v
// counts; its length is passed separately.
void arrowAlong(const arma::vec3& origin, const arma::vec3& v, double length, double radius) {
  glPushMatrix();
  glTranslatef(float(origin(0)), float(origin(1)), float(origin(2)));
  const qglviewer::Quaternion q(qglviewer::Vec(0, 0, 1), qglviewer::Vec(v(0), v(1), v(2)));
  glMultMatrixd(q.matrix());
  QGLViewer::drawArrow(length, radius, 20);
  glPopMatrix();
}

void setColour(const QColor& c, float alpha) {
  // Sets both the current colour and the material, so the result does not depend on whether
  // GL_COLOR_MATERIAL is enabled.
  const GLfloat col[4] = {float(c.redF()), float(c.greenF()), float(c.blueF()), alpha};
  glColor4fv(col);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, col);
}

}  // namespace

// The points p1 to p3 are absolute arrow tips, so vectors are taken from the origin. A kind other
// than "dipo" or "quad" draws nothing.
void drawMoment(const MomentGlyph& m, GLUquadric* q) {
  if (!m.shown) return;
  if (m.kind == "dipo") {
    const arma::vec3 v = m.p1 - m.origin;
    const double L = m.scale * arma::norm(v);
    // Tested before any GL state changes, so the early return leaves nothing to undo.
    if (L < 0.0001) {
      qWarning() << " Dipole vector norm is zero. Nothing to draw! ";
      return;
    }
    glEnable(GL_LIGHTING);
    setColour(m.colour, 1.f);
    arrowAlong(m.origin, v, L, m.radius);
    glDisable(GL_LIGHTING);
  } else if (m.kind == "quad") {
    if (m.eigenvectors) {
      glEnable(GL_LIGHTING);
      setColour(m.colour, 1.f);
      for (const arma::vec3* p : {&m.p1, &m.p2, &m.p3}) {
        const arma::vec3 v = *p - m.origin;
        // Quadrupole arrows are ten times longer than a dipole's for the same vector: scale 2 and
        // norm 0.15 give 3.0 instead of 0.3.
        arrowAlong(m.origin, v, 10.0 * m.scale * arma::norm(v), m.radius);
      }
      glDisable(GL_LIGHTING);
    }
    if (m.tensor) {
      glEnable(GL_LIGHTING);
      glLineWidth(6.f);
      const arma::vec3 u1 = arma::normalise(m.p1 - m.origin), u2 = arma::normalise(m.p2 - m.origin);
      // p3 is not used here: the cross product gives a right-handed third axis. The first two
      // directions must be perpendicular for the basis to be a rotation.
      const arma::vec3 u3 = arma::cross(u1, u2);
      qglviewer::Quaternion r;
      r.setFromRotatedBasis(qglviewer::Vec(u1(0), u1(1), u1(2)), qglviewer::Vec(u2(0), u2(1), u2(2)),
                            qglviewer::Vec(u3(0), u3(1), u3(2)));
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      setColour(m.colour, 0.8f);
      glPushMatrix();
      glTranslatef(float(m.origin(0)), float(m.origin(1)), float(m.origin(2)));
      glMultMatrixd(r.matrix());
      // Signs are dropped because a negative factor would mirror the sphere along that axis; the
      // wire shape shows magnitudes only.
      glScalef(float(std::fabs(m.q1)), float(std::fabs(m.q2)), float(std::fabs(m.q3)));
      gluSphere(q, m.scale, 4, 4);
      glPopMatrix();
      glDisable(GL_LIGHTING);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
  }
}

// ---- snapshot

QImage renderTiledSnapshot(int W, int H, const qglviewer::Camera& camera, const std::function<void()>& drawFrame,
                           const QColor& background) {
  // Needs a current GL context. A null image reports failure, and each of these returns comes
  // before the viewport or matrices are touched.
  if (W < 1 || H < 1) return QImage();
  QImage image(W, H, QImage::Format_ARGB32);
  if (image.isNull()) return QImage();
  QOpenGLFramebufferObject fbo(W, H, QOpenGLFramebufferObject::CombinedDepthStencil);
  if (!fbo.isValid() || !fbo.bind()) return QImage();
  const drawgeom::SnapshotTiles t = drawgeom::snapshotTiles(W, H);
  const double aspect = double(W) / H;
  const double zNear = camera.zNear(), zFar = camera.zFar();
  double xMin, yMin;
  const bool ortho = camera.type() == qglviewer::Camera::ORTHOGRAPHIC;
  if (ortho) {
    GLdouble hw, hh;
    camera.getOrthoWidthHeight(hw, hh);
    xMin = hw;
  } else {
    // Half the width of the view at the near plane; the field of view is vertical, hence the
    // aspect factor.
    xMin = std::tan(camera.fieldOfView() / 2.0) * zNear * aspect;
  }
  yMin = xMin / aspect;
  // Size of one tile on the near plane. Each tile fills the whole W x H buffer and is then shrunk
  // to t.w x t.h, which gives the oversampling. For W = 1000 and t.w = 333, dx is 0.666 xMin.
  const double dx = 2.0 * xMin * t.w / W, dy = 2.0 * yMin * t.h / H;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glViewport(0, 0, W, H);
  for (int i = 0; i < t.nx; ++i)
    for (int j = 0; j < t.ny; ++j) {
      // Opaque as the screen: blending writes the colours only, so smoothed
      // lines do not leave see-through pixels in the picture.
      glClearColor(float(background.redF()), float(background.greenF()), float(background.blueF()), 1.0f);
      glClearDepth(1.0);
      // glClear obeys the colour mask, so the clear must come before alpha writing is masked, and
      // the mask must be lifted again before the next tile.
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // Row 0 is the top of the view, matching the image's row order.
      const double l = -xMin + i * dx, r = -xMin + (i + 1) * dx, b = yMin - (j + 1) * dy, top = yMin - j * dy;
      if (ortho)
        glOrtho(l, r, b, top, zNear, zFar);
      else
        glFrustum(l, r, b, top, zNear, zFar);
      glMatrixMode(GL_MODELVIEW);
      camera.loadModelViewMatrix();
      // Runs once per tile, 16 times for a 1000 x 1000 picture, so it must be repeatable. It must
      // also leave the projection, viewport and framebuffer as set here, or the tile would show
      // the wrong part of the scene.
      drawFrame();
      glFinish();
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      const QImage tile = fbo.toImage().scaled(t.w, t.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // The last column and row may reach past the view. With W = 1000 the fourth column starts at
      // pixel 999, and only one of its 333 columns is kept.
      for (int y = 0; y < t.h && j * t.h + y < H; ++y)
        for (int x = 0; x < t.w && i * t.w + x < W; ++x) image.setPixel(i * t.w + x, j * t.h + y, tile.pixel(x, y));
    }
  fbo.release();
  // Only the viewport is put back; both matrices stay as the last tile left them.
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return image;
}

}  // namespace drawscene
