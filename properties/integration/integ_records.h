// Records of the integration commands kept in the program state: the
// atom-pair quadrature grids, built once (the radial rule once per chemical
// type), and the one-atom density evaluator of the pair energies.
#pragma once

#include <array>
#include <map>
#include <string>

#include "properties/density/density_model.h"
#include "properties/integration/quadrature.h"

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
};

struct IntegrationModule {
  PairQuadrature pair;
};

}  // namespace vzerna
