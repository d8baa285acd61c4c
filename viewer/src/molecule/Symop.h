// One symmetry operation on fractional coordinates, with the ORTEP code
// that names it and the card it came from.
#pragma once

#include <armadillo>
#include <cmath>
#include <iostream>

#include <QDebug>
#include <QString>

#include "commons/UsefullFunctions.h"

class Symop {
 public:
  Symop(bool primitive, QString symline, int ortep, arma::fvec3 trans, arma::fmat33 rot)
      : symline_(symline), ortep_(ortep), rot_(rot), trans_(trans), primitive_(primitive) {
    // Rounding noise of the card arithmetic is cleaned; nothing else.
    for (arma::uword k = 0; k < 3; ++k)
      if (std::fabs(static_cast<double>(trans_(k))) < 1e-4) trans_(k) = 0.0f;
    for (arma::uword k = 0; k < 9; ++k)
      if (std::fabs(static_cast<double>(rot_(k))) < 1e-4) rot_(k) = 0.0f;
  }
  arma::fmat33 get_rot() const { return rot_; }
  arma::fvec3 get_trans() const { return trans_; }
  int get_ortep() const { return ortep_; }
  QString get_symline() const { return symline_; }
  bool is_primitive() const { return primitive_; }
  // A trace of the operator: the log file, and the log window in debug mode.
  void print() const {
    qDebug().noquote() << "Ortep code = " + QString::number(ortep_) + " Rotation = " + armaText(rot_) +
                              " Translation = " + armaText(trans_.t());
  }

 private:
  QString symline_;
  int ortep_;
  arma::fmat33 rot_;
  arma::fvec3 trans_;
  bool primitive_;
};
