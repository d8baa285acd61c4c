// The view's side of the map tools: a surface rebuilt, cut or recoloured by
// a tool is recompiled for the map that announced it, active or not.
#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"

#include <QLocale>

void Viewer::compileMapSurface(map3d* map, int row) {
  const int i = mapIndex(map);
  if (i < 0 || row < 0 || row > 1 || !isValid()) return;
  setMapDisplayLists(i, row);
}

// The colour legend of a chart-coloured map: the chart's texture as a bar
// from one third to two thirds of the view's height, and its five stops
// written beside it (the inner three right of the bar, the ends left of it).
void Viewer::draw_mapLegend(int index) {
  if (index < 0 || index >= mapList.size()) return;
  const map3d* m = mapList[index];
  if (!m->showSurface[0] || !m->chartBound) return;
  const int h = height();
  const float top = h / 3.0f, bottom = 2.0f * h / 3.0f;
  startScreenCoordinatesSystem();
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_1D);
  glBegin(GL_QUADS);
  for (int t = 0; t < 256; ++t) {
    const unsigned char* c = m->chartTexture + 4 * t;
    glColor3ub(c[0], c[1], c[2]);
    const float y0 = bottom - (bottom - top) * t / 256.0f, y1 = bottom - (bottom - top) * (t + 1) / 256.0f;
    glVertex2f(45.0f, y0);
    glVertex2f(60.0f, y0);
    glVertex2f(60.0f, y1);
    glVertex2f(45.0f, y1);
  }
  glEnd();
  glPopAttrib();
  stopScreenCoordinatesSystem();
  setTextColor(captionTextColor);
  const QLocale c = QLocale::c();
  for (int k = 0; k < 5; ++k) {
    const float value = m->legendTicks[2 * k], fraction = m->legendTicks[2 * k + 1];
    const int x = (k == 0 || k == 4) ? 15 : 65;
    const int y = int(bottom - (bottom - top) * fraction);
    drawText(x, y, c.toString(value, 'f', 3));
  }
}
