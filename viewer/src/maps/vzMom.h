// The moments job dialog: VZerna's WRIT computes the dipole or traceless
// quadrupole of the active selection (or the molecule) into a moment file,
// read back as a moment glyph with its panel.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class ElectricMoment;
class JobRunner;
class Viewer;

namespace Ui {
struct vzMom {
  QLabel* label;
  QComboBox* type;
  QLabel* sellabel;
  QRadioButton* orig_coord;
  QRadioButton* orig_com;
  QLabel* label_3;
  QLabel* charglabel;
  QLabel* label_5;
  QCheckBox* neutralize;
  QPushButton* openButton;
  QPushButton* cancelbutton;
  QPushButton* vzernakill;
  QPushButton* vzernarun;
  void setupUi(QWidget* form);
};
}  // namespace Ui

// What a moment file gives for one kind (index of the dialog's list).
struct MomentRead {
  bool ok = false;
  QString why;  // refusal
  float magnitude = 0.0f;
  float ev[3] = {0.0f, 0.0f, 0.0f};
  double origin[3] = {0, 0, 0};
  double ends[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

class vzMom : public QWidget {
  Q_OBJECT
 public:
  vzMom(Viewer* view, QWidget* parent);
  ~vzMom() override;
  void connectAll();
  bool getIsVZernarunning() const;
  JobRunner* job() const { return runner; }
  QString getMomentFile() const { return momentFile; }
  // The script lines of the current settings (moment file named by `file`).
  QStringList scriptLines(const QString& file) const;
  // Reads the moment of kind `kind` (0 total, 1 atomic dipoles, 2 charges,
  // 3 quadrupole) from a moment file; a file without the kind's layout is
  // refused.
  static MomentRead readMoment(const QString& path, int kind);
  static constexpr double kDebyePerEA = 4.80320;
  Ui::vzMom ui;

 signals:
  void showDialog(bool);
  void vzernastatus(bool);
  void add_one_moment(ElectricMoment*);

 public slots:
  void resetAll(bool keep = false);
  void setglobalstate(int state);
  void changeSelection();
  void popupFromToolbar();
  void setup();
  void cancelAll();
  void runvzerna();
  bool create3Dinput();
  void killvzerna();
  void openMomentFile();
  void readMoMentFile(QString path);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void jobEnded(bool ok);

 private:
  Viewer* view;
  JobRunner* runner;
  QString momentFile;
  QList<int> atoms;
};
