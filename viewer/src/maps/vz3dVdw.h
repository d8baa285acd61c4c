// The van der Waals surface worker of the 3D grid dialog: a van der Waals or
// probe surface of the model on the grid box, with shells, cut planes and
// flattened or carved atoms, computed on its own thread.
//
// The worker reads no widget and no live model: the dialog hands it, on the
// GUI thread and before start(), a snapshot of the model (setVzViewer), of
// the grid box (setVzBox) and of every option (setOptions). Unloading the
// model or editing the dialog during a run cannot reach the running job.
#pragma once

#include <armadillo>

#include <QHash>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <vector>

class Viewer;
class Box3d;
class vz3d;
class Molecule;
class advancedSelection;

// Every option of the Surface page and output field that a job reads.
struct VdwOptions {
  bool cut1 = false, inf1 = true;   // first cut plane on; keep hx+ky+lz < a
  bool cut2 = false, inf2 = true;   // second cut plane
  float plane1[4] = {1.f, 0.f, 0.f, 0.f};  // h, k, l, a
  float plane2[4] = {1.f, 0.f, 0.f, 0.f};
  bool shell = false;
  float thickness = 0.3f;
  bool flat = false;
  float flatHO = 0.5f, flatHN = 0.4f, flatO = 0.5f, flatN = 0.4f;
  bool carve = false;
  float carveRadius = 0.3f, carveDepth = 0.4f;
  bool smooth = false;
  bool probe = false;
  float probeRadius = 1.5f;
  bool underSampling = false;
  bool customRadii = false;
  QString customRadiiPath;
  QString mapName = "map";
  QString mapExt = ".xplor";
};

// A bonded neighbour as the flattening rules see it.
struct VdwNeighbour {
  QString chem;
  arma::fvec3 frac{arma::fill::zeros};
};

// One atom of the job.
struct VdwAtom {
  arma::fvec3 frac{arma::fill::zeros};
  arma::fvec3 orth{arma::fill::zeros};
  QString name, chem;
  float vdwRadius = 0.f;      // the atom's own radius
  float elementRadius = 0.f;  // its element's table radius
  int number = 0;
  QList<VdwNeighbour> neighbours;  // in bond-graph order
};

// The model as a job needs it: the atoms of the job in job order (the
// selection's, else all of them), the cell and the places to write to.
struct VdwModel {
  QList<VdwAtom> atoms;
  arma::fvec6 cell{arma::fill::zeros};  // a, b, c, alpha, beta, gamma (degrees)
  arma::fmat33 fracToOrth{arma::fill::eye};
  QString name;
  QString workdir;
  bool loaded = false;
};

// The grid box editor's values.
struct VdwBox {
  float min[3] = {0.f, 0.f, 0.f};
  float max[3] = {0.f, 0.f, 0.f};
  float step[3] = {0.5f, 0.5f, 0.5f};
  int samples[3] = {2, 2, 2};
};

class vz3dVdw : public QThread {
  Q_OBJECT

 public:
  vz3dVdw();
  ~vz3dVdw() override;

  // Set-up, on the GUI thread while the worker is idle.
  void setVzViewer(Viewer* v);  // also takes the model snapshot
  void setVzBox(Box3d* b);      // also takes the box snapshot
  void setVz3d(vz3d* d) { dialog = d; }
  void setMapFormat(const QString& format) { mapFormat = format; }
  void setShouldStop(bool stop) { shouldStop.store(stop); }
  void setOptions(const VdwOptions& o) { options = o; }
  void setModel(const VdwModel& m) { model = m; }
  void setBox(const VdwBox& b) { boxValues = b; }
  void reset();
  // Workers of the probe stage; 0 takes one per core.
  void setThreadCount(int n) { threadCount = n; }

  static VdwModel snapshotModel(Molecule* molecule, advancedSelection* selection, const QString& workdir);
  static VdwBox snapshotBox(Box3d* box);

  const VdwOptions& getOptions() const { return options; }
  const VdwModel& getModel() const { return model; }
  bool stopRequested() const { return shouldStop.load(); }

  // The job; public so that it can also run on the calling thread.
  void run() override;

  // Grid set-up.
  void setDimensions();
  void setFirstPlaneValue();
  void setSecondPlaneValue();
  float getDist(const arma::fvec3& d) const;
  static float smoothenSurface(const QList<float>& values, float selfTerm, float value, float width);
  static void makeShell(std::vector<float>& grid, float t);
  static float calculateCoefForRadiusProbe(float probeRadius, float radius, float value) {
    return value * radius / (probeRadius + radius);
  }
  float getCustomVdwValue(float radius, const QHash<QString, float>& custom, const QString& symbol) const {
    return custom.contains(symbol) ? custom.value(symbol) : radius;
  }

