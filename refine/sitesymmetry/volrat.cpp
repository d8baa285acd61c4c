// Planarity measure: the absolute chirality volume ratio.
#include "sitesymmetry/volrat.h"

#include <cmath>

#include "localaxes/chirality.h"

namespace zerna {

float volrat(AxesContext& cx, int iat, const std::array<int, 3>& trio) { return std::fabs(chirality(cx, iat, trio)); }

}  // namespace zerna
