// Stand-in until the real selection tools land: the critical-point
// selection (names 1000001 + index) with its saved list.
#pragma once

#include <QDebug>
#include <QList>
#include <QObject>

// Keeps a list of unique ids in insertion order beside a separate saved list. The quiet methods
// report through their return value whether the list changed, while add, del and clear emit
// selectionchanged even when nothing changed.
class Selection : public QObject {
  Q_OBJECT
 public:
  Selection() = default;
  int size() const { return items.size(); }
  bool isEmpty() const { return items.isEmpty(); }
  int at(int i) const { return items.at(i); }
  bool contains(int n) const { return items.contains(n); }
  // Hands out the live list: edits through the pointer skip both the duplicate check and the
  // signal.
  QList<int>* getAll() { return &items; }
  bool isSavedEmpty() const { return saved.isEmpty(); }
  int sizeSaved() const { return saved.size(); }
  QList<int>* getAllSaved() { return &saved; }
  bool add_quiet(int n) {
    if (items.contains(n)) return false;
    items << n;
    return true;
  }
  bool del_quiet(int n) {
    qDebug() << " removing" << n;
    return items.removeOne(n);
  }
  void add(int n) {
    add_quiet(n);
    emit selectionchanged();
  }
  void del(int n) {
    items.removeOne(n);
    emit selectionchanged();
  }
  void clear() {
    items.clear();
    emit selectionchanged();
  }
  // Emits nothing, unlike clear.
  void clearAll() {
    items.clear();
    saved.clear();
  }

 signals:
  void selectionchanged();

 private:
  QList<int> items;
  QList<int> saved;
};
