// One site of the viewer's model: identity, positions, displacement tensor
// with its cached eigen decomposition, charge-density parameters, local
// frame and display state; and the element table every atom looks up.
#pragma once

#include <armadillo>

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QGLViewer/vec.h>

#include "molecule/AxisSystem.h"

class ConstraintSet;

// One element's entry in the table keyed by symbol. Atoms reach it by pointer, so a change to an
// entry shows in every atom of that species that reads it through getProperties.
struct atomProperties {
  QString symbol;
  int atomicNumber;
  QString name;
  float vdwRadius;
  int valenceElectrons;
  QColor color;
  float covalentRadius;
};

// The same fields for the table with an integer key.
struct atomZProperties {
  int atomicNumber;
  QString symbol;
  QString name;
  float vdwRadius;
  int valenceElectrons;
  QColor color;
  float covalentRadius;
};

typedef int ViewMode;

// Related values are stored side by side and not kept in step. A change to the tensor leaves the
// cached eigenvalues, a change to the Cartesian coordinates leaves the fractional ones, and a
// change to the axis strings leaves the AxisSystem; the caller has to update the other half.
class Atom {
 public:
  static QHash<QString, atomProperties*> properties;
  static QHash<int, atomZProperties*> zproperties;
  static void initProperties();
  static void initZProperties();
  // The colour the element table starts with (invalid for an unknown symbol).
  static QColor builtInColor(const QString& symbol);

  Atom();
  Atom(QString name, QString resname, int resnumber, QString chem, int number, char disorderFlag, float x, float y,
       float z, float occupancy, bool water);
  Atom(const Atom& other);
  Atom& operator=(const Atom&) = delete;

  QString getFullName() const;
  float getBFactor() const;
  bool getIsAniso() const;
  float getCharge() const;
  // Null if the table has no entry under the species string, so callers have to test it.
  atomProperties* getProperties() const { return properties.value(chem, nullptr); }

  void diagonalizeUij();
  bool getHasbeenDiag() const;
  // This getter and the next run the decomposition on first use and return pointers into the atom,
  // valid only as long as it lives.
  arma::fvec3* getUijEvalues();
  arma::fmat33* getUijEvectors();
  // The const readers never compute: this one, getUijEvector and getMaxUijEvalue give zeros until
  // a decomposition is cached.
  float getUijEvalue(int i) const;
  arma::fvec3 getUijEvector(int i) const;
  float getMaxUijEvalue() const;
  // Writable access to the tensor; after a change through it, resetUijEig makes the next pointer
  // getter decompose again.
  arma::fmat33* getUij() { return &uij; }
  float getUij(int i, int j) const { return uij(i, j); }
  void setUij(const arma::fmat33* m) { uij = *m; }
  void setUij(int i, int j, float v);
  void resetUijEig();
  // Stores a ready decomposition, which counts as present only if all three values are non-zero.
  void setUijEig(const arma::fmat33* vectors, const arma::fvec3* values);
  void setUijEigenvector(const arma::fmat33* vectors) { uijEvectors = *vectors; }

  // Both atoms need an entry in the element table. The result is the same whichever of the two is
  // asked.
  bool isConnectedTo(const Atom* other) const;
  void setChem(QString species);
  void setMultexp(QString keyword);
  AxisType getAxis_type() const;
  void setAxis(QString type, QString first, QString second);
  void setAxis(AxisType type, arma::fvec3 origin, arma::fvec3 p1, arma::fvec3 p2, QString axistype,
               QString firstaxis, QString secondaxis, QColor* defColors, QColor* orthColors, float defradius,
               float orthradius, float orthlength, const arma::fvec3* p3 = nullptr);
  // The other atom joins this atom's set, which is created on first use. Calls can be chained:
  // adding b to a and then c to b leaves all three with one set.
  void addAtomInValSet(Atom* other);
  void addAtomInMulSet(Atom* other);
  void addAtomInKapSet(Atom* other);
  void setMult(float value);
  qglviewer::Vec getCoords_v() const;

