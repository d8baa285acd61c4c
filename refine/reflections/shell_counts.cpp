// Reflection counts by resolution shell for the completeness reports of the
// CIF and missing-reflection writers: measured reflections with and without
// their Friedel mates, expected reflections without systematic absences, and
// the truncation of the generated list at the observed limit.
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/errors.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"
#include "scattering/structural.h"

namespace zerna {

using namespace refl;

namespace {

long long pack(int h, int k, int l) {
  return (static_cast<long long>(h + 2048) << 24) | (static_cast<long long>(k + 2048) << 12) |
         static_cast<long long>(l + 2048);
}

// Generated record in the shape the absence filter reads.
struct GenView {
  int h, k, l;
  float A, B;
  GenRefl g;
};

void build_noextin(ZernaState& st) {
  Data& d = st.data;
  std::vector<GenView> in;
  in.reserve(d.gen_refl.size());
  for (const GenRefl& g : d.gen_refl) in.push_back({g.gen_h, g.gen_k, g.gen_l, g.gen_a3, g.gen_b3, g});
  std::vector<GenView> out;
  int count = d.ngen;
  fcalc_noextin(st, in, count, out);
  d.ngen = count;
  d.gen_noextin.clear();
  for (const GenView& v : out) d.gen_noextin.push_back(v.g);
  d.noextin_built = true;
}

}  // namespace

void hkl_sint_count(ZernaState& st, float smin, float smax, int& n_before, int& n_after, int verbose) {
  chk(st, "Starting Subroutine WRITEFOU");
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  Data& d = st.data;
  SymmModule& sy = st.symmmodule;
  hkl_determ_sym(st);  // classes of the current symmetry (cleared when it changed)
  const auto& cp = st.cellmodule.CELLPAR;
  const int fa = std::fabs(cp[3] - 90.0f) < 0.01f ? 1 : 0;
  const int fb = std::fabs(cp[4] - 90.0f) < 0.01f ? 1 : 0;
  const int fg = std::fabs(cp[5] - 90.0f) < 0.01f ? 1 : std::fabs(cp[5] - 120.0f) < 0.01f ? 10 : 0;

  int both = 0;
  {
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool first = true;
    for (const Reflection& r : d.refl) {
      const int v[3] = {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)};
      for (int c = 0; c < 3; ++c) {
        lo[c] = first ? v[c] : std::min(lo[c], v[c]);
        hi[c] = first ? v[c] : std::max(hi[c], v[c]);
      }
      first = false;
    }
    for (int c = 0; c < 3; ++c)
      if (lo[c] <= -1 && hi[c] >= 1) ++both;
  }
  bool merged = true;
  if (cp[0] == cp[1] && cp[1] == cp[2] && cp[3] == cp[4] && cp[3] != 90.0f) {
    merged = true;
  } else {
    switch (fa + fb + fg) {
      case 3: merged = both == 0; break;
      case 0: merged = both < 3; break;
      case 2: merged = both < 2; break;
      case 12:
        sy.sym_hexa = 1;
        merged = both == 0;
        break;
      default: merged = true; break;
    }
  }
  if (verbose) lstf(st, {"Friedel pairs merged (T/F) : ", merged});

  std::vector<IMat3> rot;
  for (int n = 0; n < sy.NSYM; ++n) rot.push_back(index_rotation(sy, n));
  if (rot.empty()) rot.push_back(IMat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  // A reflection measured again at another wavelength (a WAVL block) is the
  // same reflection of the crystal: its repeats count in neither number,
  // else the completeness of such data came out above one.
  std::vector<char> repeat(d.refl.size(), 0);
  bool several = false;
  for (const Reflection& r : d.refl) several = several || r.iwavl != d.refl.front().iwavl;
  if (several) {
    std::unordered_map<long long, int> first_wavl;
    const bool centric = sy.ISCENTRO != 0;
    for (size_t i = 0; i < d.refl.size(); ++i) {
      const Reflection& r = d.refl[i];
      const int h = static_cast<int>(r.h), k = static_cast<int>(r.k), l = static_cast<int>(r.l);
      long long key = pack(h, k, l);
      for (const IMat3& R : rot) {
        const auto m = apply(R, h, k, l);
        key = std::min(key, pack(m[0], m[1], m[2]));
        if (centric) key = std::min(key, pack(-m[0], -m[1], -m[2]));
      }
      const auto seen = first_wavl.emplace(key, r.iwavl);
      if (!seen.second && seen.first->second != r.iwavl) repeat[i] = 1;
    }
  }

  n_before = 0;
  for (size_t i = 0; i < d.refl.size(); ++i) {
    const Reflection& r = d.refl[i];
    if (!repeat[i] && at_or_below(r.sint, smax) && (!at_or_below(r.sint, smin) || smin <= 0.0f)) ++n_before;
  }
  if (merged) {
    n_after = n_before;
    return;
  }
  // The mate of h is -h or any of its equivalents -R h: a file that keeps
  // the mates apart holds them as its unique set lays them out (with a
  // twofold along b, h k l beside h -k l), so opposite signs alone miss them.
  int in_shell = 0, discounted = 0;
  std::unordered_set<long long> later;
  for (int i = d.nobs - 1; i >= 0; --i) {
    const Reflection& r = d.refl[static_cast<size_t>(i)];
    if (repeat[static_cast<size_t>(i)] || r.sint < smin || !at_or_below(r.sint, smax)) continue;
    ++in_shell;
    const int h = static_cast<int>(r.h), k = static_cast<int>(r.k), l = static_cast<int>(r.l);
    for (const IMat3& R : rot) {
      const auto m = apply(R, h, k, l);
      if (later.count(pack(-m[0], -m[1], -m[2]))) {
        ++discounted;
        break;
      }
    }
    later.insert(pack(h, k, l));
  }
  n_after = in_shell - discounted;
  if (verbose) {
    lstf(st, {"# reflections before merging Friedel pairs:", n_before});
    lstf(st, {"# reflections after  merging Friedel pairs:", n_after});
  }
}

void fcal_sint_count(ZernaState& st, float smin, float smax, int& n) {
  chk(st, "");
  chk(st, "Starting FCAL_SINT_COUNT   ");
  if (!st.data.noextin_built) build_noextin(st);
  n = 0;
  for (const GenRefl& g : st.data.gen_noextin)
    if (!at_or_below(g.gen_sint, smin) && at_or_below(g.gen_sint, smax)) ++n;
  chkf(st, {"done Subroutine FCAL_SINT_COUNT ", n});
}

void hklfc_truncate_s(ZernaState& st, float smax) {
  chkf(st, {"HKLFC_truncate_s: ", "truncate calculated reflections at s < smax"});
  chk(st, "");
  chkfmt(st, "(A,F7.3,A)", {"Current Reciprocal resolution limit sinTheta/Lambda:", smax, " A^-1 "});
  Data& d = st.data;
  std::vector<GenRefl> kept;
  for (const GenRefl& g : d.gen_refl)
    if (at_or_below(g.gen_sint, smax)) kept.push_back(g);
  d.gen_refl = std::move(kept);
  d.ngen = static_cast<int32_t>(d.gen_refl.size());
  chkf(st, {"# unique calc reflections :", d.ngen, "  (extinctions not excluded)"});
  chkf(st, {"done HKLFC_truncate   Nhkl_calc=", d.ngen});
}

}  // namespace zerna
