// Reader of VZerna's critical-point file ("cp.dat"): one Criticalpoint per
// record, with its bond path, kind, Hessian eigenvalues and eigenvectors
// (turned from the cell's edges to the orthogonal frame).
#pragma once

#include <armadillo>
#include <functional>

#include <QColor>
#include <QList>
#include <QString>

class Criticalpoint;
class Molecule;

class CpFile {
 public:
  // `colour(entry)`: the view's colour table (0-4 points, 5-9 paths).
  CpFile(const Molecule* mol, std::function<QColor(int)> colour, bool ellipsoids, bool axes)
      : mol_(mol), colour_(std::move(colour)), ellipsoids_(ellipsoids), axes_(axes) {}

  // Reads every record of `path`; the points are numbered from `first` on.
  // False when the file is missing or unreadable or a record is broken; the
  // points read before stay in `out` (owned by the caller).
  bool read(const QString& path, int first, QList<Criticalpoint*>* out);

  // Fields i, j, k of a line as a position (0 for what does not convert).
  static arma::fvec3 getCoords(const QString& line, int i, int j, int k);
  // Atoms named by a line (name and residue fields); ortep from "sym".
  bool getBPAtoms(const QString& line, int* atom1, int* atom2, int* ortep, int name1, int name2, int res1,
                  int res2) const;
  // A copy's code as written ("55501", "55508+R2") in the view's numbering;
  // -1 when the model has no such copy.
  int copyCode(const QString& word) const;
  // A head line: an identifier, at least 12 fields and a kind tag.
  static bool isHeadLine(const QString& line);

 private:
  const Molecule* mol_;
  std::function<QColor(int)> colour_;
  bool ellipsoids_, axes_;
};
