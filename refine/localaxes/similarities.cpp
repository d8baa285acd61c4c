// Distance, angle and plane similarity tests.
#include "localaxes/similarities.h"

#include <cmath>
#include <string>

#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "sitesymmetry/volrat.h"

namespace zerna {

namespace {

constexpr int kMaxRows = 16;  // values kept per call; the site-symmetry tests pass at most 12 rows

// CHEM of the asymmetric-unit atom of an entry, blank-padded to 4, D as H.
std::string chem4(const AxesContext& cx, int e) { return chemistry_type(cx.params, unique_atom(cx, e)); }

// The check of an entry against a symbol: its whole CHEM field equals the
// first two characters of the other's followed by two blanks.
bool same_symbol(const AxesContext& cx, int e, const std::string& symbol4) {
  return chem4(cx, e) == symbol4.substr(0, 2) + "  ";
}

// Mean of the accumulated deviations over the n(n-1)/2 compared couples.
bool finish(float& score, int n) {
  const int m = n * (n - 1) / 2;
  score /= static_cast<float>(m > 0 ? m : 1);
  return score < 1.0f;
}

}  // namespace

bool simdist(AxesContext& cx, const int* list, int skip_check, const Pair* pairs, int n, float tol, float& score) {
  score = 0.0f;
  float cache[kMaxRows];
  for (int i = 0; i < n && i < kMaxRows; ++i) cache[i] = dist_nowarn(cx, list[pairs[i][0]], list[pairs[i][1]]);
  auto d = [&](int i) { return i < kMaxRows ? cache[i] : dist_nowarn(cx, list[pairs[i][0]], list[pairs[i][1]]); };
  for (int i = 0; i < n; ++i) {
    const std::string s = skip_check == 0 ? chem4(cx, list[pairs[i][0]]) : std::string();
    for (int j = i + 1; j < n; ++j) {
      if (skip_check == 0 && !same_symbol(cx, list[pairs[j][0]], s)) return false;
      const float delta = std::fabs(d(i) - d(j));
      if (delta > tol) return false;
      score += delta / tol;
    }
  }
  return finish(score, n);
}

bool simangl(AxesContext& cx, const int* list, int skip_check, const Triple* t, int n, float tol, float& score) {
  score = 0.0f;
  float cache[kMaxRows];
  for (int i = 0; i < n && i < kMaxRows; ++i) cache[i] = angle_nowarn(cx, list[t[i][0]], list[t[i][1]], list[t[i][2]]);
  auto a = [&](int i) {
    return i < kMaxRows ? cache[i] : angle_nowarn(cx, list[t[i][0]], list[t[i][1]], list[t[i][2]]);
  };
  for (int i = 0; i < n; ++i) {
    std::string s1, s3;
    if (skip_check == 0) {
      s1 = chem4(cx, list[t[i][0]]);
      s3 = chem4(cx, list[t[i][2]]);
    }
    for (int j = i + 1; j < n; ++j) {
      if (skip_check == 0 && (!same_symbol(cx, list[t[j][0]], s1) || !same_symbol(cx, list[t[j][2]], s3)))
        return false;
      const float delta = std::fabs(a(i) - a(j));
      if (delta > tol) return false;
      score += delta / tol;
    }
  }
  return finish(score, n);
}

bool sameplane(AxesContext& cx, int centre, int e1, int e2, int e3, float tol, float& score) {
  score = volrat(cx, centre, {e1, e2, e3}) / tol;
  return score < 1.0f || std::isnan(score);
}

}  // namespace zerna
