// Atomic basins on the integration grid: the fast tabulated density that
// gradient paths follow, the basin grid geometry, gradient-path tracing,
// the labelling of every grid cell by basin, and the integration over
// basins at order 5 with a double zoom of rough and border cells.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "properties/model/contrib.h"

namespace zlib {
class ThreadTeam;
}

namespace vzerna {

struct VZernaState;

// A field or integrand of a Cartesian point (A).
using PointFn = std::function<double(const Vec3&)>;

// A field whose gradient paths are followed: its value and, when known in
// closed form, its gradient; without one the path follower takes central
// differences 0.01 A each side.
struct PathField {
  using GradFn = std::function<void(const Vec3&, Vec3&)>;
  PointFn value;
  GradFn gradient;
  PathField() = default;
  template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, PathField> &&
                                          std::is_invocable_r_v<double, const F&, const Vec3&>,
                                      int> = 0>
  PathField(F f) : value(std::move(f)) {}
  PathField(PointFn f, GradFn g) : value(std::move(f)), gradient(std::move(g)) {}
  double operator()(const Vec3& x) const { return value(x); }
  explicit operator bool() const { return static_cast<bool>(value); }
};

// ---- tabulated spherical densities and the fast density --------------------------

// Cubic through four neighbouring entries of a table whose entry k (from 0)
// holds the value at k h, the last one at rmax.
double topo_interpol(double rmax, double h, const double* y, double r);
// Tapered spherical total density of contributing entry i (from 1) at r.
double topo_sph(const VZernaState& st, int i, double r);
// Refills the radial table row by row with a trace line per entry; rows of
// entries that are not model atoms stay as they are.
void topo_preinterp(VZernaState& st);
// Builds the fast density of contrib_dens (after density_interp_setup).
void fast_density_setup(VZernaState& st);
// Fast total density at xyz (frame of the basin grid), e/A^3.
double topo_fastrho(const VZernaState& st, const Vec3& xyz);
// Its value and its gradient (e/A^4) together; true when the gradient is
// the derivative of each term, false when central differences (0.01 A)
// stand in for it, for models the evaluation layout does not take.
bool topo_fastgrad(const VZernaState& st, const Vec3& xyz, double& value, Vec3& grad);
// The fast density as a field for gradient paths, with its gradient.
PathField fast_density_field(const VZernaState& st);
// Its Hessian by sixth-order central differences (step 0.005 A).
void topo_fasthess(const VZernaState& st, const Vec3& xyz, Mat3& hess);
// Angular polynomial m (1 to 50) of the multipole expansion at direction u.
double topo_ylm(const Vec3& u, int m);

// ---- basin grid ------------------------------------------------------------------

// The cells of the integration grid with their basin labels (0 none, n > 0
// basin atom n, -1 failed) and border flags (label not trusted).
struct BasinGrid {
  int nx = 0, ny = 0, nz = 0;  // cells per axis
  double umin = 0.0, vmin = 0.0, wmin = 0.0, du = 0.0, dv = 0.0, dw = 0.0;
  Mat3 M{};  // grid frame to Cartesian (matrpass)
  Mat3 B{};  // its inverse
  std::array<Vec3, 6> probes{};
  std::vector<int> label;
  std::vector<char> border;
  void resize(int cx, int cy, int cz);
  bool valid(int i, int j, int k) const { return i >= 1 && i <= nx && j >= 1 && j <= ny && k >= 1 && k <= nz; }
  size_t at(int i, int j, int k) const {
    return static_cast<size_t>(i - 1) + static_cast<size_t>(nx) * (static_cast<size_t>(j - 1) + static_cast<size_t>(ny) * static_cast<size_t>(k - 1));
  }
};

// Fractional extent of the selected entries, with the centre and size
// report; the box frame is reset to the cell axes.
void topo_atomrigxpint(VZernaState& st, Vec3& xmax, Vec3& xmin, const std::vector<char>& mask, int n,
                       const ContribList& list);
// Positions of the entries in the frame of the integration points.
void topo_gridgeom(VZernaState& st, int n, ContribList& list);
// Cartesian centre of cell (i, j, k).
Vec3 topo_getrxyz(const BasinGrid& g, int i, int j, int k);
// Cell of a Cartesian point (possibly outside the grid).
std::array<int, 3> topo_getgco(const BasinGrid& g, const Vec3& xyz);
// f(x + h e) - f(x - h e) along each Cartesian axis e.
Vec3 central_differences(const PointFn& f, const Vec3& x, double h);
// One 0.05 A step uphill along the gradient at the step's midpoint; false
// when the gradient vanishes where it starts.
bool topo_grstep(const PathField& f, const Vec3& x, Vec3& xnew);

// Random kicks of the paths traced for one cell or point: a small generator
// seeded from where the path starts, so that a path takes the same kicks
// whichever thread traces it and in whatever order.
class PathKicks {
 public:
  explicit PathKicks(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull ^ 0x2545F4914F6CDD1Dull) {}
  // Uniform in [0, 1).
  double uniform() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

