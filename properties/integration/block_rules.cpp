// Whole-grid block rules and the stand-alone array rules. The rules that
// divide by a count of blocks multiply by the cell-to-point ratio F of the
// grid, formed in single precision as the weights that are written as
// single-precision numbers.
#include "properties/integration/block_rules.h"

#include <array>
#include <cstdlib>

namespace vzerna {

namespace {

// Holds a reference to the caller's values, not a copy, so a Grid may not outlive the vector it
// was built from. Indices are not checked: each rule picks its block counts so that they stay
// within 1 to n. In a 4 x 3 x 2 grid, (2, 3, 1) reads entry 1 + 4 * 2 = 9.
struct Grid {
  int nx, ny, nz;
  const std::vector<double>& f;
  // 1-based indices.
  double operator()(int i, int j, int k) const {
    return f[static_cast<size_t>(i - 1) + static_cast<size_t>(nx) * (static_cast<size_t>(j - 1) + static_cast<size_t>(ny) * static_cast<size_t>(k - 1))];
  }
};

// Both products are formed and divided in single precision and widened only at the end; working in
// double would change the last digits of every rule that uses it. A 5 x 5 x 5 grid gives 64 / 125
// = 0.512. A zero axis makes the divisor zero, so callers return before reaching this.
double cell_ratio(int nx, int ny, int nz) {
  const float cells = static_cast<float>(nx - 1) * static_cast<float>(ny - 1) * static_cast<float>(nz - 1);
  const float pts = static_cast<float>(nx) * static_cast<float>(ny) * static_cast<float>(nz);
  return static_cast<double>(cells / pts);
}

// Sum over blocks of a tensor-product rule: 1D weights w (m points), block
// origins first, first + stride, ... (nb per axis).
template <size_t m>
double tensor_blocks(const Grid& g, const std::array<double, m>& w, int first, int stride, const std::array<int, 3>& nb) {
  double s = 0.0;
  for (int bk = 0; bk < nb[2]; ++bk)
    for (int bj = 0; bj < nb[1]; ++bj)
      for (int bi = 0; bi < nb[0]; ++bi) {
        // The stride decides whether blocks share points. With stride m - 1 the last plane of one
        // block is the first of the next and is added once for each, so its end weights add up: m
        // = 3, stride 2 reads points 1 to 3, then 3 to 5. With stride m the blocks are disjoint.
        const int i0 = first + bi * stride, j0 = first + bj * stride, k0 = first + bk * stride;
        for (size_t c = 0; c < m; ++c)
          for (size_t b = 0; b < m; ++b)
            for (size_t a = 0; a < m; ++a)
              s += w[a] * w[b] * w[c] * g(i0 + static_cast<int>(a), j0 + static_cast<int>(b), k0 + static_cast<int>(c));
      }
  return s;
}

// Whole blocks per axis: minus is the number of points set aside before dividing, per the step
// from block to block. Division drops the remainder, so n = 10 with minus 1 and per 4 gives 2
// blocks ending at point 9, and point 10 is not read by them.
std::array<int, 3> blocks(int nx, int ny, int nz, int minus, int per) {
  return {(nx - minus) / per, (ny - minus) / per, (nz - minus) / per};
}
// The test is for zero or less because a short axis can give a negative count: n = 1 with minus 3
// and per 2 gives -1.
bool empty(const std::array<int, 3>& nb) { return nb[0] <= 0 || nb[1] <= 0 || nb[2] <= 0; }

// Kept range [lo, hi] (1-based) of an axis trimmed to a multiple of p.
void trim(int n, int p, int& lo, int& hi) {
  // Indexed by the remainder n % p: the surplus points are dropped from both ends in turn, the
  // upper end first. For n = 14 and p = 5 the remainder is 4 and points 3 to 12 stay, ten in all.
  // An axis shorter than p gets hi = lo - 1, so loops over it do nothing. A p other than 3 takes
  // the tables for 5.
  static const int lo3[3] = {1, 1, 2}, hi3[3] = {0, 1, 1}, lo5[5] = {1, 1, 2, 2, 3}, hi5[5] = {0, 1, 1, 2, 2};
  const int r = n % p;
  lo = p == 3 ? lo3[r] : lo5[r];
  hi = n - (p == 3 ? hi3[r] : hi5[r]);
}

}  // namespace

double sum_simpson_3d_order3(int nx, int ny, int nz, const std::vector<double>& f) {
  const auto nb = blocks(nx, ny, nz, 1, 2);
  if (empty(nb)) return 0.0;
  // The weights of one axis add up to 1 and a block spans two steps each way, so the factor 8
  // turns block means into cells. A field of 1 on 5 x 5 x 5 points gives 8 blocks times 8 = 64,
  // the number of cells.
  return 8.0 * tensor_blocks<3>({nx, ny, nz, f}, {1.0 / 6, 4.0 / 6, 1.0 / 6}, 1, 2, nb);
}

double sum_simpson2_3d_order3(int nx, int ny, int nz, const std::vector<double>& f) {
  const auto nb = blocks(nx, ny, nz, 0, 3);
  if (empty(nb)) return 0.0;
  // Here the stride equals the block width, so no point is shared, and each point stands for a
  // cell of its own. A field of 1 on 6 x 6 x 6 points gives 8 blocks times 27 = 216, the number of
  // points rather than of steps between them.
  return 27.0 * tensor_blocks<3>({nx, ny, nz, f}, {3.0 / 8, 1.0 / 4, 3.0 / 8}, 1, 3, nb);
}

double lagrange_3d_center(int nx, int ny, int nz, const std::vector<double>& f) {
  // Blocks start at point 2, and setting three points aside keeps the last one off the outer
  // layer: n = 7 gives two blocks, on points 2 to 4 and 4 to 6.
  const auto nb = blocks(nx, ny, nz, 3, 2);
  if (empty(nb)) return 0.0;
  const double a = static_cast<double>(1.0f / 3.0f), b = static_cast<double>(4.0f / 3.0f);
  const double s = tensor_blocks<3>({nx, ny, nz, f}, {a, b, a}, 2, 2, nb);
  // The weights a, b, a add up to about 2 per axis, hence 8 per block; dividing by 8 times the
  // block count leaves a mean over blocks.
  const float counter = 8.0f * static_cast<float>(nb[0] * nb[1] * nb[2]);
  return s * cell_ratio(nx, ny, nz) / static_cast<double>(counter);
}

double sum_boole_3d_order5(int nx, int ny, int nz, const std::vector<double>& f) {
  const auto nb = blocks(nx, ny, nz, 1, 4);
  if (empty(nb)) return 0.0;
  const double w[5] = {7, 32, 12, 32, 7};
  const Grid g{nx, ny, nz, f};
  double s = 0.0;
  for (int bk = 0; bk < nb[2]; ++bk)
    for (int bj = 0; bj < nb[1]; ++bj)
      for (int bi = 0; bi < nb[0]; ++bi)
        for (int c = 0; c < 5; ++c)
          for (int b = 0; b < 5; ++b)
            for (int a = 0; a < 5; ++a) {
              // The 1D weights add up to 90 and 90 cubed is 729000, so a block weighs 1. The
              // rounding to single precision is applied to the product of the three weights, which
              // is why this loop is written out: tensor_blocks would multiply weights rounded one
              // axis at a time.
              const double wt = static_cast<double>(static_cast<float>(w[a] * w[b] * w[c] / 729000.0));
              s += wt * g(1 + 4 * bi + a, 1 + 4 * bj + b, 1 + 4 * bk + c);
            }
  return s * cell_ratio(nx, ny, nz) / static_cast<double>(static_cast<float>(nb[0] * nb[1] * nb[2]));
}

double sum_lagrange_3d_order5(int nx, int ny, int nz, const std::vector<double>& f) {
  const auto nb = blocks(nx, ny, nz, 1, 4);
  if (empty(nb)) return 0.0;
  const Grid g{nx, ny, nz, f};
  std::array<double, 5> w{};
  const double w1[5] = {14, 64, 24, 64, 14};
  // These add up to 4 per axis, the steps a block spans, so a block weighs 64 cells. The sum is
  // therefore already in cells and takes neither the cell ratio nor a division by the block count.
  for (int a = 0; a < 5; ++a) w[static_cast<size_t>(a)] = static_cast<double>(static_cast<float>(w1[a] / 45.0));
  double s = tensor_blocks<5>(g, w, 1, 4, nb);
  // Remainder slabs past the last whole block of each axis: the values of
  // the slab box summed with those on its faces halved once per face.
  const int n[3] = {nx, ny, nz};
  int b[3];
  // Last point covered by whole blocks: n = 11 gives (6 / 4) * 4 + 5 = 9, and n = 9 gives 9, which
  // leaves no remainder. The early return above ensures n is at least 5, so the division never
  // sees a negative number.
  for (int a = 0; a < 3; ++a) b[a] = ((n[a] - 5) / 4) * 4 + 5;
  for (int axis = 0; axis < 3; ++axis) {
    if (b[axis] >= n[axis]) continue;
    int lo[3] = {1, 1, 1}, hi[3] = {nx, ny, nz}, lim[3] = {nx, ny, nz};
    lo[axis] = b[axis];
    // Points past b on an earlier axis already belong to that axis's slab, so later slabs stop at
    // b there. The x slab takes the full y and z ranges, while the z slab is cut in both x and y.
    for (int a = 0; a < axis; ++a) lim[a] = std::min(b[a], n[a]);
    for (int k = lo[2]; k <= std::min(hi[2], lim[2]); ++k)
      for (int j = lo[1]; j <= std::min(hi[1], lim[1]); ++j)
        for (int i = lo[0]; i <= std::min(hi[0], lim[0]); ++i) {
          const int p[3] = {i, j, k};
          double v = g(i, j, k);
          for (int a = 0; a < 3; ++a) {
            if (p[a] == lo[a]) v *= 0.5;
            if (p[a] == hi[a]) v *= 0.5;
          }
          s += v;
        }
  }
  return s;
}

double sum_grid3d_order3(int nx, int ny, int nz, const std::vector<double>& f) {
  // Without this return an empty grid would reach a division by zero in cell_ratio. Widening the
  // first factor keeps the product out of int range limits.
  if (static_cast<long long>(nx) * ny * nz == 0) return 0.0;
  const Grid g{nx, ny, nz, f};
  int lo[3], hi[3];
  trim(nx, 3, lo[0], hi[0]);
  trim(ny, 3, lo[1], hi[1]);
  trim(nz, 3, lo[2], hi[2]);
  double s = 0.0;
  for (int k = lo[2]; k <= hi[2]; ++k)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int i = lo[0]; i <= hi[0]; ++i) {
        // The remainder is 2 at the middle point of each run of three, so the test holds only at
        // the 8 corners of a 3 x 3 x 3 block. The weights add up to 8 * 1.59375 + 19 * 0.75 = 27,
        // one per point, and the cell ratio then converts points to cells.
        const bool ends = (i - lo[0] + 1) % 3 != 2 && (j - lo[1] + 1) % 3 != 2 && (k - lo[2] + 1) % 3 != 2;
        s += (ends ? 1.59375 : 0.75) * g(i, j, k);
      }
  return s * cell_ratio(nx, ny, nz);
}

