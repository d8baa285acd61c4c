/*
 * Draws the whole tree from a fresh snapshot each time: rebuild asks summaryContent for names and
 * files, deletes the old rows and makes new ones. The active map and clipping plane are kept as
 * indexes, not as rows, because rows do not survive a rebuild. A click marks the row and emits its
 * index, while objectChanged takes the same kind of news from outside and emits nothing, so the
 * two do not chase each other. Job rows are found by their type and recoloured in place.
 */
#include "tree/SummaryTree.h"

#include <QDebug>
#include <QFileInfo>

namespace {
const int kColumns = 4;

void paint(QTreeWidgetItem* item, const QColor& colour) {
  for (int c = 0; c < kColumns; ++c) item->setBackground(c, colour);
}
}  // namespace

SummaryTree::SummaryTree(Viewer* viewer, Molecule* molecule, QWidget* parent)
    : QTreeWidget(parent), viewer_(viewer), mol_(molecule) {
  setColumnCount(kColumns);
  setHeaderLabels({"Object Type", "Object Info", "Object State", "Original File"});
  setColumnWidth(0, 200);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemClicked, this, &SummaryTree::itemSelected);
}

void SummaryTree::updateSummaryTree(Molecule* molecule, int cmap3d, int cclip, bool vz3dRunning,
                                    bool vz2dRunning, bool energyRunning, bool vzCPRunning) {
  mol_ = molecule;
  stree_cmap3d = cmap3d;
  stree_cclip = cclip;
  stree_rvz3d = vz3dRunning;
  stree_rvz2d = vz2dRunning;
  stree_rener = energyRunning;
  stree_rvzCP = vzCPRunning;
  rebuild();
}

void SummaryTree::rebuild() {
  const SummaryContent c = summaryContent(viewer_, mol_);
  qDebug() << " Updating Summary tree with : " << " nmaps = " << c.mapNames.size() << " nclips = "
           << c.clipMaps.size();
  unloadTree();
  sessionRow_ = new QTreeWidgetItem(
      this, QStringList{"Session", QFileInfo(c.sessionFile).fileName(), "", c.sessionFile}, SESSION);
  moleculeRow_ = new QTreeWidgetItem(
      this, QStringList{"Molecule", QFileInfo(c.workFile).fileName(), c.fileType, c.workFile}, MOLECULE);
  mapsRow_ = new QTreeWidgetItem(this, QStringList{"3D Maps"}, GROUP);
  // Row i stands for entry i of the viewer's list, and that position is what a click emits.
  for (int i = 0; i < c.mapNames.size(); ++i) {
    auto* row = new QTreeWidgetItem(
        mapsRow_, QStringList{"Map" + QString::number(i), c.mapNames[i], "", c.mapFiles.value(i)}, MAP);
    if (i == stree_cmap3d) highlight(row);
  }
  clipsRow_ = new QTreeWidgetItem(this, QStringList{"Clipping planes"}, GROUP);
  for (int i = 0; i < c.clipMaps.size(); ++i) {
    auto* row = new QTreeWidgetItem(clipsRow_, QStringList{"Clip" + QString::number(i), c.clipMaps[i], ""}, CLIP);
    if (i == stree_cclip) highlight(row);
  }
  const struct {
    const char* title;
    int type;
    bool running;
  } jobs[4] = {{"VZerna 3D map job", JOB_VZ3D, stree_rvz3d},
               {"VZerna Critical Points search", JOB_VZCP, stree_rvzCP},
               {"VZerna 2D plane job", JOB_VZ2D, stree_rvz2d},
               {"VZerna Energy job", JOB_ENERGY, stree_rener}};
  for (int j = 0; j < 4; ++j) {
    jobRows_[j] = new QTreeWidgetItem(this, QStringList{jobs[j].title, "", "", ""}, jobs[j].type);
    // setJobRow searches jobRows_, so the row must be stored there first; slots not yet filled are
    // null and skipped.
    setJobRow(jobs[j].type, jobs[j].running);
  }
  expandAll();
}

QTreeWidgetItem* SummaryTree::group(int kind) const {
  if (kind == MAP) return mapsRow_;
  if (kind == CLIP) return clipsRow_;
  return nullptr;
}

void SummaryTree::highlight(QTreeWidgetItem* item) {
  paint(item, Qt::yellow);
  item->setText(2, " Active ");
}

// A kind other than MAP or CLIP has no group, and neither has an unloaded tree, so in both cases
// nothing happens.
void SummaryTree::resetItemsBg(int kind) {
  QTreeWidgetItem* g = group(kind);
  if (!g) return;
  for (int i = 0; i < g->childCount(); ++i) {
    paint(g->child(i), Qt::white);
    g->child(i)->setText(2, "");
  }
}

void SummaryTree::unloadTree() {
  clear();
  // clear has deleted the rows, and the null pointers let setJobRow and resetItemsBg skip them
  // until the next rebuild.
  sessionRow_ = moleculeRow_ = mapsRow_ = clipsRow_ = nullptr;
  for (QTreeWidgetItem*& r : jobRows_) r = nullptr;
}

void SummaryTree::objectChanged(int kind, int index) {
  qDebug() << " Receiving: type=" << kind << " Id=" << index;
  // A negative index keeps the active one and only asks for a rebuild.
  if (index >= 0) {
    if (kind == MAP) stree_cmap3d = index;
    if (kind == CLIP) stree_cclip = index;
  }
  rebuild();
  if ((kind == MAP || kind == CLIP) && index >= 0) {
    resetItemsBg(kind);
    QTreeWidgetItem* g = group(kind);
    // The index may lie past the rows just built: index 2 with two maps marks nothing, though it
    // stays stored.
    if (g && index < g->childCount()) highlight(g->child(index));
  }
}

void SummaryTree::itemSelected(QTreeWidgetItem* item, int) {
  if (!item || (item->type() != MAP && item->type() != CLIP)) return;
  QTreeWidgetItem* g = item->parent();
  if (!g) return;
  const int index = g->indexOfChild(item);
  resetItemsBg(item->type());
  highlight(item);
  if (item->type() == MAP) {
    // Stored before the signal, so a slot that calls activeMap gets the new index. A slot that
    // answers with objectChanged rebuilds the tree and deletes item, so item must not be used
    // after the emit.
    stree_cmap3d = index;
    emit map3dFromSummary(index);
  } else {
    stree_cclip = index;
    emit clipperFromSummary(index);
  }
  // Removes Qt's own selection colour, which would otherwise cover the yellow of the marked row.
  clearSelection();
}

void SummaryTree::setJobRow(int type, bool running) {
  for (QTreeWidgetItem* r : jobRows_) {
    if (!r || r->type() != type) continue;
    r->setBackground(1, running ? Qt::red : Qt::green);
    r->setText(2, running ? "Running" : "Not Running");
  }
}

void SummaryTree::changeVz3dRunStatus(bool running) { setJobRow(JOB_VZ3D, running); }
void SummaryTree::changeVz2dRunStatus(bool running) { setJobRow(JOB_VZ2D, running); }
void SummaryTree::changeVzCPRunStatus(bool running) { setJobRow(JOB_VZCP, running); }
void SummaryTree::changeEnerRunStatus(bool running) { setJobRow(JOB_ENERGY, running); }
