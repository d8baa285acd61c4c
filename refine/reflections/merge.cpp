// WRIT MERG: averages repeated and symmetry-equivalent measurements into one
// record per unique reflection, with a three-deviation outlier rejection,
// and reports the internal agreement of the data.
//
// Equivalents are found shell by shell of s. When the rotations of the
// symmetry record form a group (the usual case), two measurements of a shell
// are equivalent exactly when their indices share an orbit, so the groups
// are found by hashing the smallest index triple of each orbit; groups keep
// the order of their first member and members their store order, which is
// the order the pairwise search produces. Operator lists that do not form a
// group fall back to the pairwise search itself.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_map>

#include "Lib/text.h"
#include "core/errors.h"
#include "core/output_file.h"
#include "core/run_inputs.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"

namespace zerna {

using namespace refl;

namespace {

using Key = long long;

Key pack(int h, int k, int l) {
  return (static_cast<Key>(h + 100000) * 200001 + (k + 100000)) * 200001 + (l + 100000);
}

IMat3 mul(const IMat3& a, const IMat3& b) {
  IMat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

// The operators as they act on indices, with their negatives when Friedel
// mates are merged; `closed` tells whether they form a group.
std::vector<IMat3> operator_set(const SymmModule& sy, bool friedel, bool& closed) {
  std::vector<IMat3> ops;
  for (int n = 0; n < sy.NSYM; ++n) ops.push_back(index_rotation(sy, n, true));
  std::vector<IMat3> all = ops;
  if (friedel)
    for (IMat3 m : ops) {
      for (auto& row : m)
        for (int& v : row) v = -v;
      all.push_back(m);
    }
  std::set<IMat3> s(all.begin(), all.end());
  const IMat3 id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  closed = s.count(id) > 0;
  for (const IMat3& a : s) {
    if (!closed) break;
    for (const IMat3& b : s)
      if (!s.count(mul(a, b))) {
        closed = false;
        break;
      }
  }
  return ops;
}

// Value as the six-significant-digit scratch record keeps it (1PE15.5).
double six_digits(double v) {
  double x = 0.0;
  if (!fio::read_real_field(fio::fmt_e(v, 15, 5, 0, 1), 5, x)) return v;
  return x;
}

// A stored measurement in the quantity of the reflection file: the reader
// turns intensities into amplitudes (HKLR F) or amplitudes into intensities
// (HKLR I), and the merged file must hold what the HKLI that reads it says.
// The values as read are taken when the store keeps them; these undo the
// reader's conversions otherwise, which loses what the conversion dropped
// (an intensity below zero comes back as 0.001 sigma).
struct Measured {
  double y, sig;
};

Measured as_in_file(char kind, int fp, double y, double sig) {
  if (kind == 'I' && fp == 1) {
    if (y < sig) return {y * y, sig * sig};  // read below one sigma: sigma(F) = sqrt(sigma)
    return {y * y, sig * std::sqrt(std::max(4.0 * y * y - sig * sig, 0.0))};
  }
  if (kind == 'F' && fp == 2) {
    const double f = std::sqrt(std::max(y, 0.0));
    return {f, f > 0.0 ? sig / (2.0 * f) : std::sqrt(sig)};
  }
  return {y, sig};
}

struct Scratch {
  int h, k, l;
  double ymean, sigmav, rmsd;
  int nkeep, nrej;
};

// The merged records of one wavelength and the goodness of fit of its
// equivalents, which scales their sigmas.
struct Block {
  std::vector<Scratch> scratch;
  double gof = 1.0;       // as found
  double gof_used = 1.0;  // as it scales the sigmas
};

}  // namespace

void hkl_merge(ZernaState& st, std::string& line) {
  Data& d = st.data;
  d.merge_on = 1;
  const std::string inname = rtrim(st.runfiles.DATAFILE);
  chk(st, "");
  chk(st, "Merging reflections file: " + inname);
  lst(st, "");
  lst(st, "Merging reflections file: " + inname);
  if (st.currentstatus.IPARREAD == 0) {
    d.merge_on = 0;
    errkwd(st, "PARA");
  }
  if (st.runstatus.NDATAFILE == 0) {
    d.merge_on = 0;
    errkwd(st, "DATA");
  }
  if (st.runstatus.LOOPMODE == 0 || !d.refl_allocated) readdata_zer(st);
  // A merged file of headers only would read back as an empty data set.
  if (d.nobs == 0) {
    d.merge_on = 0;
    errorw(st, 0, "WRIT MERG: no reflections to write", "check  RESO SINT limits ; HKLI FORMAT ... ");
  }
  zlib::lc2uc(line);
  const SymmModule& sy = st.symmmodule;
  const bool frid = line.find("FRID") != std::string::npos;
  const bool merge_friedel = frid || sy.CENTRO != 0;
  if (sy.CENTRO != 0)
    lstf(st, {"Friedel pairs will be merged as crystal is CENTRO"});
  else if (frid)
    lstf(st, {"Friedel pairs will be merged on demand"});
  else if (sy.ISCENTRO != 0)
    lstf(st, {"Friedel pairs will be merged as -h -l -l symmetry", " is present "});
  else
    lstf(st, {"Friedel pairs will NOT be merged"});

  // Output name: the input's bare name with "_merg.hkl" from its first ".".
  std::string bare = inname;
  zlib::removequotes(bare);
  bare = rtrim(bare);
  if (!bare.empty() && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
  const size_t slash = bare.find_last_of("/\\");
  if (slash != std::string::npos) bare = bare.substr(slash + 1);
  const size_t dot = bare.find('.');
  const std::string outbare = (dot == std::string::npos ? bare : bare.substr(0, dot)) + "_merg.hkl";
  const std::string outname = work_path(st, outbare);
  const std::string outliers_name = work_path(st, "outliers.hkl");
  // Never write over the reflection file being merged, nor any other input.
  note_input(st, "reflections", inname);
  for (const std::string& target : {outname, outliers_name}) {
    if (input_named(st, target)) d.merge_on = 0;
    claim_output(st, target);
  }

  OutputFile outl(st, outliers_name);
  outl << fio::free_line({"   h    k    l      Yobs        Ymean", "        sigYobs     rmsd      #meas del/sig"}) << '\n';

  bool closed = false;
  const std::vector<IMat3> ops = operator_set(sy, merge_friedel, closed);
  auto idx = [&](int i) {
    const Reflection& r = d.refl[static_cast<size_t>(i)];
    return std::array<int, 3>{static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)};
  };
  auto canonical = [&](const std::array<int, 3>& h) {
    Key best = pack(h[0], h[1], h[2]);
    for (const IMat3& R : ops) {
      const auto g = apply(R, h[0], h[1], h[2]);
      best = std::min(best, pack(g[0], g[1], g[2]));
      if (merge_friedel) best = std::min(best, pack(-g[0], -g[1], -g[2]));
    }
    return best;
  };

  const char kind = st.options.OBSLETTER == 'F' ? 'F' : 'I';
  const int fp = fpower(st);
  const int nobs = d.nobs;
  const bool as_read = d.refl_as_read.size() == d.refl.size() && static_cast<int>(d.refl.size()) == nobs;
  auto measured = [&](int m) {
    if (as_read) {
      const std::array<float, 2>& v = d.refl_as_read[static_cast<size_t>(m)];
      return Measured{v[0], v[1]};
    }
    const Reflection& r = d.refl[static_cast<size_t>(m)];
    return as_in_file(kind, fp, r.yobs, r.sigma_obs);
  };
  int nmulti = 0, nout = 0;
  double S_rmsd = 0.0, S_Y = 0.0, S_sig = 0.0;
  std::vector<double> gy, gs;
  std::vector<char> kept;
  std::unordered_map<Key, int> where;
  std::vector<std::vector<int>> groups;

  // A measurement at another wavelength (a WAVL block) is no equivalent:
  // f' and f'' differ. Each wavelength is merged as a file of its own.
  int nwavl = std::max(d.nwavl, 1);
  for (const Reflection& r : d.refl) nwavl = std::max(nwavl, static_cast<int>(r.iwavl));
  std::vector<Block> blocks(static_cast<size_t>(nwavl));
  for (int w = 1; w <= nwavl; ++w) {
    std::vector<int> members;
    for (int i = 0; i < nobs; ++i)
      if (d.refl[static_cast<size_t>(i)].iwavl == w) members.push_back(i);
    Block& blk = blocks[static_cast<size_t>(w - 1)];
    std::vector<Scratch>& scratch = blk.scratch;
    if (nwavl > 1) {
      lst(st, "");
      lst(st, "Wavelength" + fio::fmt_i(w, 3) + " : " + fio::free_item(reflection_wavelength(st, w)));
      if (members.empty()) continue;
    }
    const int nobs_w = static_cast<int>(members.size());
    const int M = nobs_w < 70 ? 1 : static_cast<int>(std::sqrt(static_cast<float>(nobs_w))) + 1;
    float smax = -3.4028235e38f;
    for (int i : members) smax = std::max(smax, d.refl[static_cast<size_t>(i)].sint);
    lst(st, "");
    lst(st, "Merging reflections in" + fio::fmt_i(M, 5) + " shells");
    lst(st, "");

    // Shell edges and membership: lo < s <= hi.
    std::vector<float> hi(static_cast<size_t>(M + 1), 0.0f);
    for (int i = 0; i <= M; ++i)
      hi[static_cast<size_t>(i)] = smax * std::pow(static_cast<float>(i) / static_cast<float>(M), 0.33334f);
    std::vector<std::vector<int>> shell(static_cast<size_t>(M));
    for (int i : members) {
      const float s = d.refl[static_cast<size_t>(i)].sint;
      if (!(s > hi[0])) continue;
      const auto it = std::lower_bound(hi.begin() + 1, hi.end(), s);  // first edge >= s
      if (it == hi.end()) continue;
      shell[static_cast<size_t>(it - hi.begin() - 1)].push_back(i);
    }

    scratch.reserve(static_cast<size_t>(nobs_w));
    double S_chi = 0.0, S_dof = 0.0;
    int nmulti_w = 0;

    for (int i = 1; i <= M; ++i) {
      const std::vector<int>& list = shell[static_cast<size_t>(i - 1)];
      chk(st, fio::fmt("(A,I4,A,I4,A,I8,A,F8.4,A,F8.4)", {"shell", i, " /", M, "  merging", static_cast<int>(list.size()),
                                                          " reflections with", hi[static_cast<size_t>(i - 1)], " <s< ",
                                                          hi[static_cast<size_t>(i)]}));
      if (i % 20 == 0 || i < 4) lst(st, fio::fmt_i(i, 4) + " /" + fio::fmt_i(M, 5));

      groups.clear();
      if (closed) {
        where.clear();
        where.reserve(list.size() * 2);
        for (int m : list) {
          const Key key = canonical(idx(m));
          auto ins = where.emplace(key, static_cast<int>(groups.size()));
          if (ins.second) groups.emplace_back();
          groups[static_cast<size_t>(ins.first->second)].push_back(m);
        }
      } else {
        std::vector<int> open = list;
        for (size_t p = 0; p < open.size(); ++p) {
          if (open[p] < 0) continue;
          std::vector<int> g{open[p]};
          const auto ref = idx(open[p]);
          for (size_t q = p + 1; q < open.size(); ++q) {
            if (open[q] < 0) continue;
            const auto hq = idx(open[q]);
            for (const IMat3& R : ops) {
              const auto h2 = apply(R, hq[0], hq[1], hq[2]);
              int dd = 0;
              for (int c = 0; c < 3; ++c) dd += (h2[c] - ref[c]) * (h2[c] - ref[c]);
              if (dd > 0 && merge_friedel) {
                dd = 0;
                for (int c = 0; c < 3; ++c) dd += (h2[c] + ref[c]) * (h2[c] + ref[c]);
              }
              if (dd == 0) {
                g.push_back(open[q]);
                open[q] = -1;
                break;
              }
            }
          }
          groups.push_back(std::move(g));
        }
      }

      for (const std::vector<int>& g : groups) {
        const int N = static_cast<int>(g.size());
        gy.clear();
        gs.clear();
        kept.assign(g.size(), 1);
        double sy_ = 0, ss2 = 0, sy2 = 0;
        for (int m : g) {
          const Measured v = measured(m);
          gy.push_back(v.y);
          gs.push_back(v.sig);
          sy_ += v.y;
          ss2 += v.sig * v.sig;
          sy2 += v.y * v.y;
        }
        const auto ref = idx(g.front());
        double ymean = sy_ / N;
        double sigmav = static_cast<float>(std::sqrt(ss2)) / static_cast<double>(N);
        double rmsd = 0.0;
        if (N > 1) {
          const double var = sy2 / N - ymean * ymean;
          rmsd = var > 0.0 ? std::sqrt(var) : 0.0;
        }
        int nkeep = N;
        if (N >= 4) {
          const double dev = std::max(sigmav, rmsd);
          const double thr = 3.0 * dev;
          for (int m = 0; m < N; ++m) {
            const double y = gy[static_cast<size_t>(m)];
            if (std::fabs(y - ymean) > thr) {
              sy_ -= y;
              sy2 -= y * y;
              ss2 -= gs[static_cast<size_t>(m)] * gs[static_cast<size_t>(m)];
              --nkeep;
              kept[static_cast<size_t>(m)] = 0;
              outl << fio::fmt("(3I5,4(1PE13.4),I5,A7)",
                               {ref[0], ref[1], ref[2], y, ymean, gs[static_cast<size_t>(m)], rmsd, N,
                                fio::fmt_f(std::fabs(y - ymean) / std::max(dev, 0.0001), 7, 1)})
                   << '\n';
            }
          }
          if (nkeep < N) {
            ymean = sy_ / nkeep;
            sigmav = static_cast<float>(std::sqrt(std::max(ss2, 0.0))) / static_cast<double>(nkeep);
            rmsd = std::sqrt(std::max(0.0, sy2 / nkeep - ymean * ymean));
            nout += N - nkeep;
          }
        }
        if (N > 1) {
          S_rmsd += rmsd * nkeep;
          S_Y += ymean * nkeep;
          S_sig += sigmav * nkeep;
          ++nmulti;
          ++nmulti_w;
          // The gof is the chi-square per degree of freedom of the kept members
          // about their mean: 1 in expectation for right sigmas whatever N (the
          // scatter of single measurements against the sigma of the mean goes as
          // sqrt(N-1); a ratio of standard deviations stays below 1 for small N).
          // About the unweighted mean the chi-square expects
          // N - 2 + sum(sigma^2) sum(1/sigma^2) / N^2, N - 1 for equal sigmas.
          // A member without a sigma carries no weight (theoretical data).
          double chi = 0.0, a = 0.0, b = 0.0;
          int n = 0;
          for (size_t m = 0; m < gy.size(); ++m) {
            const double s2 = gs[m] * gs[m];
            if (!kept[m] || !(s2 > 0.0)) continue;
            chi += (gy[m] - ymean) * (gy[m] - ymean) / s2;
            a += s2;
            b += 1.0 / s2;
            ++n;
          }
          if (n == nkeep) {
            S_chi += chi;
            S_dof += n - 2 + a * b / (static_cast<double>(n) * n);
          }
        }
        scratch.push_back({ref[0], ref[1], ref[2], six_digits(ymean), six_digits(sigmav), six_digits(rmsd), nkeep,
                           N - nkeep});
      }
    }

    blk.gof = nmulti_w == 0 || !(S_dof > 0.0) ? 1.0 : std::sqrt(S_chi / S_dof);
    blk.gof_used = blk.gof;
    if (blk.gof < 0.001) {
      lstf(st, {"Goodness of Fit = 0. => Theoretical data"});
      lstf(st, {"All sigma's are set to 1.0 "});
    } else if (blk.gof < 0.1) {
      lst(st, "Goodness of fit GOF = " + fio::fmt_f(blk.gof, 7, 4));
      warning(st, UNIT_LISTING, "", "small GOF was replaced by GOF=0.1");
      blk.gof_used = 0.1;
    }
  }

  S_sig = std::max(S_sig, 0.001);
  OutputFile out(st, outname);
  out << "! gof =  sqrt(chi2/Ndof) " << fio::fmt_f(blocks.front().gof, 8, 3) << '\n';
  out << "! sigmav = rms(sigmas)/sqrt(N) " << '\n';
  out << "! rmsdY = rmsd(Yobs-Ymean) " << '\n';
  out << "! sigma_merg = average of sigmav*gof  & rmsdY/sqrt(N-1) weighted by coefs 1/N & (N-1)/N " << '\n';
  out << '\n';
  out << "!   h    k    l       <Yobs>    sigma_merg   N    sigmav*gof  rmsdY/sqrt(N-1) #Outliers" << '\n';
  int nuniq = 0;
  for (int w = 1; w <= nwavl; ++w) {
    const Block& blk = blocks[static_cast<size_t>(w - 1)];
    const double gof = blk.gof_used;
    // Every WAVL line is written, also of a wavelength left without
    // reflections, so that the reader numbers the wavelengths as before.
    if (w > 1) {
      out << "WAVL " << fio::free_item(reflection_wavelength(st, w)) << '\n';
      out << "! gof =  sqrt(chi2/Ndof) " << fio::fmt_f(blk.gof, 8, 3) << '\n';
    }
    nuniq += static_cast<int>(blk.scratch.size());
    for (const Scratch& x : blk.scratch) {
      double sm = gof * x.sigmav;
      double s2 = 0.0;
      if (x.nkeep > 1) {
        s2 = x.rmsd / std::sqrt(static_cast<double>(x.nkeep - 1));
        sm = ((x.nkeep - 1) * s2 + gof * x.sigmav) / x.nkeep;
      }
      if (gof < 0.001) sm = 1.0;
      const char* f = x.ymean > 9999.0 ? "(3I5,2F13.3,I5)" : "(3I5,2F13.5,I5)";
      std::string rec = fio::fmt(f, {x.h, x.k, x.l, x.ymean, sm, x.nkeep});
      if (x.nkeep > 1)
        rec += fio::fmt_f(gof * x.sigmav, 15, 5) + fio::fmt_f(s2, 15, 5) + std::string(5, ' ');
      else
        rec += std::string(35, ' ');
      rec += ' ';
      if (x.nkeep == 1)
        rec += std::string(15, ' ');
      else if (x.nrej == 0)
        rec += "   0" + std::string(11, ' ');
      else
        rec += fio::fmt_i(x.nrej, 3) + std::string(12, ' ');
      out << rec << '\n';
    }
  }
  out.close();
  outl.close();

  chkf(st, {"done HKL_MERGE Nobs=", nobs, " ->", nuniq});
  lst(st, "");
  lst(st, "Writing output merged reflections file: " + outbare);
  lstf(st, {"Merged reflections:  Nobs=", nobs, " ---->", nuniq});
  // The merge takes the reflections the cut-offs kept: those below the
  // I/sigma cut-off (by default every negative intensity) are not in the
  // merged file, and a user reading it back cannot tell.
  if (d.nrej_isig > 0) {
    lst(st, "Not merged:" + fio::fmt_i(d.nrej_isig, 7) + " reflections cut by  I/sigmaI <" +
                fio::fmt_f(st.options.SIGCUT, 7, 2) + " (SIGC) when read");
    lst(st, "  SIGC -99 before WRIT MERG merges them too, negative intensities included");
  }
  lstf(st, {"Number of unique reflections resulting from a merger:", nmulti});
  lst(st, "Rmerge = " + fio::fmt_f(S_rmsd / std::max(S_Y, 0.0001), 9, 4) + std::string(6, ' ') +
              " sum(RMSD*Nequiv) / sum(Yobs)");
  lst(st, "Rsigma = " + fio::fmt_f(S_sig / std::max(S_Y, 0.0001), 9, 4) + std::string(6, ' ') +
              " sum(sigma) / sum(Yobs) over equiv reflections");
  if (nwavl == 1)
    lst(st, "goodness of fit=" + fio::fmt_f(blocks.front().gof_used, 9, 4));
  else
    for (int w = 1; w <= nwavl; ++w)
      lst(st, "goodness of fit=" + fio::fmt_f(blocks[static_cast<size_t>(w - 1)].gof_used, 9, 4) +
                  "   wavelength " + fio::free_item(reflection_wavelength(st, w)));
  lst(st, "Number of outliers  |I-Iav|>3dev  rejected:" + fio::fmt_i(nout, 6) + "     dev=max(rms,sigma)");
  lstf(st, {"outliers are printed in file: outliers.hkl"});
  if (st.io.listing.is_open()) st.io.listing.flush();
  if (st.io.check.is_open()) st.io.check.flush();
  d.merge_on = 0;
}

}  // namespace zerna