double sum_grid3d_order5(int nx, int ny, int nz, const std::vector<double>& f) {
  if (static_cast<long long>(nx) * ny * nz == 0) return 0.0;
  const Grid g{nx, ny, nz, f};
  int lo[3], hi[3];
  trim(nx, 5, lo[0], hi[0]);
  trim(ny, 5, lo[1], hi[1]);
  trim(nz, 5, lo[2], hi[2]);
  auto offset = [](int x) {
    int p = (x + 2) % 5;
    if (p == 0) p = 5;
    return std::abs(p - 3);
  };
  auto weight = [](int d0, int d1, int d2) {
    // The sum of the offsets alone does not separate the classes: (2,0,0) and (1,1,0) both give 2,
    // so the sum of squares, 4 against 2, decides. The same holds for (2,1,0) against (1,1,1) and
    // for (2,2,0) against (2,1,1). Over a 5 x 5 x 5 block the weights add up to about 125.
    const int s = d0 + d1 + d2, q = d0 * d0 + d1 * d1 + d2 * d2;
    float w = 0.0f;
    if (s == 0) w = 10.632f;
    else if (s == 1) w = 1.139f;
    else if (s == 2) w = q == 4 ? 2.894f : 0.316f;
    else if (s == 3) w = q == 5 ? 1.066f : -1.187f;
    else if (s == 4) w = q == 8 ? 1.765f : 0.649f;
    else if (s == 5) w = 0.935f;
    else w = 1.387f;
    return static_cast<double>(w);
  };
  double s = 0.0;
  for (int k = lo[2]; k <= hi[2]; ++k)
    for (int j = lo[1]; j <= hi[1]; ++j)
      for (int i = lo[0]; i <= hi[0]; ++i)
        s += weight(offset(i - lo[0] + 1), offset(j - lo[1] + 1), offset(k - lo[2] + 1)) * g(i, j, k);
  // Divides by all points of the grid, trimmed ones included, so the result is a mean per point
  // and not a sum in cells as in sum_grid3d_order3.
  return s / (static_cast<double>(nx) * ny * nz);
}

