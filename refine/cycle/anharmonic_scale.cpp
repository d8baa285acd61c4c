// Gram-Charlier coefficients on their reporting scale: the internal value
// of order n times n! 10^n / (2 pi)^n.
#include <algorithm>
#include <set>

#include "cycle/cycle.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Reporting factors of the orders 3 to 6 (single precision), and the first
// and last+1 offset of each order inside one anharmonic atom's block.
constexpr float kFactor[4] = {24.188648f, 153.98972f, 1225.4111f, 11701.814f};
constexpr int kFirst[4] = {0, 10, 25, 46};
constexpr int kEnd[4] = {10, 25, 46, 74};

}  // namespace

std::vector<float> anh_reporting_factors(const ZernaState& st) {
  std::vector<float> f(st.refinement.PARM.size(), 1.0f);
  const ParamAnh& h = st.param_anh;
  if (h.ANHSWITCH == 0 || h.NANH <= 0) return f;
  const std::vector<int32_t>& anhar = st.indices.anhar;
  const int maxanh = h.MAXANH;
  const int maxo = std::min(std::max(h.MAXO, 3), 6);
  for (int n = 3; n <= maxo; ++n)
    for (int a = 0; a < h.NANH; ++a)
      for (int o = kFirst[n - 3]; o < kEnd[n - 3] && o < maxanh; ++o) {
        const size_t e = static_cast<size_t>(a) * static_cast<size_t>(maxanh) + static_cast<size_t>(o);
        if (e >= anhar.size()) continue;
        const int p = anhar[e];
        if (p >= 1 && static_cast<size_t>(p) <= f.size()) f[static_cast<size_t>(p - 1)] = kFactor[n - 3];
      }
  return f;
}

void parshanharm(ZernaState& st, std::vector<float>& shift, std::vector<float>& old,
                 std::vector<float>& sigma) {
  st.io.to_check(" SUBROUTINE PARSHANHARM ");
  const ParamAnh& h = st.param_anh;
  if (h.ANHSWITCH == 0 || h.NANH <= 0) return;
  std::vector<float>& parm = st.refinement.PARM;
  const std::vector<int32_t>& kiref = st.refinement.KIREF;
  const int maxanh = h.MAXANH;
  const std::vector<int32_t>& anhar = st.indices.anhar;
  const int maxo = std::min(std::max(h.MAXO, 3), 6);
  for (int n = 3; n <= maxo; ++n) {
    const float c = kFactor[n - 3];
    std::set<int> vars;  // a variable shared by several terms is scaled once
    for (int a = 0; a < h.NANH; ++a)
      for (int o = kFirst[n - 3]; o < kEnd[n - 3] && o < maxanh; ++o) {
        const size_t e = static_cast<size_t>(a) * static_cast<size_t>(maxanh) + static_cast<size_t>(o);
        if (e >= anhar.size()) continue;
        const int p = anhar[e];  // 1-based position
        if (p < 1 || static_cast<size_t>(p) > parm.size()) continue;
        parm[static_cast<size_t>(p - 1)] *= c;
        if (static_cast<size_t>(p) <= old.size()) old[static_cast<size_t>(p - 1)] *= c;
        if (static_cast<size_t>(p) <= kiref.size() && kiref[static_cast<size_t>(p - 1)] > 0)
          vars.insert(kiref[static_cast<size_t>(p - 1)]);
      }
    for (int v : vars) {
      if (static_cast<size_t>(v) <= shift.size()) shift[static_cast<size_t>(v - 1)] *= c;
      if (static_cast<size_t>(v) <= sigma.size()) sigma[static_cast<size_t>(v - 1)] *= c;
    }
  }
}

}  // namespace zerna
