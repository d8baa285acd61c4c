// The general preferences: the Paths, Update and Toolbar pages behind one
// icon list, with Apply Changes and Close acting on all three.
#pragma once

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class Config_Paths;
class Config_Toolbar;
class Config_Update;

class ConfigDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ConfigDialog(QWidget* parent = nullptr);
  void createIcons();
  // Refreshes the Paths page from "zerna.ini"; run before each showing.
  void updatePaths();

  Config_Update* updatePage = nullptr;
  Config_Paths* pathsPage = nullptr;
  Config_Toolbar* toolbarPage = nullptr;
  QListWidget* pageList = nullptr;
  QStackedWidget* pageStack = nullptr;
  QPushButton* closeButton = nullptr;
  QPushButton* applyButton = nullptr;

 public slots:
  void changePage(QListWidgetItem* current, QListWidgetItem* previous);
};
