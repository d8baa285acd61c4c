// Checks of a freshly read reflection file for signs that it should have
// been merged. Only the first reflections are compared with the rest, which
// keeps the check cheap on large files.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"

namespace zerna {

using namespace refl;

namespace {

std::string pair_text(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return pad(fio::fmt("(3I5,A,3I5)", {a[0], a[1], a[2], "  &", b[0], b[1], b[2]}), 70);
}

void merge_advice(ZernaState& st) {
  lst(st, "### Please merge reflections file at next Zerna run");
  lst(st, "### you may use  \"WRIT MERG\"   command");
  lst(st, "### see  \"Outfile files\"  menu   of  ZernaGui ");
}

// Every reflection whose indices and wavelength repeat an earlier one's,
// found through the reflections sorted by indices: one warning with the
// count and the first repeats in file order.
void report_repeats(ZernaState& st, const std::vector<std::array<int, 3>>& hkl) {
  const Data& d = st.data;
  const int n = static_cast<int>(hkl.size());
  auto wav = [&](int i) { return d.refl[static_cast<size_t>(i)].iwavl; };
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  // Indices of 16 bits and a wavelength number of 15 pack into one integer
  // in the same order: sorting those is several times faster than comparing
  // the triples, and this runs on every file read.
  constexpr int kIndexBias = 1 << 15;
  auto fits = [&](int i) {
    const auto& x = hkl[static_cast<size_t>(i)];
    for (int c : x)
      if (c < -kIndexBias || c >= kIndexBias) return false;
    return wav(i) >= 0 && wav(i) < (1 << 15);
  };
  bool packable = true;
  for (int i = 0; i < n && packable; ++i) packable = fits(i);
  if (packable) {
    std::vector<std::pair<uint64_t, int>> keyed(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const auto& x = hkl[static_cast<size_t>(i)];
      uint64_t key = 0;
      for (int c : x) key = key << 16 | static_cast<uint64_t>(c + kIndexBias);
      keyed[static_cast<size_t>(i)] = {key << 15 | static_cast<uint64_t>(wav(i)), i};
    }
    std::sort(keyed.begin(), keyed.end());
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = keyed[static_cast<size_t>(i)].second;
  } else {
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      const auto& x = hkl[static_cast<size_t>(a)];
      const auto& y = hkl[static_cast<size_t>(b)];
      if (x != y) return x < y;
      if (wav(a) != wav(b)) return wav(a) < wav(b);
      return a < b;
    });
  }
  std::vector<std::array<int, 2>> repeats;  // (first of its indices, the repeat)
  for (size_t p = 1, first = 0; p < order.size(); ++p) {
    const int a = order[first], b = order[p];
    if (hkl[static_cast<size_t>(a)] == hkl[static_cast<size_t>(b)] && wav(a) == wav(b))
      repeats.push_back({a, b});
    else
      first = p;
  }
  if (repeats.empty()) return;
  const size_t nshow = std::min<size_t>(repeats.size(), 3);
  std::partial_sort(repeats.begin(), repeats.begin() + static_cast<std::ptrdiff_t>(nshow), repeats.end(),
                    [](const std::array<int, 2>& x, const std::array<int, 2>& y) { return x[1] < y[1]; });
  std::string list;
  for (size_t i = 0; i < nshow; ++i) {
    const auto& x = hkl[static_cast<size_t>(repeats[i][0])];
    list += fio::fmt("(2X,3I4,A,I0,A,I0,A)", {x[0], x[1], x[2], " (#", repeats[i][0] + 1, " & #", repeats[i][1] + 1, ")"});
  }
  warning(st, UNIT_LISTING, "",
          "reflections of merged data repeat the indices hkl of an earlier one: " + std::to_string(repeats.size()) +
              ", the first:",
          list);
  lst(st, "Each is refined as one more observation: merge the file or remove the repeats");
  merge_advice(st);
}

}  // namespace

