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
  // Radial functions, tables and evaluator of a contributing list.
  std::function<void(VZernaState&, const ContribList&, int)> potentials_setup;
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
  // The evaluation layout: entries sorted by bin (cell kBin A), positions
  // in separate arrays so that the distance test runs over contiguous
  // memory; per entry its list index, atom and the offset of its level
  // polynomials (values only) in `poly`.
  static constexpr double kBin = 2.0;
  std::vector<double> x, y, z;
  struct Entry {
    int list = 0;  // entry of contrib_dens (table row)
    int atom = 0;  // 0-based model atom
    int poly = 0;
    int hydrogen = 0;
  };
  std::vector<Entry> entries;
  Vec3 bin0{};
  std::array<int, 3> nbin{};
  std::vector<int> bin_start;
  // Per model atom: its levels grouped by exponent, highest order.
  struct Level {
    int l = 0, n = 0;
    double c = 0.0, a = 0.0;
  };
  std::vector<std::vector<Level>> levels;
  std::vector<int> lmax;
  std::vector<double> poly;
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