  QString getName() const { return name; }
  void setName(QString v) { name = v; }
  QString getChain() const { return chain; }
  void setChain(QString v) { chain = v; }
  QString getResname() const { return resname; }
  void setResname(QString v) { resname = v; }
  int getResnumber() const { return resnumber; }
  void setResnumber(int v) { resnumber = v; }
  QString getChem() const { return chem; }
  int getNumber() const { return number; }
  void setNumber(int v) { number = v; }
  int getOrtep() const { return ortep; }
  void setOrtep(int v) { ortep = v; }
  char getDisorderFlag() const { return disorderFlag; }
  void setDisorderFlag(char v) { disorderFlag = v; }
  float getOccupancy() const { return occupancy; }
  void setOccupancyFactor(float v) { occupancy = v; }
  bool isWater() const { return water; }
  void setWater(bool v) { water = v; }
  bool isCore() const { return core; }
  void setCore(bool v) { core = v; }
  bool isVal() const { return val; }
  void setVal(bool v) { val = v; }
  arma::fvec3 getCoords() const { return coords; }
  void setOrthCoord(float x, float y, float z);
  void setXorth(float v) { coords(0) = v; }
  void setYorth(float v) { coords(1) = v; }
  void setZorth(float v) { coords(2) = v; }
  float getXorth() const { return coords(0); }
  float getYorth() const { return coords(1); }
  float getZorth() const { return coords(2); }
  arma::fvec3 getFracCoords() const { return fracCoords; }
  void setFracCoords(float x, float y, float z);
  float getXfract() const { return fracCoords(0); }
  float getYfract() const { return fracCoords(1); }
  float getZfract() const { return fracCoords(2); }
  bool getIsVisible() const { return isVisible; }
  void setVisibleState(bool v) { isVisible = v; }
  bool getEllipsdrawn() const { return ellipsdrawn; }
  void setEllipsdrawn(bool v) { ellipsdrawn = v; }
  ViewMode getViewmode() const { return viewmode; }
  void setViewmode(ViewMode v) { viewmode = v; }
  QColor getColor() const { return color; }
  // A later setChem overwrites this colour.
  void setColor(QColor v) { color = v; }
  int getNbCov() const { return nbCov; }
  void setNbCov(int v) { nbCov = v; }
  float getVdwRad() const { return vdwRad; }
  void setVdwRad(float v) { vdwRad = v; }
  QString getMultexp() const { return multexp; }
  int getLevel() const { return level; }
  float getPval() const { return pval; }
  void setPval(float v) { pval = v; }
  // The index is not checked: it must be 0 to 24 here and 0 to 5 for kappaPrime.
  float getPlm(int i) const { return plm[i]; }
  void setPlm(int i, float v) { plm[i] = v; }
  int getKappaSetNb() const { return kappaSetNb; }
  void setKappasetNb(int v) { kappaSetNb = v; }
  float getKappa() const { return kappa; }
  void setKappa(float v) { kappa = v; }
  float getKappaPrime(int i) const { return kappaPrime[i]; }
  void setKappaPrime(int i, float v) { kappaPrime[i] = v; }
  QString getConst_val() const { return constVal; }
  QString getConst_mul() const { return constMul; }
  QString getConst_occ() const { return constOcc; }
  void setConst(QString v, QString m, QString o) { constVal = v, constMul = m, constOcc = o; }
  QString getAxis_stype() const { return axisStype; }
  QString getAxis_first() const { return axisFirst; }
  QString getAxis_second() const { return axisSecond; }
  void setAxisFirst(QString v) { axisFirst = v; }
  void setAxisSecond(QString v) { axisSecond = v; }
  AxisSystem* getAxis() { return &axis; }
  const AxisSystem* getAxis() const { return &axis; }
  ConstraintSet* getValSet() const { return valSet; }
  ConstraintSet* getMulSet() const { return mulSet; }
  ConstraintSet* getKapSet() const { return kapSet; }
  float getMult() const { return mult; }
  QString getUvalues() const { return uvalues; }
  void setUvalues(QString v) { uvalues = v; }
  // The atom's whole axes line as read, written back by the parameter writer.
  QString getAxesLine() const { return axesLine; }
  void setAxesLine(QString v) { axesLine = v; }
  // The population lines as read, written back unchanged while the
  // populations are those they were read as.
  QStringList getPopLines() const { return popLines; }
  // The ATOM line as read: the writer keeps its species word ("Fe3+", "C_v").
  QString getAtomLine() const { return atomLine; }
  void setAtomLine(QString v) { atomLine = v; }
  void setPopLines(QStringList v) { popLines = v; }

 private:
  float mult = 1.0f;
  bool isVisible = true;
  bool ellipsdrawn = false;
  QString name{"DefaultAtom"};
  QString chain;
  QString resname{"RES"};
  int resnumber = -1;
  ViewMode viewmode = 0;
  // Used as the key into the element table as it stands, so case matters: "FE" does not find "Fe".
  QString chem{"None"};
  int number = -1;
  int ortep = 55501;
  int nbCov = 0;
  // 0 means no disorder: in isConnectedTo such an atom may bond whatever the flag of the other.
  char disorderFlag = 0;
  float occupancy = 0.0f;
  bool water = false;
  bool core = false;
  bool val = false;
  arma::fvec3 coords{arma::fill::zeros};
  arma::fvec3 fracCoords{arma::fill::zeros};
  arma::fmat33 uij{arma::fill::zeros};
  // All zeros means not decomposed yet. There is no separate flag: getHasbeenDiag reads the state
  // of the cache from these values.
  arma::fvec3 uijEvalues{arma::fill::zeros};
  // Column i belongs to uijEvalues(i).
  arma::fmat33 uijEvectors{arma::fill::zeros};
  QString multexp;
  // Runs from 0 for "MON" to 4 for "HEX" and is set along with multexp.
  int level = 0;
  QString constVal, constMul, constOcc;
  float pval = 0.0f;
  float plm[25] = {};
  float vdwRad = 0.0f;
  // The frame as text: the type, which getAxis_type translates, and the two axis strings. The axis
  // member below is filled separately, by the longer setAxis.
  QString axisStype, axisFirst, axisSecond;
  AxisSystem axis;
  QColor color{Qt::white};
  // The atoms of a set point to the same object, so Atom does not delete it.
  ConstraintSet* valSet = nullptr;
  ConstraintSet* mulSet = nullptr;
  ConstraintSet* kapSet = nullptr;
  QString uvalues;
  QString axesLine;
  QStringList popLines;
  QString atomLine;
  int kappaSetNb = 0;
  float kappa = 0.0f;
  float kappaPrime[6] = {};
};
