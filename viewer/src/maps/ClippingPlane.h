// A slice through one map: a rectangle (or a line) placed on three atoms,
// moved with its own frame, sampled as a colour map, with gradient lines,
// and exported as a plane or line grid file for the 2D plotter.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <QGLViewer/quaternion.h>
#include <QGLViewer/vec.h>

#include <vector>

// Forward declarations are enough here because these types appear only as pointers. A source file
// that calls into one of them must include its full header itself.
class Molecule;
class map3d;
class gradientFrame;
class QTimer;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
namespace qglviewer {
class ManipulatedFrame;
}

// The slice's panel.
struct Ui_clippingplane {
  // None of these pointers has an initialiser, so no widget may be touched before setupUi has run.
  QGroupBox *groupBox, *colormapBox, *gradientbox;
  QComboBox *interpolationbox, *planebox;
  QSlider *planedensity, *planetransp, *gradscale;
  QDoubleSpinBox *planex_spin_neg, *planex_spin, *planey_spin_neg, *planey_spin, *lwidthBox;
  QCheckBox *plane_check, *mapcolor_check, *blacklinescheck_grad, *contourscheck_grad, *nearestcheck,
      *gradient_check, *showgrad_check;
  QLineEdit *propValue, *mapmintext, *mapmaxtext, *gradcoords, *gradnorm;
  QFrame* hiddenframe;
  QLabel *color1values, *color2values, *color3values;
  QPushButton *color1button, *color2button, *color3button, *color4button, *color5button, *linescolor,
      *contourmap, *colorgradientmap, *closeme;
  QSpinBox *graddensity, *linestransp;
  void setupUi(QWidget* w);
};

// The three arrays run in parallel: one index, 0 to 3, picks a corner together with its colour and
// its map value. Values start at 0, while a default QColor is invalid until one is assigned.
struct quad {
  qglviewer::Vec corners[4];
  QColor colors[4];
  double values[4] = {0, 0, 0, 0};
};

// The state below is public, so other code can read it directly. Writing a field that way runs no
// slot and emits no signal, so nothing derived from it is refreshed. As a QWidget, a panel with a
// parent is deleted along with that parent.
class clippingplane : public QWidget {
  Q_OBJECT
 public:
  // points is a bare pointer that carries no length; the slice keeps room for three in
  // definingPoints.
  clippingplane(int number, QString name, Molecule* mol, map3d* map, qglviewer::Vec* points, int atom1, int atom2,
                int atom3, QString workDir, QColor outlineColor, QWidget* parent);
  ~clippingplane() override;

  Ui_clippingplane ui;

  QString getId() const;
  QString getMapId() const;
  qglviewer::ManipulatedFrame* getFrame() const { return frame; }
  map3d* getMap3d() const { return map; }
  // The width is the distance between two signed limits, not twice one of them: with the defaults,
  // 2 - (-2) gives 4.
  float getXDim() const { return float(xMax - xMin); }
  float getYDim() const { return float(yMax - yMin); }
  // Only the flag is stored; no redraw is requested here.
  void setascurrent(bool c) { isCurrent = c; }
  void reset();
  bool getPlaneDraw() const { return planeDraw; }
  bool getMapColorDraw() const { return mapColorDraw; }
  bool getGradientDraw() const { return gradientDraw; }
  bool getGradientVectorDraw() const { return gradientVectorDraw; }
  int getSliceNumber() const { return sliceNumber; }

  // Drawing (a current GL context).
  void drawplane();
  void drawmapcolor();
  void drawgradvector();
  void drawgradients();
  void drawgradientvectors();

  void connectAll();
  void createTexture();
  float getCoordFromGrad(float x, float y, float z) const;
  void updateMapping();
  // The name of the last grid file written, empty when none was.
  QString lastExport() const { return lastExport_; }

