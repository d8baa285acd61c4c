// The critical-point selection: pick numbers (1000001 + index in the view's
// list of critical points) in the order they were added, with a saved list.
#pragma once

#include <QList>
#include <QObject>

#include "selection/advancedSelection.h"

class Selection : public QObject {
  Q_OBJECT
 public:
  Selection() = default;
  bool contains(int n) const { return items.contains(n); }
  int size() const { return items.size(); }
  int sizeSaved() const { return saved.size(); }
  int at(int i) const { return items.at(i); }
  QList<int>* getAll() { return &items; }
  QList<int>* getAllSaved() { return &saved; }
  bool isEmpty() const { return items.isEmpty(); }
  bool isSavedEmpty() const { return saved.isEmpty(); }
  SelectionMode getMode() const { return mode; }
  void setMode(SelectionMode m) { mode = m; }

 signals:
  void selectionchanged();

 public slots:
  void add(int n);
  void add(QList<int> list);
  bool add_quiet(int n);
  void del(int n);
  void del(QList<int> list);
  bool del_quiet(int n);
  void clear();
  void clearAll();
  void clearSaved();
  void save();
  void recall_saved();
  void add_saved();

 private:
  SelectionMode mode = SEL_NONE;
  QList<int> items;
  QList<int> saved;
};
