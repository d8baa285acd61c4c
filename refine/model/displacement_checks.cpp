#include "model/displacement_checks.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "sitesymmetry/crystal_site.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

constexpr float kInv8pi2 = 0.012665148f;

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

// Atom i's tensor brought to the nearest positive-definite one that keeps
// the relations of its crystallographic site; false when it was positive
// definite already.
bool make_positive(ZernaState& st, int i) {
  AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
  const std::vector<SpaceOp> site =
      site_operators(space_group_ops(st.symmmodule), st.cellmodule.GDIRECT, {a.XYZ[0], a.XYZ[1], a.XYZ[2]});
  const bool changed = positive_site_tensor(site, st.cellmodule, a.UIJ);
  if (changed) st.cycle.uij_made_positive.insert(i);
  return changed;
}

}  // namespace

float uijdet(const ZernaState& st, int i) {
  const AtomRec& a = st.params.ATOME.at(static_cast<size_t>(i - 1));
  if (a.UTYPE == 1) return a.UIJ[0];
  const auto& f = st.cellmodule.UIJFAC;
  float u[6];
  for (size_t k = 0; k < 6; ++k) u[k] = f[k] != 0.0f ? a.UIJ[k] / f[k] : 0.0f;
  // The cross factors 4 pi^2 a*b* already hold the 2 of the cross terms,
  // so UIJ(4..6) / factor is U12, U13, U23 itself.
  const float u11 = u[0], u22 = u[1], u33 = u[2], u12 = u[3], u13 = u[4], u23 = u[5];
  return u11 * (u22 * u33 - u23 * u23) - u12 * (u12 * u33 - u23 * u13) + u13 * (u12 * u23 - u22 * u13);
}

void checkuij(ZernaState& st) {
  Params& p = st.params;
  st.io.to_check(fio::free_line({"Starting Subroutine CHECKUIJ  (positive definite Uij)"}));
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  const auto& f = st.cellmodule.UIJFAC;
  int count = 0;
  for (int i = 1; i <= natom; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    if (a.UIJ[0] < 0.0f || a.UIJ[1] < 0.0f || a.UIJ[2] < 0.0f || bequiv(st, i) < 0.0f || uijdet(st, i) < 0.0f)
      ++count;
    if (a.UTYPE == 2) {
      // A negative diagonal term is no reason to lose the others: the
      // tensor goes to the nearest positive-definite one its site allows.
      // Told once per refinement step (and once when read).
      std::string negative;
      for (int j = 1; j <= 3; ++j) {
        const size_t k = static_cast<size_t>(j - 1);
        const float u = f[k] != 0.0f ? a.UIJ[k] / f[k] : 0.0f;
        if (u < 0.0f) negative += fio::fmt("(A,2I1,A,F7.3,A)", {negative.empty() ? "U" : "  U", j, j, " =", u, " < 0"});
      }
      if (!negative.empty()) {
        if (st.cycle.uij_reset_told.insert(i).second)
          warning(st, UNIT_LISTING, "UIJ NPD",
                  zlib::fit_width(negative + "   tensor made positive   atom :   " + fullatom(st, i), 110));
        make_positive(st, i);
      }
    } else if (a.UTYPE == 1) {
      const float u = a.UIJ[0] * kInv8pi2;
      if (u < -0.151f) {
        warning(st, UNIT_LISTING, "Uiso < 0. ",
                rtrim(fio::fmt("(A,F7.3,3X,A,3X,A)", {"Uiso  too small, ", u, " set to zero     atom:", fullatom(st, i)})),
                "");
        a.UIJ[0] = 0.0f;
      }
    }
  }
  if (count > 0)
    warning(st, UNIT_LISTING, "Number of non-positive-definite Uij thermal tensors:" + fio::fmt_i(count, 6),
            "may be solved with  \"UIJP\"  command in zerna input file", "or with ISOTRO restraint");
  st.io.to_check(fio::free_line({"Done     Subroutine CHECKUIJ"}));
}

void checkuijdefpos(ZernaState& st) {
  Params& p = st.params;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  for (int i = 1; i <= natom; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    if (a.UTYPE == 1) {
      if (a.UIJ[0] < 0.0f) {
        warning(st, UNIT_LISTING, "", zlib::fit_width("ATOM: " + fullatom(st, i) + "Negative Temperature Factor Biso", 52),
                "");
        if (a.UIJ[0] < -40.0f) {
          a.UIJ[0] = -40.0f;
          st.io.to_listing(fio::fmt("(A,F11.5,A)", {"Biso=", a.UIJ[0], " A^2 <-40.  too negative reset to -40. "}));
        }
      }
      continue;
    }
    for (int j = 1; j <= 3; ++j) {
      const float v = a.UIJ[static_cast<size_t>(j - 1)];
      if (v < 0.0f)
        warning(st, UNIT_LISTING, "", zlib::fit_width(fio::fmt("(A,2I1,F9.5)", {"U", j, j, v}), 30),
                "Uij thermal parameter non-positive definite " + fullatom(st, i));
    }
    const float b = bequiv(st, i);
    if (b < 0.0f) {
      warning(st, UNIT_LISTING, "", fio::fmt("(A,F9.5)", {"<Uii>  =", b * kInv8pi2}),
              "<U> = (U11+U22+U33)/3  thermal parameter non-positive " + fullatom(st, i));
    } else {
      const float d = uijdet(st, i);
      if (make_positive(st, i) && st.cycle.uij_reset_told.insert(i).second) {
        // Told once per refinement: the tensor is set again after every shift.
        const std::string what =
            d < 0.0f ? fio::fmt("(A,F10.6,A)", {"Uij non positive definite (U1*U2*U3)^(1/3) =", -std::cbrt(std::fabs(d)), "  < 0"})
                     : std::string("Uij non positive definite: two principal values < 0");
        warning(st, UNIT_LISTING, "UIJ NPD", what + "   " + fullatom(st, i), "");
      }
    }
  }
}

}  // namespace zerna