double taylor_3d_ordre7(int nx, int ny, int nz, const std::vector<double>& f) {
  const auto nb = blocks(nx, ny, nz, 3, 4);
  if (empty(nb)) return 0.0;
  const Grid g{nx, ny, nz, f};
  auto weight = [](int a, int b, int c) {
    // Classes by the sorted absolute offsets.
    int o[3] = {std::abs(a), std::abs(b), std::abs(c)};
    // Three compare-and-swap steps sort the offsets in descending order, so that points equivalent
    // by symmetry share one key: (-1, 3, 1) becomes 3, 1, 1 and key 311. Classes not listed get
    // weight 0 and their grid values are not read.
    if (o[0] < o[1]) std::swap(o[0], o[1]);
    if (o[1] < o[2]) std::swap(o[1], o[2]);
    if (o[0] < o[1]) std::swap(o[0], o[1]);
    const int key = o[0] * 100 + o[1] * 10 + o[2];
    switch (key) {
      case 0: return static_cast<double>(0.15141f);
      case 200: return static_cast<double>(0.51136f);
      case 220: return static_cast<double>(0.00292f);
      case 111: return static_cast<double>(0.01158f) + static_cast<double>(0.06282f);
      case 311: return static_cast<double>(0.17241f);
      case 331: return static_cast<double>(-0.03653f);
      case 222: return static_cast<double>(0.17241f);
      default: return 0.0;
    }
  };
  double s = 0.0;
  for (int bk = 0; bk < nb[2]; ++bk)
    for (int bj = 0; bj < nb[1]; ++bj)
      for (int bi = 0; bi < nb[0]; ++bi) {
        // The stencil reaches three points each way, so the first centre is 4. With n = 11 there
        // are two centres, 4 and 8, reading points 1 to 7 and 5 to 11; neighbouring stencils
        // overlap.
        const int ci = 4 + 4 * bi, cj = 4 + 4 * bj, ck = 4 + 4 * bk;
        for (int c = -3; c <= 3; ++c)
          for (int b = -3; b <= 3; ++b)
            for (int a = -3; a <= 3; ++a) {
              const double w = weight(a, b, c);
              if (w != 0.0) s += w * g(ci + a, cj + b, ck + c);
            }
      }
  const float counter = 10.0f * static_cast<float>(nb[0] * nb[1] * nb[2]);
  return s * cell_ratio(nx, ny, nz) / static_cast<double>(counter);
}

