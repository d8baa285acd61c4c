// Checks of a freshly read reflection file for signs that it should have
// been merged. Only the first reflections are compared with the rest, which
// keeps the check cheap on large files.
#include <algorithm>
#include <cmath>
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

  // Identical indices.
  bool identical = false;
  std::string text;
  for (int i = 0; i < std::min(n, 30) && !identical; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (wav(i) != wav(j)) continue;
      const auto& a = hkl[static_cast<size_t>(i)];
      const auto& b = hkl[static_cast<size_t>(j)];
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) == 0) {
        text = pair_text(a, b);
        identical = true;
        break;
      }
    }
  if (identical && !merging) {
    warning(st, UNIT_LISTING, "", "some reflections indices hkl are found identical: " + rtrim(text),
            "It is recommended to merge hkl data for faster refinements");
    lst(st, " & for correct Fourier maps");
    merge_advice(st);
  }

  // Reflections related by an operator of the structure.
  if (!identical) {
    const SymmModule& sy = st.symmmodule;
    // The index rotations are built once: the pair loop below visits them
    // some 20 n times.
    std::vector<IMat3> rot(static_cast<size_t>(std::max(sy.NSYM, 0)));
    for (int op = 0; op < sy.NSYM; ++op) rot[static_cast<size_t>(op)] = index_rotation(sy, op);
    bool related = false;
    std::string rot_text;
    for (int i = 0; i < std::min(n, 20) && !related; ++i)
      for (int j = i + 1; j < n && !related; ++j) {
        if (wav(i) != wav(j)) continue;
        const auto& a = hkl[static_cast<size_t>(i)];
        const auto& b = hkl[static_cast<size_t>(j)];
        for (const IMat3& R : rot) {
          if (apply(R, b[0], b[1], b[2]) == a) {
            text = pair_text(a, b);
            rot_text = fio::fmt("(A,3(3F4.0,2X))", {"rotation symmetry: ", R[0][0] * 1.0, R[0][1] * 1.0,
                                                     R[0][2] * 1.0, R[1][0] * 1.0, R[1][1] * 1.0, R[1][2] * 1.0,
                                                     R[2][0] * 1.0, R[2][1] * 1.0, R[2][2] * 1.0});
            related = true;
            break;
          }
        }
      }
    if (related && !merging) {
      warning(st, UNIT_LISTING, "", "some reflections hkl are found symmetry related: " + rtrim(text),
              "It is recommended to merge hkl data for faster refinements");
      lst(st, " & correct Fourier maps");
      lst(st, rot_text);
      merge_advice(st);
    }
  }

  // Friedel mates of a centrosymmetric structure.
  if (st.symmmodule.ISCENTRO == 0 && st.symmmodule.CENTRO == 0) {
    chk(st, "Crystal is NOT centrosymmetric");
    return;
  }
  chk(st, "Crystal is centrosymmetric");
  for (int i = 0; i < std::min(n, 10); ++i)
    for (int j = i + 1; j < n; ++j) {
      const auto& a = hkl[static_cast<size_t>(i)];
      const auto& b = hkl[static_cast<size_t>(j)];
      const int s0 = a[0] + b[0], s1 = a[1] + b[1], s2 = a[2] + b[2];
      if (s0 * s0 + s1 * s1 + s2 * s2 == 0) {
        warning(st, UNIT_LISTING, "", "crystal is centrosymmetric, but Friedel pairs are not merged",
                rtrim(pair_text(a, b)));
        lst(st, "It is recommended to merge hkl data for faster refinements");
        return;
      }
    }
}

}  // namespace zerna
