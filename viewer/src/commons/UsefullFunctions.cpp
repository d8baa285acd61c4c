// Message boxes, the progress dialog, file dialogs (all through the one
// dialog hook), information lines, vector and colour helpers.
#include "commons/UsefullFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <iostream>

#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "molecule/Molecule.h"

namespace {

// The process's dialog hook; empty when the real dialogs run.
DialogHook& hookSlot() {
  // A function-local static is built at the first call, so the slot is ready even for code that
  // runs during static initialisation.
  static DialogHook hook;
  return hook;
}

// Runs a message box of labelled buttons, the last one rejecting. A notice
// (one button) of a refusal or a fault goes to the log too: the box is
// gone once it is closed, the log stays.
int runLabelledBox(const DialogRequest& req, QWidget* parent) {
  // More than one label makes the box a question, and questions are not logged.
  if (req.labels.size() <= 1 && (req.icon == QMessageBox::Critical || req.icon == QMessageBox::Warning)) {
    // simplified() folds line breaks and runs of spaces, so the log gets one line: the title "
    // Error !" and the text "a\nb" become "Error !: a b".
    const QString line = (req.title.trimmed() + ": " + req.text).simplified();
    if (req.icon == QMessageBox::Critical)
      qCritical().noquote() << line;
    else
      qWarning().noquote() << line;
  }
  // The hook comes after the log, so a notice answered by a hook is logged as well.
  if (hasDialogHook()) return hookSlot()(req).button;
  QMessageBox* box = new QMessageBox(req.icon, req.title, req.text, QMessageBox::NoButton, parent);
  if (req.labels.isEmpty()) {
    // A request without labels still gets a button, otherwise last() below would run on an empty
    // list.
    box->addButton("Close", QMessageBox::RejectRole);
  } else {
    // Buttons go in label order. The single reject role on the last one makes it the button that
    // Escape triggers. Callers such as mayReplaceOutput take answer 0 for the first label.
    for (int i = 0; i < req.labels.size() - 1; ++i) box->addButton(req.labels[i], QMessageBox::YesRole);
    box->addButton(req.labels.last(), QMessageBox::RejectRole);
  }
  const int answer = box->exec();
  delete box;
  return answer;
}

}  // namespace

// Setting an empty hook brings the real dialogs back.
void setDialogHook(DialogHook hook) { hookSlot() = std::move(hook); }

bool hasDialogHook() { return static_cast<bool>(hookSlot()); }

// Without a hook the result is -1 and nothing is shown, so the caller can go on to its own dialog.
int askThroughHook(const DialogRequest& req) { return hasDialogHook() ? hookSlot()(req).button : -1; }

// The variable arguments carry no type or number: count must equal the labels passed, and each
// must be a UTF-8 const char*, as va_arg reads them unchecked. A QString must not be passed here;
// popDialog5 takes those.
int popDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon, int count, ...) {
  DialogRequest req;
  req.title = title;
  req.text = text;
  req.icon = icon;
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count; ++i) req.labels << QString::fromUtf8(va_arg(args, const char*));
  va_end(args);
  return runLabelledBox(req, parent);
}

int popYesNoDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon) {
  return popDialog(title, text, parent, icon, 3, "Yes", "No", "Cancel");
}

int popOkCancelDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon) {
  return popDialog(title, text, parent, icon, 2, "OK", "Cancel");
}

// Turns the codes typed for a job into the program's codes through the model, and returns false
// after telling the user which ones are unknown. On false, *out has still been written, so the
// caller must go by the result and not by the text.
bool jobCodes(const Molecule* mol, const QString& list, QString* out, QWidget* parent) {
  if (!mol) {
    *out = list;
    // With no model there is nothing to check against: the list goes through as typed.
    return true;
  }
  QStringList unknown;
  *out = mol->programsCodes(list, &unknown);
  if (unknown.isEmpty()) return true;
  popDialog(" Error !", "No symmetry copy of this model has the code " + unknown.join(" ") + ".", parent,
            QMessageBox::Critical, 1, "OK");
  return false;
}

