// Maps and slice planes held by the view: loading grid files (orbital cubes
// split per orbital), ids, the surface lists of each map, the current map
// and slice, deletion, the field-of-view box and the scene clip.
#include <QFileInfo>

#include <cmath>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

// Names are compared with outer spaces trimmed on both sides, so two maps whose names differ only
// in such spaces count as the same map. The first match in list order is returned, and null means
// no loaded map has the name.
map3d* Viewer::getMap3D(QString id) const {
  const QString want = id.trimmed();
  for (map3d* m : mapList)
    if (m->mapName.trimmed() == want) return m;
  return nullptr;
}

// A name no loaded map has: the base followed by "_" and the first free
// number. Names identify maps in every list and tool.
QString Viewer::uniqueMapName(const QString& base) const {
  // The search ends because the list is finite and each number gives a different name. With Map_0
  // and Map_1 loaded, the base "Map" gives Map_2.
  for (int k = 0;; ++k) {
    const QString name = base + "_" + QString::number(k);
    if (!getMap3D(name)) return name;
  }
}

// Only addresses are compared and the argument is not dereferenced. A map that has left the list
// gives -1, which the signal handlers use to skip it.
int Viewer::mapIndex(const map3d* map) const {
  for (int i = 0; i < mapList.size(); ++i)
    if (mapList[i] == map) return i;
  return -1;
}

// With a built map the disk is not touched and the loop below runs once, because both probes are
// skipped and the block count stays 1. Without one, the file yields a map per orbital or per
// value. A false return stops at the failing block, and maps registered for earlier blocks stay in
// the list.
bool Viewer::loadmap(QString path, QString type, map3d* built) {
  QList<int> orbitals;
  bool orbitalMaps = false;
  int valuesPerPoint = 1;
  if (!built) {
    if (!QFileInfo(path).isReadable()) {
      qCritical() << " The file " << ("\"" + path + "\"") << " does not exist or cannot be read ";
      return false;
    }
    // A name ending in .cubeb skips both probes, so such a file gives one map.
    if (type == "CUBE" && !path.endsWith(".cubeb")) {
      orbitals = checkCubeAo(path);
      if (orbitals.isEmpty()) {
        qDebug() << " CUBE file does not contains any atomic orbitals ";
      } else {
        orbitalMaps = true;
        // A list holding just -1 is the reader's failure mark, not an orbital. It is emptied so
        // that the file goes on to the values-per-point probe like a cube without orbitals.
        if (orbitals.size() == 1 && orbitals[0] == -1) {
          qCritical() << " The atomic orbitals of the CUBE file could not be read";
          orbitals.clear();
          orbitalMaps = false;
        }
        std::cout << kInfoPrefix << " CUBE file contains " << orbitals.size() << " atomic orbitals " << std::endl;
      }
      if (!orbitalMaps) {
        valuesPerPoint = cubeValuesPerPoint(path);
        if (valuesPerPoint > 1)
          std::cout << kInfoPrefix << " CUBE file holds " << valuesPerPoint << " values per point: one map each"
                    << std::endl;
      }
    }
  }
  // Orbitals take precedence over values per point. Orbitals 5 and 6 give two blocks, a cube with
  // three values per point gives three, and a plain grid gives one.
  const int blocks = orbitalMaps ? orbitals.size() : valuesPerPoint;
  const QString file = QFileInfo(path).fileName();
  int k = 0;
  for (int b = 0; b < blocks; ++b) {
    qDebug() << " Reading Ao or block nb = " << b;
    const QString suffix = orbitalMaps           ? "_AO=" + QString::number(orbitals[b])
                           : valuesPerPoint > 1 ? "_VAL=" + QString::number(b + 1)
                                                : QString();
    // The number k runs on across the blocks of one load. Loading d.cube with orbitals 5 and 6
    // into an empty view gives d.cube_0_AO=5 and d.cube_1_AO=6. Loading it again gives
    // d.cube_1_AO=5, then d.cube_2_AO=6.
    QString id = file + "_" + QString::number(k) + suffix;
    while (getMap3D(id)) id = file + "_" + QString::number(++k) + suffix;
    ++k;
    // A map built in memory may come without a path. Its name would then start with a bare
    // underscore, so a numbered "Map" name replaces it.
    if (file.trimmed().isEmpty()) id = uniqueMapName("Map");
    map3d* map = built;
    if (built) {
      qDebug() << " adding map from constructor (no disk io)";
      built->mapName = id;
    } else {
      // The last argument picks the block to read: the orbital's number, the value's position
      // counted from 1, or -1 when the file is not split.
      map = new map3d(type, path, id, orbitalMaps ? orbitals[b] : valuesPerPoint > 1 ? b + 1 : -1);
      if (map->readFailed) {
        // No map of a file that did not read whole: no empty tab, no
        // "loaded" in the log.
        qCritical().noquote() << " The grid file \"" + path + "\" cannot be read: no map is made of it";
        // The map is not registered yet, so there is no list entry or display list name to undo
        // here.
        map->reset();
        map->deleteLater();
        return false;
      }
    }
    if (!registerMap(map)) {
      qCritical() << "A problem occured while loading map";
      return false;
    }
  }
  return true;
}

