// Colours the surfaces of one map (the coloured map) by the values of
// another (the reference or bound map): a five-colour gradient, sixteen
// stripes, or one stripe colour per value of an integer grid; with the
// texture, legend and per-point look-ups the map core draws with, and one
// saved chart per reference map.
#pragma once

#include <armadillo>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class Viewer;
class map3d;
class gradientFrame;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSignalMapper;

struct Ui_colorchart {
  QLabel *coloredmap, *boundmap, *color1values, *color2values, *color3values;
  QLineEdit *minlabel, *maxlabel;
  QPushButton *symmetrizebutton, *color0button, *color1button, *color2button, *color3button, *color4button,
      *gradcolbutton, *applychartbutton, *resetchartbutton;
  QPushButton* stripesColor[16];
  QCheckBox* transpcheck[16];
  QCheckBox *specularcheck, *nearestcheck, *blacklinescheck_grad, *contourscheck_grad, *blacklinescheck,
      *colorintegercheck;
  QRadioButton *typeradioButton, *typeradioButton_2;
  QGroupBox *gradientBox, *stripesBox;
  QWidget* hiddenframe;
  void setupUi(QWidget* w);
};

struct ChartSettings {
  QString boundMap;
  double mapmin = 0, mapmax = 0;
  QColor colors[5];
  arma::fvec::fixed<5> gradPos{arma::fill::zeros};
  QColor stripeColors[16];
  bool stripeTransparent[16] = {};
  int coloringStyle = 1;
  bool blackLinesGradient = false, forceContours = false, blackLinesStripes = false, specular = true,
       nearest = false;
};

class colorchart : public QWidget {
  Q_OBJECT
 public:
  colorchart(Viewer* viewer, QWidget* parent);
  ~colorchart() override;

  Ui_colorchart ui;

  void initChart();
  float getCoordFromGrad(float x, float y, float z);
  QColor getColorFromGrad_int(float x, float y, float z);
  // The same look-ups with the bound map found once by the caller, for
  // the many vertices of one surface.
  float coordOn(const map3d* bound, float x, float y, float z) const;
  QColor colorOn_int(const map3d* bound, float x, float y, float z) const;
  map3d* getBoundMap();
  void setValuesReadonly(bool on);
  void createTexture();
  void saveChart();
  bool loadChart(QString name);
  bool getTranspState(int s) const;
  void setIntegerColors();
  void resetstripesconfig();

  Viewer* viewer;
  gradientFrame* gradientEditor;
  map3d* coloredMap = nullptr;
  QSignalMapper* stripeMapper;
  QColor stripeColors[16];
  QList<ChartSettings> savedCharts;
  unsigned char texels[1024] = {};

 public slots:
  void map3dChanged(int index);
  void updateBoundMap(QString name);
  void symmetrizevalues();
  void resetChart();
  void setSpecularLights(bool on);
  void setNearestTexel(bool on);
  void setColorInt(bool on);
  void changeColor0() { changeColor(0); }
  void changeColor1() { changeColor(1); }
  void changeColor2() { changeColor(2); }
  void changeColor3() { changeColor(3); }
  void changeColor4() { changeColor(4); }
  void applyValues();
  void updateChartFromGradient();
  void valueChanged(float f, int bar);
  void transferGradColors();
  void changeStripeColor(int i);

 private:
  void connectAll();
  void changeColor(int k);
  void paintButtons();
  void redraw();
};