// True means the path is free for writing: either nothing was there, or the user agreed and the
// old file is gone. The file is deleted here and not when the new one is written, so call this
// just before the output is made.
bool mayReplaceOutput(const QString& path, const QString& what, QWidget* parent) {
  if (!QFileInfo::exists(path)) return true;
  // Answer 0 is the first label, "Yes"; Cancel, or closing the box, leaves the old file alone.
  if (popDialog("File exists!", "Overwrite " + what + "?", parent, QMessageBox::Question, 2, "Yes", "Cancel") != 0)
    return false;
  if (QFile::remove(path)) return true;
  qCritical().noquote() << " The old file \"" + path + "\" cannot be removed";
  return false;
}

// True means the name is refused and the user has been told. Both separators count on every
// system, so "out/run1" and "out\run1" are refused alike, while "run1" passes.
bool nameHoldsFolder(const QString& typed, const QString& what, const QString& workdir, QWidget* parent) {
  if (!typed.contains('/') && !typed.contains('\\')) return false;
  const QString text = "The " + what + " name \"" + typed + "\" holds a folder: give a file name only, the " + what +
                       " is written in " + workdir;
  qWarning().noquote() << text;
  popDialog("Warning!", text, parent, QMessageBox::Warning, 1, "OK");
  return true;
}

// The first empty label ends the list: "A", "", "C" gives a box with "A" alone. With label1 empty,
// runLabelledBox supplies its "Close" button.
int popDialog5(QString title, QString text, QWidget* parent, QMessageBox::Icon icon, QString label1,
               QString label2, QString label3, QString label4, QString label5) {
  DialogRequest req;
  req.title = title;
  req.text = text;
  req.icon = icon;
  for (const QString& l : {label1, label2, label3, label4, label5}) {
    if (l.isEmpty()) break;
    req.labels << l;
  }
  return runLabelledBox(req, parent);
}

// Returns the index of the chosen entry, or -1 when the box is left without Apply. A hook must
// follow the same convention, as its button value is returned as it is.
int popComboBoxDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon,
                      const QStringList* choices) {
  DialogRequest req;
  req.kind = DialogKind::ComboBox;
  req.title = title;
  req.text = text;
  req.icon = icon;
  // A null or empty list is replaced by one placeholder entry, so Apply then returns 0 and the
  // caller must know that its own list was empty.
  req.labels = (choices && !choices->isEmpty()) ? *choices : QStringList{" ... "};
  if (hasDialogHook()) return hookSlot()(req).button;
  QMessageBox* box = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
  QPushButton* apply = box->addButton("Apply", QMessageBox::YesRole);
  box->addButton("Cancel", QMessageBox::RejectRole);
  QComboBox* combo = new QComboBox();
  combo->addItems(req.labels);
  // The combo box is placed inside the message box's own grid. The cast guards the case where that
  // layout is of another class.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) grid->addWidget(combo, 1, 1);
  box->exec();
  // The index has to be read before the combo box is deleted.
  const int answer = box->clickedButton() == apply ? combo->currentIndex() : -1;
  // The child goes first: its destructor takes it out of the box, so the box does not delete it a
  // second time.
  delete combo;
  delete box;
  return answer;
}

// Shows a bar fixed at value: exec() returns once the box is closed, so nothing moves it
// meanwhile. ProgressDialog is the one to use for progress that advances. A hook is told of the
// box but its answer is dropped.
void showProgressDialog(QString title, QString text, QWidget* parent, QMessageBox::Icon icon, int value,
                        int maximum) {
  DialogRequest req;
  req.kind = DialogKind::Progress;
  req.title = title;
  req.text = text;
  req.icon = icon;
  if (hasDialogHook()) {
    hookSlot()(req);
    return;
  }
  QMessageBox* msgBox = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent, Qt::FramelessWindowHint);
  QProgressBar* bar = new QProgressBar();
  bar->setMinimum(0);
  bar->setMaximum(maximum);
  bar->setValue(value);
  if (auto* grid = qobject_cast<QGridLayout*>(msgBox->layout())) grid->addWidget(bar, 1, 1);
  msgBox->exec();
  delete bar;
  delete msgBox;
}

