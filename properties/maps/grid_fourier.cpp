// GRID FFT and GRID FOUR: structure factors of a grid covering one unit
// cell, by the fast transform up to a resolution limit or by direct
// summation over chosen index ranges.
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <ostream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/fast_fourier.h"
#include "properties/grids/reflections.h"
#include "properties/maps/grid_ops.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Turns the 1-based position i on a transform axis of n points into its signed index, wrapping the
// upper part of the axis to negative values. Results run from -(n/2) to (n-1)/2: for n = 8,
// positions 1 to 4 give 0 to 3 and 5 to 8 give -4 to -1; for n = 5 they are 0, 1, 2, -2, -1. i
// must lie in 1..n.
int nposneg(int i, int n) { return i <= (n + 1) / 2 ? i - 1 : i - n - 1; }

namespace {

// Inverse by cofactors, with the determinant handed back in det even when no inverse exists. A
// determinant of exactly zero gives the zero matrix instead of a division by zero. gridmanip_fft
// calls this once for the determinant alone and once for the inverse.
Mat3 inverse3(const Mat3& m, double& det) {
  det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
        m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 r{};
  if (det == 0.0) return r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Rows are taken from j and columns from i, which transposes the cofactor matrix. The cyclic
      // order carries the alternating sign: for i = 0, j = 1 the term is m21*m02 - m22*m01,
      // already negated.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[static_cast<size_t>(i)][static_cast<size_t>(j)] =
          (m[static_cast<size_t>(i1)][static_cast<size_t>(j1)] * m[static_cast<size_t>(i2)][static_cast<size_t>(j2)] -
           m[static_cast<size_t>(i1)][static_cast<size_t>(j2)] * m[static_cast<size_t>(i2)][static_cast<size_t>(j1)]) /
          det;
    }
  return r;
}

// The transform takes the grid as one period of the crystal. Along each axis
// the file holds either the cell's points, or one more closing the cell (the
// last plane repeats the first), which is dropped; any other box would give
// wrong structure factors and is refused.
Map3d one_cell_period(VZernaState& st, const Map3d& map, bool cube) {
  std::array<int, 3> cell = map.ncell;
  if (cube) {
    // A cube knows no cell: its box edges are compared with the model's.
    const Molecule& mol = st.params.dens_molecul;
    // Without a model cell there is nothing to compare with, so the whole box is taken as the
    // period; gridmanip_fft then builds its cell from the same box.
    if (mol.cell_abc[0] * mol.cell_abc[1] * mol.cell_abc[2] < 0.01) return map;
    for (size_t k = 0; k < 3; ++k) {
      const Vec3& o = map.orient[k];
      const double step = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
      const double edge = mol.cell_abc[k], tol = 1.0e-3 * edge;
      const int n = map.nbox[k];
      // The box is tried first as n steps, then as n-1 steps, each within 0.1% of the edge; 0
      // marks a misfit for the test below. With an edge of 10 A and 101 points 0.1 A apart, 101
      // steps give 10.1 A and fail, 100 steps give 10 A, so the period is 100 points.
      cell[k] = std::abs(n * step - edge) < tol ? n : std::abs((n - 1) * step - edge) < tol ? n - 1 : 0;
    }
  }
  if (cell == map.nbox) return map;
  const char* axis = "abc";
  for (size_t k = 0; k < 3; ++k)
    if (cell[k] < 1 || (map.nbox[k] != cell[k] && map.nbox[k] != cell[k] + 1)) {
      std::string what;
      if (cube)
        what = fio::free_line({"box edge along " + std::string(1, axis[k]) + " of", map.nbox[k],
                               "points spans neither the cell edge of", st.params.dens_molecul.cell_abc[k],
                               "A nor that edge closed by a repeated plane"});
      else
        what = fio::free_line({"points per cell", map.ncell[0], map.ncell[1], map.ncell[2], "  points in the file",
                               map.nbox[0], map.nbox[1], map.nbox[2]});
      errorw(st, 0, " GRID FFT/FOUR : the transform needs a grid of one whole cell period", what,
             " write the map over one cell: n points per axis, or n+1 with the closing plane");
    }
  // The copy keeps the steps, the origin and the volume per point, which dropping a closing plane
  // does not change. Values are then moved by their three indices, since a shorter first axis
  // shifts the place of every later row in the linear array.
  Map3d per = map;
  per.nbox = cell;
  per.grid.resize(per.points());
  for (int m = 1; m <= cell[2]; ++m)
    for (int j = 1; j <= cell[1]; ++j)
      for (int i = 1; i <= cell[0]; ++i) per.at(i, j, m) = map.at(i, j, m);
  for (size_t k = 0; k < 3; ++k)
    if (map.nbox[k] != cell[k])
      prt(st, fio::free_line({"grid closes the cell along " + std::string(1, axis[k]) + ":", map.nbox[k],
                              "points, the last plane repeats the first and is left out of the transform"}));
  return per;
}

}  // namespace

