/*
 * Computes a surface map of a molecule on a regular grid, on a worker thread, starting from a
 * depth at each point that is positive inside the atoms and negative outside. It reads copies of
 * the model, the box and the options, which the set-up calls must store before the run. The run
 * derives the grid members first, because later steps read them, then fills the depth grid from
 * the atoms. For a probe surface it next finds probe centres from that grid and measures how far
 * each point lies from them. A raised stop flag ends the run at its next check without a map,
 * while a finished run signals an inside mask and then the surface.
 */
#include "maps/vz3dVdw.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <thread>

#include "maps/Box3d.h"
#include "maps/vz3dTables.h"
#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer/Viewer.h"

vz3dVdw::vz3dVdw() : QThread(nullptr) {}

// The run uses the members of this object, so the destructor raises the flag and blocks until the
// thread has returned.
vz3dVdw::~vz3dVdw() {
  shouldStop.store(true);
  wait();
}

// A null viewer stores an empty model whose loaded flag is false, which makes the run end with a
// message.
void vz3dVdw::setVzViewer(Viewer* v) {
  viewer = v;
  model = v ? snapshotModel(v->getMol(), v->getSelection(), v->getWorkdir()) : VdwModel{};
}

// A null box leaves the previous box values in place.
void vz3dVdw::setVzBox(Box3d* b) {
  box = b;
  if (b) boxValues = snapshotBox(b);
}

// Lowers the stop flag, since a run started with it raised would return at its first check. The
// options, the model copy and the box values stay as they were.
void vz3dVdw::reset() {
  shouldStop.store(false);
  viewer = nullptr;
  box = nullptr;
  dialog = nullptr;
}

// Copies what a job needs out of the live molecule. The order of the atoms is the job order, so a
// position in this list is not necessarily the atom's index in the molecule.
VdwModel vz3dVdw::snapshotModel(Molecule* molecule, advancedSelection* selection, const QString& workdir) {
  VdwModel m;
  m.workdir = workdir;
  if (!molecule) return m;
  m.loaded = true;
  m.name = molecule->getName();
  m.cell = molecule->getCell();
  m.fracToOrth = molecule->getFracToOrth();
  QList<int> indices;
  if (selection && selection->size() > 0) {
    for (int i = 0; i < selection->size(); ++i) indices.append(selection->at(i));
  } else {
    for (int i = 0; i < molecule->getNbAtoms(); ++i) indices.append(i);
  }
  for (int n : indices) {
    // Indices outside the model are dropped, so the job may hold fewer atoms than the selection.
    if (n < 0 || n >= molecule->getNbAtomsInModel()) continue;
    Atom* atom = molecule->getAtom(n);
    VdwAtom a;
    a.frac = atom->getFracCoords();
    a.orth = atom->getCoords();
    a.name = atom->getName();
    a.chem = atom->getChem();
    a.vdwRadius = atom->getVdwRad();
    atomProperties* p = atom->getProperties();
    a.elementRadius = p ? p->vdwRadius : atom->getVdwRad();
    a.number = atom->getNumber();
    const QList<Atom*>* linked = molecule->getLinkedAtoms(n);
    // Starts at 1: entry 0 of the linked list is not taken as a neighbour.
    for (int j = 1; linked && j < linked->size(); ++j)
      a.neighbours.append(VdwNeighbour{linked->at(j)->getChem(), linked->at(j)->getFracCoords()});
    m.atoms.append(a);
  }
  return m;
}