namespace {

// The common path of the single-file and folder questions, so that one test of the hook covers
// them. An empty result means that the user cancelled.
QString askFile(DialogKind kind, QWidget* parent, const QString& caption, const QString& dir,
                const QString& filter) {
  DialogRequest req;
  req.kind = kind;
  req.title = caption;
  req.directory = dir;
  req.filter = filter;
  if (hasDialogHook()) return hookSlot()(req).path;
  switch (kind) {
    case DialogKind::OpenFile: return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    case DialogKind::SaveFile: return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    // Every kind other than the two above ends here as a folder question, for which the filter has
    // no use.
    default: return QFileDialog::getExistingDirectory(parent, caption, dir);
  }
}

}  // namespace

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  return askFile(DialogKind::OpenFile, parent, caption, dir, filter);
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  return askFile(DialogKind::SaveFile, parent, caption, dir, filter);
}

// This overload also reports the file type picked, which callers need when the typed name has no
// suffix. selectedFilter may be null.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter) {
  // Filters are separated by ";;": "A (*.a);;B (*.b)" gives "A (*.a)" as the default.
  const QString first = filter.section(";;", 0, 0);
  if (hasDialogHook()) {
    DialogRequest req;
    req.kind = DialogKind::SaveFile;
    req.title = caption;
    req.directory = dir;
    req.filter = filter;
    const DialogAnswer a = hookSlot()(req);
    // A hook that names no filter counts as having kept the first one, as a user who leaves the
    // list alone would.
    if (selectedFilter) *selectedFilter = a.filter.isEmpty() ? first : a.filter;
    return a.path;
  }
  // Qt reads this string as the filter to preselect and then writes the user's choice into it, so
  // it must be filled before the call.
  QString chosen = first;
  const QString path = QFileDialog::getSaveFileName(parent, caption, dir, filter, &chosen);
  if (selectedFilter) *selectedFilter = chosen;
  return path;
}

QString askDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  return askFile(DialogKind::Directory, parent, caption, dir, QString());
}

// A cancelled dialog gives an invalid colour, so callers test isValid() before they use the
// result.
QColor askColor(const QColor& initial, QWidget* parent, const QString& title) {
  DialogRequest req;
  req.kind = DialogKind::Color;
  req.title = title;
  req.colour = initial;
  if (hasDialogHook()) return hookSlot()(req).colour;
  return QColorDialog::getColor(initial, parent, title);
}

// ok must point to a bool: it is written on the hook's path without a test. When no font is chosen
// the result is initial, with *ok false.
QFont askFont(bool* ok, const QFont& initial, QWidget* parent, const QString& title) {
  DialogRequest req;
  req.kind = DialogKind::Font;
  req.title = title;
  req.font = initial;
  if (hasDialogHook()) {
    const DialogAnswer a = hookSlot()(req);
    *ok = a.fontChosen;
    return a.fontChosen ? a.font : initial;
  }
  return QFontDialog::getFont(ok, initial, parent, title);
}

QStringList askOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  DialogRequest req;
  req.kind = DialogKind::OpenFiles;
  req.title = caption;
  req.directory = dir;
  req.filter = filter;
  if (hasDialogHook()) return hookSlot()(req).paths;
  return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

// ---- ProgressDialog ----------------------------------------------------

ProgressDialog::ProgressDialog(QString title, QString text, QWidget* parent, int value, int maximum)
    : QDialog(parent) {
  setWindowTitle(title);
  setFixedSize(300, 100);
  // Escape and the window's close button end in rejected(), after the dialog has been hidden. The
  // slot shows it again, so the user cannot dismiss it while the work runs.
  connect(this, SIGNAL(accepted()), this, SLOT(ignoreCloseEvent()));
  connect(this, SIGNAL(rejected()), this, SLOT(ignoreCloseEvent()));
  layout_ = new QVBoxLayout(this);
  label_ = new QLabel(text);
  bar_ = new QProgressBar();
  bar_->setMinimum(0);
  bar_->setMaximum(maximum);
  bar_->setValue(value);
  layout_->addWidget(label_);
  layout_->addWidget(bar_);
}

// The children are deleted before the QDialog base runs, and each leaves its parent as it goes, so
// none is deleted twice.
ProgressDialog::~ProgressDialog() {
  delete bar_;
  delete label_;
  delete layout_;
}