void gridmanip_fft(VZernaState& st, const Map3d& file_map, std::ostream& out, bool cube) {
  con_free(st, {"Fast Fourier Transform  of 3D grid "});
  const Map3d map = one_cell_period(st, file_map, cube);
  chk_free(st, {"now doing Fast Fourier Transform ... "});
  out << fio::fmt("(2(A,4X))", {"! VZerna   GRID FFT  ", zlib::printdatim()}) << "\n";
  out << fio::fmt("(3A)", {"! FFT(grid on unit cell volume) "}) << "\n";
  const int nx = map.nbox[0], ny = map.nbox[1], nz = map.nbox[2];
  const int N = nx * ny * nz;
  const double R = static_cast<double>(std::sqrt(static_cast<float>(N)));
  const Molecule& mol = st.params.dens_molecul;
  double a = mol.cell_abc[0], b = mol.cell_abc[1], c = mol.cell_abc[2];
  double V = 0.0;
  Mat3 G{};  // direct metric tensor of the cell used
  // With no model cell, the cell vectors are the box itself: the rows of M are the step vectors
  // times the number of points. Their determinant gives the volume, and their mutual dot products
  // give the metric tensor.
  if (a * b * c < 0.01) {
    const std::array<int, 3> n{nx, ny, nz};
    Mat3 M{};
    for (int d = 0; d < 3; ++d)
      for (int e = 0; e < 3; ++e)
        M[static_cast<size_t>(d)][static_cast<size_t>(e)] = n[static_cast<size_t>(d)] * map.orient[static_cast<size_t>(d)][static_cast<size_t>(e)];
    a = M[0][0];
    b = M[1][1];
    c = M[2][2];
    con(st, fio::fmt("(A,3F9.4)", {" unit cell (Angstrom)  abc=", a, b, c}));
    inverse3(M, V);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) s += M[static_cast<size_t>(i)][static_cast<size_t>(k)] * M[static_cast<size_t>(j)][static_cast<size_t>(k)];
        G[static_cast<size_t>(i)][static_cast<size_t>(j)] = s;
      }
  } else {
    V = get_cell_volume(st, mol.cell_abc, mol.cell_abg);
    G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  }
  double detg = 0.0;
  // The inverse of the direct metric tensor is the reciprocal one, so that h Gs h below is 1/d^2
  // for skewed cells as well.
  const Mat3 Gs = inverse3(G, detg);
  std::vector<cplx> in(static_cast<size_t>(N));
  // Values are rounded to single precision here. The minimum, maximum and integral reported at the
  // end are taken from this same array, so they describe the rounded values.
  for (size_t p = 0; p < in.size(); ++p) in[p] = cplx(static_cast<double>(static_cast<float>(map.grid[p])), 0.0);
  const std::array<int, 3> n{nx, ny, nz};
  std::vector<cplx> tr = fft3d(in, n, nullptr, true);
  // Cube values are per cubic bohr, XPLOR values per cubic angstrom.
  const double scale = V / R * (cube ? kBohr3PerA3 : 1.0);
  double fmax = -std::numeric_limits<double>::max();
  for (cplx& f : tr) {
    f *= scale;
    fmax = std::max(fmax, std::abs(f));
  }
  std::vector<double> d;
  const double d0 = 0.5 / 10.0;
  askanswer_real(st, 1, d, "(F9.4)", {d0}, " resolution limit ?    [" + fio::fmt("(F6.3)", {d0}) + "] ", "");
  con_free(st, {"FP output: h k l s FA FB Fnorm PHI"});
  con_free(st, {"FS output: h k l Fnorm  1.  s PHI"});
  std::string lay;
  askanswer_char(st, lay, 2, "FS", true, " Your choice FP/[FS] : ", " Fhkl Output Format ? ", 2, {"FP", "FS"});
  const bool fp = vt::trim(lay) == "FP";
  if (fp)
    out << fio::fmt("(2A)", {"!   h    k    l    sinTh/L      FA   ", "      FB       Fnorm     PHI "}) << "\n";
  else
    out << fio::fmt("(2A)", {"!   h    k    l   Fnorm ", "sigmaF Free sinTh/L   PHI "}) << "\n";
  int count = 0;
  std::array<int, 3> hmax{};
  std::string line;
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j)
      for (int m = 1; m <= nz; ++m) {
        const int h = nposneg(i, nx), k = nposneg(j, ny), l = nposneg(m, nz);
        const cplx F = tr[static_cast<size_t>(i - 1) + static_cast<size_t>(nx) * (static_cast<size_t>(j - 1) + static_cast<size_t>(ny) * static_cast<size_t>(m - 1))];
        // The exact comparison works because fmax came from the same stored numbers. The search
        // stands before the resolution test, so the reported reflection may be one that is not
        // written; among equal amplitudes the last one met is kept.
        if (std::abs(F) == fmax) hmax = {h, k, l};
        const double hv[3] = {static_cast<double>(h), static_cast<double>(k), static_cast<double>(l)};
        double q = 0.0;
        for (int x = 0; x < 3; ++x)
          for (int y = 0; y < 3; ++y) q += hv[x] * Gs[static_cast<size_t>(x)][static_cast<size_t>(y)] * hv[y];
        // s is sin(theta)/lambda, that is 1/(2d). Rounding can push q slightly below zero, which
        // the square root must not see.
        const double s = 0.5 * std::sqrt(std::max(q, 0.0));
        // Keeps reflections with d strictly above the limit: for a limit of 1.0 A, s = 0.49 is
        // written and s = 0.5 is not. The negated form also drops a NaN. The reflection 0 0 0 has
        // s = 0 and passes.
        if (!(s * d[0] < 0.5)) continue;
        double amp = 0.0, phi = 0.0;
        phase_db(F.real(), F.imag(), amp, phi);
        line.clear();
        if (fp) {
          fio::append_i(line, h, 5);
          fio::append_i(line, k, 5);
          fio::append_i(line, l, 5);
          fio::append_f(line, s, 8, 2);
          fio::append_f(line, F.real(), 12, 5);
          fio::append_f(line, F.imag(), 12, 5);
          fio::append_f(line, amp, 12, 5);
          fio::append_f(line, phi, 9, 3);
        } else {
          fio::append_i(line, h, 5);
          fio::append_i(line, k, 5);
          fio::append_i(line, l, 5);
          fio::append_f(line, amp, 12, 5);
          // The FS layout has fixed values for two columns, a sigma of 1 and a free flag of 0, as
          // its heading names them.
          fio::append_f(line, 1.0, 3, 0);
          fio::append_i(line, 0, 2);
          fio::append_f(line, s, 8, 3);
          fio::append_f(line, phi, 9, 3);
        }
        out << line << "\n";
        ++count;
      }
  out.flush();
  double gmin = std::numeric_limits<double>::max(), gmax = -std::numeric_limits<double>::max(), sum = 0.0;
  for (const cplx& v : in) {
    gmin = std::min(gmin, v.real());
    gmax = std::max(gmax, v.real());
    sum += v.real();
  }
  con(st, fio::fmt("(A,I8)", {" number of reflections written:", count}));
  // These limits follow from the grid size by the same rule as nposneg, before the resolution cut;
  // 8 points give -4 and 3.
  con(st, fio::fmt("(A,6I6)", {" min & max H K L values =", -(nx / 2), -(ny / 2), -(nz / 2), (nx - 1) / 2, (ny - 1) / 2, (nz - 1) / 2}));
  con(st, fio::fmt("(A,F10.4,A,3I5)", {" max |Fhkl| value =", fmax, "    at:", hmax[0], hmax[1], hmax[2]}));
  con(st, std::string(" min & max grid values =") + summary_f(gmin, 12, 6) + summary_f(gmax, 12, 6));
  con(st, fio::fmt("(A,F10.4,3I4,A,I12)", {" volume(A^3): NX NY NZ ", V, nx, ny, nz, "  NX*NY*NZ", N}));
  // Dividing by this number is the same as multiplying by kBohr3PerA3. A cube with mean 0.1 over
  // 100 A^3 integrates to about 67.48.
  const double bohr3 = cube ? 0.14818458470076745 : 1.0;
  con(st, std::string(" Integration of grid over volume") +
              summary_f(sum * V / (static_cast<double>(nx) * ny * nz * bohr3), 10, 4));
  prt_free(st, {"3D grid fast fourier transform  finished "});
}

