// One 3D grid map held by the viewer, with its own settings panel: the grid
// read from a file (XPLOR, cube, binary cube, VASP) or built in memory, its
// statistics, gradients, two iso-surfaces built by worker threads, values
// and derivatives at any point, and the writers.
#pragma once

#include <armadillo>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "maps/armabox.h"

class ThreadedMC;
class colorchart;
class QFile;
class LineReader;
class QProgressBar;
namespace qglviewer {
class Vec;
}

// Topology record of one grid point, filled by the basin analysis.
struct MAP_PT_PROPERTIES {
  int colorationUp = -1;
  int colorationDown = -1;
  int cpSignature = 0;
  bool borderUp = false;
  bool borderDown = false;
};

class map3d : public QWidget {
  Q_OBJECT

 public:
  // A map read from a grid file of the given kind ("XPLOR", "CUBE", "POSCAR").
  map3d(QString type, QString fileName, QString mapName, int aoIndex);
  // A copy of another map's grid and header holding new values.
  map3d(const map3d& header, const std::vector<float>& newValues);
  // A grid computed in memory ("FOUR" or "TOPO").
  map3d(QString type, QString title, const std::vector<float>& values, arma::ivec3 isample,
        arma::ivec3 iorigin, arma::ivec3 iextend, arma::fvec6 cell, bool integer);
  ~map3d() override;

  void init(QString type, QString fileName, int aoIndex);
  void connectAll();
  void reset();

  // Reading and writing grid files.
  bool readmap(QString type, QString fileName, int aoIndex);
  bool writeXplor(QString fileName);
  bool writeCube(QString fileName, QList<QString> names, QList<arma::fvec3> positions);
  bool writeVasp(QString fileName, QList<QString> names, QList<int> counts,
                 QList<arma::fvec3> positions);
  // True when every grid point has its value.
  bool complete() const;

  // Geometry.
  arma::fmat33 map_getfract2orth() const;
  arma::fmat33 map_getorth2fract() const;
  double map_getCellVolume() const;
  arma::fvec3 grid2frac(arma::fvec3 g) const;
  arma::fvec3 frac2grid(arma::fvec3 f) const;
  arma::fvec3 grid2orth(arma::fvec3 g) const;
  arma::fvec3 grid2orth(float i, float j, float k) const { return grid2orth(arma::fvec3{i, j, k}); }
  arma::fvec3 grid2orth(int index) const;
  arma::fvec3 orth2grid(arma::fvec3 x) const;
  bool is_inMapVolume(arma::fvec3 x) const;
  bool is_inMapVolume_fuzzy(arma::fvec3 x) const;
  bool isInGrid(int index) const;
  bool isInGrid(int i, int j, int k) const;
  bool isOnBorder(int index) const;
  bool isOnBorder(int i, int j, int k) const;
  void checkValues(int& i, int& j, int& k) const;
  void checkValues(int& index) const;
  void setup_mapbox(QColor colour);
  void setExtends();
  void setFieldOfView(const arma::fmat* points);
  int getSize() const { return nxyz[0] * nxyz[1] * nxyz[2]; }

  // Whether the other map has its points where this one has them (counts,
  // origin and steps along each axis): only such maps are combined point by
  // point. `why` says what differs.
  bool sameGrid(const map3d& other, QString* why = nullptr) const;

  // Values, gradients and curvatures.
  float valueAt(int i, int j, int k) const { return values[i + nxyz[0] * j + sectionSize * k]; }
  float valueAt(int index) const { return values[index]; }
  double getGridValue(arma::fvec3 p, int mode, bool check) const;
  double get_gridval_trilineaire_nocheck(arma::fvec3 p) const { return interpol_trilineaire(p); }
  double get_gridval_tricubic_nocheck(arma::fvec3 p) const { return interpol_triCubic(p); }
  double get_gridval_nearest_nocheck(arma::fvec3 p) const;
  double get_gridval_trilineaire(arma::fvec3 p) const;
  double get_gridval_nearest(arma::fvec3 p) const;
  double interpol_trilineaire(arma::fvec3 p) const;
  double interpol_triCubic(arma::fvec3 p) const;
  static double get_LagrangePolynome(const double* nodes, double x, int i);
  static double get_LagrangePolynome_derivative(const double* nodes, double x, int i);
  static double get_LagrangePolynome_derivative2(const double* nodes, double x, int i);
  void ComputeGradients();
  arma::fvec3 gradientVectorAt(int index) const;
  arma::fvec3 gradientVectorAt(int i, int j, int k) const { return gradientVectorAt(i + nxyz[0] * j + sectionSize * k); }
  arma::fvec3 getGradientVector(arma::fvec3 p, int mode, bool check) const;
  arma::fmat33 hessianMatrixAt(int i, int j, int k) const;
  arma::fmat33 hessianMatrixAt(int index) const;
  arma::fmat33 getHessianMatrix(arma::fvec3 p, int mode, bool check) const;
  void initProperties();
  MAP_PT_PROPERTIES PropertiesAt(int p) const { return pointRecords.at(std::size_t(p)); }
  MAP_PT_PROPERTIES PropertiesAt(int i, int j, int k) const { return PropertiesAt(i + nxyz[0] * j + sectionSize * k); }
  void setPropertiesAt(const MAP_PT_PROPERTIES& r, int index) { pointRecords.at(std::size_t(index)) = r; }
  void setPropertiesAt(const MAP_PT_PROPERTIES& r, int i, int j, int k) { setPropertiesAt(r, i + nxyz[0] * j + sectionSize * k); }
  void setColorationAt(int index, int value, int which);
  void setColorationAt(int i, int j, int k, int value, int which) { setColorationAt(i + nxyz[0] * j + sectionSize * k, value, which); }
  QList<int> getColorations() const;
  // Steepest ascent (direction 1) or descent (-1) from a point.
  QList<arma::fvec3> followGradientVectorPath(arma::fvec3 start, int direction, bool check, int mode,
                                              float minLength, float stepLength, int maxSteps, float minCosine) const;

