// Scattering tables of the chemical types of the model: core, valence and
// multipole radial scattering on the 90-point sin(theta)/lambda grid, the
// anomalous terms per wavelength and the six-Gaussian spherical scatterers.
// Filled by readtab, read by the reflection loops in their innermost parts.
//
// Indexing: every index below is 0-based (type t = 0 .. ntab-1, point
// j = 0 .. 89 for sin(theta)/lambda = 0.05*j, row r = 0 .. 6, wavelength
// k = 0 .. nlambda-1). The chemical-type list itself is the model's
// CHEMTYP/NCHEMTYP; type t here is CHEMTYP[t].
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zerna {

struct ScaFacts {
  static constexpr int NPT = 90;       // points of every table
  static constexpr int NROW = 7;       // Pval, P00, dipoles ... 32-poles
  static constexpr int NGAUSS = 12;    // a1..a6, b1..b6
  static constexpr int MAXCHEM = 50;   // room of the chemical-type list

  // One 4-character alias per type (empty when none), set by "ANOM = type".
  // Kept across readings of the tables. Texts carry no trailing blanks.
  std::vector<std::string> chemalias = std::vector<std::string>(MAXCHEM);

  // Wavelengths of the model (angstrom) and their count; filled by the cell
  // and reflection readers. nlambda is 1 at program start.
  std::vector<float> LAMBDA;
  int nlambda = 1;

  // Number of types the tables below are sized for (NCHEMTYP at the last
  // readtab); 0 before any reading.
  int ntab = 0;
  int nlam_tab = 0;  // wavelengths fdifanom is sized for
  // The wavelengths the anomalous terms were taken for (LAMBDA at the last
  // readtab): a model or reflection file of other wavelengths needs the
  // tables read again.
  std::vector<float> lambda_tab;

  // Core scattering factor (electrons): FXDIF[t*NPT + j].
  std::vector<float> FXDIF;
  // Radial rows, each row's 90 points contiguous: fz[(t*NROW + r)*NPT + j].
  // Row r = 0 Pval, 1 P00, 2 .. 6 orders l = 1 .. 5 (held as <j_l>/|H|^l).
  std::vector<float> fz;
  // Kind of each row (n >= 0 Slater power, -1 table, -3 wave functions)
  // and Slater exponent (1/bohr): nxr[t*NROW + r], zeta[t*NROW + r].
  std::vector<int> nxr;
  std::vector<float> zeta;
  // Gaussian coefficients a1..a6, b1..b6: fdifsph[t*NGAUSS + c].
  std::vector<float> fdifsph;
  // f' (c = 0) and f'' (c = 1): fdifanom[(k*ntab + t)*2 + c].
  std::vector<float> fdifanom;

  // The wave-function file as read once by a reading of the tables, which
  // looks up every shell of every type in it: its lines, and those of them
  // that hold "ATOM" (the only ones a search for a block looks at). Held
  // only while readtab runs (`held`), for the file and folder it was read
  // under, so that each reading sees the file as it is then.
  struct WaveText {
    bool held = false;
    bool loaded = false;
    std::string name, workdir;  // the declaration read
    std::string opened;         // the path that opened
    std::vector<std::string> lines;
    std::vector<int> atom_lines;
  };
  WaveText wave_text;
  // The anomalous scattering table as read by that same reading of the
  // tables, which looks up each element in it (its lines cut to 200
  // characters), for the file name it was read under.
  struct AnomText {
    bool held = false;
    bool loaded = false;
    std::string name;
    // The file's text in one piece and each line's place in it: the shipped
    // table's fifteen thousand lines, read one at a time into strings, took
    // a run's reading of the tables about 1.4 ms.
    std::string text;
    std::vector<std::pair<size_t, size_t>> lines;  // start and length
    std::vector<size_t> elements;                  // the lines of "#S" headers
    std::string_view line(size_t i) const { return std::string_view(text).substr(lines[i].first, lines[i].second); }
  };
  AnomText anom_text;

  const float* core_row(int t) const { return FXDIF.data() + static_cast<size_t>(t) * NPT; }
  const float* fz_row(int t, int r) const {
    return fz.data() + (static_cast<size_t>(t) * NROW + r) * NPT;
  }
  float* fz_row(int t, int r) { return fz.data() + (static_cast<size_t>(t) * NROW + r) * NPT; }
  const float* gauss(int t) const { return fdifsph.data() + static_cast<size_t>(t) * NGAUSS; }
  float fprime(int t, int k) const { return fdifanom[(static_cast<size_t>(k) * ntab + t) * 2]; }
  float fsecond(int t, int k) const { return fdifanom[(static_cast<size_t>(k) * ntab + t) * 2 + 1]; }
};

// Quadratic (Newton forward, three points) interpolation in a 90-point
// table at the table position x = 20*u + 1 (1-based, as the reflection
// records hold it). Positions past the table hold the last point: beyond
// x = 90 the value is T(90) and the slope 0; between 89 and 90 the parabola
// through the last three points is used.
inline float radial_interp(const float* T, float x) {
  if (x >= 90.0f) return T[89];
  if (x < 1.0f) x = 1.0f;
  int j = std::min(static_cast<int>(x), 88);  // 1-based base point
  const float p = x - static_cast<float>(j);
  const float t0 = T[j - 1], t1 = T[j], t2 = T[j + 1];
  return (t2 - 2.0f * t1 + t0) * (p - 1.0f) * p * 0.5f + p * t1 + (1.0f - p) * t0;
}

// The parabola radial_interp uses at x, carried past its piece's ends.
inline float radial_parabola(const float* T, float x) {
  const int j = std::min(std::max(static_cast<int>(x), 1), 88);
  const float p = x - static_cast<float>(j);
  const float t0 = T[j - 1], t1 = T[j], t2 = T[j + 1];
  return (t2 - 2.0f * t1 + t0) * (p - 1.0f) * p * 0.5f + p * t1 + (1.0f - p) * t0;
}

// Half the range of the difference radial_interp_slope takes near a table
// point: a hundredth of the position (about a hundredth of kappa or
// kappa'), at most a quarter of a step.
constexpr float kRadialSlopeHalfWidth = 0.01f;
constexpr float kRadialSlopeHalfWidthMax = 0.25f;

// Slope dI/dx of radial_interp for the derivatives of the refinement. The
// slopes of two neighbouring parabolas differ at their table point by half
// the third difference of the table, often a tenth of the slope: with a
// slope that jumps there, least squares could end in a two-cycle across the
// point. Within that range of a table point the slope is the difference of
// the parabolas across the range, which goes over from one slope to the
// other; elsewhere it is the parabola's own.
inline float radial_interp_slope(const float* T, float x) {
  if (x >= 90.0f) return 0.0f;
  if (x < 1.0f) x = 1.0f;
  const int j = std::min(static_cast<int>(x), 88);
  const float h = std::min(kRadialSlopeHalfWidth * x, kRadialSlopeHalfWidthMax), lo = x - h, hi = x + h;
  const int jlo = std::min(std::max(static_cast<int>(lo), 1), 88), jhi = std::min(static_cast<int>(hi), 88);
  if (jlo != j || jhi != j) return (radial_parabola(T, hi) - radial_parabola(T, lo)) / (hi - lo);
  const float p = x - static_cast<float>(j);
  return (p - 0.5f) * T[j + 1] + 2.0f * (1.0f - p) * T[j] + (p - 1.5f) * T[j - 1];
}

}  // namespace zerna