  // Cut planes.
  float planeSide(bool firstPlane, bool inf, float x, float y, float z) const;
  void setLimitGridFromCutPlane(bool firstPlane, bool inf);
  arma::ivec6 getGridLimit(float probeRadius) const;
  bool isAtomOutOfPlan(bool firstPlane, bool inf, float margin, float x, float y, float z) const {
    return margin > planeSide(firstPlane, inf, x, y, z);
  }
  arma::ivec6 atomBox(float x, float y, float z, float reach, const arma::ivec6& limit) const;
  void cutPlane(bool inf, bool firstPlane, float x, float y, float z, std::vector<float>& grid, int index,
                float threshold) const;
  void radiusProbeCutPlanes(bool plane1On, bool plane2On, std::vector<float>& grid, bool inf1, bool inf2) const;

  // Carving and the probe grid.
  static float getCarvedPoint(float rho, float carveRadius, float t, const QList<float>& radii, float h,
                              float depth, float coefficient, float v, int atom, bool* hit);
  void initInOutGridAndCarvePoint(std::vector<char>& flags, const std::vector<float>& grid, QList<int>& carveAtoms,
                                  float t);
  void recalculateAX(const QList<int>& carveAtoms, const std::vector<float>& grid, QList<arma::fvec3>& directions);
  void removeExternalShell(int outerCount, int innerCount, int lineLength, float radius, int axis,
                           std::vector<float>& grid) const;

  // Probe centres.
  void findVirtualPoints(int p0, int q0, int s0, int p1, int q1, int s1, int axis, const std::vector<float>& grid,
                         float r, QList<arma::fvec3>& points, bool underSampling) const;
  void findVirtualPoints_diag(int axis, int planeCount, int wLimit, int uLimit, const std::vector<float>& grid,
                              float r, QList<arma::fvec3>& points, int dir, int mod, bool underSampling) const;
  static int getIndexFromMax(const float e[5]);
  bool writePointsInFile(int nAtoms, int nPoints, const QList<arma::fvec3>& points) const;

  // Grid members of the running job.
  float cellA = 0, cellB = 0, cellC = 0;
  float stepX = 0, stepY = 0, stepZ = 0;
  float minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
  float plane1H = 0, plane1K = 0, plane1L = 0, plane1A = 0;
  float plane1UnitA = 0, plane1UnitH = 0, plane1UnitK = 0, plane1UnitL = 0;
  float plane2H = 0, plane2K = 0, plane2L = 0, plane2A = 0;
  float plane2UnitA = 0, plane2UnitH = 0, plane2UnitK = 0, plane2UnitL = 0;
  float cosAlpha = 1, cosBeta = 1, cosGamma = 1;
  int sizeX = 0, sizeY = 0, sizeZ = 0;
  int originX = 0, originY = 0, originZ = 0;
  int extentX = 0, extentY = 0, extentZ = 0;
  int samplesX = 0, samplesY = 0, samplesZ = 0;
  int startX = 0, startY = 0, startZ = 0;
  int stopX = 0, stopY = 0, stopZ = 0;

 signals:
  void progressBarChanged(int);
  void debug(QString);
  void readyToLoadMap(QString, QString, QString, arma::fvec6, arma::ivec3, arma::ivec3, arma::ivec3,
                      std::vector<float>, bool);

 private:
  int flatIndex(int i, int j, int k) const { return i + (j + k * sizeY) * sizeX; }
  bool inGrid(int i, int j, int k) const {
    return i >= 0 && j >= 0 && k >= 0 && i < sizeX && j < sizeY && k < sizeZ;
  }
  float valueAt(const std::vector<float>& grid, int i, int j, int k) const;
  void initFlattening(QList<float>& flatDepths, QList<arma::fvec3>& flatDirections, QList<float>& flatCoefficients,
                      bool& stopped);
  void carveProbeGrid(const QList<int>& carveAtoms, const QList<arma::ivec6>& boxes,
                      const QList<float>& radii, const QList<float>& flatDepths,
                      const QList<arma::fvec3>& flatDirections, const QList<float>& flatCoefficients,
                      const std::vector<char>& insideFlags, std::vector<float>& probeGrid, float t);

  Viewer* viewer = nullptr;
  vz3d* dialog = nullptr;
  Box3d* box = nullptr;
  QString mapFormat;
  std::atomic<bool> shouldStop{false};
  int threadCount = 0;
  VdwOptions options;
  VdwModel model;
  VdwBox boxValues;
};