double lagrange_3d_order3(int nx, int ny, int nz, const std::vector<double>& f) {
  const auto nb = blocks(nx, ny, nz, 1, 2);
  if (empty(nb)) return 0.0;
  const double a = static_cast<double>(1.0f / 3.0f), b = static_cast<double>(4.0f / 3.0f);
  const double s = tensor_blocks<3>({nx, ny, nz, f}, {a, b, a}, 1, 2, nb);
  // Same weights as lagrange_3d_center, but the blocks start on the first point of the grid. The
  // divisor is built up in double from 8.0, so the block counts are never multiplied as integers.
  return s * cell_ratio(nx, ny, nz) / (8.0 * nb[0] * nb[1] * nb[2]);
}

double weddle_3d_order7(int nx, int ny, int nz, const std::vector<double>& f) {
  const auto nb = blocks(nx, ny, nz, 1, 6);
  if (empty(nb)) return 0.0;
  std::array<double, 7> w{};
  const double w1[7] = {41, 216, 27, 272, 27, 216, 41};
  // The seven numbers add up to 840, so each axis weighs 1 and the division below needs only the
  // block count. Rounding is done per axis here, before the products are formed.
  for (int a = 0; a < 7; ++a) w[static_cast<size_t>(a)] = static_cast<double>(static_cast<float>(w1[a] / 840.0));
  const double s = tensor_blocks<7>({nx, ny, nz, f}, w, 1, 6, nb);
  return s * cell_ratio(nx, ny, nz) / (static_cast<double>(nb[0]) * nb[1] * nb[2]);
}

