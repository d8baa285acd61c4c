// The view's side of the map tools: a surface rebuilt, cut or recoloured by
// a tool is recompiled for the map that announced it, active or not.
#include "viewer/Viewer.h"

void Viewer::compileMapSurface(map3d* map, int row) {
  const int i = mapIndex(map);
  if (i < 0 || row < 0 || row > 1 || !isValid()) return;
  setMapDisplayLists(i, row);
}
