// The free-R reflection set: FREE HKL chooses one reflection out of n in
// storage order from a start reflection (deterministic, so that the n
// disjoint sets of a LOOP block are reproducible), and WRIT FREE averages
// the R factors recorded for each start. Friedel mates and symmetry
// equivalents stored apart count as one reflection and share a set.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/errors.h"
#include "core/input_checks.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"

namespace zerna {

using namespace refl;

namespace {

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> w;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == ',') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) w.push_back(cur);
  return w;
}

// Class number (1, 2, ... in order of first appearance) of every stored
// reflection, a class being the reflections related by the rotations of the
// symmetry record or by Friedel's law. Friedel mates kept apart (or
// unmerged equivalents) in different sets would leave the free set tied to
// the working set through their common |F|. Merged data have one reflection
// per class, so that the classes are the storage order itself.
// The rotations of the symmetry record as they act on indices, the
// identity first.
std::vector<IMat3> index_rotations(const SymmModule& sy) {
  std::vector<IMat3> ops{IMat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
  for (int n = 0; n < sy.NSYM; ++n) ops.push_back(index_rotation(sy, n));
  return ops;
}

long long index_key(int h, int k, int l) {
  return (static_cast<long long>(h + 100000) * 200001 + (k + 100000)) * 200001 + (l + 100000);
}

std::array<int, 3> rounded_indices(const Reflection& r) {
  return {static_cast<int>(std::lround(r.h)), static_cast<int>(std::lround(r.k)), static_cast<int>(std::lround(r.l))};
}

std::vector<int> reflection_classes(const ZernaState& st) {
  const Data& d = st.data;
  const std::vector<IMat3> ops = index_rotations(st.symmmodule);
  auto key = index_key;
  std::unordered_map<long long, int> seen;
  std::vector<int> cls(static_cast<size_t>(d.nobs), 0);
  int ncls = 0;
  for (int i = 0; i < d.nobs; ++i) {
    const auto [h, k, l] = rounded_indices(d.refl[static_cast<size_t>(i)]);
    int c = 0;
    for (const IMat3& R : ops) {
      const auto g = apply(R, h, k, l);
      for (int sign : {1, -1}) {
        const auto it = seen.find(key(sign * g[0], sign * g[1], sign * g[2]));
        if (it != seen.end()) {
          c = it->second;
          break;
        }
      }
      if (c != 0) break;
    }
    if (c == 0) c = ++ncls;
    seen.emplace(key(h, k, l), c);
    cls[static_cast<size_t>(i)] = c;
  }
  return cls;
}

}  // namespace

bool friedel_mates_stored(const ZernaState& st, bool within_wavelength) {
  const Data& d = st.data;
  const std::vector<IMat3> ops = index_rotations(st.symmmodule);
  // A mate measured at another wavelength (a WAVL block) has another f''
  // and tells nothing about ETA: the indices are stored per wavelength.
  std::vector<std::unordered_set<long long>> stored;
  auto of_wavl = [&](const Reflection& r) -> std::unordered_set<long long>& {
    const size_t w = within_wavelength ? static_cast<size_t>(std::max(r.iwavl, 1) - 1) : 0;
    if (stored.size() <= w) stored.resize(w + 1);
    return stored[w];
  };
  for (int i = 0; i < d.nobs; ++i) {
    const Reflection& r = d.refl[static_cast<size_t>(i)];
    const auto [h, k, l] = rounded_indices(r);
    of_wavl(r).insert(index_key(h, k, l));
  }
  for (int i = 0; i < d.nobs; ++i) {
    const Reflection& r = d.refl[static_cast<size_t>(i)];
    const auto [h, k, l] = rounded_indices(r);
    const std::unordered_set<long long>& same = of_wavl(r);
    // A centric reflection is its own mate: a rotation takes it to -h.
    bool centric = false, mate = false;
    for (const IMat3& R : ops) {
      const auto g = apply(R, h, k, l);
      centric = centric || (g[0] == -h && g[1] == -k && g[2] == -l);
      mate = mate || same.count(index_key(-g[0], -g[1], -g[2])) != 0;
    }
    if (mate && !centric) return true;
  }
  return false;
}