// Types other than these two are ignored without a message, while a null map of an accepted type
// is reported.
void Viewer::addmap(QString type, map3d* map) {
  if (type != "FOUR" && type != "TOPO") return;
  if (!map) {
    qCritical() << "A problem occured while adding map";
    return;
  }
  if (!registerMap(map)) qCritical() << "A problem occured while adding map";
}

// This is the common end of loadmap and addmap. The name is settled first, then the display lists,
// the map list, the connections and last the announcements, so receivers find a complete map. On a
// false return the map is already scheduled for deletion, and the caller must not use it again.
bool Viewer::registerMap(map3d* map) {
  // Every map has a name of its own (a Fourier synthesis comes without one).
  if (map->mapName.trimmed().isEmpty())
    map->mapName = uniqueMapName(map->mapType == "FOUR" ? "Fourier" : map->mapType == "TOPO" ? "Grid" : "Map");
  else if (getMap3D(map->mapName))
    map->mapName = uniqueMapName(map->mapName.trimmed());
  // Display list names belong to a GL context, so the view's own must be current before they are
  // requested.
  makeCurrent();
  const GLuint names = glGenLists(2);
  if (!names) {
    // The map and its names stay in step: a map without names is dropped.
    map->reset();
    map->deleteLater();
    return false;
  }
  mapList.append(map);
  // The two names are consecutive, and map i owns entries 2*i and 2*i+1, one for each surface row.
  // The third map, index 2, uses entries 4 and 5. Whatever adds or removes a map must keep both
  // lists in this step.
  mapListNames << names << names + 1;
  // The signals name their map: a list index would go stale.
  connect(map, &map3d::updateCurrentmap, this, [this, map](int row) {
    // The position is looked up when the signal arrives, since deleting an earlier map shifts it.
    // A map already taken out gives -1, and a negative row asks for a repaint without compiling.
    const int i = mapIndex(map);
    if (i >= 0 && row >= 0) setMapDisplayLists(i, row);
    update();
  });
  // A surface limited or recoloured by a tool announces no update of its own.
  connect(map, &map3d::surfaceReady, this, &Viewer::compileMapSurface);
  connect(map, &map3d::print_mapSurface_PropertyOf, this,
          [this, map](QString name) { printSurfaceProperty(map, getMap3D(name)); });
  // The names are collected after the append, so the new map's own name is in the list that each
  // map receives.
  QStringList names2;
  for (map3d* m : mapList) names2 << m->mapName;
  for (map3d* m : mapList) m->updateMapList(names2);
  emit add_one_map(map);
  emit one_map_exists(true);
  return true;
}

// The index is stored before it is checked, so an index outside the list stands for "no active
// map". Code that uses activeMap therefore tests its range first.
void Viewer::setCurrentmap(int i) {
  activeMap = i;
  QString text;
  if (i < 0 || i >= mapList.size()) {
    text = "No Active Map";
  } else {
    const map3d* m = mapList[i];
    text = "Active Map is " + m->mapName + " (" + QFileInfo(m->mapFile).fileName() + ")";
    emit activeMapisColored(m->colorInt);
  }
  std::cout << kInfoPrefix << text.toStdString() << std::endl;
  displayMessage(text, 4000);
}

// A negative row repaints without recompiling a surface, and this needs no active map.
void Viewer::updateCurrentmap(int row) {
  if (row >= 0) {
    if (activeMap < 0 || activeMap >= mapList.size()) {
      qWarning() << " No active map to update ";
    } else {
      setMapDisplayLists(activeMap, row);
    }
  }
  update();
}

void Viewer::mapGradientChanged() {
  if (activeMap >= 0 && activeMap < mapList.size()) updateCurrentmap(0);
}

