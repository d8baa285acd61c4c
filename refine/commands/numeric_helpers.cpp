/*
 * Computes each length as the square root of a quadratic form; normeg and normerg share quad and
 * differ only in the metric, which must already be in st.cellmodule.
 */
#include "commands/numeric_helpers.h"

#include <cmath>

#include "state/zerna_state.h"

namespace zerna {

namespace {

// Full double sum over g; x = (1, 0, 0) gives g[0][0].
float quad(const Mat3f& g, const std::array<float, 3>& x) {
  float s = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += x[i] * g[i][j] * x[j];
  return s;
}

}  // namespace

float norme(const std::array<float, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

float normeg(const ZernaState& st, const std::array<float, 3>& x) {
  return std::sqrt(quad(st.cellmodule.GDIRECT, x));
}

float normerg(const ZernaState& st, const std::array<float, 3>& h) {
  return std::sqrt(quad(st.cellmodule.GRECIP, h));
}

}  // namespace zerna