void genfreehkl(ZernaState& st, const std::string& line, const std::string& loop_name, int loop_repeat) {
  chk(st, "Starting Subroutine GENFREEHKL ");
  Data& d = st.data;
  const std::vector<std::string> w = words_of(line);
  const std::string w2 = w.size() > 1 ? upper(pad(w[1], 3)) : std::string();
  if (w.size() < 2 || w2 != "HKL") {
    const std::string w1 = w.empty() ? std::string() : pad(w[0], 4);
    warning(st, UNIT_LISTING, "", rtrim(line), "EXPECTING 'FREE HKL' " + w1 + (w.size() > 1 ? pad(w[1], 3) : ""));
  }
  d.free_set_on = 1;
  chk(st, " FREE HKL : GENERATE FREE REFLECTIONS");
  d.free_ratio = 0.0f;
  d.free_start = 0;
  float n = 0.0f;
  bool have_n = false;
  if (w.size() > 2) {
    fio::ListReader r(w[2]);
    r >> n;
    have_n = static_cast<bool>(r) && !r.ended_by_slash();
    // The ratio becomes a reflection count: it must fit one.
    if (have_n)
      check_number(st, n, -1.0e9, 1.0e9, NumberSource{st.filenames.INPFILE, 0, line}, "FREE HKL ratio n");
  }
  if (!have_n) {
    n = 25.0f;
    lst(st, "PROPRTION OF FREE REFLECTIONS WAS NOT SPECIFIED ");
    lst(st, "BY DEFAULT 1 REFLECTIONS OUT OF  25  IS FREE ");
    d.free_ratio = n;
  } else {
    n = std::fabs(n);
    if (n > 0.0f && n < 1e-4f) {
      d.free_ratio = n;
      warning(st, UNIT_LISTING, "", rtrim(line), "PERCENTAGE FREE REFLECTIONS IS TOO LOW ");
      return;
    }
    if (n > 1e-4f && n < 1.0f) n = 1.0f / n;
    n = std::trunc(n);
    d.free_ratio = n;
    const std::string w4 = w.size() > 3 ? upper(w[3]) : std::string();
    if (w4 == "#LOOP" || w4 == "LOOP#") {
      const std::string w5 = w.size() > 4 ? pad(w[4], 5) : std::string(5, ' ');
      lstf(st, {"First free reflection corresponds to cycle number in LOOP: ", w5});
      if (pad(w5, 20) == pad(loop_name, 20)) {
        d.free_start = loop_repeat;
        lst(st, " applying   FREE  HKL" + fio::fmt_i(static_cast<int>(n), 5) + fio::fmt_i(d.free_start, 5));
      } else {
        lst(st, "LOOP name does not correspond to current LOOP");
        return;
      }
    } else if (w.size() > 3) {
      int s = 0;
      if (fio::read_list(w[3], s)) d.free_start = s;
    }
  }
  if (d.free_start == 0) d.free_start = static_cast<int32_t>(n);
  if (n == 0.0f)
    lst(st, "FREE HKL 0    =>  NO FREE reflection ");
  else
    lst(st, " 1 reflection out of" + fio::fmt_i(static_cast<int>(n), 5) + " will be free,  starting from #" +
                fio::fmt_i(d.free_start, 5));
  if (st.runstatus.NDATAFILE > 0) freehkl(st);
  chk(st, "done Subroutine GENFREEHKL ");
}