void gridmanip_four(VZernaState& st, const Map3d& file_map, std::ostream& out, bool cube) {
  prt_free(st, {" Fourier transform  of a 3D grid "});
  const Map3d map = one_cell_period(st, file_map, cube);
  out << fio::fmt("(2(A,4X))", {"! VZerna   GRID FOUR ", zlib::printdatim()}) << "\n";
  out << fio::fmt("(3A)", {"! Fcalc(grid on unit cell volume) "}) << "\n";
  out << "!  value of   sinth=0 : not done yet  \n";
  out << "!  H    K    L   sinthl      F(real)      F(imag)\n";
  const int nx = map.nbox[0], ny = map.nbox[1], nz = map.nbox[2];
  // evol is the volume belonging to one point, so the plain sum times S approximates the integral
  // over the cell.
  const double S = map.evol * (cube ? kBohr3PerA3 : 1.0);
  std::array<std::array<int, 2>, 3> range{};
  const char* axis[3] = {"H", "K", "L"};
  for (int a = 0; a < 3; ++a) {
    std::vector<int> r;
    askanswer_int(st, 2, r, "(2I5)", {0, 8}, std::string(" minimum & maximum value of ") + axis[a] + " ? ", "  your choice : ");
    // The two limits may be typed in either order.
    range[static_cast<size_t>(a)] = {std::min(r[0], r[1]), std::max(r[0], r[1])};
  }
  chk_free(st, {"now doing Fourier transform ... "});
  const double twopi = 2.0 * std::acos(-1.0);
  // The values in the walking order (i outermost, m innermost).
  std::vector<double> v(map.points());
  {
    size_t p = 0;
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j)
        for (int m = 1; m <= nz; ++m) v[p++] = map.at(i, j, m);
  }
  int plane = 0;
  std::string line;
  for (int h = range[0][0]; h <= range[0][1]; ++h) {
    ++plane;
    if (plane == 1 || plane == 2 || plane == 10 || plane == 20) prt_free(st, {"computing plane H=", h});
    // Phase factor of one step along the first axis. Complex exponentials are computed per index
    // and not per point; the phases at the points follow by repeated multiplication. twopi * h is
    // a double, so the division by nx is not an integer one. The sign of the exponent is positive.
    const cplx e1 = std::exp(cplx(0.0, twopi * h / nx));
    for (int k = range[1][0]; k <= range[1][1]; ++k) {
      const cplx e2 = std::exp(cplx(0.0, twopi * k / ny));
      for (int l = range[2][0]; l <= range[2][1]; ++l) {
        const cplx e3 = std::exp(cplx(0.0, twopi * l / nz));
        double fr = 0.0, fi = 0.0;
        // The phase starts at 1 on the first grid point, so the phases refer to that point and not
        // to the map's stored origin. The cost is one pass over the whole grid per reflection: the
        // default ranges 0 to 8 make 9*9*9 = 729 passes.
        cplx p1(1.0, 0.0);
        size_t p = 0;
        for (int i = 0; i < nx; ++i) {
          cplx p2(1.0, 0.0);
          for (int j = 0; j < ny; ++j) {
            cplx p12 = p1 * p2, p3(1.0, 0.0);
            for (int m = 0; m < nz; ++m) {
              const cplx P = p12 * p3;
              fr += P.real() * v[p];
              fi += P.imag() * v[p];
              ++p;
              p3 *= e3;
            }
            p2 *= e2;
          }
          p1 *= e1;
        }
        fr *= S;
        fi *= S;
        line.clear();
        fio::append_i(line, h, 4);
        fio::append_i(line, k, 5);
        fio::append_i(line, l, 5);
        fio::append_f(line, 0.0, 7, 0);
        fio::append_f(line, fr, 15, 5);
        fio::append_f(line, fi, 15, 5);
        out << line << "\n";
        // With all phases equal to 1 this is the integral of the grid, a quick check on the units;
        // it appears only if the chosen ranges include 0 0 0.
        if (h == 0 && k == 0 && l == 0) prt(st, fio::fmt("(A,2F12.6)", {" F000 = ", fr, fi}));
      }
    }
  }
  out.flush();
  prt_free(st, {"grid fourier transform  finished "});
}

}  // namespace vzerna