void Viewer::setMapDisplayLists(int map, int row) {
  // The names are checked as well as the maps, because the row's entry at 2*map+row is read next.
  if (map < 0 || map >= mapList.size() || row < 0 || row > 1 || 2 * map + row >= mapListNames.size()) {
    qWarning() << " No surface " << row << " of map " << map << " to compile ";
    return;
  }
  // If the list cannot be opened nothing may be drawn, as the calls of drawmap would then not be
  // recorded and endList would have no list to close.
  if (!beginList(mapListNames[2 * map + row], "setMapDisplayLists")) return;
  mapList[map]->drawmap(row);
  endList();
  qDebug() << "drawmap";
  update();
}

// Builds a box around the scene centre, aligned with the camera, and hands it to the active map.
// With distance 19.5, a half-angle tangent of 0.5 and aspect 2, w is 20 and h is 10. The box then
// reaches 5 to each side and 2.5 up and down, a quarter of the visible extent.
void Viewer::getFieldOfView() {
  if (activeMap < 0 || activeMap >= mapList.size() || !mol) return;
  const qglviewer::Camera* cam = camera();
  const double d = (cam->position() - cam->sceneCenter()).norm();
  const double alpha = cam->fieldOfView() / 2.0;
  const double aspect = double(cam->screenWidth()) / double(std::max(cam->screenHeight(), 1));
  // The camera's field of view is the vertical angle, so the horizontal half-angle is derived
  // through the aspect ratio. The lower bound of 1 on the height above avoids a division by zero.
  const double halfH = std::atan(aspect * std::tan(alpha));
  const double w = std::ceil(d * std::tan(halfH));
  const double h = std::ceil(d * std::tan(alpha));
  const qglviewer::Vec R = (w / 4) * cam->rightVector();
  const qglviewer::Vec U = (h / 4) * cam->upVector();
  // The half-depth is the larger of the two other half-sizes, but no more than the molecule's
  // size.
  const double t = std::min(double(mol->getMolSize()), std::max(w / 4, h / 4));
  const qglviewer::Vec F = t * cam->viewDirection();
  const qglviewer::Vec C = cam->sceneCenter();
  // The four corners nearer the camera come first, counter-clockwise from the lower left as the
  // camera sees them, then the four farther ones in the same order.
  const qglviewer::Vec corners[8] = {C - R - U - F, C + R - U - F, C + R + U - F, C - R + U - F,
                                     C - R - U + F, C + R - U + F, C + R + U + F, C - R + U + F};
  // One corner a row, as the map reads them.
  arma::fmat box(8, 3);
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) box(c, k) = float(corners[c][k]);
  mapList[activeMap]->setFieldOfView(&box);
}

void Viewer::add_one_clipper() {
  if (activeMap < 0 || activeMap >= mapList.size()) {
    std::cout << "<b> No Active Map : aborting </b>" << std::endl;
    return;
  }
  const QString mapId = mapList[activeMap]->mapName;
  QString id;
  // Numbers 0 to 100 are tried, so at most 101 slices can carry ids built on one map name. If all
  // are taken the id stays empty and the request is refused.
  for (int k = 0; k <= 100 && id.isEmpty(); ++k) {
    const QString candidate = mapId + "_" + QString::number(k);
    bool taken = false;
    for (const clippingplane* c : clipList) taken = taken || c->getId() == candidate;
    if (!taken) id = candidate;
  }
  if (id.isEmpty()) {
    qCritical() << " Cannot find a unique Id for this map slice ! ";
    return;
  }
  makeCurrent();
  const GLuint name = glGenLists(1);
  if (!name) {
    std::cout << " <b> A problem occured while creating map slice display list </b>" << std::endl;
    return;
  }
  // The list name is obtained before the slice, so a failed slice must give it back. The slice and
  // its name are then appended together, which keeps clipList[i] and clipListNames[i] paired.
  clippingplane* slice = makeSlice(id, mapList[activeMap]);
  if (!slice) {
    glDeleteLists(name, 1);
    qWarning() << " A map slice needs three picked atoms ";
    return;
  }
  clipListNames << name;
  clipList << slice;
  emit add_one_clipper(slice);
}

void Viewer::setCurrentclipper(int i) {
  qDebug() << " Setting current clipper " << i;
  activeClipper = i;
  if (i >= 0 && i < clipList.size()) {
    // The mark is taken from every slice before one gets it, so at most one is current. An index
    // outside the list detaches the manipulated frame instead.
    for (clippingplane* c : clipList) c->setascurrent(false);
    clipList[i]->setascurrent(true);
    setManipulatedFrame(clipList[i]->getFrame());
  } else {
    setManipulatedFrame(nullptr);
  }
  update();
}

void Viewer::updateCurrentclipper() {
  if (activeClipper >= 0 && activeClipper < clipList.size()) setClipDisplayLists(activeClipper);
  update();
}