  // Surfaces.
  void GetMapPolygones(int surface, float level);
  // Starts a surface and waits for it, delivering the workers' signals.
  void buildSurface(int surface, float level);
  bool surfaceBusy(int surface) const;
  // Replaces the workers of both surfaces by n each (at least one).
  void setThreadCount(int n);
  void rewriteParams();
  // New values on the same grid (map arithmetic and the like); refused
  // while a surface is being built from the old ones.
  bool replaceValues(const std::vector<float>& newValues);
  // The GL commands of surface `row` (0 or 1) into the list being
  // compiled; the caller has made its context current.
  void drawmap(int row);
  void updateMapList(QStringList names);
  void setMapColorchart(colorchart* chart);
  // The bound chart's integer-mode colour at a point (grey without a chart).
  QColor get_color_int(float x, float y, float z) const;
  // Copies the chart's 256 RGBA texels.
  void set_texture(const unsigned char* texels);

  // Header.
  colorchart* mapChart = nullptr;
  armabox mapBox;
  QString mapName, mapFile, mapType, mapComment;
  int aoIndex = -1;
  std::vector<float> values;
  std::vector<float>* gradients = nullptr;
  std::vector<float> surfaceTriangles[2];
  std::vector<MAP_PT_PROPERTIES> pointRecords;
  bool topoColored = false;
  QList<ThreadedMC*> mcWorkers[2];
  QColor surfaceColor[2];
  arma::fvec3 origin_orth{arma::fill::zeros};
  arma::ivec3 origin_grid{arma::fill::zeros};
  arma::fvec3 origin_frac{arma::fill::zeros};
  arma::fvec2 isoLevel{arma::fill::zeros};
  arma::fvec3 dxyz{arma::fill::zeros};
  arma::ivec3 isample{arma::fill::zeros};
  arma::ivec3 iorigin{arma::fill::zeros};
  arma::ivec3 iextend{arma::fill::zeros};
  arma::fvec6 cell{arma::fill::zeros};
  arma::fvec2 surfaceAlpha{arma::fill::ones};
  arma::fmat33 map_fract2orth{arma::fill::zeros};
  arma::fmat33 map_orth2fract{arma::fill::zeros};
  bool showSurface[2] = {false, false};
  bool filledSurface[2] = {true, true};
  bool twoSided[2] = {false, false};
  bool cullBackFaces[2] = {true, true};
  bool invertNormals[2] = {false, false};
  bool integerGrid = false;
  bool boxDrawn = false;
  bool nearestTexel = false;
  bool specularLights = true;
  bool colorInt = false;
  bool chartBound = false;
  int nxyz[3] = {0, 0, 0};
  int maxIndex[3] = {0, 0, 0};
  std::vector<int> integerValues;
  int sectionSize = 0;
  double mapExtent[6] = {100000, -100000, 100000, -100000, 100000, -100000};
  double valMean = 0, valSigma = 0, valMax = -1000000, valMin = 1000000, valAbsMean = 0;
  double levelStep = 0.01;
  arma::fvec3 derivStep{0.02f, 0.02f, 0.02f};
  unsigned char chartTexture[1024] = {};
  unsigned int textureId = 0;
  float legendTicks[10] = {};
  float legendWidth = 0, legendHeight = 0;
  int workersDone[2] = {0, 0};
  int nThreads = 0;
  QElapsedTimer surfaceClock[2];
  float scaleFactor = 1.0f;
  arma::fmat33 fileAxes{arma::fill::zeros};
  bool limitSurface = false;
  // The grid file was refused or did not read whole.
  bool readFailed = false;
  // Lengths are in Å, values per Å^valuePower: 3 for a density (a cube's
  // per bohr³ converted on reading, as VZerna's XPLOR maps hold them), 1.5
  // for an orbital, 1 for a potential, 4 and 5 for a density's gradient and
  // Laplacian, 0 for what has no length in it (distances, atomic numbers,
  // the NCI index).
  double valuePower = 3.0;
  void setValuePower(double power, const QString& note = QString());
  // The factor that turns the values into a cube file's bohr-based ones.
  float cubeFactor() const;
  // What a grid file says its values are: the quantity and the length unit
  // they are per, as the suite's writers state it in a comment line
  // ("[values: <quantity>, <unit>]") or as a foreign title names it. No
  // quantity: not known, the values are taken as they are.
  struct FileUnit {
    QString quantity;
    double power = 0;     // per length^power
    bool bohr = true;     // the file's length (else the angstrom)
    bool stated = false;  // said by the statement, not guessed from words
    QString length;       // a quantity that is itself a length: its unit as stated
    bool known() const { return !quantity.isEmpty(); }
  };
  static FileUnit fileUnitOf(const QString& comment);
  FileUnit fileUnit;
  // The cube's values are taken per bohr^perBohr (-1: as in the file) and
  // held per angstrom^perBohr; `convert` rescales the values held.
  void setCubeUnit(double perBohr, bool convert);
  double cubePerBohr() const { return cubePerBohr_; }
  // What a cube written from the map says of its values ("" when nothing
  // is known of them).
  QString valueStatement() const;
  // Bumped by every build and by reset: a worker's late signal of an older
  // build is recognised and dropped.
  unsigned generation[2] = {0, 0};
  // From the start of a build to its join.
  bool building[2] = {false, false};
  // A build was started on the values held (none since they changed).
  bool surfaceBuilt[2] = {false, false};

