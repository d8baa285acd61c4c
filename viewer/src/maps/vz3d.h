// The 3D grid dialog: VZerna's density, potential, Fourier and Laplacian
// grids over the drawn box, and the grids the viewer computes itself (fast
// spherical densities, closest-atom maps, the potential of a density map,
// the Hirshfeld weight map, surface statistics, atoms at the surface).
#pragma once

#include <armadillo>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFile;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class Atom;
class Box3d;
class JobRunner;
class Molecule;
class Viewer;
class map3d;
class vz3dVdw;

// The dialog's widgets, named as the rest of the viewer refers to them.
class Ui_vz3d {
 public:
  QVBoxLayout* verticalLayout;
  QTabWidget* vz3dTab;
  QWidget *maptab, *planetab, *surftab, *tab;
  // Map Properties
  QGroupBox* maptypegroup;
  QLabel *label_5, *typelabel;
  QComboBox *maplist, *type;
  QGroupBox* fouriergroup;
  QLabel *label_4, *label_21, *label_20, *label_18, *label_19, *label_8, *label_6, *label_7, *label_oversample;
  QLineEdit *fourierfile, *smin_text, *smax_text, *fobscoef, *fcalccoef, *oversampling;
  QPushButton* browsefourier;
  QComboBox* mergestatus;
  // 3D Box Parameters
  QGroupBox* symgroup;
  QComboBox* symtypes;
  QLineEdit* ortepedit;
  QPushButton *ortepadd, *genMol;
  QLabel* orteplist;
  // Surface
  QPushButton* extrem;
  QLabel *label, *label_2, *shellLabel;
  QDoubleSpinBox *surfacePointPrecision, *profSpinBox, *thicknessValue;
  QCheckBox *shellCheckBox, *flatCheckBox;
  QLabel *flatHOlabel, *flatHNlabel, *flatOlabel, *flatNlabel;
  QDoubleSpinBox *flatHOBox, *flatHNBox, *flatOBox, *flatNBox;
  QCheckBox *cutCheckBox, *InfcheckBox, *SupcheckBox, *showPlancheckBox;
  QLabel *hlabel, *klabel, *llabel, *alabel;
  QDoubleSpinBox *HdoubleSpinBox, *KdoubleSpinBox, *LdoubleSpinBox, *AdoubleSpinBox;
  QCheckBox* carveBox;
  QLabel *radiusLabel, *depfLabel;
  QDoubleSpinBox *radiusBox, *depfBox;
  QCheckBox* smoothenSurfacecheckBox;
  QCheckBox *cutCheckBox_2, *InfcheckBox_2, *SupcheckBox_2, *showPlancheckBox_2;
  QLabel *hlabel_2, *klabel_2, *llabel_2, *alabel_2;
  QDoubleSpinBox *HdoubleSpinBox_2, *KdoubleSpinBox_2, *LdoubleSpinBox_2, *AdoubleSpinBox_2;
  QCheckBox *externalSurfaceCheckBox, *useUnderSamplingCheckBox;
  QLabel* radiusProbeLabel;
  QDoubleSpinBox* radiusProbeSpinBox;
  QCheckBox* useCustomVdwFileCheckBox;
  QLabel *fileTitleLabel, *customVdwRadiiFileLabel;
  QToolButton* changeCustomVdwFileToolButton;
  QCheckBox* makeCylinderCheckBox;
  QLabel* cylinderRadiusLabel;
  QDoubleSpinBox* cylinderRadiusDoubleSpinBox;
  // Hirshfeld
  QGroupBox *groupBox, *groupBox_2;
  QLabel *label_9, *label_10, *mapfiletextlabel_2, *mapfiletextlabel_3, *label_12, *label_13, *label_14;
  QComboBox *primaryMaps, *secondaryMaps, *ColorMap, *ColorMap_2;
  QLineEdit* Hirshfeld_fileName;
  QPushButton *compute, *Integrate;
  QCheckBox* writeData;
  // Footer
  QGridLayout* gridLayout;
  QLabel* mapfiletextlabel;
  QLineEdit* mapfiletext;
  QComboBox* mapformatlist;
  QProgressBar* vzernaprogress;
  QCheckBox* autoload;
  QPushButton *cancelbutton, *vzernakill, *runButton;