 private:
  uint64_t s_;
};

// Basin of the path from `start`: a label > 0 or -1.
int topo_tracegrad(const PathField& f, const Vec3& start, const BasinGrid& g, PathKicks& kicks);
// Basin of the fast-density path from xyz, in both labels.
void topo_bapar(VZernaState& st, const Vec3& xyz, const BasinGrid& g, int& label1, int& label2);
// Basin of the path from the centre of cell (i, j, k), kicked by the
// cell's own generator.
int tgrel(const PathField& f, int i, int j, int k, const BasinGrid& g);
// Labels and border flags of the whole grid; natoms basin atoms. With a
// team, the cells of one shell (of one refinement cycle) are traced on it,
// all against the labels that stood before them; the labels do not depend
// on the number of threads.
void topo_gridbasin(VZernaState& st, const PathField& f, BasinGrid& g, int natoms, const ContribList& atoms,
                    zlib::ThreadTeam* team = nullptr);

// ---- basin integration ----------------------------------------------------------

// Chooses the basins integrated completely: the copies of the atoms
// selected made by one of `codes` (the identity copy when none is given).
void topo_selecbas(VZernaState& st, std::vector<char>& flags, int natoms, const ContribList& atoms,
                   const std::vector<std::string>* codes = nullptr);

// Shares of one zoomed cell, as fractions of the cell; border_zoom2 counts
// the border parts split once more (the caller reports them).
struct ZoomShares {
  std::vector<double> P, V;
  double U = 0.0;
  int zoom2 = 0;
  int border_zoom2 = 0;
};
// Integrates cell (i, j, k) split 4 x 4 x 4, tracing the parts of a border
// cell and splitting rough parts 3 x 3 x 3 once more; round a nucleus
// (`core`) the rough parts of a grid coarser than 0.25 A are first cut to
// the size of those of the default steps.
void topo_zoom1c(const PointFn& f, const PathField& g, const BasinGrid& grid, int i, int j, int k, double sigma,
                 double R, int natoms, PathKicks& kicks, ZoomShares& out, bool core = false);

// Integration over the basins of `field` (ZC, ZV): per-atom property and
// volume with the table of the listing; result the sum of every part.
// With `parallel` the three functions may be called from several threads:
// the labels are then traced and the cells integrated on a team of threads
// (the integration's own count, else ZERNA_THREADS, else THREADS of
// zerna.ini, else every core), every path with random kicks of its own,
// and the results are summed in cell order, so that they do not depend on
// the number of threads.
void topo_integor5zoom4x3basc(VZernaState& st, const PointFn& integrand, const PointFn& fast, const PathField& field,
                              double wmin, double umin, double vmin, double dV, double factor, double& result,
                              bool save, const std::vector<char>& flags, int natoms, const ContribList& atoms,
                              bool parallel = false);
// Where a worker of the basin integration keeps the negative total
// densities it meets (null outside a worker): they are noted in cell order.
extern thread_local std::vector<std::pair<Vec3, double>>* negative_density_sink;

}  // namespace vzerna