  // The settings panel.
  QLabel *filename, *filecomment, *unitlabel, *maximum, *minimum, *average, *absolute, *sigmalabel,
      *samplinglabel, *dimlabel;
  QLineEdit *valisolevel_1, *valisolevel_2;
  QPushButton *color_1, *color_2, *updatelvl_1, *updatelvl_2, *iso_plus_1, *iso_moins_1,
      *iso_plus_2, *iso_moins_2, *deletemap, *fittoviewButton, *print;
  QCheckBox *ShowMapBox, *showbutton_1, *showbutton_2, *filled_1, *filled_2, *cullfaces1,
      *cullfaces2, *invertcheck_1, *invertcheck_2, *twofacescheck1, *twofacescheck2, *usePBC,
      *limit_surface;
  QSpinBox *transp_1, *transp_2;
  QDoubleSpinBox *xmin_extend, *ymin_extend, *zmin_extend, *xmax_extend, *ymax_extend,
      *zmax_extend;
  QComboBox* maplist1;
  // The power of the bohr a cube's values are per, the user's to change.
  QComboBox* unitbox;
  QGroupBox *groupBox, *groupBox_2, *groupBox_3, *extendbox;

 signals:
  void updateCurrentmap(int row);
  void lim_surface(map3d* map);
  void print_mapSurface_Property(int index);
  // The same request naming the chosen map: an index goes stale when the
  // list of maps changes.
  void print_mapSurface_PropertyOf(QString mapName);
  // The surface of this map is ready to be compiled (row 0 or 1).
  void surfaceReady(map3d* map, int row);

 public slots:
  void setcolor1();
  void setcolor2();
  void setboxdrawn();
  void setcontour1visible(bool on);
  void setcontour2visible(bool on);
  void updatecontour1();
  void updatecontour2();
  void increasecontour1();
  void decreasecontour1();
  void increasecontour2();
  void decreasecontour2();
  void setfilled1();
  void setfilled2();
  void transpchanged_1(int v);
  void transpchanged_2(int v);
  // The unit box's choice: the values taken again per that power.
  void unitChosen(int index);
  void settwoside1();
  void settwoside2();
  void cullbackfaces1();
  void cullbackfaces2();
  void invertnormals1();
  void invertnormals2();
  void rebuild_surface1();
  void rebuild_surface2();
  void adjust_mapbox();
  void setFilter(bool on) { limitSurface = on; }
  void print_property();

 private:
  bool startWriting(QFile& f, QProgressBar& bar, int steps);
  static bool reportWritten(const QFile& f, const QString& kind);
  void setupPanel();
  void defaults();
  void createWorkers();
  void deleteWorkers();
  void workerDone(int surface);
  void rebuild_surface(int surface);
  void updatecontour(int surface);
  void setcontourvisible(int surface, bool on);
  void stepcontour(int surface, double delta);
  void fillLabels();
  void invalidPanel();
  // Readers; each answers 0 rejected, 1 completed with errors, 2 completed.
  int readXplor(LineReader& in, QProgressBar& bar);
  int readCube(LineReader& in, QProgressBar& bar, QString fileName, int ao);
  int readCubeBinary(QString fileName);
  int readVasp(LineReader& in, QProgressBar& bar);
  // Geometry of a cube (file axes, counts, origin already set).
  bool cubeGeometry();
  // Statistics and default levels from running sums over the values.
  void closeStatistics();
  // The map as read, ready for a grid-to-orthogonal conversion of an index.
  void decompose(int index, int& i, int& j, int& k) const;
  arma::fmat33 gridToOrthJacobian() const;

  QString limitText_;
  std::uint64_t expectedCount_ = 0;
  bool statsSeen_ = false;
  // The cube unit chosen (-1: as in the file) and the factor from the
  // file's values to the values held.
  double cubePerBohr_ = -1;
  double fileToMap_ = 1.0;
};