VdwBox vz3dVdw::snapshotBox(Box3d* b) {
  VdwBox v;
  const QLineEdit* lo[3] = {b->ui.ui_xmin, b->ui.ui_ymin, b->ui.ui_zmin};
  const QLineEdit* hi[3] = {b->ui.ui_xmax, b->ui.ui_ymax, b->ui.ui_zmax};
  const QLabel* step[3] = {b->ui.dx, b->ui.dy, b->ui.dz};
  const QSpinBox* count[3] = {b->ui.nx_spin, b->ui.ny_spin, b->ui.nz_spin};
  for (int a = 0; a < 3; ++a) {
    v.min[a] = lo[a]->text().toFloat();
    v.max[a] = hi[a]->text().toFloat();
    v.samples[a] = count[a]->value();
    // The label is empty until the point count first changes: the step is
    // then the edge over the count, as the box shows it.
    bool ok = false;
    v.step[a] = step[a]->text().toFloat(&ok);
    // The negated test also refuses NaN. With no samples the step becomes 0, which the run later
    // rejects.
    if (!ok || !(v.step[a] > 0.f)) v.step[a] = v.samples[a] > 0 ? (v.max[a] - v.min[a]) / float(v.samples[a]) : 0.f;
  }
  return v;
}

// Turns the box values into the grid members. The box corners need not fall on grid points, so the
// minimum is moved to the first point at the end.
void vz3dVdw::setDimensions() {
  cellA = model.cell(0);
  cellB = model.cell(1);
  cellC = model.cell(2);
  minX = boxValues.min[0], maxX = boxValues.max[0];
  minY = boxValues.min[1], maxY = boxValues.max[1];
  minZ = boxValues.min[2], maxZ = boxValues.max[2];
  samplesX = boxValues.samples[0], samplesY = boxValues.samples[1], samplesZ = boxValues.samples[2];
  stepX = boxValues.step[0], stepY = boxValues.step[1], stepZ = boxValues.step[2];
  const float deg = float(M_PI / 180.0);
  cosAlpha = std::cos(model.cell(3) * deg);
  cosBeta = std::cos(model.cell(4) * deg);
  cosGamma = std::cos(model.cell(5) * deg);
  // The points of every grid of this box (boxGrid): the step divides the
  // cell edge, the first point is the nearest one to the lower corner.
  const BoxGrid g = boxGrid(arma::fvec3{minX, minY, minZ}, arma::fvec3{maxX, maxY, maxZ},
                            arma::ivec3{samplesX, samplesY, samplesZ}, arma::fvec3{cellA, cellB, cellC});
  if (g.ok) {
    stepX = g.step(0), stepY = g.step(1), stepZ = g.step(2);
    originX = int(g.first(0)), originY = int(g.first(1)), originZ = int(g.first(2));
  } else {
    // Fallback without a common grid: a minimum of 1.3 with step 0.5 gives 2.6, rounded to origin
    // 3, so the grid starts at 1.5. The run has already refused zero steps, which would break this
    // division.
    auto origin = [](float min, float step) { return int(std::lround(double(min) / double(step))); };
    originX = origin(minX, stepX);
    originY = origin(minY, stepY);
    originZ = origin(minZ, stepZ);
  }
  // The extent is the last index, inclusive: origin -4 with 10 samples ends at 5, and the size
  // comes back as 10.
  extentX = originX + samplesX - 1;
  extentY = originY + samplesY - 1;
  extentZ = originZ + samplesZ - 1;
  sizeX = extentX - originX + 1;
  sizeY = extentY - originY + 1;
  sizeZ = extentZ - originZ + 1;
  startX = startY = startZ = 0;
  stopX = sizeX, stopY = sizeY, stopZ = sizeZ;
  minX = float(originX) * stepX;
  minY = float(originY) * stepY;
  minZ = float(originZ) * stepZ;
}

namespace {
// Divides the offset by the same length as the normal, so the plane does not move: 2, 0, 0, 6
// becomes 1, 0, 0, 3. A zero normal gives all zeros instead of a division by zero.
void unitPlane(const float p[4], float& uh, float& uk, float& ul, float& ua) {
  const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  if (len == 0.f) {
    uh = uk = ul = ua = 0.f;
    return;
  }
  uh = p[0] / len, uk = p[1] / len, ul = p[2] / len, ua = p[3] / len;
}
}  // namespace