  void setupUi(QWidget* form);
  void retranslateUi(QWidget* form);
};
namespace Ui {
class vz3d : public Ui_vz3d {};
}  // namespace Ui

// One worker of the potential integration: the potential at its share of the
// grid points. It works on copies (positions, weighted densities, nuclei), so
// the map and the molecule may go while it runs; every point is summed alone,
// so the map does not depend on the number of workers.
class ThreadedPOT : public QThread {
  Q_OBJECT
 public:
  struct Data {
    std::vector<float> x, y, z, q;  // grid points (angstrom) and weight * density * volume
    std::vector<float> ax, ay, az, charge;  // nuclei
  };
  ThreadedPOT() = default;
  ~ThreadedPOT() override;
  // The shared copies and this worker's points first <= p < last.
  void setup_portion(int first, int last, const Data* data, const QString& mapName);
  void stop() { stopRequest = true; }
  void reset();
  std::vector<float>* values = &own;
  int first = 0, last = 0;
  // The potential at point i of the data (the sum this worker makes).
  static float potentialAt(const Data& d, int i);

 protected:
  void run() override;

 private:
  std::vector<float> own;
  const Data* data = nullptr;
  std::atomic<bool> stopRequest{false};
};

class vz3d : public QWidget, public Ui::vz3d {
  Q_OBJECT
 public:
  vz3d(Viewer* viewer, QWidget* parent);
  ~vz3d() override;
  void connectAll();

  bool getIsVZernarunning() const;
  // A computation inside the viewer (potential workers, the surface worker,
  // a grid loop) that reads the model or the maps is under way.
  bool isComputing() const;
  JobRunner* job() const { return runner; }
  QString getmappath();
  QString getmaptype() const;
  int getproptype() const { return proptype; }
  int getmaptypecode() const { return maptype; }
  QString getmergestatus() const;
  QString getfcalccoef() const;
  QString getfobscoef() const;
  QString getoversample() const;
  QString getfourierpath() const { return fourierPath; }
  // The copies as VZerna reads their codes; symCodes() in the view's own.
  QString getSymAnswer() const;
  QString symCodes() const;
  QStringList getOrtepCodes() const { return ortepCodes; }
  QList<int> getAtomNumbers() const { return atomNumbers; }
  Box3d* getBox() const { return box; }
  bool create3Dinput();
  // Workers of the potential integration (tests use other counts).
  void setWorkerCount(int n);
  int workerCount() const { return nbThreads; }

  // The geometry of a fast grid (steps returned; isample, iorigin, iextend appended).
  arma::fvec3 initVarFromCell(QList<arma::ivec3>* list, arma::fvec6 cell);
  static void initGrid(float value, std::vector<float>* grid);
  static float getDist2(float dx, float dy, float dz, float cosAlpha, float cosBeta, float cosGamma);
  static void sphericalActions(bool colour, float current, float d2, std::vector<float>* values,
                               std::vector<float>* colours, int atomicNumber, int index,
                               QHash<int, QList<float> >* table);
  static arma::ivec3 getBoundaries(arma::fvec3 point, arma::fvec3 origin, arma::fvec3 steps);
  static arma::fvec3 rotateCoord(int direction, arma::fvec3 p);
  void initDensityMapFromFile(QHash<int, QList<float> >* table, Molecule* molecule);
  void initCustomVdwRadius(QHash<QString, float>* table);

 signals:
  void sendmaptoload(QString path, QString type);
  void showdialog(bool);
  void vzernastatus(bool);

