// A residue of the viewer's model: a named, numbered group of atoms that it
// owns, with chain, ORTEP code and secondary-structure kind.
#pragma once

#include <QList>
#include <QString>

#include "molecule/Atom.h"

enum SEC_STRUCT { SEC_NONE = 0, SEC_HELIX = 1, SEC_SHEET = 2, SEC_TURN = 3 };

// Deleting a residue deletes its atoms, so an atom may belong to one residue only. Copies
// therefore duplicate the atoms, and assignment is deleted because a memberwise one would leave
// two residues deleting the same atoms.
class AminoAcid {
 public:
  AminoAcid(QString n, int number) : name(n), numAmino(number) {}
  AminoAcid(const AminoAcid& o)
      : name(o.name), numAmino(o.numAmino), secondaryStructure(o.secondaryStructure), chain(o.chain) {
    for (Atom* a : o.atoms) atoms.append(new Atom(*a));
  }
  AminoAcid& operator=(const AminoAcid&) = delete;
  ~AminoAcid() {
    while (!atoms.isEmpty()) delete atoms.takeFirst();
  }

  QString getName() const { return name; }
  void setName(QString v) { name = v; }
  QString getChain() const { return chain; }
  void setChain(QString v) { chain = v; }
  int getNumAmino() const { return numAmino; }
  void setNumAmino(int v) { numAmino = v; }
  int getOrtep() const { return ortep; }
  void setOrtep(int v) { ortep = v; }
  SEC_STRUCT getSecondaryStructure() const { return secondaryStructure; }
  void setSecondaryStructure(SEC_STRUCT v) { secondaryStructure = v; }
  // Gives direct access to the owned list: an atom taken out is no longer deleted by the residue,
  // and one put in is.
  QList<Atom*>* getListAtom() { return &atoms; }
  int getNbAtom() const { return atoms.size(); }
  Atom* getAtom(int i) const { return atoms[i]; }
  void addAtom(Atom* a) { atoms.append(a); }
  void addAtom(Atom* a, int i) { atoms.insert(i, a); }

  // Returns the first match in list order, null if there is none. The name test accepts "CA" as
  // well as "CA1"; the species test rules out calcium, whose symbol is "Ca".
  Atom* getAlphaCarbon() const {
    for (Atom* a : atoms)
      if (a->getName().left(2).toLower() == "ca" && a->getChem() == "C") return a;
    return nullptr;
  }
  // Unweighted mean, the origin for an empty residue: atoms at x = 1 and x = 4 give x = 2.5.
  arma::fvec3 getCOM() const {
    arma::fvec3 c(arma::fill::zeros);
    if (atoms.isEmpty()) return c;
    for (Atom* a : atoms) c += a->getCoords();
    return c / static_cast<float>(atoms.size());
  }

 private:
  QString name;
  QList<Atom*> atoms;
  int numAmino;
  int ortep = 55501;
  SEC_STRUCT secondaryStructure = SEC_NONE;
  QString chain{"A"};
};
