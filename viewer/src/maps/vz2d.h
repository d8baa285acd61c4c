// The 2D map dialog: a property of the model (static density, potential,
// Fourier synthesis, Laplacian with its critical points) on a plane through
// three atoms, computed by VZerna; the grid goes to the contour plotter.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <armadillo>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class JobRunner;
class Molecule;
class Viewer;

namespace Ui {
// These pointers have no initial values, so setupUi() must run before any of them is read. The
// widget names are the ones the code uses to reach the controls.
struct vz2d {
  QTabWidget* vz2dTab;
  QWidget* maptab;
  QWidget* planetab;
  QCheckBox* autoload;
  QGroupBox* maptypegroup;
  QComboBox* maplist;
  QLabel* typelabel;
  QComboBox* type;
  QGroupBox* cpgroup;
  QComboBox* cptypelist;
  QLabel* speatomlabel;
  QComboBox* cpatomlist;
  QLineEdit* cppath;
  QCheckBox* showcps;
  QGroupBox* fouriergroup;
  QLineEdit* fourierfile;
  QPushButton* browsefourier;
  QComboBox* mergestatus;
  QLineEdit* smin_text;
  QLineEdit* smax_text;
  QLineEdit* fobscoef;
  QLineEdit* fcalccoef;
  QGroupBox* symgroup;
  QComboBox* symtypes;
  QLineEdit* ortepedit;
  QPushButton* ortepadd;
  QLabel* orteplist;
  QGroupBox* planedefgroup;
  QComboBox* originlist;
  QComboBox* xdirlist;
  QComboBox* ydirlist;
  QComboBox* originorteplist;
  QComboBox* xdirorteplist;
  QComboBox* ydirorteplist;
  QPushButton* click3atoms;
  QLabel* planewarning;
  QGroupBox* planedimgroup;
  QComboBox* planetypelist;
  QDoubleSpinBox* xmin_spin;
  QDoubleSpinBox* xmax_spin;
  QDoubleSpinBox* ymin_spin;
  QDoubleSpinBox* ymax_spin;
  QDoubleSpinBox* zoffset_spin;
  QDoubleSpinBox* step_spin;
  QLabel* gridfiletextlabel;
  QLineEdit* gridfiletext;
  QLabel* psfiletextlabel;
  QLineEdit* psfiletext;
  QPushButton* cancelbutton;
  QPushButton* vzernakill;
  QPushButton* vzernarun;
  QPushButton* openoutput;
  void setupUi(QWidget* form);
};
}  // namespace Ui

// One object holds both the widgets, in ui, and the plain values behind them, such as propCode or
// xmin. The getters declared inline here return the stored value, not the widget's text, so a
// change made to a widget counts for them only once the matching slot has stored it.
class vz2d : public QWidget {
  Q_OBJECT
 public:
  vz2d(Viewer* view, QWidget* parent);
  ~vz2d() override;
  void connectAll();
  bool getIsVZernarunning() const;
  JobRunner* job() const { return runner; }
  Ui::vz2d ui;

  int getproptype() const { return propCode; }
  QString getmaptype() const;
  QString getcptype() const;
  QString getmergestatus() const;
  QString getspeatom() const;
  QString getfcalccoef() const;
  QString getfobscoef() const;
  QString getfourierpath() const { return fourierFile; }
  QString getorigin() const;
  QString getxdir() const;
  QString getydir() const;
  QString getortepcode(int k) const;
  QString getplanetype() const;
  float getxmin() const;
  float getxmax() const;
  float getymin() const;
  float getymax() const;
  float getzelev() const;
  float getstep() const;
  // The copies as VZerna reads their codes; symCodes() in the view's own.
  QString getSymAnswer() const;
  QString symCodes() const;
  bool create2Dinput();
  QStringList contributors() const { return symList; }
  // The plane's corners C1..C4 (elevation included); false when the three
  // atoms define no plane.
  bool planeDefined() const { return planeOk; }
  // The index runs from 0 to 3, so C1 is corner(0) and C4 is corner(3). Ask planeDefined() first,
  // because the corners describe a plane only when it returns true.
  arma::fvec3 corner(int i) const { return corners[i]; }
  void setPlaneAtoms(int origin, int xdir, int ydir);

 signals:
  void sendgridtoload(QString);
  void showdialog(bool);
  void sendCPfileToLoad(QString);
  void vzernastatus(bool);

 public slots:
  void resetAll(bool keep = false);
  void setglobalstate(int state);
  void changeproperty(int index);
  void createType();
  void changemaptype(int index);
  void changecptype(int index);
  void changemergestatus(int index);
  void selectfourierfile();
  void changeSymType(int index);
  // This slot has two overloads, so a connection by member pointer must pick one with QOverload or
  // go through a lambda; the bare name is ambiguous and does not compile.
  void addortep();
  void addortep(QString code);
  void updatesycontribs();
  void cancelAll();
  void hidevzplane(bool visible);
  void showOutput();
  void setupnumbers();
  void setupplane(bool show = true);
  void updateplane();
  void updatevz2d();
  void updateoriginatoms(QString text);
  void updatexdiratoms(QString text);
  void updateydiratoms(QString text);
  void setxmin(double v);
  void setxmax(double v);
  void setymin(double v);
  void setymax(double v);
  void setzoffset(double v);
  void changeplanetype(int index);
  void setcorners();
  void runvzerna();
  void killvzerna();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void setListscurrentIndexes();
  void defaultPlane(const Molecule* mol);
  bool setdirections();
  void setnormale();
  // One routine serves the origin, x and y atoms: the caller passes the pair of lists, the number
  // to update and the text. The slot arrives as characters, so the compiler does not notice when a
  // slot of that name is renamed.
  void updateAtom(QComboBox* atoms, QComboBox* orteps, int* number, const char* slot, const QString& text);
  void jobEnded(bool ok);

  Viewer* view;
  JobRunner* runner;
  QString fourierFile;
  // The list starts with 55501 alone, the same single code the 3D dialog starts with, so there is
  // a contributor before the user picks any symmetry.
  QStringList symList{"55501"};
  // Codes count from 1 while combo box rows count from 0. The merge code starts at 2, unlike the
  // other three.
  int propCode = 1, mapCode = 1, cpCode = 1, mergeCode = 2;
  int jobProperty = 1;  // the property of the running job
  int atomO = 0, atomA = 0, atomB = 0;
  arma::fvec3 O, A, B, X, Y, Z, bX, bY, bZ, N;
  arma::fvec3 corners[4];
  // The starting window is centred on the plane's origin: -3 to 3 gives a width of 6 in both
  // directions, with no elevation.
  float xmin = -3, xmax = 3, ymin = -3, ymax = 3, elevation = 0;
  int planeType = 1;
  // It starts false, so planeDefined() refuses the corners until a plane has been worked out.
  bool planeOk = false;
};