// QProgressBar ignores a value outside its range, so it is clamped first: at 95 of 100 a step of
// 10 ends at 100 instead of staying at 95.
void ProgressDialog::setValue(int value) {
  if (value < bar_->minimum()) value = bar_->minimum();
  if (value > bar_->maximum()) value = bar_->maximum();
  bar_->setValue(value);
}

void ProgressDialog::increaseValue(int step) { setValue(bar_->value() + step); }

void ProgressDialog::decreaseValue(int step) { setValue(bar_->value() - step); }

// The second argument is a step added to the current value, not a new value.
void ProgressDialog::setTextAndValue(QString text, int step) {
  label_->setText(text);
  increaseValue(step);
}

// The limits come before the value because the bar checks a value against the range it has at that
// moment. Unlike setValue(), this does not clamp: value must lie within the new limits.
void ProgressDialog::resetTo(int minimum, int maximum, int value) {
  bar_->setMinimum(minimum);
  bar_->setMaximum(maximum);
  bar_->setValue(value);
}

void ProgressDialog::setText(QString text) { label_->setText(text); }

void ProgressDialog::setMin(int minimum) { bar_->setMinimum(minimum); }

void ProgressDialog::setMax(int maximum) { bar_->setMaximum(maximum); }

int ProgressDialog::getMin() const { return bar_->minimum(); }

int ProgressDialog::getValue() const { return bar_->value(); }

int ProgressDialog::getMax() const { return bar_->maximum(); }

QString ProgressDialog::getText() const { return label_->text(); }

void ProgressDialog::ignoreCloseEvent() { show(); }

// ---- Information lines -------------------------------------------------

const char* const kInfoPrefix = "<b><font color=#006600>INFO > </font></b>";

// std::endl flushes, so the line is not held in the buffer while a long job goes on.
void printInfoLine(const QString& text) { std::cout << kInfoPrefix << text.toStdString() << std::endl; }

// ---- Vectors -----------------------------------------------------------

arma::fvec3 newfvec3(float x, float y, float z) {
  arma::fvec3 v;
  v(0) = x;
  v(1) = y;
  v(2) = z;
  return v;
}

arma::fvec3 newfvec3(arma::ivec3 v) {
  // Integers beyond 2^24 lose their last digits in a float: 16777217 becomes 16777216.
  return newfvec3(static_cast<float>(v(0)), static_cast<float>(v(1)), static_cast<float>(v(2)));
}

arma::fvec3 newColvec(float x, float y, float z) { return newfvec3(x, y, z); }

