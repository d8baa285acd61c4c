// Stand-in until the real constraint maker lands: the molecule, working
// folder and atom list the view hands to it.
#pragma once

#include <QDebug>
#include <QList>
#include <QString>
#include <QWidget>

class Molecule;

class constrainSelection : public QWidget {
  Q_OBJECT
 public:
  constrainSelection(QWidget* parent, Molecule* molecule) : QWidget(parent, Qt::Window), mol(molecule) {}
  void setMolecule(Molecule* m) { mol = m; }
  void setWorkDir(QString dir) { workdir = dir; }
  QString getWorkDir() const { return workdir; }
  void setAtoms(QList<int>* list) {
    atoms = *list;
    qDebug() << " Passed atom selection of size " << atoms.size();
  }
  QList<int> atoms;

 private:
  Molecule* mol = nullptr;
  QString workdir;
};