  // State (read by the view, the export and the tests).
  int sliceNumber;
  QString sliceId, workDir;
  QColor outlineColor, linesColor = Qt::black;
  float linesAlpha = 1;
  double linesWidth = 4;
  bool isCurrent = true;
  Molecule* molecule;
  map3d* map;
  gradientFrame* gradientEditor = nullptr;
  bool gradientDraw = false, gradientVectorDraw = false, planeDraw = true, mapColorDraw = false;
  // make_hasmoved raises hasMoved and does nothing else, so setting it does not recompute by
  // itself.
  bool hasMoved = false, lineMode = false;
  int sampleCountX = 50, sampleCountY = 50;
  int seedRows = 10, seedColumns = 10;
  int interpolationMode = 0;
  float planeAlpha = 1;
  int gradScale = 1;
  double pathStep = 0.05;
  double xMax = 2, xMin = -2, yMax = 2, yMin = -2;
  // Unlike most of their neighbours these have no default, so the constructor has to set them
  // before they are read.
  int atom1, atom2, atom3;
  bool nearestTexel = false, forceContours = false, blackLines = false;
  // OpenGL never hands out 0 as a generated texture name, so 0 can stand for no texture yet.
  unsigned int textureId = 0;
  std::vector<std::vector<qglviewer::Vec>> samplePoints;
  // Trilinear values at the samples, filled with the sample grid.
  std::vector<std::vector<float>> sampleValues;
  std::vector<std::vector<qglviewer::Vec>> seedPoints;
  // Each inner list is one path, given as its successive points.
  QList<QList<qglviewer::Vec>> uphillPaths, downhillPaths;
  std::vector<quad> quads;
  qglviewer::Vec definingPoints[3];
  qglviewer::Vec localCorners[4];
  // Vec default-constructs to zero and Quaternion to the identity, so these need no initialisers.
  qglviewer::Vec center, normal, yAxis, position;
  qglviewer::Quaternion orientation;
  qglviewer::Vec sampleStepX, sampleStepY, seedStepRows, seedStepColumns, cornerOrigin, gradientPoint, gradient;
  unsigned char texels[1024] = {};
  qglviewer::ManipulatedFrame* frame = nullptr;
  // Recomputes that ran (one per burst of frame moves).
  int recomputeCount = 0;

 signals:
  void updateview();
  void sendgridtoload(QString fileName);
  // QImage is implicitly shared, so passing it by value does not copy the pixels.
  void sendcolormaptoload(QImage image);

 public slots:
  void getAll();
  void getcorners();
  void check_if_1d();
  void getquads();
  void getfield();
  void getgrad();
  void changeplane(int type);
  void make_hasmoved() { hasMoved = true; }
  void update_dimx(double x);
  void update_ndimx(double x);
  void update_dimy(double y);
  void update_ndimy(double y);
  void update_planedensity(int d);
  void update_graddensity(int n);
  void update_gradscale(int s);
  void changeInterpolation(int mode);
  void getValuesOnPoint() {}
  void toggle_plane_drawn();
  void toggle_gradient_drawn();
  void toggle_gradient_shown();
  void toggle_mapcolor_drawn();
  void set_nearest(bool on);
  void set_contours(bool on);
  void set_blacklines(bool on);
  void update_planetransp(int t);
  void changelinetransparency(int t);
  void changelinewidth(double w);
  void changelinecolor();
  // A button click carries no colour number, so each slot supplies its own and all five share
  // changeColor.
  void changeColor1() { changeColor(1); }
  void changeColor2() { changeColor(2); }
  void changeColor3() { changeColor(3); }
  void changeColor4() { changeColor(4); }
  void changeColor5() { changeColor(5); }
  void gradientvalueChanged(float f, int k);
  void updatemapxextremes();
  void sendcolormap();
  void sendgrid();

 private slots:
  void frameModified();

 private:
  void changeColor(int n);
  void extentAccepted();
  void orient(const qglviewer::Vec& x, const qglviewer::Vec& y, const qglviewer::Vec& z);
  // The mode is an argument rather than read from interpolationMode, so a caller can ask for a
  // value in another mode without altering the slice's setting.
  double sampleValue(const qglviewer::Vec& p, int mode) const;
  QTimer* recompute_ = nullptr;
  QString lastExport_;
};
