/*
 * Measures a box and draws its edges in immediate-mode OpenGL, so a context must be current when
 * drawing. Edges are picked by corner number, which ties this code to the row order of the corner
 * matrix.
 */
#include "maps/armabox.h"

#include <QtOpenGL>

float armabox::getLength(int which) const {
  int corner = -1;
  switch (which) {
    case 1: corner = 1; break;
    case 2: corner = 4; break;
    case 3: corner = 3; break;
    case 4: corner = 6; break;
    default: return 0.f;
  }
  return arma::norm(edges.row(corner) - edges.row(0));
}

void armabox::draw(int style) const {
  glColor3f(float(color.redF()), float(color.greenF()), float(color.blueF()));
  glPushMatrix();
  if (style == 1) {
    glLineStipple(1, 0xF00F);
    glEnable(GL_LINE_STIPPLE);
  }
  auto vertex = [&](int c) { glVertex3f(edges(c, 0), edges(c, 1), edges(c, 2)); };
  glBegin(GL_LINE_STRIP);
  // Ten vertices make nine edges: both faces and the link 0-4. The loop below adds 1-5, 2-6 and
  // 3-7.
  for (int c : {0, 1, 2, 3, 0, 4, 5, 6, 7, 4}) vertex(c);
  glEnd();
  glBegin(GL_LINES);
  for (int c : {1, 2, 3}) {
    vertex(c);
    vertex(c + 4);
  }
  glEnd();
  glPopMatrix();
  // Stippling is global GL state; left on, it would dash later lines too.
  if (style == 1) glDisable(GL_LINE_STIPPLE);
}

void unitCellbox::draw(int) const {
  auto vertex = [&](int c) { glVertex3f(edges(c, 0), edges(c, 1), edges(c, 2)); };
  auto colour = [](const QColor& c) { glColor3f(float(c.redF()), float(c.greenF()), float(c.blueF())); };
  glLineWidth(2.0f);
  glBegin(GL_LINES);
  const int ends[3] = {1, 4, 3};  // a, b, c
  for (int k = 0; k < 3; ++k) {
    colour(axisColor[k]);
    vertex(0);
    vertex(ends[k]);
  }
  glEnd();
  glLineWidth(1.5f);
  colour(color);
  glBegin(GL_LINE_STRIP);
  for (int c : {1, 2, 6, 5}) vertex(c);
  glEnd();
  glBegin(GL_LINES);
  // GL_LINES takes pairs: 2-3, 3-7, 7-6, 5-4, 5-1 and 4-7.
  for (int c : {2, 3, 3, 7, 7, 6, 5, 4, 5, 1, 4, 7}) vertex(c);
  glEnd();
}
