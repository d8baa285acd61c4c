// Fourier maps of the FOUR command: the direct summation on any grid kind,
// the FFT synthesis over the whole cell, the command itself and the plane
// stack written as a cube file.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// `tf_module`: index ranges of the working list, the phase-factor tables of
// the current point and the cell volume, with the list's indices and
// coefficients laid out once per coefficient set for the point sums.
struct TfModule {
  int h1 = 0, h2 = 0, k1 = 0, k2 = 0, l1 = 0, l2 = 0;
  std::vector<std::complex<double>> vhx, vky, vlz;  // exp(i h a1) over h1..h2, ...
  double volume = 0.0;                              // A^3
  // Working list for fourier_transform: indices and coefficients (real,
  // imaginary) of the first noall_hemisph entries.
  std::vector<int> h, k, l;
  std::vector<double> fr, fi;
  int threads = 0;  // threads of the grid sums; 0: the run's thread limit
};

// Symmetry, output kind and grid of a Fourier map; contributing atoms.
void charj1four(VZernaState& st, const std::string& word);
// The same, offered for FFT maps (no command calls it).
void charj1fft(VZernaState& st, const std::string& word);
// Fills the current grid point by point.
void charj2four(VZernaState& st);
// Index ranges, tables and volume of tf_module for the current coefficients
// (callers of fourier_transform other than charj2four set them up so).
void tf_prepare(VZernaState& st);
// The map value at drxyz (grid coordinates mapped by matrpass, A).
double fourier_transform(VZernaState& st, const Vec3& drxyz);

// 1-based grid position of index i on an axis of n points.
inline int nposneg_inv(int i, int n) { return i >= 0 ? i + 1 : n + i + 1; }
// The whole-cell map by one transform.
void charj2fft(VZernaState& st);

// The FOUR command and its FFT output-kind question.
void profourier(VZernaState& st);
void menu_dimap_fft(VZernaState& st);

// A computed stack of planes as a Gaussian cube in the plane frame.
void writegridpl2cu(VZernaState& st);

}  // namespace vzerna