void freehkl(ZernaState& st) {
  Data& d = st.data;
  const float n = d.free_ratio;
  chkf(st, {"Starting Subroutine FREEHKL ", n, d.free_start});
  chkfmt(st, "(A,F8.3)", {" Percentage FREE Reflections :", n > 1e-4f ? 100.0f / n : 0.0f});
  if (d.data_used != st.runstatus.NDATAFILE || !d.refl_allocated) {
    readdata_zer(st);
    return;
  }
  chkf(st, {" No. reflections currently FREE :", d.nfree});
  lstf(st, {" Number of reflections currently FREE :", d.nfree});
  d.nfree = 0;
  for (Reflection& r : d.refl) r.free = 0;
  const long long step = static_cast<long long>(n);
  if (step != 0) {
    const std::vector<int> cls = reflection_classes(st);
    for (int i = 1; i <= d.nobs; ++i) {
      if ((static_cast<long long>(cls[static_cast<size_t>(i - 1)]) - d.free_start) % step == 0) {
        d.refl[static_cast<size_t>(i - 1)].free = 1;
        ++d.nfree;
      }
    }
  }
  d.nref = d.nobs - d.nfree;
  lst(st, "  1 FREE reflection out of   :" + fio::fmt_i(static_cast<long long>(n), 10));
  lst(st, "  First FREE Reflection      :  #" + fio::fmt_i(d.free_start != 0 ? d.free_start : static_cast<int>(n), 7));
  lst(st, "  Number of FREE Reflections :" + fio::fmt_i(d.nfree, 10) + " /" + fio::fmt_i(d.nobs, 9));
  lst(st, "  No Reflections used in Refinement:" + fio::fmt_i(d.nref, 8));
  chkf(st, {" DONE FREEHKL   No. Free reflections =", d.nfree});
}

void write_free_rfac(ZernaState& st) {
  const Data& d = st.data;
  const int n = static_cast<int>(std::lround(d.free_ratio));
  chkf(st, {"  Write average free rfactors: FREE HKL", n});
  lstf(st, {"  Write average free rfactors: FREE HKL", n});
  if (n < 1 || n > 100) return;
  int nrec = 0;
  for (int k = 0; k < n; ++k) nrec += d.freetab_recorded[static_cast<size_t>(k)] ? 1 : 0;
  // Only WRIT RFAC # records a pass: without one the table would be zeros.
  if (nrec == 0) {
    warning(st, UNIT_LISTING, "", "WRIT FREE: no free R factors recorded for FREE HKL " + std::to_string(n),
            "WRIT RFAC # records the R factors of a pass");
    return;
  }
  if (nrec < n)
    warning(st, UNIT_LISTING, "",
            "WRIT FREE: " + std::to_string(nrec) + " of the " + std::to_string(n) + " free-set positions recorded",
            "means over those only; WRIT RFAC # records a pass");
  lst(st, "FreeStart       RF_free        WR2F_free      RF              WR2F ");
  for (int k = 0; k < n; ++k)
    if (!d.freetab_recorded[static_cast<size_t>(k)])
      lst(st, fio::fmt("(I7,A)", {k + 1, "         not recorded"}));
    else
      lst(st, fio::fmt("(I7,4F15.4)", {k + 1, d.freetab_rf_free[static_cast<size_t>(k)],
                                       d.freetab_wr2f_free[static_cast<size_t>(k)],
                                       d.freetab_rf[static_cast<size_t>(k)], d.freetab_wr2f[static_cast<size_t>(k)]}));
  const std::array<const std::array<float, 100>*, 4> tabs{&d.freetab_rf_free, &d.freetab_wr2f_free, &d.freetab_rf,
                                                          &d.freetab_wr2f};
  std::array<float, 4> mean{}, rmsd{};
  for (size_t t = 0; t < 4; ++t) {
    double s = 0.0;
    for (int k = 0; k < n; ++k)
      if (d.freetab_recorded[static_cast<size_t>(k)]) s += (*tabs[t])[static_cast<size_t>(k)];
    const double m = s / nrec;
    double v = 0.0;
    for (int k = 0; k < n; ++k)
      if (d.freetab_recorded[static_cast<size_t>(k)]) v += std::pow((*tabs[t])[static_cast<size_t>(k)] - m, 2.0);
    mean[t] = static_cast<float>(m);
    rmsd[t] = static_cast<float>(std::sqrt(v / nrec));
  }
  lst(st, "");
  lst(st, fio::fmt("(A,F9.4,A,F9.4,A,F9.4,A,F9.4)", {"MEAN FREE_RF=", mean[0], " FREE_WR2F=", mean[1], "   RF=", mean[2],
                                                     "      WR2F=", mean[3]}));
  lst(st, fio::fmt("(A,F9.4,A,F9.4,A,F9.4,A,F9.4)", {"RMSD FREE_RF=", rmsd[0], " FREE_WR2F=", rmsd[1], "   RF=", rmsd[2],
                                                     "      WR2F=", rmsd[3]}));
  lst(st, "");
}

}  // namespace zerna
