// Records of the integration commands kept in the program state: the
// atom-pair quadrature grids, built once (the radial rule once per chemical
// type), and the one-atom density evaluator of the pair energies.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "properties/density/density_model.h"
#include "properties/integration/quadrature.h"
#include "properties/model/contrib.h"

namespace vzerna {

struct RadialGrid {
  std::array<double, kRadialPoints> r{}, W{};
};

struct PairQuadrature {
  AngularGrid angular;                       // empty until the first pair
  std::map<std::string, RadialGrid> radial;  // per chemical type
  DensityModel density;                      // per-copy density of contrib_dens for `keyword`
  std::string keyword;
  bool ready = false;                        // `density` matches the current lists
  std::vector<double> angular_sums;          // scratch: level harmonics per direction
  // Gauss-Legendre rule on [-1, 1] of the radial integrals of a Coulomb
  // potential, built with the angular grid.
  std::array<double, 16> gauss_x{}, gauss_w{};
  bool gauss_ready = false;
};

struct VZernaState;

// What the integration takes from the potential code, which fills these in
// when it is part of the program; an empty entry means the potential is not
// available and the commands that need it say so.
struct PotentialServices {
  std::function<void(VZernaState&, std::string& pottype)> menuelec;
  // "DEN", "POT" or "ENE": the atom selections and their kept operators.
  std::function<void(VZernaState&, const std::string& kind)> sele_energy;
  // The potential of the current pottype at a Cartesian point, e/A.
  std::function<double(VZernaState&, const Vec3&)> potentials;
  // Radial functions, tables and evaluator of a contributing list (true:
  // the whole copies of a crystal's sphere, which no window may cut).
  std::function<void(VZernaState&, const ContribList&, int, bool)> potentials_setup;
  // The potential of the current pottype as a function that only reads the
  // evaluator of the last set-up, safe to share between threads.
  std::function<std::function<double(const Vec3&)>(VZernaState&)> shared_potential;
  // Pair energy of the two selections, kJ/mol.
  std::function<double(VZernaState&, const std::string& dens, const std::string& pot, bool buckingham)>
      energy_calculation;
  // Nuclear charges of the density atoms in the potential, times factor.
  std::function<double(VZernaState&, const std::string& dens, double factor)> energy_nucleus;
};

// The fast total density that basin tracing follows: per contributing
// entry (list order) its row of the spherical table, whether its species
// is hydrogen (evaluated directly), and the multipole part of the model.
struct FastDensity {
  DensityModel deformation;  // levels P00 .. 64-poles only
  DensityModel spherical;    // core and valence of each entry, hydrogens only
  std::vector<char> hydrogen;
  bool ready = false;
  // A model with elliptical kappa sets: every entry's spherical density
  // from `spherical` itself, not from the table.
  bool exact = false;
  // The evaluation layout: entries sorted by bin (cubes of `bin` A),
  // positions in separate arrays so that the distance test runs over
  // contiguous memory. Per sorted entry: its model atom; its table row
  // (offset in rfunc) or, for a hydrogen, -1; the offset of its multipole
  // polynomial (values only, levels 0 to the atom's highest, absent ones
  // zero) in `poly`, -1 without multipoles.
  double bin = 4.0;
  std::vector<double> x, y, z;
  // Per sorted entry the squared reach of its atom (that of the density
  // model: every radial function below 1e-10 of its peak beyond it), and
  // the largest reach.
  std::vector<double> cut2;
  // Per sorted entry the copies it stands for (coincident copies of one
  // density enter once); the layout leaves out those merged into another.
  std::vector<double> weight;
  double reach = 0.0;
  struct Entry {
    int atom = 0;  // 0-based model atom
    int row = -1;
    int poly = -1;
    int gpoly = -1;  // the same with the derivatives, in `gpoly`
  };
  std::vector<Entry> entries;
  // Per sorted entry: 1 with spherical terms of its own (`sph`), 2 with a
  // table row, plus 4 (highest level + 1).
  std::vector<unsigned char> slot;
  Vec3 bin0{};
  std::array<int, 3> nbin{};
  std::vector<int> bin_start;
  // Per model atom: the radial functions c d^n exp(-a d) of levels 0 to
  // lmax, P00 as level 0 when it is one Slater function (c = 0 for absent
  // levels, whose a repeats a neighbour's so that no exponential is added);
  // the spherical terms evaluated directly (a hydrogen's density, P00 of
  // several functions) as sums over k of exp(-b_k d) times a polynomial
  // in d.
  struct Multipoles {
    int lmax = -1;
    double a[7]{}, c[7]{};
    int n[7]{};
  };
  std::vector<Multipoles> mult;
  struct Spherical {
    int first = 0;           // its exponents in sph_b, their polynomials in sph_c
    int faded = 0, kept = 0;  // exponents tapered at the cut-off, then the others
    int np = 1;              // polynomial terms per exponent
  };
  std::vector<Spherical> sph;
  std::vector<double> sph_b, sph_c;
  std::vector<double> poly;
  // Per level the polynomial then its x, y, z derivatives (degree l - 1),
  // for the gradient.
  std::vector<double> gpoly;
};

struct IntegrationModule {
  PairQuadrature pair;
  PotentialServices potential;
  FastDensity fast;
  // Threads of the basin integration (labels and cells); 0: the run's
  // setting (ZERNA_THREADS, THREADS in zerna.ini), else one per core.
  int threads = 0;
};

}  // namespace vzerna