// The vector is allocated with new: the caller owns it and must delete it. The doubles are
// narrowed to float.
arma::fvec3* newfvec3p(double x, double y, double z) {
  return new arma::fvec3(newfvec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
}

arma::ivec3 newivec3(int i, int j, int k) {
  arma::ivec3 v;
  v(0) = i;
  v(1) = j;
  v(2) = k;
  return v;
}

arma::vec3 newvec3(double x, double y, double z) {
  arma::vec3 v;
  v(0) = x;
  v(1) = y;
  v(2) = z;
  return v;
}

arma::fvec3 vec2fvec3(qglviewer::Vec v) {
  return newfvec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

arma::vec3 vec2vec3(qglviewer::Vec v) { return newvec3(v.x, v.y, v.z); }

qglviewer::Vec arma2vec(arma::fvec3 v) { return qglviewer::Vec(v(0), v(1), v(2)); }

qglviewer::Vec arma2vec(arma::vec3 v) { return qglviewer::Vec(v(0), v(1), v(2)); }

// Right-handed product: (1,0,0) and (0,1,0) give (0,0,1). Swapping the arguments flips the sign,
// and parallel vectors give zero, which must not go on to normalizedfvec3.
arma::fvec3 crossprod(arma::fvec3 a, arma::fvec3 b) {
  return newfvec3(a(1) * b(2) - a(2) * b(1), a(2) * b(0) - a(0) * b(2), a(0) * b(1) - a(1) * b(0));
}

// Precondition: v has a non-zero length, since each component is divided by it. (3,0,4) has length
// 5 and gives (0.6, 0, 0.8).
arma::fvec3 normalizedfvec3(arma::fvec3 v) {
  const float n = std::sqrt(v(0) * v(0) + v(1) * v(1) + v(2) * v(2));
  return newfvec3(v(0) / n, v(1) / n, v(2) / n);
}

arma::fvec3 normalizedfvec3(float x, float y, float z) { return normalizedfvec3(newfvec3(x, y, z)); }

arma::vec3 normalizedvec3(arma::vec3 v) {
  const double n = std::sqrt(v(0) * v(0) + v(1) * v(1) + v(2) * v(2));
  return newvec3(v(0) / n, v(1) / n, v(2) / n);
}

// arg() writes six significant digits by default, so 1.23456789 reads 1.23457: text for display,
// not for reading back exactly.
QString vec2qstring(qglviewer::Vec v) { return QString("%1  %2  %3").arg(v.x).arg(v.y).arg(v.z); }

QString arma2qstring(arma::fvec3 v) { return vec2qstring(arma2vec(v)); }

// Volume of the cell spanned by three vectors, with 0 as the one answer for vectors that span
// none, so a caller can test for 0 before dividing by it.
double spannedVolume(const arma::fmat33& vectors) {
  if (!vectors.is_finite()) return 0.0;
  // The determinant is taken in double, and its sign dropped, so a left-handed set of vectors
  // gives the same volume.
  const double v = std::fabs(arma::det(arma::conv_to<arma::mat>::from(vectors)));
  return v > 1e-12 ? v : 0.0;
}

// A negative s stands for the wanted volume of the cell, and the result is the length factor that
// takes a cell of volume v0 there: s = -64 and v0 = 8 give the cube root of 8, which is 2. A
// positive s is already a factor and passes through. v0 must be above 0 when s is negative.
float vaspScale(float s, double v0) { return s < 0.0f ? float(std::cbrt(-double(s) / v0)) : s; }

// One line of text, with rows parted by "; ": the 2 by 2 identity reads "1 0; 0 1". An empty
// matrix gives an empty string.
QString armaText(const arma::fmat& m) {
  QStringList rows;
  for (arma::uword r = 0; r < m.n_rows; ++r) {
    QStringList row;
    for (arma::uword c = 0; c < m.n_cols; ++c) row << QString::number(double(m(r, c)), 'g', 6);
    rows << row.join(' ');
  }
  return rows.join("; ");
}

// Gives a at xa and b at xb: a = 10, b = 20, xa = 0, xb = 4 and x = 1 give t = 0.25 and 12.5.
// Outside xa..xb it extrapolates. xa and xb must differ.
double interpol_lineaire(double a, double b, double x, double xa, double xb) {
  const double t = (x - xa) / (xb - xa);
  return a + (b - a) * t;
}

// Copies in Armadillo's memory order, where the first index runs fastest: in a 2x2x2 cube out[1]
// is (1,0,0) and out[4] is (0,0,1). Readers of the flat grid must use the same order. The cube
// stays the caller's.
std::vector<float> cube2grid(arma::Cube<float>* cube) {
  std::vector<float> out(cube->n_elem, 0.0f);
  for (arma::uword k = 0; k < cube->n_elem; ++k) out[k] = cube->at(k);
  return out;
}

// ---- Colours -----------------------------------------------------------

void setButtonStyle(QAbstractButton* button, QColor colour) {
  // value() is the largest of the three channels, not a perceived brightness: grey 130 gets black
  // text and grey 129 white, and pure red, at 255, gets black.
  const char* text = colour.value() >= 130 ? "; color: black;" : "; color: white;";
  button->setStyleSheet(QString("background-color: ") + colour.name() + text);
}

QColor getComplementary(QColor colour) {
  // Each channel is mirrored, so red gives cyan, while a middle grey of 128 gives 127 and hardly
  // differs from its complement. Transparency is dropped.
  return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue(), 255);
}

double relativeLuminance(const QColor& c) {
  // Undoes the sRGB curve, as the channel weights hold for linear light. Black comes out as 0 and
  // white as 1.
  auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  // The lighter colour is on top, so the order of arguments does not matter. The result runs from
  // 1 for equal luminance to 1.05 / 0.05 = 21 for black on white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Returns c itself when it already stands out enough, else the nearest mix towards black or white
// that does.
QColor readableOn(const QColor& c, const QColor& background, double ratio) {
  if (contrastRatio(c, background) >= ratio) return c;
  // Black has luminance 0 and white 1, which gives the two contrasts compared below. At lb = 0.5
  // they are 11 for black and about 1.9 for white, so the end is black.
  const double lb = relativeLuminance(background);
  // Towards the end the background leaves more contrast to.
  const QColor end = (lb + 0.05) / 0.05 >= 1.05 / (lb + 0.05) ? QColor(Qt::black) : QColor(Qt::white);
  // t = 0 is c and t = 1 is the end colour. The transparency of c is kept throughout.
  auto mix = [&](double t) {
    return QColor::fromRgbF(c.redF() + t * (end.redF() - c.redF()), c.greenF() + t * (end.greenF() - c.greenF()),
                            c.blueF() + t * (end.blueF() - c.blueF()), c.alphaF());
  };
  // The luminance moves one way along the mix: the least move that reaches
  // the ratio, by bisection.
  double lo = 0, hi = 1;
  // A ratio out of reach, such as 30, yields the end colour as the best there is. Past this test
  // hi = 1 is known to meet the ratio, which the bisection relies on.
  if (contrastRatio(mix(1), background) < ratio) return mix(1);
  // If c lies on the far side of the background, the contrast first drops to 1 and then rises, so
  // the ratio is still crossed once. Thirty halvings narrow t far below one colour step.
  for (int i = 0; i < 30; ++i) {
    const double t = 0.5 * (lo + hi);
    (contrastRatio(mix(t), background) >= ratio ? hi : lo) = t;
  }
  // hi has met the ratio at every step, whereas lo is the last value that failed.
  return mix(hi);
}

// The signs are the reverse of the usual three-way comparison: (2, 5) gives 1 and (5, 2) gives -1.
// Code that sorts by it must allow for that.
int perlLtComp(int a, int b) {
  if (a == b) return 0;
  return a < b ? 1 : -1;
}

// ---- File names ----------------------------------------------------------

QList<int> checkCubeAo(QString fileName) {
  // The result has three forms: empty when the header declares no orbitals, the orbital numbers
  // when it does, and a list ending in -1 on an error. An error midway keeps the numbers read
  // before it, so check the last entry and not just the first.
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qCritical().noquote() << "File \"" + fileName + "\" does not exist or cannot be opened";
    return {-1};
  }
  QTextStream in(&f);
  // Columns are padded with several spaces, so empty parts are skipped.
  auto words = [](const QString& l) { return l.split(' ', Qt::SkipEmptyParts); };
  // The first two lines of a cube file are free text and are passed over unread.
  in.readLine();
  in.readLine();
  bool ok = false;
  const QStringList third = words(in.readLine());
  const int natoms = third.isEmpty() ? 0 : third[0].toInt(&ok, 10);
  if (!ok) {
    qCritical() << "Error reading file at Nb atoms";
    return {-1};
  }
  // The sign of the atom count is a flag: a negative count announces a line of orbitals after the
  // atoms. With -3 the loop below passes 3 axis lines and 3 atom lines, and the next line is the
  // one wanted.
  if (natoms >= 0) return {};
  // The lines the header declares, no more than the file holds (a count
  // of two thousand million must not keep the reader going).
  for (long long i = 0; i < 3 + std::llabs(static_cast<long long>(natoms)); ++i) {
    // The count is widened to long long before its sign is dropped, as the opposite of -2147483648
    // does not fit an int.
    if (in.atEnd()) {
      qCritical().noquote() << "Error reading file at Nb atoms: the file ends before its " +
                                   QString::number(std::llabs(static_cast<long long>(natoms))) + " atom lines";
      return {-1};
    }
    in.readLine();
  }
  // The line holds a count and then the numbers: "2 5 6" gives 5 and 6.
  const QStringList line = words(in.readLine());
  const int count = line.isEmpty() ? 0 : line[0].toInt(&ok, 10);
  if (line.isEmpty() || !ok) {
    qCritical() << "Error reading file at Nb atomic orbitals";
    return {-1};
  }
  QList<int> orbitals;
  for (int k = 1; k <= count; ++k) {
    // A missing number sets ok to false and so leaves by the same way as an unreadable one: "3 5
    // 6" gives 5, 6, -1.
    const int n = k < line.size() ? line[k].toInt(&ok, 10) : (ok = false, 0);
    if (!ok) {
      qCritical() << "Error reading file at Nb atomic orbitals";
      orbitals << -1;
      return orbitals;
    }
    orbitals << n;
  }
  return orbitals;
}

// Reads the optional fifth word of the third line: "3 0 0 0 2" gives 2. A file that cannot be
// opened, a missing or unreadable word and a value below 1 all give 1, so the result can be used
// as a divisor or a stride.
int cubeValuesPerPoint(QString fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return 1;
  QTextStream in(&f);
  in.readLine();
  in.readLine();
  const QStringList third = in.readLine().split(' ', Qt::SkipEmptyParts);
  bool ok = false;
  const int n = third.size() >= 5 ? third[4].toInt(&ok, 10) : 1;
  return ok && n > 1 ? n : 1;
}

// Sorts a file name by where its number stands: "ABC12" gives 4, "ABC.12" 3, "ABC.par12" 2,
// "ABC12.par" 1, and anything else -1. No name fits two patterns, so their order does not matter.
int getZernaFileNameType(QString path) {
  static const struct {
    const char* pattern;
    int code;
  } kinds[] = {{"(^[A-Z]+[0-9]+$)", 4},
               {"(^[A-Z]+\\.[0-9]+$)", 3},
               {"(^[A-Z]+\\.par[0-9]+$)", 2},
               {"(^[A-Z]+[0-9]+\\.par$)", 1}};
  // The folder is cut off first, since the patterns must match the whole text.
  const QString name = QFileInfo(path).fileName();
  for (const auto& k : kinds) {
    const QRegularExpression re(QRegularExpression::anchoredPattern(k.pattern),
                                QRegularExpression::CaseInsensitiveOption);
    if (re.match(name).hasMatch()) return k.code;
  }
  return -1;
}

// Returns path itself when it is free, else the first free numbered name: with "run.out" taken it
// tries "run_0.out", and with "run_3.out" taken it goes on from "run_4.out". An empty result means
// no name was found and must be tested for. The file is not created.
QString findNonExistingFile2(QString path) {
  qDebug().noquote() << "initialfile \"" + path + "\"";
  auto answer = [](const QString& r) {
    qDebug().noquote() << " fileok = \"" + r + "\"";
    return r;
  };
  if (!QFileInfo::exists(path)) {
    qDebug() << "file not exists";
    return answer(path);
  }
  qDebug() << "file exists";
  const QFileInfo info(path);
  // The name is cut at its first dot, so "a.tar.gz" has the base "a" and the counter goes before
  // ".tar.gz". A numbered result has an absolute folder even when path was relative.
  const QString base = info.baseName(), folder = info.absolutePath(), suffix = info.completeSuffix();
  static const QRegularExpression kCounter("_[0-9]+");
  const QRegularExpressionMatch m = kCounter.match(base);
  QString stem = folder + "/" + base;
  int first = 0;
  if (m.hasMatch()) {
    bool ok = false;
    const int n = m.captured(0).mid(1).toInt(&ok, 10);
    // A counter too large for an int cannot be raised, so no name is offered.
    if (!ok) return QString();
    stem = folder + "/" + base.left(m.capturedStart(0));
    first = n + 1;
  }
  qDebug() << "incrpos " << (m.hasMatch() ? m.capturedStart(0) : -1) << "incrlenght "
           << (m.hasMatch() ? m.capturedLength(0) : 0);
  if (first > 99) return answer(QString());
  for (int n = first; n <= 99; ++n) {
    const QString candidate = stem + "_" + QString::number(n) + (suffix.isEmpty() ? QString() : "." + suffix);
    qDebug().noquote() << " fileok = \"" + candidate + "\"";
    if (!QFileInfo::exists(candidate)) return answer(candidate);
  }
  // Every name up to 99 is taken: a caller must not overwrite one of them.
  return answer(QString());
}
