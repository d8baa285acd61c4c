// Reflections of a FOUR file (the refinement program's Fourier coefficients):
// one record per reflection, the data set with its R factors, the expansion
// by the crystal's symmetry and the Fourier synthesis on a box of the cell.
#pragma once

#include <armadillo>

#include <QList>
#include <QString>

#include <vector>

class Symop;

class hklsingledata {
 public:
  hklsingledata() = default;
  hklsingledata(int h, int k, int l) : h(h), k(k), l(l) {}
  // The phase is given in degrees.
  hklsingledata(int h, int k, int l, float Fo, float Fc, float phase, float s, float sigFo);
  explicit hklsingledata(arma::fvec3 hkl);
  hklsingledata(const hklsingledata&) = default;
  hklsingledata& operator=(const hklsingledata&) = default;

  bool operator==(const hklsingledata& o) const { return h == o.h && k == o.k && l == o.l; }
  bool operator<(const hklsingledata& o) const;
  bool isFriedelOp(const hklsingledata& o) const { return h + o.h == 0 && k + o.k == 0 && l + o.l == 0; }
  void inverthkl();
  hklsingledata getFriedel() const;
  void sethkl(int nh, int nk, int nl) {
    h = nh;
    k = nk;
    l = nl;
  }

  int h = 0, k = 0, l = 0;
  float Fo = 0, Fc = 0;
  float phi = 0;  // radians
  float s = 0;    // sin(theta)/lambda
  float sigFo = 0;
};

class hkldata {
 public:
  explicit hkldata(QList<hklsingledata> reflections) : list(reflections), list_orig(reflections) {}

  // Null (and a critical log line) when the file is not a FOUR file.
  static hkldata* readFOUR(QString path);

  void reset() { list = list_orig; }
  float getRfactor_F() const;
  float getRfactor_I() const;
  float getwRfactor_F() const;
  float getwRfactor_I() const;
  int getHmin() const;
  int getKmin() const;
  int getLmin() const;
  int getHmax() const;
  int getKmax() const;
  int getLmax() const;

  // Keeps the operators: every later selection is expanded by them.
  void expand_to_hemisphere(QList<Symop*> symops);
  // Rebuilds `list` from the file's reflections inside the limits, then adds
  // their symmetry mates.
  void setLimits(float smin, float smax, float sigcut);
  // rho = 1/V sum (m Fo + n Fc) exp(i phi) exp(-2 pi i h.x) on the grid points
  // iorigin..iextend of a cell divided isample times per edge, x fastest.
  // Empty, with `error` set, when the reflections or the grid refuse it.
  std::vector<float> getFTgrid(int m, int n, float volume, arma::ivec3 isample, arma::ivec3 iorigin,
                               arma::ivec3 iextend, arma::fvec3 cellLengths, QString& error);

  QList<hklsingledata> list;
  QList<hklsingledata> list_orig;
  QString title;
  QString filename;

 private:
  // Rotation and translation of each operator but the first (the identity).
  std::vector<std::pair<arma::fmat33, arma::fvec3>> ops_;
  void expandList();
};
