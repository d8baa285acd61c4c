#include "selection/Selection.h"

#include <QDebug>

void Selection::add(int n) {
  qDebug() << " Adding nb " << n;
  if (items.contains(n)) return;
  items << n;
  emit selectionchanged();
}

void Selection::add(QList<int> list) {
  items << list;
  emit selectionchanged();
}

bool Selection::add_quiet(int n) {
  if (items.contains(n)) return false;
  items << n;
  return true;
}

void Selection::del(int n) {
  qDebug() << " Removing atom nb " << n;
  items.removeOne(n);
  emit selectionchanged();
}

void Selection::del(QList<int> list) {
  for (int n : list) items.removeOne(n);
  emit selectionchanged();
}

bool Selection::del_quiet(int n) {
  qDebug() << " Removing quietly atom nb " << n;
  return items.removeOne(n);
}

void Selection::clear() {
  items.clear();
  emit selectionchanged();
}

void Selection::clearAll() {
  items.clear();
  saved.clear();
  emit selectionchanged();
}

void Selection::clearSaved() {
  saved.clear();
  emit selectionchanged();
}

void Selection::save() { saved = items; }

void Selection::recall_saved() {
  items = saved;
  emit selectionchanged();
}

void Selection::add_saved() {
  for (int n : saved)
    if (!items.contains(n)) items << n;
  emit selectionchanged();
}