double taylor2_3d_ordre5(int nx, int ny, int nz, const std::vector<double>& f) {
  // The stencil reaches two points from its centre: the centres run 3, 5,
  // ... so that every point read lies inside the grid.
  const auto nb = blocks(nx, ny, nz, 3, 2);
  if (empty(nb)) return 0.0;
  const Grid g{nx, ny, nz, f};
  const double a = static_cast<double>(0.40665942f);
  const double wc = a / 3 + 0.1, wf = 0.8 - a, wv = 1.0 / 9 - a / 3, we = a, w2 = -1.0 / 90;
  double s = 0.0;
  for (int bk = 0; bk < nb[2]; ++bk)
    for (int bj = 0; bj < nb[1]; ++bj)
      for (int bi = 0; bi < nb[0]; ++bi) {
        // Centres step by two while the stencil reaches two, so stencils overlap. For n = 9 the
        // centres are 3, 5 and 7 and the last point read is 9.
        const int c[3] = {3 + 2 * bi, 3 + 2 * bj, 3 + 2 * bk};
        auto at = [&](int x, int y, int z) { return g(c[0] + x, c[1] + y, c[2] + z); };
        s += wc * at(0, 0, 0);
        // The nested signs visit each symmetry class once: d alone gives the 6 nearest and 6
        // second points on the axes, d with e the 12 edge points, and all three signs the 8
        // corners. With the centre that makes 33 values.
        for (int d = -1; d <= 1; d += 2) {
          s += wf * (at(d, 0, 0) + at(0, d, 0) + at(0, 0, d));
          s += w2 * (at(2 * d, 0, 0) + at(0, 2 * d, 0) + at(0, 0, 2 * d));
          for (int e = -1; e <= 1; e += 2) {
            s += we * (at(d, e, 0) + at(d, 0, e) + at(0, d, e));
            for (int q = -1; q <= 1; q += 2) s += wv * at(d, e, q);
          }
        }
      }
  return 4.0 * s * cell_ratio(nx, ny, nz) / (33.0 * nb[0] * nb[1] * nb[2]);
}

}  // namespace vzerna