void Viewer::setClipDisplayLists(int i) {
  if (!mol || i < 0 || i >= clipList.size() || i >= clipListNames.size()) return;
  if (!beginList(clipListNames[i], "setClipDisplayLists")) return;
  // When gradients are off, the list is still opened and closed, so that what it held before is
  // replaced by nothing.
  if (clipList[i]->getGradientDraw()) {
    glPushMatrix();
    clipList[i]->drawgradients();
    glPopMatrix();
  }
  endList();
}

void Viewer::del_one_clipper(int i) {
  if (i < 0 || i >= clipList.size()) {
    qWarning() << " No map slice " << i << " to delete ";
    return;
  }
  clippingplane* c = clipList.takeAt(i);
  // The view must let go of the frame before its slice is destroyed, or it would keep a pointer to
  // freed memory.
  if (manipulatedFrame() == c->getFrame()) setManipulatedFrame(nullptr);
  c->reset();
  delete c;
  if (i < clipListNames.size()) {
    makeCurrent();
    glDeleteLists(clipListNames.takeAt(i), 1);
  }
  // The active index is pulled back into range. With three slices and index 2 active, deleting one
  // leaves index 1 active, and deleting the last remaining slice leaves -1.
  if (activeClipper >= clipList.size()) activeClipper = clipList.size() - 1;
}

void Viewer::del_one_map(int i) {
  if (i < 0 || i >= mapList.size()) {
    qWarning() << " No map " << i << " to delete ";
    return;
  }
  map3d* m = mapList[i];
  const QString id = m->mapName;
  // Slices cut from this map are removed before the map itself. Each removal shifts the later
  // indices, so the search starts again from the first slice until a pass finds none.
  for (bool found = true; found;) {
    found = false;
    for (int c = 0; c < clipList.size(); ++c) {
      if (clipList[c]->getMapId() != id) continue;
      const int before = clipList.size();
      emit clipper_to_del(c);
      // Without a receiver that deletes it, the slice goes here.
      if (clipList.size() == before) del_one_clipper(c);
      found = true;
      break;
    }
  }
  m->reset();
  mapList.removeAt(i);
  if (mapList.isEmpty()) emit one_map_exists(false);
  makeCurrent();
  if (2 * i + 1 < mapListNames.size()) {
    glDeleteLists(mapListNames[2 * i], 2);
    // The higher entry goes first, as removing entry 2*i would move its partner down by one.
    mapListNames.removeAt(2 * i + 1);
    mapListNames.removeAt(2 * i);
  }
  QStringList names;
  for (map3d* k : mapList) names << k->mapName;
  for (map3d* k : mapList) k->updateMapList(names);
  // Deletion waits for the event loop, so a signal or event handler of this map that is still
  // running can finish.
  m->deleteLater();
}

void Viewer::addGLClippingPlane(bool on) {
  glClipPlaneOn = on;
  makeCurrent();
  if (on) {
    // The clip frame takes over the manipulated frame from any slice while the scene clip is on.
    // Switching the clip off hands it back to the active slice.
    clipFrame->setPosition(sceneCenter());
    setManipulatedFrame(clipFrame);
    clipEquation[0] = 0.0;
    clipEquation[1] = 0.0;
    clipEquation[2] = 1.0;
    clipEquation[3] = 0.0;
    glEnable(GL_CLIP_PLANE0);
  } else {
    glDisable(GL_CLIP_PLANE0);
    if (!clipList.isEmpty()) {
      qDebug() << " Restoring MF for active clipping plane !!";
      if (activeClipper >= 0 && activeClipper < clipList.size()) setManipulatedFrame(clipList[activeClipper]->getFrame());
    }
  }
  update();
}

// Uses the first three picks and returns null if there are fewer or if one is not an atom of the
// molecule. The slice is created after these checks, so a null return leaves nothing to free. Its
// number counts from 1, and the caller adds it to the list.
clippingplane* Viewer::makeSlice(const QString& id, map3d* map) {
  // The three slice atoms the slice tool collected (orthogonal positions).
  if (!mol || selectForClip.size() < 3) return nullptr;
  qglviewer::Vec points[3];
  int atoms[3];
  for (int k = 0; k < 3; ++k) {
    atoms[k] = selectForClip[k];
    if (atoms[k] < 0 || atoms[k] >= mol->getAdjencyList()->size()) return nullptr;
    const arma::fvec3 p = mol->getAtom(atoms[k])->getCoords();
    points[k] = qglviewer::Vec(p(0), p(1), p(2));
  }
  return new clippingplane(clipList.size() + 1, id, mol, map, points, atoms[0], atoms[1], atoms[2], workdir,
                           getToolscolor(), this);
}
