// Report sections of the agreement computation that show how the scale of
// the calculated values follows resolution and signal strength: <Io>/<Ic>
// and <Fo>/<Fc> by shell, the I/sigma(I) distribution, and the ratios by
// equal-count bins of Yo/sigma_w.
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "commands/services.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"

namespace zerna {

using namespace refl;

namespace {

// Plot field of a ratio series around 1: "." at position 16, "*" at
// 16 + trunc((ratio - 1)/span * 15).
std::vector<std::string> ratio_plot(const std::vector<float>& ratio) {
  float lo = 1.0f, hi = 1.0f;
  for (float r : ratio) {
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  const float span = std::max({1.0f - lo, hi - 1.0f, 1e-9f});
  std::vector<std::string> out;
  for (float r : ratio) {
    std::string f(33, ' ');
    f[15] = '.';
    const int off = static_cast<int>((r - 1.0f) / span * 15.0f);
    const int pos = std::min(std::max(16 + off, 1), 33);
    f[static_cast<size_t>(pos - 1)] = '*';
    out.push_back(f);
  }
  return out;
}

}  // namespace

void rfactorw_fo_over_fc(ZernaState& st) {
  chkf(st, {"  Write <Yo>/<Yc> by resolution shell "});
  const Stats& s = st.stats;
  const Data& d = st.data;
  const int n = std::max(st.options.NSHELL, 1);
  std::vector<float> reso(static_cast<size_t>(n)), r1(static_cast<size_t>(n)), r2(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto& S = s.sterm[static_cast<size_t>(i)];
    reso[static_cast<size_t>(i)] = 1.0f / std::max(s.bins[static_cast<size_t>(i)] + s.bins[static_cast<size_t>(i + 1)], 0.01f);
    r1[static_cast<size_t>(i)] = S[7] != 0.0f ? S[6] / S[7] : 1.0f;
    r2[static_cast<size_t>(i)] = S[18] != 0.0f ? S[11] / S[18] : 1.0f;
  }
  const auto p1 = ratio_plot(r1);
  lst(st, "");
  lst(st, "---> Analysis of <Yo>/<Yc> by resolution shells");
  lst(st, "");
  lst(st, "   S1     S2 <resolution>  <Io>/<Ic>   <delF>" + std::string(4, ' ') + " <Yo>/<Yc>   1");
  for (int i = 0; i < n; ++i)
    lst(st, fio::fmt("(F6.3,A,F6.3,F8.3,F12.4,F10.2,3X,A33)",
                     {s.bins[static_cast<size_t>(i)], " -", s.bins[static_cast<size_t>(i + 1)], reso[static_cast<size_t>(i)],
                      r1[static_cast<size_t>(i)], s.r_sh[static_cast<size_t>(i)].mean_wdf, p1[static_cast<size_t>(i)]}));
  float N = 0.0f, sIo = 0.0f, sIc = 0.0f, srF = 0.0f, srF2 = 0.0f;
  for (int i = 0; i < n; ++i) {
    const auto& S = s.sterm[static_cast<size_t>(i)];
    N += static_cast<float>(s.nb[static_cast<size_t>(i)]);
    sIo += S[6];
    sIc += S[7];
    srF += S[9];
    srF2 += S[8];
  }
  if (N < 2.0f) N = 1.0f;
  const float all_ratio = sIo / std::max(sIc, 0.000001f);
  const float mean = srF / N;
  const float rmsd = std::sqrt(std::max((srF2 - srF * srF / N) / N, 0.0f));
  lstf(st, {std::string(38, '.')});
  lstfmt(st, "(A,F17.4,F10.2)", {"All Resolution", all_ratio, mean});
  lstfmt(st, "(A,6X,A,F7.3)", {" delF = (Fo-k*Fc) / sigw(Fo)", "rmsd(delF)=", rmsd});

  const auto p2 = ratio_plot(r2);
  lst(st, "");
  lst(st, "");
  lst(st, "---> Analysis of <Fo>/<Fc> by resolution shells-------");
  lst(st, "");
  lst(st, "   S1     S2 <resolution>  <Fo>/<Fc>                 1");
  float sum2 = 0.0f;
  for (int i = 0; i < n; ++i) {
    sum2 += r2[static_cast<size_t>(i)];
    lst(st, fio::fmt("(F6.3,A,F6.3,F8.3,F12.4,4X,A33)",
                     {s.bins[static_cast<size_t>(i)], " -", s.bins[static_cast<size_t>(i + 1)], reso[static_cast<size_t>(i)],
                      r2[static_cast<size_t>(i)], p2[static_cast<size_t>(i)]}));
  }
  lstf(st, {std::string(38, '.')});
  lstfmt(st, "(A,F16.4)", {"All Resolution ", sum2 / static_cast<float>(n)});

  lst(st, "");
  lst(st, "---> Analysis of r = Iobs/sigmaI by resolution shells");
  lst(st, "");
  lst(st, "   S1     S2    #ref         <r>    r<=0  0<r<=1  1<r<=2  2<r<=3  3<r<=4  4<r<=6  6<r<=10  r>10");
  const int nref = std::min(d.nref, d.nobs);
  // Per shell (lo, hi]: count, sum in reflection order and classes. With
  // ascending edges a reflection lies in at most one shell, found by a
  // binary search; otherwise every shell looks at every reflection.
  std::vector<int> cnts(static_cast<size_t>(n), 0);
  std::vector<float> sums(static_cast<size_t>(n), 0.0f);
  std::vector<std::array<int, 8>> classes(static_cast<size_t>(n), std::array<int, 8>{});
  const bool halve = fpower(st) == 1;
  auto take = [&](size_t i, const Reflection& r) {
    float rr = r.yobs / std::max(r.sigma_obs, 0.000001f);
    if (halve) rr *= 0.5f;
    ++cnts[i];
    sums[i] += rr;
    const int c = rr <= 0.0f ? 0 : rr <= 1.0f ? 1 : rr <= 2.0f ? 2 : rr <= 3.0f ? 3 : rr <= 4.0f ? 4
                : rr <= 6.0f ? 5 : rr <= 10.0f ? 6 : 7;
    ++classes[i][static_cast<size_t>(c)];
  };
  bool ascending = true;
  for (int i = 0; i < n; ++i)
    ascending = ascending && s.bins[static_cast<size_t>(i)] <= s.bins[static_cast<size_t>(i + 1)];
  if (ascending) {
    const float* e = s.bins.data();
    for (int j = 0; j < nref; ++j) {
      const Reflection& r = d.refl[static_cast<size_t>(j)];
      const float x = r.sint;
      // The first upper edge at or above s; its shell holds s when its
      // lower edge lies below.
      const float* k = std::partition_point(e + 1, e + n + 1, [x](float v) { return !(x <= v); });
      if (k == e + n + 1 || !(k[-1] < x)) continue;
      take(static_cast<size_t>(k - (e + 1)), r);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const float lo = s.bins[static_cast<size_t>(i)], hi = s.bins[static_cast<size_t>(i + 1)];
      for (int j = 0; j < nref; ++j) {
        const Reflection& r = d.refl[static_cast<size_t>(j)];
        if (lo < r.sint && r.sint <= hi) take(static_cast<size_t>(i), r);
      }
    }
  }
  std::array<int, 8> total{};
  double weighted = 0.0;
  for (int i = 0; i < n; ++i) {
    const float lo = s.bins[static_cast<size_t>(i)], hi = s.bins[static_cast<size_t>(i + 1)];
    const int cnt = cnts[static_cast<size_t>(i)];
    const float sum = sums[static_cast<size_t>(i)];
    const std::array<int, 8>& cls = classes[static_cast<size_t>(i)];
    const float m = sum / static_cast<float>(cnt < 2 ? 1 : cnt);
    weighted += static_cast<double>(m) * cnt;
    for (size_t c = 0; c < 8; ++c) total[c] += cls[c];
    lst(st, fio::fmt("(F6.3,A,F6.3,I7,A,F9.3,8I8)", {lo, " -", hi, cnt, " ", m, cls[0], cls[1], cls[2], cls[3], cls[4],
                                                     cls[5], cls[6], cls[7]}));
  }
  lstf(st, {std::string(33, '.')});
  lst(st, fio::fmt("(A,I7,A,F9.3,8I8)", {"      All     ", nref, " ",
                                         static_cast<float>(weighted / (nref < 2 ? 1 : nref)), total[0], total[1],
                                         total[2], total[3], total[4], total[5], total[6], total[7]}));
  chk(st, "done  RFACTORW_Fo_over_Fc");
}

void rfactorw_yoyc(ZernaState& st) {
  const int B = std::max(st.options.NSHELL, 1);
  const bool intens = fpower(st) == 2;
  const char* c = intens ? "Y" : "F";
  chkf(st, {"Entering RFACTORW_YOYC : compute pol scale factor"});
  const std::string sep = std::string(40, '-') + std::string(59, ' ');
  // Fresh calculated values of the model (nothing to compute without atoms),
  // from the scatterers the run refines: the Gaussian loop under SCAT GAUSS,
  // since the files written after this report take these values. Neutron
  // values stay those of the neutron pass this agreement computation follows.
  if (st.params.NATOM > 0 && st.options.NEUTRON == 0)
    call_optional_service(st, st.options.GAUSS != 0 ? "l_loof_gausph" : "l_loof");
  const Data& d = st.data;
  const int n = d.nobs;
  std::vector<float> r(static_cast<size_t>(n));
  float rmax = 0.0f;
  for (int j = 0; j < n; ++j) {
    const Reflection& x = d.refl[static_cast<size_t>(j)];
    r[static_cast<size_t>(j)] = x.yobs / x.sigma_w;
    rmax = std::max(rmax, r[static_cast<size_t>(j)]);
  }
  lst(st, "");
  lst(st, std::string("Statistics in shells of ") + c + "obs/sigmaw ");
  lstfmt(st, "(A,F8.3)", {std::string("max ") + c + "obs/sigma =", rmax});
  std::vector<float> sorted = r;
  // Quantile edges; with fewer reflections than bins the first edges take
  // the first sorted value rather than a value before it. Only the edges'
  // order statistics are needed: one partial selection after the other
  // finds the values a sort would put there, unless zeros of both signs
  // (which of them a sort puts first is left to chance) or a NaN (no
  // order) are among them.
  bool nan = false, pos0 = false, neg0 = false;
  for (float v : r) {
    nan = nan || v != v;
    pos0 = pos0 || (v == 0.0f && !std::signbit(v));
    neg0 = neg0 || (v == 0.0f && std::signbit(v));
  }
  const bool plain = !nan && !(pos0 && neg0);
  if (!plain) std::sort(sorted.begin(), sorted.end());
  std::vector<float> edge(static_cast<size_t>(B), 0.0f);
  if (n > 0) {
    int from = 0;  // sorted[0 .. from) holds the smaller values, in no order
    for (int b = 1; b <= B; ++b) {
      int k = static_cast<int>(static_cast<long long>(b) * n / B);
      k = std::min(std::max(k, 1), n);
      if (plain && k - 1 >= from) {
        std::nth_element(sorted.begin() + from, sorted.begin() + (k - 1), sorted.end());
        from = k;
      }
      edge[static_cast<size_t>(b - 1)] = sorted[static_cast<size_t>(k - 1)];
    }
  }
  std::vector<int> cnt(static_cast<size_t>(B), 0);
  std::vector<double> so(static_cast<size_t>(B)), sc(static_cast<size_t>(B)), soc(static_cast<size_t>(B)),
      scc(static_cast<size_t>(B));
  for (int j = 0; j < n; ++j) {
    const Reflection& x = d.refl[static_cast<size_t>(j)];
    if (x.free != 0 || reflection_is_outlier(x, st.options.DELFCUT) || x.ycalc < st.options.YCALC_MIN) continue;
    // The first bin whose edge lies above the ratio, else the last; the
    // edges ascend when they are order statistics of plain values.
    const float q = r[static_cast<size_t>(j)];
    int b = B - 1;
    if (plain) {
      b = static_cast<int>(std::partition_point(edge.begin(), edge.end(), [q](float e) { return !(q < e); }) -
                           edge.begin());
      b = std::min(b, B - 1);
    } else {
      for (int e = 0; e < B; ++e)
        if (q < edge[static_cast<size_t>(e)]) {
          b = e;
          break;
        }
    }
    ++cnt[static_cast<size_t>(b)];
    so[static_cast<size_t>(b)] += x.yobs;
    sc[static_cast<size_t>(b)] += x.ycalc;
    soc[static_cast<size_t>(b)] += static_cast<double>(x.yobs) * x.ycalc;
    scc[static_cast<size_t>(b)] += static_cast<double>(x.ycalc) * x.ycalc;
  }
  lst(st, "");
  lst(st, sep);
  if (intens) {
    lst(st, "   Nhkl |Yo|/sigw(Yo)  <Yo>    <YoYc> ");
    lst(st, std::string(14, ' ') + "<       /<Yc>   /<YcYc> ");
  } else {
    lst(st, "   Nhkl |Fo|/sigw(Fo)  <Fo>    <FoFc>  ");
    lst(st, std::string(14, ' ') + "<       /<Fc>   /<FcFc> ");
  }
  lst(st, sep);
  int ntot = 0;
  double To = 0, Tc = 0, Toc = 0, Tcc = 0;
  for (int b = 0; b < B; ++b) {
    const size_t k = static_cast<size_t>(b);
    ntot += cnt[k];
    To += so[k];
    Tc += sc[k];
    Toc += soc[k];
    Tcc += scc[k];
    if (cnt[k] > 0 && sc[k] != 0.0 && scc[k] != 0.0)
      lst(st, fio::fmt("(I7,3F10.3)", {cnt[k], edge[k], static_cast<float>(so[k] / sc[k]), static_cast<float>(soc[k] / scc[k])}));
    else
      lst(st, fio::fmt("(I7,F10.3)", {cnt[k], edge[k]}));
  }
  lst(st, sep);
  lst(st, fio::fmt("(I7,5X,A,2F10.3)", {ntot, "All  ", Tc != 0.0 ? static_cast<float>(To / Tc) : 0.0f,
                                        Tcc != 0.0 ? static_cast<float>(Toc / Tcc) : 0.0f}));
  lst(st, sep);
  lst(st, "");
  chk(st, "... Done RFACTORW_YOYC ");
}

}  // namespace zerna
