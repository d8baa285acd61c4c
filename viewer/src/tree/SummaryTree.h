// The session tree: the session file, the molecule, the 3D maps and
// clipping planes (the active one marked) and the run state of the four
// property jobs. It reads the view and never changes it; a click on a map
// or a clipping plane is passed on by a signal.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>

class Viewer;
class Molecule;

// What a rebuild shows of the view, gathered from it at that moment.
struct SummaryContent {
  QString sessionFile;  // full paths
  QString workFile;
  QString fileType;  // of the molecule; empty without one
  QStringList mapNames, mapFiles;
  QStringList clipMaps;  // the map each clipping plane cuts
};
SummaryContent summaryContent(Viewer* viewer, Molecule* molecule);

class SummaryTree : public QTreeWidget {
  Q_OBJECT
 public:
  // Item types: what a click on the row does.
  enum RowType { SESSION = 0, MOLECULE = 1, MAP = 2, CLIP = 3, JOB_VZ3D = 4, JOB_VZ2D = 5, JOB_VZCP = 6,
                 JOB_ENERGY = 7, GROUP = 8 };

  SummaryTree(Viewer* viewer, Molecule* molecule, QWidget* parent);

  void updateSummaryTree(Molecule* molecule, int cmap3d, int cclip, bool vz3dRunning, bool vz2dRunning,
                         bool energyRunning, bool vzCPRunning);
  void resetItemsBg(int kind);
  void unloadTree();
  int activeMap() const { return stree_cmap3d; }
  int activeClip() const { return stree_cclip; }

 signals:
  void map3dFromSummary(int);
  void clipperFromSummary(int);

 public slots:
  void objectChanged(int kind, int index);
  void itemSelected(QTreeWidgetItem* item, int column);
  void changeVz3dRunStatus(bool running);
  void changeVz2dRunStatus(bool running);
  void changeVzCPRunStatus(bool running);
  void changeEnerRunStatus(bool running);

 private:
  void rebuild();
  QTreeWidgetItem* group(int kind) const;
  void highlight(QTreeWidgetItem* item);
  void setJobRow(int type, bool running);

  Viewer* viewer_;
  Molecule* mol_;
  QTreeWidgetItem* sessionRow_ = nullptr;
  QTreeWidgetItem* moleculeRow_ = nullptr;
  QTreeWidgetItem* mapsRow_ = nullptr;
  QTreeWidgetItem* clipsRow_ = nullptr;
  QTreeWidgetItem* jobRows_[4] = {nullptr, nullptr, nullptr, nullptr};
  int stree_cmap3d = -1;
  int stree_cclip = -1;
  bool stree_rvz3d = false;
  bool stree_rvz2d = false;
  bool stree_rener = false;
  bool stree_rvzCP = false;
};
