// Radial (Chebyshev second kind with the M4 mapping) and angular (1202
// Lebedev-Laikov points) rules of the atom-centred integration.
#include "properties/integration/quadrature.h"

#include <cmath>

#include "Lib/elements.h"
#include "properties/integration/lebedev.h"

namespace vzerna {

namespace {

struct ScaleEntry {
  const char* symbol;
  float xi;  // the factors are single-precision numbers
};

const ScaleEntry kScale[] = {
    {"H", 0.8f},  {"He", 0.9f}, {"N", 0.9f},  {"O", 0.9f},  {"F", 0.9f},  {"Ne", 0.9f}, {"As", 0.9f},
    {"Se", 0.9f}, {"Br", 0.9f}, {"Kr", 0.9f}, {"S", 1.0f},  {"Cl", 1.0f}, {"Ar", 1.0f}, {"Ge", 1.0f},
    {"C", 1.1f},  {"P", 1.1f},  {"Ni", 1.1f}, {"Cu", 1.1f}, {"Zn", 1.1f}, {"Ga", 1.1f}, {"Si", 1.2f},
    {"Ti", 1.2f}, {"V", 1.2f},  {"Cr", 1.2f}, {"Mn", 1.2f}, {"Fe", 1.2f}, {"Co", 1.2f}, {"B", 1.3f},
    {"Mg", 1.3f}, {"Al", 1.3f}, {"Sc", 1.3f}, {"Be", 1.4f}, {"Na", 1.4f}, {"Ca", 1.4f}, {"K", 1.5f},
    {"Li", 1.8f},
};

constexpr double kAngstromPerBohr = 0.529177249;
constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = kPi / 101.0;
constexpr double kLn2 = 0.693147180559945;
constexpr double kInvLn2 = 1.442695040888964;

}  // namespace

double radial_scale_factor(const std::string& chemat) {
  std::string t = zlib::is_hydrogen_isotope(chemat) ? std::string("H") : chemat;
  if (t.size() < 4) t.resize(4, ' ');
  for (const ScaleEntry& e : kScale) {
    std::string s = e.symbol;
    s.resize(4, ' ');
    if (s == t) return static_cast<double>(e.xi);
  }
  return 1.0;
}

void radial_weighting_scheme(const std::string& t, std::array<double, kRadialPoints>& r,
                             std::array<double, kRadialPoints>& W) {
  const double R = radial_scale_factor(t) * kAngstromPerBohr;
  for (int i = 1; i <= kRadialPoints; ++i) {
    const double th = i * kStep;
    const double x = std::cos(th);
    const double L = kLn2 - std::log(1.0 - x);
    const double p = std::pow(1.0 + x, 0.6);
    const double ri = L * (R * kInvLn2 * p);
    const double drdx = (L * 0.6 / (1.0 + x) + 1.0 / (1.0 - x)) * (R * p * kInvLn2);
    r[static_cast<size_t>(i - 1)] = ri;
    W[static_cast<size_t>(i - 1)] = std::sin(th) * kStep * ri * ri * drdx;
  }
}

void spherical_weighting_scheme(AngularGrid& g) {
  double x[kAngularPoints], y[kAngularPoints], z[kAngularPoints], w[kAngularPoints];
  int n = 0;
  ld1202(x, y, z, w, n);
  g.u.resize(kAngularPoints);
  g.w.assign(w, w + kAngularPoints);
  for (int k = 0; k < kAngularPoints; ++k) g.u[static_cast<size_t>(k)] = {x[k], y[k], z[k]};
}

}  // namespace vzerna
