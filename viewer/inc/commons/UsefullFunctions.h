// Helpers shared by the whole viewer: message boxes and the progress
// dialog (with the one hook through which tests answer every box and file
// dialog), small-vector builders and conversions, colour helpers.
#pragma once

#include <armadillo>
#include <functional>
#include <vector>

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <QGLViewer/vec.h>

class QLabel;
class QProgressBar;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;
class Molecule;

// ---- Dialog hook -------------------------------------------------------
//
// Every modal question of the viewer goes through the hook when one is set:
// the hook receives what the box would have shown and returns the answer
// the user would have given, so that no modal loop runs (tests, scripted
// runs).

enum class DialogKind { Message, ComboBox, Progress, OpenFile, SaveFile, Directory, Color, Font, OpenFiles };

struct DialogRequest {
  DialogKind kind = DialogKind::Message;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList labels;  // button labels, or the choices of a combo box
  QString directory;   // file dialogs: starting folder
  QString filter;      // file dialogs: name filter
  QColor colour;       // colour dialogs: the colour shown first
  QFont font;          // font dialogs: the font shown first
};

struct DialogAnswer {
  int button = 0;  // message boxes: 0-based position of the chosen label
  QString path;    // file dialogs: the chosen path, empty for "Cancel"
  QColor colour;   // colour dialogs: the chosen colour, invalid for "Cancel"
  QFont font;      // font dialogs: the chosen font (when fontChosen)
  bool fontChosen = false;
  QStringList paths;  // several-file dialogs: the chosen paths in order
  QString filter;     // save dialogs: the chosen name filter, empty for the first
};

using DialogHook = std::function<DialogAnswer(const DialogRequest&)>;

// Installs the hook (an empty function removes it).
void setDialogHook(DialogHook hook);
bool hasDialogHook();
// A box built by its caller asks the hook instead when one is set: the
// chosen button's position (-1 without a hook).
int askThroughHook(const DialogRequest& req);

// ---- Message boxes -----------------------------------------------------

// Modal message box whose buttons carry the `count` trailing labels (8-bit
// texts); the last one has the reject role. Returns the 0-based position of
// the chosen label (Escape and closing choose the last one). With a count
// of 0 the single button is "Close".
int popDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon, int count, ...);
int popYesNoDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon);
int popOkCancelDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon);
// The codes of a job's answer (this view's codes) as the other programs read
// them ("55508+R2"); false, after telling the user, when one names no copy of
// the model. Without a model the list goes as written.
bool jobCodes(const Molecule* mol, const QString& list, QString* out, QWidget* parent);
// An output file a job is about to write over: true when there is none, or
// when the user answers "Yes" to "Overwrite <what>?"; the old file is then
// removed, so that a job that writes nothing leaves no old result to load.
bool mayReplaceOutput(const QString& path, const QString& what, QWidget* parent);
// A typed output name that holds a folder (either slash, as VZerna reads
// one): true, after telling the user, since the job writes the bare name
// in the working directory `workdir`.
bool nameHoldsFolder(const QString& typed, const QString& what, const QString& workdir, QWidget* parent);
int popDialog5(QString title, QString text, QWidget* parent, QMessageBox::Icon icon, QString label1,
               QString label2, QString label3, QString label4, QString label5);
// "Apply" answers the index of the chosen entry, "Cancel" -1.
int popComboBoxDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon,
                      const QStringList* choices);
void showProgressDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon, int value,
                        int maximum);

// File dialogs through the hook ("" for Cancel).
QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString askDirectory(QWidget* parent, const QString& caption, const QString& dir);
// The standard colour dialog (no options): an invalid colour for "Cancel".
QColor askColor(const QColor& initial, QWidget* parent, const QString& title);
// The standard font dialog (no options): *ok false for "Cancel".
QFont askFont(bool* ok, const QFont& initial, QWidget* parent, const QString& title);

// Several files at once (none for Cancel).
QStringList askOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

// A save dialog that also tells which of the ";;"-separated filters was chosen.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter);

