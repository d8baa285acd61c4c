// The view's side of the map tools: a surface rebuilt or cut by a tool is
// recompiled for the map that announced it, active or not.
#include "viewer/Viewer.h"

void Viewer::compileMapSurface(map3d* map, int row) {
  const int i = mapList.indexOf(map);
  if (i < 0 || row < 0 || row > 1 || !isValid()) return;
  makeCurrent();
  while (mapListNames.size() < 2 * mapList.size()) mapListNames << 0;
  GLuint& name = mapListNames[2 * i + row];
  if (!name) name = glGenLists(1);
  if (!name) return;
  glNewList(name, GL_COMPILE);
  map->drawmap(row);
  glEndList();
  doneCurrent();
  update();
}
