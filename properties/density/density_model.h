// The static density of the multipolar model prepared for evaluation: per
// atom its spherical radial terms and the radial functions of its
// multipole levels, per contributing copy its position and its multipole
// polynomials already turned into the calculation frame, and per bin of
// space the copies whose reach meets it. One evaluator returns the density
// alone or with its gradient and Hessian, analytically, for every density
// type; it keeps no state, so threads may share it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Lib/default_init.h"

#include "properties/density/local_axes.h"
#include "properties/model/contrib.h"
#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// What a density type sums (see the density-type table).
struct TypeParts {
  bool unit = false;     // UNI: 1 everywhere
  bool zero = false;     // NUC: 0 everywhere
  double core = 0.0;     // factor of the core density
  double pval = 0.0;     // factor of Pval kappa^3 valence(kappa r)
  double nval = 0.0;     // factor of Nval valence(r) (-1 for the deformation types)
  int kmin = 1, kmax = 0;  // deformation levels summed (1 = P00 ... 7 = 64-poles), none when kmax < kmin
};
TypeParts type_parts(const std::string& denstype);

// Spherical part of one atom: sum of c d^p exp(-(a_i + a_j) d), the atom's
// occupancy weight folded into c.
struct SphericalTerms {
  std::vector<double> expo;  // a_i, 1/A; expo[0] = 0
  struct Term {
    int i, j, p;
    double c;
  };
  std::vector<Term> terms;
  int pmax = 0;
};

// Radial function of one multipole level: c d^n exp(-a d).
struct LevelRadial {
  int l = 0;
  double c = 0.0, a = 0.0;
  int n = 0;
};

struct AtomDensity {
  SphericalTerms sph;
  std::vector<LevelRadial> levels;  // orders 1 .. 6 that the type keeps, non-zero only
  // Multipole polynomials of those levels in the local frame (same order).
  std::vector<std::array<double, 28>> local;
  // Evaluation layout. The atom reaches as far as the last of its radial
  // functions (core, valence, P00, each multipole level) that is still
  // above 1e-10 of its peak, and nothing of it beyond (`cut2`). Its
  // spherical part comes from a table of quintic Hermite pieces (`tab`,
  // six coefficients a piece) or, for models too large to hold tables,
  // from its terms. Exponents: the spherical ones ascending (ex[0] = 0),
  // then those of the levels.
  std::vector<double> ex;
  int nsx = 0;  // spherical exponents
  using Term = SphericalTerms::Term;  // exponents ex[i] + ex[j], power p
  std::vector<Term> et;          // the spherical terms on ex
  std::vector<double> tab;       // spherical table (empty: the terms)
  std::vector<int> level_x;      // per level: its exponent in ex
  double cut2 = 0.0;             // squared reach of the atom
  // The level polynomials in the atom's own frame, laid out as a copy's
  // (see CopyDensity): copies of one atom summed side by side turn their
  // direction into that frame instead.
  std::vector<double> lpool;
  // Copies of the atom go side by side in vector lanes (its spherical part
  // is tabulated or absent, and it has no elliptical valence).
  bool lanes = false;
  // The valence shell of an atom of an elliptical kappa set: terms as in
  // sph, taken at |B v| for the offset v of a point from a copy, B the
  // copy's matrix (DensityModel::ell_frames); ellk = A K (A fractional to
  // Cartesian, K the kappa tensor).
  SphericalTerms ell;
  Mat3 ellk{};
};

// One contributing copy. Its level polynomials (calculation frame) are in
// the pool at `poly`: per level S (nmono(l)), then dS/dx, dS/dy, dS/dz
// (nmono(l-1) each), then the six second derivatives xx yy zz xy xz yz
// (nmono(l-2) each).
struct CopyDensity {
  Vec3 pos{};
  int atom = 0;   // 0-based atom of the model
  size_t poly = 0;
  // Its level polynomials are the atom's own of F u, F = frames[frame] (a
  // direction u of the calculation frame into the atom's frame).
  size_t frame = 0;
  // Crystal without its reference molecule: a copy of the model atom by
  // the identity, left out for a point of cell shift m when home + m = 0.
  bool ref = false;
  std::array<int, 3> home{};
  int ell = -1;  // its matrix in DensityModel::ell_frames, -1 without an elliptical valence
  // Copies of one atom at one place with the same density (a site's
  // stabiliser) are summed once: the first of them counts for all, the
  // others weigh 0 and stay out of the bins.
  double weight = 1.0;
};