// A small window with one text line over a progress bar that the user
// cannot close: only its owner hides and deletes it.
class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  ProgressDialog(QString title, QString text, QWidget* parent, int value, int maximum);
  ~ProgressDialog() override;

  void setValue(int value);  // clamped into the bar's range
  void increaseValue(int step);
  void decreaseValue(int step);
  void setTextAndValue(QString text, int step);  // adds step to the value
  void resetTo(int minimum, int maximum, int value);
  void setText(QString text);
  void setMin(int minimum);
  void setMax(int maximum);
  int getMin() const;
  int getValue() const;
  int getMax() const;
  QString getText() const;

 public slots:
  void ignoreCloseEvent();

 private:
  QVBoxLayout* layout_ = nullptr;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

// ---- Information lines -------------------------------------------------

// The information prefix of the log window.
extern const char* const kInfoPrefix;
// One information line on standard output: prefix, text, line end.
void printInfoLine(const QString& text);

// ---- Vectors -----------------------------------------------------------

arma::fvec3 newfvec3(float x, float y, float z);
arma::fvec3 newfvec3(arma::ivec3 v);
arma::fvec3 newColvec(float x, float y, float z);
arma::fvec3* newfvec3p(double x, double y, double z);
arma::ivec3 newivec3(int i, int j, int k);
arma::vec3 newvec3(double x, double y, double z);
arma::fvec3 vec2fvec3(qglviewer::Vec v);
arma::vec3 vec2vec3(qglviewer::Vec v);
qglviewer::Vec arma2vec(arma::fvec3 v);
qglviewer::Vec arma2vec(arma::vec3 v);

arma::fvec3 crossprod(arma::fvec3 a, arma::fvec3 b);
arma::fvec3 normalizedfvec3(arma::fvec3 v);
arma::fvec3 normalizedfvec3(float x, float y, float z);
arma::vec3 normalizedvec3(arma::vec3 v);

QString vec2qstring(qglviewer::Vec v);
QString arma2qstring(arma::fvec3 v);
// A matrix on one line for a trace: rows "a b c" joined by "; ".
QString armaText(const arma::fmat& m);
// The volume three vectors (columns or rows) span, in double precision: 0
// when it is below 1e-12 or a component is not finite, so that a flat or
// damaged cell reads as no cell.
double spannedVolume(const arma::fmat33& vectors);
// A POSCAR/AECCAR scale s for lattice vectors of volume v0 > 0: a negative
// one is the cell's volume in A^3, giving the multiplier (|s| / v0)^(1/3).
float vaspScale(float s, double v0);

double interpol_lineaire(double a, double b, double x, double xa, double xb);
std::vector<float> cube2grid(arma::Cube<float>* cube);

// ---- Colours -----------------------------------------------------------

void setButtonStyle(QAbstractButton* button, QColor colour);
QColor getComplementary(QColor colour);
// Relative luminance of an sRGB colour and the contrast ratio of two
// colours, as the accessibility guidelines define them (1 to 21).
double relativeLuminance(const QColor& c);
double contrastRatio(const QColor& a, const QColor& b);
// Ratios the view keeps against its background: lines and balls, texts.
constexpr double kGraphicContrast = 3.0;
constexpr double kTextContrast = 4.5;
// The colour as shown on `background`: itself when its contrast reaches
// `ratio`, else moved towards black or white (whichever the background
// leaves room for) just far enough, its hue kept. Stored colours are not
// changed: only what is drawn.
QColor readableOn(const QColor& c, const QColor& background, double ratio);
int perlLtComp(int a, int b);

// ---- File names ----------------------------------------------------------

// Orbital numbers of a cube file: empty for one density block; a last -1
// marks a header that could not be read.
QList<int> checkCubeAo(QString fileName);
// The values each point of a text cube holds (the optional fifth field of
// its line 3): 1 when the field is absent or does not read.
int cubeValuesPerPoint(QString fileName);
// Naming pattern of numbered parameter files (folder ignored): 4 ABC12,
// 3 ABC.12, 2 ABC.par12, 1 ABC12.par, -1 none.
int getZernaFileNameType(QString path);
// The path when free, else a free numbered variant (name_N.suffix, N up to
// 99) in the same folder; "" when none is free.
QString findNonExistingFile2(QString path);
