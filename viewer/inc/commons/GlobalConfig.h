// The viewer's surroundings: where the suite's programs and data files are,
// the working directory shared with them through "zerna.ini", the update
// server and the toolbar behaviour flags. One object for the whole run.
#pragma once

#include <QList>
#include <QString>

class Configuration {
 public:
  Configuration();

  QList<int> ortepList;  // mates to regenerate after another numbered version is loaded
  QString updateUrl;
  // The update server's login: the user's own; the password lives in a
  // file only the user can read (updatePasswordPath), never in the
  // settings file.
  QString updateUser;
  QString updatePassword;
  QString vzernaPath;
  QString izernaPath;
  QString zernaPath;
  QString tablePath;
  QString wavePath;
  QString vdwPath;
  QString workdir;
  QString zviewPath;
  bool autoUpdate = false;
  // Buttons that stay active until deselected.
  bool tb_dist = false;
  bool tb_angl = false;
  bool tb_tors = false;
  bool tb_rigb = false;
  bool tb_ellips = true;
  bool tb_defaxis = true;
  bool tb_orthaxis = true;
  bool tb_labels = true;
  // Buttons that act on the active selection.
  bool tb_sel_dist = false;
  bool tb_sel_rigb = false;
  bool tb_sel_ellips = true;
  bool tb_sel_defaxis = false;
  bool tb_sel_orthaxis = false;
  bool tb_sel_labels = true;
  // The user deleted the settings file: nothing is written at close.
  bool settingsDeleted = false;
  // Debug messages reach the log window too (the log file always has them).
  bool debugLog = false;

  // Fills the object at start-up; returns the working directory named by
  // "zerna.ini" ("" when none).
  QString ReadIniFile();
  void setVZernaPath(QString path);
  void setIZernaPath(QString path);
  void setZernaPath(QString path);
  void setOrtepList(QList<int> list);
  bool CheckZernaIniFile();
  // Value of the last entry "FILE key value" of `file`, trimmed; "" when
  // there is none. A DIR value loses the quotes that enclose it.
  QString getZernaIniLine(QString file, QString key);
  // Writes the keys the viewer owns into "zerna.ini", keeping every other
  // line; the old file stays whole when the write fails.
  bool WriteZernaIni();
  // Where "zerna.ini" is: the same file the console programs read.
  static QString zernaIniPath();

  // The programs and tables a job uses. A path set in the preferences
  // serves while it names an existing file; otherwise the suite's own,
  // found from where the viewer lies as the console programs find data/.
  enum SuiteFile { VZernaProgram, ZernaProgram, ImportProgram, AtomicTable, WaveFunctions };
  // The file to use, "" when none can be found. `suite` tells whether it
  // is the suite's own (the preferences name none, or one that is gone).
  QString jobFile(SuiteFile which, bool* suite = nullptr) const;
  // jobFile, and a log line saying which file is taken when it is the
  // suite's own, or why none can be found.
  QString jobFileSaid(SuiteFile which) const;
  // The atomic table as set, the suite's when none is: its folder holds
  // the tables the viewer reads itself (spherical densities, radii).
  QString tableOrSuite() const;
  // The anomalous-scattering table of a refinement job: the one zerna.ini
  // names by FILE ANOM, else the one beside the atomic table; "" when
  // neither exists (Zerna then takes the suite's own).
  QString anomalousTable();
  // The suite's own file of that kind ("" when it is not there).
  static QString suiteFile(SuiteFile which);
  // What the messages call it: "VZerna", "zerna.tab", ...
  static QString fileName(SuiteFile which);
  // The path the preferences give for it, trimmed ("" when none).
  QString setPath(SuiteFile which) const;
  static QString updatePasswordPath();
  static QString readUpdatePassword();
  // Writes updatePassword (an empty one removes the file).
  bool storeUpdatePassword();
};

// Test hook: while set, every write of "zerna.ini" fails before the new
// file replaces the old one.
void setZernaIniWriteFault(bool fail);
// Test hook: while set, the suite's own programs and tables are not found.
void setSuiteFilesHidden(bool hidden);

extern Configuration* Global_Config;