void check_data_hkl(ZernaState& st) {
  chk(st, "Starting Subroutine CHECK_DATA_HKL");
  const Data& d = st.data;
  const int n = d.nobs;
  std::vector<std::array<int, 3>> hkl(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Reflection& r = d.refl[static_cast<size_t>(i)];
    hkl[static_cast<size_t>(i)] = {static_cast<int>(std::lround(r.h)), static_cast<int>(std::lround(r.k)),
                                   static_cast<int>(std::lround(r.l))};
  }
  if (n < 2) return;
  auto wav = [&](int i) { return d.refl[static_cast<size_t>(i)].iwavl; };
  const bool merging = d.merge_on != 0;

  auto same = [](const std::array<int, 3>& x, const std::array<int, 3>& y) {
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
  };
  const SymmModule& sy = st.symmmodule;
  std::vector<IMat3> rot(static_cast<size_t>(std::max(sy.NSYM, 0)));
  for (int op = 0; op < sy.NSYM; ++op) rot[static_cast<size_t>(op)] = index_rotation(sy, op);
  std::vector<IMat3> inv(rot.size());
  std::vector<char> invertible(rot.size(), 0);
  for (size_t o = 0; o < rot.size(); ++o) {
    const IMat3& R = rot[o];
    const int det = R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1]) -
                    R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0]) +
                    R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]);
    if (det != 1 && det != -1) continue;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // The cofactor of (c, r), over the determinant.
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        inv[o][r][c] = det * (R[r1][c1] * R[r2][c2] - R[r1][c2] * R[r2][c1]);
      }
    invertible[o] = 1;
  }

  // Every look-up the checks below can make, the first reflection after i
  // with indices t (of i's wavelength when asked), answered by one pass
  // over the reflections with the looked-for indices in a small hash
  // table: only the first few reflections are ever looked up.
  const int nident = std::min(n, 30), nrel = std::min(n, 20), nfriedel = std::min(n, 10);
  struct Query {
    std::array<int, 3> t;
    int i;
    bool same_wavelength;
    int found;
    int next;  // the next query of the same indices, -1 after the last
  };
  std::vector<Query> queries;
  auto ask = [&](int i, const std::array<int, 3>& t, bool same_wavelength) {
    queries.push_back(Query{t, i, same_wavelength, n, -1});
  };
  for (int i = 0; i < nident; ++i) ask(i, hkl[static_cast<size_t>(i)], true);
  for (int i = 0; i < nrel; ++i) {
    const auto& a = hkl[static_cast<size_t>(i)];
    for (size_t o = 0; o < rot.size(); ++o)
      if (invertible[o]) ask(i, apply(inv[o], a[0], a[1], a[2]), true);
  }
  for (int i = 0; i < nfriedel; ++i) {
    const auto& a = hkl[static_cast<size_t>(i)];
    ask(i, {-a[0], -a[1], -a[2]}, false);
  }
  {
    size_t cap = 16;
    while (cap < 2 * queries.size()) cap *= 2;
    auto slot_of = [cap](const std::array<int, 3>& t) {
      const uint32_t h = static_cast<uint32_t>(t[0]) * 73856093u ^ static_cast<uint32_t>(t[1]) * 19349663u ^
                         static_cast<uint32_t>(t[2]) * 83492791u;
      return static_cast<size_t>(h) & (cap - 1);
    };
    std::vector<int> head(cap, -1);  // first query of the indices in the slot's chain
    for (size_t q = 0; q < queries.size(); ++q) {
      size_t s = slot_of(queries[q].t);
      while (head[s] >= 0 && !same(queries[static_cast<size_t>(head[s])].t, queries[q].t)) s = (s + 1) & (cap - 1);
      if (head[s] >= 0) {
        int last = head[s];
        while (queries[static_cast<size_t>(last)].next >= 0) last = queries[static_cast<size_t>(last)].next;
        queries[static_cast<size_t>(last)].next = static_cast<int>(q);
      } else {
        head[s] = static_cast<int>(q);
      }
    }
    for (int j = 1; j < n; ++j) {
      const auto& x = hkl[static_cast<size_t>(j)];
      size_t s = slot_of(x);
      while (head[s] >= 0 && !same(queries[static_cast<size_t>(head[s])].t, x)) s = (s + 1) & (cap - 1);
      for (int q = head[s]; q >= 0; q = queries[static_cast<size_t>(q)].next) {
        Query& qq = queries[static_cast<size_t>(q)];
        if (qq.found == n && j > qq.i && (!qq.same_wavelength || wav(j) == wav(qq.i))) qq.found = j;
      }
    }
  }
  size_t next_query = 0;
  auto answer = [&] { return queries[next_query++].found; };

  // Identical indices.
  bool identical = false;
  std::string text;
  for (int i = 0; i < nident; ++i) {
    const auto& a = hkl[static_cast<size_t>(i)];
    const int j = answer();
    if (j < n && !identical) {
      text = pair_text(a, hkl[static_cast<size_t>(j)]);
      identical = true;
    }
  }
  if (identical && !merging) {
    warning(st, UNIT_LISTING, "", "some reflections indices hkl are found identical: " + rtrim(text),
            "It is recommended to merge hkl data for faster refinements");
    lst(st, " & for correct Fourier maps");
    merge_advice(st);
  }

  // Reflections related by an operator of the structure: for each
  // reflection i the first later j with R j = i for some rotation R, found
  // through j = R^-1 i; a rotation without an integer inverse (not one of a
  // space group) is compared with every later reflection.
  bool related = false;
  std::string rot_text;
  for (int i = 0; i < nrel; ++i) {
    const auto& a = hkl[static_cast<size_t>(i)];
    int j = n;
    for (size_t o = 0; o < rot.size(); ++o) {
      if (invertible[o]) {
        j = std::min(j, answer());
        continue;
      }
      for (int k = i + 1; k < j && !identical && !related; ++k)
        if (wav(k) == wav(i) && apply(rot[o], hkl[static_cast<size_t>(k)][0], hkl[static_cast<size_t>(k)][1],
                                      hkl[static_cast<size_t>(k)][2]) == a) {
          j = k;
          break;
        }
    }
    if (j == n || identical || related) continue;
    const auto& b = hkl[static_cast<size_t>(j)];
    for (const IMat3& R : rot)
      if (apply(R, b[0], b[1], b[2]) == a) {
        text = pair_text(a, b);
        rot_text = fio::fmt("(A,3(3F4.0,2X))", {"rotation symmetry: ", R[0][0] * 1.0, R[0][1] * 1.0, R[0][2] * 1.0,
                                                 R[1][0] * 1.0, R[1][1] * 1.0, R[1][2] * 1.0, R[2][0] * 1.0,
                                                 R[2][1] * 1.0, R[2][2] * 1.0});
        related = true;
        break;
      }
  }
  if (related && !merging) {
    warning(st, UNIT_LISTING, "", "some reflections hkl are found symmetry related: " + rtrim(text),
            "It is recommended to merge hkl data for faster refinements");
    lst(st, " & correct Fourier maps");
    lst(st, rot_text);
    merge_advice(st);
  }

  // Data the checks above take for merged: a repeat anywhere in the file
  // would still be refined as a second observation.
  if (!identical && !related && !merging) report_repeats(st, hkl);

  // Friedel mates of a centrosymmetric structure.
  if (st.symmmodule.ISCENTRO == 0 && st.symmmodule.CENTRO == 0) {
    chk(st, "Crystal is NOT centrosymmetric");
    return;
  }
  chk(st, "Crystal is centrosymmetric");
  for (int i = 0; i < nfriedel; ++i) {
    const auto& a = hkl[static_cast<size_t>(i)];
    const int j = answer();
    if (j < n) {
      warning(st, UNIT_LISTING, "", "crystal is centrosymmetric, but Friedel pairs are not merged",
              rtrim(pair_text(a, hkl[static_cast<size_t>(j)])));
      lst(st, "It is recommended to merge hkl data for faster refinements");
      return;
    }
  }
}

}  // namespace zerna
