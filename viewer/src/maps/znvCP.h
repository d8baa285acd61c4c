// The viewer's own critical-point page: steepest ascent and descent over a
// loaded map, Newton-Raphson refinement of the saddle points between
// adjacent basins, integration of a map over the basins and the basin
// report, all on the GUI thread.
#pragma once

#include <armadillo>

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui_znvCP.h"

class Viewer;
class map3d;

// Three floats without the 16-byte alignment of armadillo's fixed vectors:
// QMap's nodes do not honour an over-aligned value type.
struct PlainVec3 {
  float v[3] = {0, 0, 0};
  PlainVec3() = default;
  PlainVec3(const arma::fvec3& a) : v{a(0), a(1), a(2)} {}  // NOLINT(google-explicit-constructor)
  operator arma::fvec3() const { return {v[0], v[1], v[2]}; }  // NOLINT(google-explicit-constructor)
  float operator()(arma::uword i) const { return v[i]; }
};

struct BASIN_PROPERTIES {
  PlainVec3 position;
  int type = 0;  // -3 maximum, +3 minimum
  double integratedValue = 0;
  PlainVec3 force;
  float charge = 0;
  QList<arma::fvec3> surface;
  QList<int> neighbours;
  QMap<int, float> eFlux;  // keyed by the neighbouring basin id
  float borderFlux = 0;
};

// An atom of the molecule whose nucleus no maximum of the searched map was
// found at: why, and the basin its grid points were counted in.
struct NucleusNote {
  int atom = -1;
  int holder = -2;  // basin id of the grid point nearest the nucleus, -2 none
  bool outside = false;  // the nucleus lies outside the map's box
  QString why;
};

enum JOBS { ASCENT = 0, DESCENT, NEWTON_RAPHSON, INTEGRATION, RADIAL_BASINS, ES_FORCE, ADJACENT_BASINS };

class znvCP : public QWidget, public Ui::znvCP {
  Q_OBJECT

 public:
  znvCP(Viewer* viewer, QWidget* parent);
  ~znvCP() override = default;

  void connectAll();
  QList<JOBS> getJobList();
  bool isBusy() const { return busy; }

  // The jobs of a run, reachable on their own for the tests.
  // Ascent (direction 1) and descent (-1) walks over the whole grid.
  void scanExtrema(bool descent, int maxIter, const QList<arma::fvec3>& atoms);
  void interpolateCriticalPts();
  void findCP(arma::fvec3 start, int maxIter, double step, int basinA, int basinB);
  bool areAdjacent(int a, int b, int& borderIndex);
  void integrateGridValue();
  void computeBasinsSurfaces();
  void radialSearch(int basin);
  bool isInBasin(arma::fvec3 p, arma::fvec3 centre, int basin, int mode);
  void esForceCalculation();
  void printBasinsproperties();

  // The nuclei of the last ascent scan without a maximum of their own.
  const QList<NucleusNote>& nucleiWithoutMaximum() const { return lostNuclei_; }
  // The name the report gives basin `id`: its atom (with the nuclei whose
  // points it also holds), "non-nuclear" or "-" for a minimum.
  QString basinName(int id) const;

  Viewer* viewer = nullptr;
  map3d* primaryMap = nullptr;
  map3d* integrationMap = nullptr;
  map3d* potentialMap = nullptr;
  QMap<int, BASIN_PROPERTIES> basins;
  bool busy = false;
  int nbLatitudes = 30;

 signals:
  void cpsLoaded();

 public slots:
  void criticalPtsSearch();
  void disableWidget(bool disable);
  void popInfo(bool on);
  void toggleCpSearch(int index);
  void updateMapList(QStringList names);
  void showRadialBasin();
  void showRadialBasin_byNeighborBasin();
  void searchAdjacent();

 private:
  int walk(int start, int direction, int maxIter, QList<int>& path);
  void nameExtrema(const QList<arma::fvec3>& atoms);
  void checkNuclei(const QList<arma::fvec3>& atoms);
  QString atomName(int atom) const;
  QString holderText(int id) const;
  int nextBasinId_ = 0;
  // Slope weights of the 27 offsets (dx, dy, dz in -1..1): one over their
  // length in angstrom.
  double invLength_[27] = {};
  // The extrema of the running scan, in the order found, under their
  // provisional ids (atom count + rank).
  struct Extremum {
    int point;
    int type;
  };
  QList<Extremum> found_;
  QList<NucleusNote> lostNuclei_;
  int atomCount() const;
};