 public slots:
  void setglobalstate(int state);
  void resetAll(bool keep = false);
  void createType();
  void changeproperty(int index);
  void changemaptype(int index);
  void changemergestatus(int index);
  void changemapformat(int index);
  void selectfourierfile();
  void resetSurfTab();
  void resetAllSurfaceTools(bool off);
  void disableAllSurfaceTools(bool on);
  void specificSurfaceTool(int code);
  void disableContribMargin(int index);
  void updatevz3d();
  void showBox3d(bool show);
  void hidevzbox(bool visible);
  void popupFromToolbar();
  void cancelAll();
  void updateProgress(int planes);
  void updateMapList(QStringList names);
  // symmetry and atoms
  void changeSymType(int index);
  void addortep();
  void addortep(QString code);
  void generateSymList();
  void changeSelection();
  void updateData();
  // jobs
  void run();
  void killvzerna();
  // surface page
  void disableShellTools(bool on);
  void disableFlatTools(bool on);
  void disableCarveTools(bool on);
  void disableCutPlaneTools(bool on);
  void disableCutPlane2Tools(bool on);
  void disableExternalSurfaceTools(bool on);
  void disableCylinders(bool on);
  void changeUseCustomVdwFile(bool on);
  void changePathVdwFile();
  void showCutPlan(bool on);
  void showCutPlan_2(bool on);
  void disableInfCut(bool on);
  void disableSupCut(bool on);
  void disableInfCut_2(bool on);
  void disableSupCut_2(bool on);
  void changeFirstPlane() { changePlane(true); }
  void changeSecondPlane() { changePlane(false); }
  void changePlane(bool first);
  void vanDerWaals();
  void changeValueProgressBar(int value);
  void debugFromThread(QString text);
  void loadMapFromThread(QString type, QString name, QString remark, arma::fvec6 cell, arma::ivec3 points,
                         arma::ivec3 first, arma::ivec3 last, std::vector<float> values, bool integer);
  void vdwThreadFinished();
  // in-viewer grids
  void simpleSurfaceCalculation(int mode);
  void resetVZernaProgress();
  bool computeElecPot();
  void rebuild_potmap();
  void hirshfeldSurface();
  void integration();
  void selectAtomsAtSurface();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void oneSideCut(QCheckBox* checked, QCheckBox* other, bool on, bool first);
  void jobEnded(bool ok);
  void readProgress(const QStringList& lines);
  void stopWorkers();
  int planeCount() const;
  void initListsAtoms(QList<float>* x, QList<float>* y, QList<float>* z, QList<int>* atomicNumbers,
                      QList<float>* radii, Molecule* molecule, QHash<QString, float>* customRadii);
  void initPairs(QList<QList<Atom*>*>* adjacency, QList<QPair<int, int> >* pairs);
  // statistics
  QPair<arma::fvec, arma::fvec> getSurfacePointByPoint(int corners, int triangles, std::vector<float>* list,
                                                       map3d* property, map3d* surface);
  void floatBlock(QFile* file, map3d* property, map3d* surface, arma::fvec* values, float* mean, float* sd);
  float statMapColor(map3d* surface, map3d* colours, QHash<int, QString>* labels, QList<float>* percents,
                     QHash<int, float>* surfaces, QFile* file);
  void integrateMapColors(std::vector<float>* list, map3d* first, map3d* second, map3d* surface,
                          QList<int> order, QHash<int, QString>* labels, QFile* file, QList<float>* p1,
                          QList<float>* p2);
  QList<int> labelOrder(QHash<int, QString>* labels) const;

  Box3d* box = nullptr;
  Viewer* viewer;
  JobRunner* runner;
  QElapsedTimer timer;
  QString vzernaPath, fourierPath, mapName = "gridmap";
  QStringList ortepCodes{"55501"};
  QList<int> atomNumbers;
  QList<ThreadedPOT*> potThreads;
  ThreadedPOT::Data potData;
  map3d* potTemplate = nullptr;  // a header copy of the integrated map
  int maptype = 1, proptype = 1, mergeCode = 2, nbThreads = 1, nbFinished = 0;
  bool potStopped = false;
  int loops = 0;  // grid loops of the GUI thread under way
  std::vector<float> statTriangles;
  QString mapSuffix = ".xplor";
  vz3dVdw* vdwThread = nullptr;
};
