// The grid export tool: one row per loaded map (name, format, folder, tick)
// and the panel that lists them and asks for the export.
#pragma once

#include <armadillo>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class map3d;

// The default export name of a map: never the file it was read from.
QString defaultExportName(const QString& mapName);

class ExportGrid : public QWidget {
  Q_OBJECT

 public:
  ExportGrid(QWidget* parent, bool checked, map3d* map);
  void init(map3d* map);
  void setExport(bool on);
  bool isExportChecked() const { return exportCheckBox->isChecked(); }
  QString getFormat() const { return formatMapComboBox->currentText(); }
  QString getName() const;
  QString exportName() const { return exportMapNameLineEdit->text().trimmed(); }
  void setExportName(const QString& name) { exportMapNameLineEdit->setText(name); }
  map3d* getMap() const { return map_; }
  void setMap(map3d* m) { map_ = m; }
  QString getDefaultFolderPath() const { return defaultFolderPath; }
  void setDefaultFolderPath(const QString& path);
  QString getSpecificFolderPath() const { return specificFolderPath; }
  void setSpecificFolderPath(const QString& path);

  QLabel *mapIdLabel, *label, *folderPathLabel;
  QLineEdit* exportMapNameLineEdit;
  QComboBox* formatMapComboBox;
  QCheckBox *exportCheckBox, *useSpecificFolderCheckBox;
  QToolButton* changeFolderToolButton;

 public slots:
  void updateTools(bool on);
  void updateCurrentFolder(bool ticked);
  void modifyPath();

 private:
  void refreshFolder();
  // Cleared when the map goes: a row never hands out a deleted map.
  QPointer<map3d> map_;
  QString specificFolderPath, defaultFolderPath;
};

class exportGridManager : public QWidget {
  Q_OBJECT

 public:
  explicit exportGridManager(QWidget* parent = nullptr);
  void addExportGrid(bool checked, map3d* map);
  void removeAllPreviousMaps();
  void updateScrollArea();
  QList<ExportGrid*> getSelectedMaps() const;
  const QList<ExportGrid*>& rows() const { return rows_; }

  QScrollArea* scrollArea;
  QWidget* scrollAreaWidgetContents;
  QLabel* defaultFolderPathLabel;
  QPushButton *selectAllButton, *selectNoneButton, *exportButton;
  QToolButton* changeDefaultFolderToolButton;

 signals:
  void exportClicked();

 public slots:
  void selectAll();
  void selectNone();
  void setFolder(QString path);
  QString getFolder() const { return folder; }
  void changeFolder();
  void updateChildren();
  void setScrollValue(float v);
  float getScrollValue() const;
  void redirectExport() { emit exportClicked(); }

 private:
  void removeRow(ExportGrid* row);
  QVBoxLayout* layout_;
  QList<ExportGrid*> rows_;
  QString folder;
};

// Atoms for a VASP file, element by element in the order of `elements`:
// the names, the count of each and the positions in that order.
void groupAtomsByElement(const QStringList& elements, const QList<QString>& atomElements,
                         const QList<arma::fvec3>& positions, QList<QString>& names, QList<int>& counts,
                         QList<arma::fvec3>& grouped);