void vz3dVdw::setFirstPlaneValue() {
  plane1H = options.plane1[0], plane1K = options.plane1[1], plane1L = options.plane1[2], plane1A = options.plane1[3];
  unitPlane(options.plane1, plane1UnitH, plane1UnitK, plane1UnitL, plane1UnitA);
}

void vz3dVdw::setSecondPlaneValue() {
  plane2H = options.plane2[0], plane2K = options.plane2[1], plane2L = options.plane2[2], plane2A = options.plane2[3];
  unitPlane(options.plane2, plane2UnitH, plane2UnitK, plane2UnitL, plane2UnitA);
}

// Returns the squared distance, so callers take the root themselves. The components run along the
// cell axes, hence the cosine terms: 1, 1, 0 with gamma 120 gives 1 + 1 - 1 = 1.
float vz3dVdw::getDist(const arma::fvec3& d) const {
  const float u = d(0), v = d(1), w = d(2);
  float s = u * u + v * v + w * w;
  s = float(double(s) + 2.0 * double(cosAlpha) * double(v) * double(w));
  s = float(double(s) + 2.0 * double(cosBeta) * double(u) * double(w));
  s = float(double(s) + 2.0 * double(cosGamma) * double(u) * double(v));
  return std::fabs(s);
}

// Raises a value where other values lie close to it, which fills the crease between atoms. The
// list is expected to contain the value itself, whose share selfTerm cancels. With width 0.3,
// value 1.0 and a neighbour of 0.9, the sum is 0.2 cubed = 0.008 and the result about 1.04.
float vz3dVdw::smoothenSurface(const QList<float>& values, float selfTerm, float value, float width) {
  if (values.size() < 2) return value;
  float acc = -selfTerm;
  for (float w : values) {
    const float d = std::fabs(value - w);
    if (d < width) acc += float(std::pow(double(width - d), 3.0));
  }
  // The clamp at 0 matters because a fractional power of a negative number is NaN.
  return value + float(std::pow(double(std::max(acc, 0.f)), 0.67));
}

// Folds depths beyond the middle of the wall back down, so the surface at 0 gains a second one at
// depth t. With t = 0.3, 0.1 stays, 0.25 becomes 0.05 and 0.3 becomes 0.
void vz3dVdw::makeShell(std::vector<float>& grid, float t) {
  for (float& v : grid)
    if (v > 0.5f * t) v = t - v;
}

// A point outside the grid reads as a hugely negative value, so neighbours past an edge can be
// asked for without a range test.
float vz3dVdw::valueAt(const std::vector<float>& grid, int i, int j, int k) const {
  return inGrid(i, j, k) ? grid[std::size_t(flatIndex(i, j, k))] : -1e30f;
}