struct DensityModel {
  TypeParts parts;
  std::vector<AtomDensity> atoms;     // per atom of the model
  std::vector<CopyDensity> copies;    // per contributing entry, list order (crystal: cell copies and their neighbours)
  std::vector<double> pool;
  int lmax = 0;
  double reach = 0.0;                 // largest reach of an atom, A
  std::vector<Mat3> frames;
  std::vector<Mat3> ell_frames;
  // Cubic bins of edge `bin` over the copies' box widened by the largest
  // reach: per bin, the copies whose reach meets it, by atom and in list
  // order within an atom (bin_items[bin_start[b] .. bin_start[b + 1])).
  // Every copy within reach of a point is among those of its bin, so the
  // copies a point sums, and their order, do not depend on its bin.
  double bin = 0.0;
  Vec3 bin0{};
  std::array<int, 3> nbin{};
  std::vector<int> bin_start;
  // The lists and the positions of the listed copies, in the lists' order
  // (read in sequence, not through the copy), and each bin's runs of copies
  // of one atom: runs run_start[b] .. run_start[b + 1], run j of atom
  // run_atom[j] ending before item run_end[j]. A crystal's lists fill tens
  // of megabytes, which the threads that fill them touch first.
  std::vector<int, zlib::DefaultInitAllocator<int>> bin_items;
  std::vector<double, zlib::DefaultInitAllocator<double>> ix, iy, iz;
  std::vector<int> run_start, run_atom, run_end;
  bool binned = false;
  // The crystal: every copy of the cell within reach of a point counts;
  // points are brought into the cell (fractional frac = Pinv r + t0) and
  // the copies cover the cell and its margin. `exclude`: the reference
  // molecule's own copies left out (XTAL).
  bool periodic = false, exclude = false;
  Mat3 P{}, Pinv{};
  Vec3 t0{};
  unsigned long serial = 0;  // number of the set-up that built it, unique in the run
};

// Value, gradient and Hessian (xx yy zz xy xz yz) at a point.
struct DensityDerivs {
  double rho = 0.0;
  Vec3 grad{};
  std::array<double, 6> hess{};
};

// `density_module` state: the local frames, the multipole tables and the
// evaluator of the last set-up.
struct DensityModule {
  std::vector<AtomFrame> dloc;                 // per atom: X, Y, Z (fractional)
  std::vector<std::array<double, 50>> plmo;    // density table, program order, common frame
  std::vector<std::array<double, 50>> plmoe;   // potential table
  DensityModel model;
  bool ready = false;                          // a density set-up has run
};

// Weight of an atom's terms: occupancy over multiplicity (a multiplicity
// below 1 read as its inverse, none as 1).
double occupancy_weight(const AtomType& a);
// Monomials of u of degrees 0 .. lmax in the order of mono_table.
void monomials(const Vec3& u, int lmax, std::array<std::array<double, 28>, 7>& out);
// The matrix that turns a direction of the calculation frame (whose
// fractional-to-frame matrix has the inverse Pinv) into the local axes of
// the atom copy e; G is the direct metric tensor, f the atom's frame.
Mat3 copy_frame_matrix(VZernaState& st, const AtomContrib& e, const AtomFrame& f, const Mat3& G, const Mat3& Pinv);

// How the contributing list stands for the structure: its entries alone,
// the crystal (every copy of the cell's atoms within reach of a point), or
// the crystal without the reference molecule's own atoms.
enum class CopyScope { list, crystal, crystal_less_reference };

// Mean square radius (A^2) of the valence density of chemical species v
// (0-based), per electron: what an elliptical kappa set's atom adds to the
// second moment of its density.
double valence_mean_r2(const VZernaState& st, int v);

// Builds the evaluator for the current density type from a contributing
// list placed in the frame whose fractional-to-frame matrix is P (origin t0
// in fractions for the crystal).
void build_density_model(VZernaState& st, const ContribList& list, const Mat3& P, DensityModel& dm,
                         CopyScope scope = CopyScope::list, const Vec3& t0 = Vec3{});
// The copies whose reach may cover r (frame of the model, A; for the
// crystal, a point of the cell): those of its bin, none outside the bins.
// Binned models only.
struct BinCopies {
  const int* copy = nullptr;
  int n = 0;
};
BinCopies bin_copies(const DensityModel& dm, const Vec3& r);
// The bin of r, -1 outside the bins.
long bin_of(const DensityModel& dm, const Vec3& r);
// Density at r (frame of the set-up, A), e/A^3. order 0: value only; 2:
// gradient (e/A^4) and Hessian (e/A^5) too.
void eval_density(const DensityModel& dm, const Vec3& r, int order, DensityDerivs& out);
double eval_density_value(const DensityModel& dm, const Vec3& r);
// Density of the one contributing copy `k` (list order) at r, e/A^3.
double eval_copy_density(const DensityModel& dm, size_t k, const Vec3& r);
// The same density split on a sphere of radius d about the copy's centre:
// rho(pos + d u) = f + sum_i R[i] S[i] over the copy's kept levels i, with
// f and R from copy_radial (cut-off and taper included) and S from
// copy_angular. Lets a quadrature around the atom take the exponentials
// once per shell and the harmonics once per direction.
size_t copy_levels(const DensityModel& dm, size_t k);
// Whether the copy's density splits so: not for an atom of an elliptical
// kappa set, whose valence shell depends on the direction.
bool copy_splits(const DensityModel& dm, size_t k);
void copy_radial(const DensityModel& dm, size_t k, double d, double& f, double* R);
void copy_angular(const DensityModel& dm, size_t k, const Vec3& u, double* S);

}  // namespace vzerna
