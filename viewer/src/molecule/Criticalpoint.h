// One critical point of the electron density as the view shows it: place,
// kind, linked atoms, density properties, Hessian axes, bond path and flags.
// A plain record; the view and the readers read and write its fields.
#pragma once

#include <armadillo>

#include <QColor>
#include <QList>
#include <QString>

class Criticalpoint {
 public:
  // The name comes before the title here while the fields hold the title
  // first: callers pass them in this order.
  Criticalpoint(int kind, QString name, QString title, arma::fvec3 position, QList<arma::fvec3> path1,
                QList<arma::fvec3> path2, QString type, int atom1, int atom2, bool shown, bool pathShown,
                QColor color, QColor pathColor, float rho, float laplacian, float lambda1, float lambda2,
                float lambda3, float ellipticity, arma::fvec3 eigenvector1, arma::fvec3 eigenvector2,
                arma::fvec3 eigenvector3, int ortep1, bool ellipsoidShown, bool axesShown)
      : position(position),
        eigenvector1(eigenvector1),
        eigenvector2(eigenvector2),
        eigenvector3(eigenvector3),
        title(std::move(title)),
        name(std::move(name)),
        type(std::move(type)),
        atom1(atom1),
        atom2(atom2),
        kind(kind),
        ortep1(ortep1),
        shown(shown),
        pathShown(pathShown),
        ellipsoidShown(ellipsoidShown),
        axesShown(axesShown),
        rho(rho),
        laplacian(laplacian),
        lambda1(lambda1),
        lambda2(lambda2),
        lambda3(lambda3),
        ellipticity(ellipticity),
        path1(std::move(path1)),
        path2(std::move(path2)),
        color(color),
        pathColor(pathColor) {}
  Criticalpoint(const Criticalpoint&) = default;
  Criticalpoint& operator=(const Criticalpoint&) = default;
  ~Criticalpoint() = default;

  arma::fvec3 position;
  arma::fvec3 eigenvector1;
  arma::fvec3 eigenvector2;
  arma::fvec3 eigenvector3;
  QString title;  // the object tree's entry; symmetry copies get "Cp" and a number
  QString name;
  QString type;
  int atom1 = -1;  // model indices of the linked atoms, -1 for none
  int atom2 = -1;
  int kind = 0;  // 0 to 4: the view keeps a counter, colour and show flag per kind
  int ortep1 = 55501;
  int ortep2 = 55501;  // only points of the molecule itself are copied to mates
  bool shown = true;
  bool pathShown = true;
  bool areaShown = false;
  bool ellipsoidShown = false;
  bool axesShown = false;
  double rho = 0.0;        // e/A^3
  double laplacian = 0.0;  // e/A^5
  double lambda1 = 0.0, lambda2 = 0.0, lambda3 = 0.0;
  double ellipticity = 0.0;
  QList<arma::fvec3> path1;  // the two gradient paths of the bond path
  QList<arma::fvec3> path2;
  QColor color;
  QColor pathColor;
};

// The kind indices the creators give each kind of point.
enum CriticalpointKind { kCpNuclear = 0, kCpBond = 1, kCpRing = 2, kCpCage = 3, kCpOther = 4 };