void vz3dVdw::run() {
  const VdwOptions o = options;
  if (!model.loaded) {
    emit debug("no model for the van der Waals surface");
    return;
  }
  // An option that is off counts as 0, so the sums below need no test of their own.
  const float t = o.shell ? o.thickness : 0.f;
  const float r = o.probe ? o.probeRadius : 0.f;
  const float carveDepth = o.carve ? o.carveDepth : 0.f;

  // 2. Grid set-up.
  auto stepOk = [](float h) { return std::isfinite(h) && h > 0.f; };
  // Must precede setDimensions, which may divide by these steps.
  if (!(stepOk(boxValues.step[0]) && stepOk(boxValues.step[1]) && stepOk(boxValues.step[2]))) {
    emit debug("the grid box has no step: no surface");
    return;
  }
  setDimensions();
  setFirstPlaneValue();
  setSecondPlaneValue();
  // Points per cell edge, rounded to the nearest: 20 angstrom at step 0.4 gives 50. It uses the
  // steps as setDimensions left them, not those of the box.
  const arma::ivec3 perCell{int(double(cellA / stepX) + 0.5), int(double(cellB / stepY) + 0.5),
                            int(double(cellC / stepZ) + 0.5)};
  const arma::ivec3 first{originX, originY, originZ};
  const arma::ivec3 last{extentX, extentY, extentZ};
  const std::size_t npts = std::size_t(sizeX) * std::size_t(sizeY) * std::size_t(sizeZ);

  // 3. Atom lists, by position in the job.
  QHash<QString, float> custom;
  if (o.customRadii) readCustomVdwRadii(o.customRadiiPath, &custom);
  const int nAtoms = model.atoms.size();
  QList<arma::fvec3> positions;
  QList<float> radii, flatDepths, flatCoefficients, atomNumbers;
  QList<arma::fvec3> flatDirections;
  for (const VdwAtom& a : model.atoms) {
    // Fractions times edges give angstroms along the cell axes, not orthogonal coordinates, so
    // lengths must go through getDist.
    positions.append(arma::fvec3{a.frac(0) * cellA, a.frac(1) * cellB, a.frac(2) * cellC});
    radii.append(o.customRadii ? getCustomVdwValue(a.vdwRadius, custom, a.chem) : a.vdwRadius);
    flatDepths.append(0.f);
    flatDirections.append(arma::fvec3{arma::fill::zeros});
    // A coefficient of exactly 1 marks an atom that is not flattened, and the depth loop tests for
    // it.
    flatCoefficients.append(1.f);
    atomNumbers.append(float(a.number));
  }

  // 4.
  std::vector<float> depthGrid(npts, -4.f);
  QElapsedTimer timer;
  timer.start();

  // 5. Flattening.
  if (o.flat) {
    bool stopped = false;
    initFlattening(flatDepths, flatDirections, flatCoefficients, stopped);
    if (stopped) return;
  }
  emit debug("Time elapsed to init flattening :" + QString::number(timer.elapsed()));
  timer.restart();
  emit progressBarChanged(20);

  // 6. Index window and atom boxes.
  if (o.cut1) setLimitGridFromCutPlane(true, o.inf1);
  if (o.cut2) setLimitGridFromCutPlane(false, o.inf2);
  const arma::ivec6 gridLimit = getGridLimit(r);
  std::vector<char> insideFlags(npts, 0);
  QList<arma::ivec6> atomBoxes;
  for (int k = 0; k < nAtoms; ++k) {
    if (shouldStop.load()) return;
    const arma::fvec3& p = positions[k];
    const float reach = (model.atoms[k].name == "H" ? 1.51f : 3.01f) + r;
    bool out = false;
    if (o.cut1) out = isAtomOutOfPlan(true, o.inf1, -3.f - t, p(0), p(1), p(2));
    if (o.cut2) out = isAtomOutOfPlan(false, o.inf2, -3.f - t, p(0), p(1), p(2));
    // An excluded atom still gets an entry, because boxes and atoms are matched by position. An
    // all-zero box fails the width test below and so covers no point.
    atomBoxes.append(out ? arma::ivec6(arma::fill::zeros) : atomBox(p(0), p(1), p(2), reach, gridLimit));
    emit progressBarChanged(5 * k / nAtoms);
  }
  emit progressBarChanged(5);

  // 7. Depth grid, plane by plane, each point with the atoms whose box holds it.
  const float half = t / 2.f;
  QList<int> carveAtoms;
  const std::size_t planeSize = std::size_t(sizeX) * std::size_t(sizeY);
  // For each point of the current plane, the atoms whose box holds it. The list of touched keys
  // lets the loop visit only covered points.
  std::vector<std::vector<int>> cover(planeSize);
  std::vector<int> touched;
  QList<float> nearValues;
  for (int z = startZ; z < stopZ; ++z) {
    touched.clear();
    for (int n = 0; n < nAtoms; ++n) {
      const arma::ivec6& b = atomBoxes[n];
      if (!(b(4) <= z && z <= b(5) && b(3) > b(2) && b(1) > b(0))) continue;
      for (int j = int(b(2)); j < int(b(3)); ++j)
        for (int i = int(b(0)); i < int(b(1)); ++i) {
          std::vector<int>& c = cover[std::size_t(i + j * sizeX)];
          if (c.empty()) touched.push_back(i + j * sizeX);
          c.push_back(n);
        }
    }
    std::sort(touched.begin(), touched.end());
    for (int key : touched) {
      std::vector<int>& atomsHere = cover[std::size_t(key)];
      if (shouldStop.load()) return;
      // The key is the index within the plane: with sizeX 10, key 25 is column 5 of row 2.
      const int p = key + z * int(planeSize);
      const arma::fvec3 point{float(key % sizeX) * stepX + minX, float(key / sizeX) * stepY + minY,
                              float(z) * stepZ + minZ};
      float& g = depthGrid[std::size_t(p)];
      int closest = -1;
      float closestAxial = 0.f, closestPerp = 0.f, closestCoef = 1.f;
      nearValues.clear();
      for (int n : atomsHere) {
        const arma::fvec3 v = positions[n] - point;
        const float d2 = getDist(v);
        // Radius minus distance: an atom of radius 1.7 seen from 1.2 away gives depth 0.5.
        float depth = radii[n] - std::sqrt(d2);
        float axial = 0.f, perp = 0.f;
        const float coef = flatCoefficients[n];
        // A flattened atom has the part of the distance along its direction stretched, on the
        // positive side only. With radius 1.5, axial part 1, no perpendicular part and coefficient
        // 1.5, the depth falls from 0.5 to 0.
        if (coef != 1.f) {
          axial = arma::dot(flatDirections[n], v);
          // Rounding can push the difference slightly below 0, which would make the root NaN.
          const float p2 = std::max(d2 - axial * axial, 0.f);
          perp = std::sqrt(p2);
          if (axial > 0.f) {
            axial *= coef;
            depth = radii[n] - std::sqrt(axial * axial + p2);
          }
        }
        // The largest depth wins, which joins the atoms into one body. The closest atom is kept
        // with its axial data for carving.
        if (depth > g) {
          g = depth;
          closest = n;
          closestAxial = axial, closestPerp = perp, closestCoef = coef;
        }
        if (depth > -0.4f) nearValues.append(depth);
      }
      // Emptied before the probe branch can leave the iteration, since the next plane reuses these
      // lists.
      atomsHere.clear();
      // Taken from the plain depth, before smoothing, folding and cutting change it. With a shell,
      // inside means deeper than the middle of the wall.
      if (g > half) insideFlags[std::size_t(p)] = 1;
      float v = g;
      if (o.smooth) v = smoothenSurface(nearValues, 0.3f * 0.3f * 0.3f, v, 0.3f);
      const bool flattened = closest >= 0 && closestCoef != 1.f;
      // For a probe surface the grid must keep its plain depths, because the search for probe
      // centres reads them. Shell, carving and cuts are applied to the probe grid later.
      if (o.probe) {
        if (o.carve && flattened && !carveAtoms.contains(closest)) carveAtoms.append(closest);
        continue;
      }
      if (o.shell) {
        // Same folding as makeShell, done here point by point.
        if (v > half) v = t - v;
        g = v;
        if (o.carve && flattened && insideFlags[std::size_t(p)])
          g = std::max(v, getCarvedPoint(closestPerp, o.carveRadius, t, radii, closestAxial, carveDepth, closestCoef,
                                         v, closest, nullptr));
      } else {
        g = v;
      }
      if (o.cut1) cutPlane(o.inf1, true, point(0), point(1), point(2), depthGrid, p, 0.f);
      if (o.cut2) cutPlane(o.inf2, false, point(0), point(1), point(2), depthGrid, p, 0.f);
    }
    emit progressBarChanged(z * 45 / sizeZ + 5);
  }

  // 8. Probe surface.
  std::vector<float> probeGrid;
  if (o.probe) {
    QList<arma::ivec6> carveBoxes;
    // The box list is about to be refilled with one box per probe centre, so the atom boxes that
    // carving needs are saved first.
    if (o.carve && !atomBoxes.isEmpty()) carveBoxes = atomBoxes;
    atomBoxes.clear();
    // These flags describe the atoms; they are set anew from the probe grid further down.
    std::fill(insideFlags.begin(), insideFlags.end(), 0);
    QList<arma::fvec3> virtualPoints;
    const bool u = o.underSampling;
    findVirtualPoints(2, 2, 2, sizeZ - 2, sizeY - 2, sizeX - 2, 0, depthGrid, r, virtualPoints, u);
    emit progressBarChanged(51);
    findVirtualPoints(2, 3, 2, sizeZ - 2, sizeX - 2, sizeY - 2, 1, depthGrid, r, virtualPoints, u);
    emit progressBarChanged(52);
    findVirtualPoints(3, 3, 2, sizeX - 2, sizeY - 2, sizeZ - 2, 2, depthGrid, r, virtualPoints, u);
    emit progressBarChanged(53);
    for (int dir : {-1, 1}) {
      findVirtualPoints_diag(0, sizeZ - 2, sizeY - 2, sizeX - 2, depthGrid, r, virtualPoints, dir, 0, u);
      findVirtualPoints_diag(1, sizeX - 2, sizeZ - 2, sizeY - 2, depthGrid, r, virtualPoints, dir, 1, u);
      findVirtualPoints_diag(2, sizeY - 2, sizeX - 2, sizeZ - 2, depthGrid, r, virtualPoints, dir, 2, u);
      emit progressBarChanged(dir < 0 ? 56 : 60);
    }
    // Squared distances to the nearest probe centre; 15 angstrom where none reaches.
    std::vector<float> nearest2(npts, 15.f * 15.f);
    emit progressBarChanged(60);
    writePointsInFile(nAtoms, virtualPoints.size(), virtualPoints);
    // A probe radius of 1.5 gives a reach of 3, and 2.5 gives 3.25.
    const float reach = std::max(3.f, 0.75f + r);
    const float steps[3] = {stepX, stepY, stepZ};
    const float mins[3] = {minX, minY, minZ};
    const int nvp = virtualPoints.size();
    for (int i = 0; i < nvp; ++i) {
      const arma::fvec3& P = virtualPoints[i];
      arma::ivec6 b;
      for (int a = 0; a < 3; ++a) {
        // Probe centres are in grid index units, so the reach is divided by the step. The upper
        // end is exclusive: centre 10.4, reach 3 and step 0.5 give 4 to 18, and the last index
        // visited is 17.
        b(2 * a) = std::max(int(std::floor(P(a) - reach / steps[a])), int(gridLimit(a)));
        b(2 * a + 1) = std::min(int(std::ceil(P(a) + reach / steps[a])) + 1, int(gridLimit(a + 3)));
      }
      atomBoxes.append(b);
    }
    // Each worker takes a slab of planes and every probe sphere reaching it:
    // a point's minimum does not depend on the order, so any split gives
    // the same grid.
    auto slab = [&](int z0, int z1, bool reports) {
      const float ca2 = 2.f * cosAlpha, cb2 = 2.f * cosBeta, cg2 = 2.f * cosGamma;
      for (int i = 0; i < nvp; ++i) {
        if (shouldStop.load()) return;
        const arma::ivec6& b = atomBoxes[i];
        const arma::fvec3& P = virtualPoints[i];
        const float cx = P(0) * stepX + mins[0], cy = P(1) * stepY + mins[1], cz = P(2) * stepZ + mins[2];
        for (int z = std::max(int(b(4)), z0); z < std::min(int(b(5)), z1); ++z) {
          const float w = cz - (float(z) * stepZ + minZ);
          for (int y = int(b(2)); y < int(b(3)); ++y) {
            const float v = cy - (float(y) * stepY + minY);
            // The formula of getDist with the parts that do not depend on u taken out of the inner
            // loop. The two must stay in step.
            const float base = v * v + w * w + ca2 * v * w;
            const float lin = cb2 * w + cg2 * v;
            float* row = nearest2.data() + std::size_t(flatIndex(0, y, z));
            for (int x = int(b(0)); x < int(b(1)); ++x) {
              const float u = cx - (float(x) * stepX + minX);
              const float d2 = std::fabs(base + u * (u + lin));
              if (d2 < row[x]) row[x] = d2;
            }
          }
        }
        if (reports) emit progressBarChanged(40 * i / nvp + 60);
      }
    };
    // At least one worker, and no more than there are planes.
    const int workers = std::max(1, std::min(threadCount > 0 ? threadCount : QThread::idealThreadCount(), sizeZ));
    std::vector<std::thread> pool;
    // Neighbouring slabs share their bound, so no plane is lost or done twice: 10 planes over 3
    // workers split as 0-2, 3-5 and 6-9.
    for (int w = 1; w < workers; ++w)
      pool.emplace_back(slab, w * sizeZ / workers, (w + 1) * sizeZ / workers, false);
    slab(0, sizeZ / workers, true);
    // Joined before the stop check, because destroying a thread that is still joinable terminates
    // the program.
    for (std::thread& th : pool) th.join();
    if (shouldStop.load()) return;
    probeGrid.resize(npts);
    for (std::size_t i = 0; i < npts; ++i) probeGrid[i] = std::sqrt(nearest2[i]);
    // Assigning an empty vector gives the memory back, which clear() would not do.
    nearest2 = std::vector<float>();
    removeExternalShell(sizeY, sizeZ, sizeX, r, 0, probeGrid);
    removeExternalShell(sizeZ, sizeX, sizeY, r, 1, probeGrid);
    removeExternalShell(sizeX, sizeY, sizeZ, r, 2, probeGrid);
    // Distance becomes depth, with the sign used for atoms: a point 2.0 from the nearest centre of
    // a 1.5 probe gets 0.5, one 1.0 away gets -0.5.
    for (float& v : probeGrid) v -= r;
    // Must come before makeShell: with t = 0.3, a depth of 0.4 is folded to -0.1 and would no
    // longer count as inside.
    initInOutGridAndCarvePoint(insideFlags, probeGrid, carveAtoms, t);
    if (o.shell) makeShell(probeGrid, t);
    if (o.flat && o.carve) {
      recalculateAX(carveAtoms, probeGrid, flatDirections);
      carveProbeGrid(carveAtoms, carveBoxes, radii, flatDepths, flatDirections, flatCoefficients, insideFlags,
                     probeGrid, t);
    }
    if (o.cut1 || o.cut2) radiusProbeCutPlanes(o.cut1, o.cut2, probeGrid, o.inf1, o.inf2);
  }

  // 9. Inside/outside grid.
  std::vector<float> inOutGrid(npts, 0.f);
  for (std::size_t i = 0; i < npts; ++i)
    if (insideFlags[i]) inOutGrid[i] = 1.f;

  // 10. Output.
  const int tailLength = std::max(0, int(model.name.size()) - int(model.workdir.size()) + 1);
  const QString tail = model.name.right(tailLength);
  emit readyToLoadMap("TOPO", o.mapName + "_int1_ext0" + o.mapExt,
                      "REMARK inside outside of Van der Waals Surface, with" + tail, model.cell, perCell, first, last,
                      inOutGrid, true);
  emit progressBarChanged(100);
  // For a probe surface the depth grid was only an intermediate, so the probe grid is sent
  // instead.
  emit readyToLoadMap("TOPO", o.mapName + o.mapExt, "REMARK Van der Waals Surface, with" + tail, model.cell, perCell,
                      first, last, o.probe ? probeGrid : depthGrid, false);
}
