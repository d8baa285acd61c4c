// WRIT MATR: every stored element of the normal matrix of the last
// refinement with its correlation coefficient and the two parameters it
// links, the right-hand side on the diagonal elements, and for fewer than
// ten variables the matrix as a triangle.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Lib/fortran_io.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/exports.h"
#include "model/atom_lookup.h"
#include "solvers/matrix_checks.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string var_atom(const ZernaState& st, int v) {
  const auto& ik = st.refvars.IKREF;
  const auto& ka = st.refvars.KIATO;
  const int p = v >= 1 && static_cast<size_t>(v) <= ik.size() ? ik[static_cast<size_t>(v - 1)] : 0;
  const int atom = p >= 1 && static_cast<size_t>(p) <= ka.size() ? ka[static_cast<size_t>(p - 1)] : 0;
  return cmdtext::pad(atom_nres(st, atom), 10);
}

std::string var_label(const ZernaState& st, int v) {
  const auto& l = st.labelref.KILAB;
  return cmdtext::pad(v >= 0 && static_cast<size_t>(v) < l.size() ? l[static_cast<size_t>(v)] : std::string(), 8);
}

// The stored displacement parameters are the exponent's coefficients (beta
// of an anisotropic atom, B of an isotropic one) while the labels read U:
// the factor from U to the stored value of variable v, 1 for other kinds.
double u_factor(const ZernaState& st, int v) {
  static const char* const kAniso[6] = {"U(1,1)  ", "U(2,2)  ", "U(3,3)  ", "U(1,2)  ", "U(1,3)  ", "U(2,3)  "};
  const std::string l = var_label(st, v);
  if (l == "Uiso    ") return 8.0 * M_PI * M_PI;
  for (size_t k = 0; k < 6; ++k)
    if (l == kAniso[k]) return static_cast<double>(st.cellmodule.UIJFAC[k]);
  return 1.0;
}

// A variable the constraints fold onto others in the cycle (a rider) has no
// row of its own: what its stored row still holds is the fold's pin.
bool rider(const ZernaState& st, int v) {
  const auto& f = st.cons.folded;
  return st.refinement.nvar_folded > 0 && v >= 1 && static_cast<size_t>(v) < f.size() &&
         f[static_cast<size_t>(v)] != 0;
}

}  // namespace

void writematrix(ZernaState& st) {
  st.io.to_check(fio::free_line({"Subroutine WRITEMATR (normal matrix) "}));
  st.io.to_listing(fio::free_line({"Write Normal Matrix Elements "}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.runstatus.IREFI == 0) errkwd(st, "REFI");
  NormalMatrix& nm = st.normal_matrix;
  if (nm.CGAM.empty() || nm.NSPA == 0) {
    warning(st, UNIT_LISTING, "", "normal matrix not allocated", "Refinement should be performed before WRIT MATR");
    return;
  }
  auto lst = [&st](const std::string& s) { st.io.to_listing(s); };
  if (st.options.METHOD == "CG") {
    lst(fio::free_line({"Conjugate Gradient: normal matrix is not inverted"}));
    lst(fio::free_line({"Parameters Correlations are Binary "}));
  } else {
    lst(fio::free_line({"Least Squares : normal matrix is already inverted "}));
  }
  lst("");
  lst("Normal Matrix Elements & Correlations");
  if (st.options.SPARSEPOS > 0) lst(fio::free_line({"matrix is sparse "}));
  lst(" Normal Matrix Equation :  A dP = V     dP Parameters shift");
  lst(" Mat(i,j)     Corr(i,j)    param_i" + std::string(16, ' ') + "param_j" + std::string(9, ' ') + "Vi");
  getdiag(st);
  // In U units: the normal matrix scales by the two factors, its inverse by
  // their reciprocals; the right-hand side by the row's factor.
  const bool inverted = st.options.METHOD != "CG";
  const int nv = st.refinement.NVAR;
  std::vector<double> fac(static_cast<size_t>(std::max(nv, 0)) + 1, 1.0);
  std::vector<char> rides(fac.size(), 0);
  for (int v = 1; v <= nv; ++v) {
    fac[static_cast<size_t>(v)] = u_factor(st, v);
    rides[static_cast<size_t>(v)] = rider(st, v) ? 1 : 0;
  }
  auto known = [&](int v) { return v >= 1 && v <= nv; };
  auto rider_var = [&](int v) { return known(v) && rides[static_cast<size_t>(v)] != 0; };
  auto factor = [&](int v) { return known(v) ? fac[static_cast<size_t>(v)] : 1.0; };
  auto in_u = [&](double m, int i, int j) {
    if (rider_var(i) || rider_var(j)) return 0.0;
    const double f = factor(i) * factor(j);
    return f == 0.0 ? m : inverted ? m / f : m * f;
  };
  const auto& D = nm.DIAG;
  auto diag = [&](int v) { return v >= 1 && static_cast<size_t>(v) <= D.size() ? D[static_cast<size_t>(v - 1)] : 0.0f; };
  for (int64_t k = 0; k < nm.NSPA && static_cast<size_t>(k) < nm.CGAM.size(); ++k) {
    const int i = nm.LIN[static_cast<size_t>(k)], j = nm.COL[static_cast<size_t>(k)];
    const float m = nm.CGAM[static_cast<size_t>(k)];
    const double den = std::sqrt(std::fabs(static_cast<double>(diag(i)))) * std::sqrt(std::fabs(static_cast<double>(diag(j))));
    const double c = den > 0.0 && !rider_var(i) && !rider_var(j) ? m / den : 0.0;
    std::string s = fio::fmt_e(in_u(m, i, j), 11, 4, 0, 1) + " " + fio::fmt_f(c, 11, 6) + "  " + var_atom(st, j) + var_label(st, j) +
                    " & " + "  " + var_atom(st, i) + var_label(st, i);
    if (i == j) {
      const float v = i >= 1 && static_cast<size_t>(i) <= nm.VDFOC.size() ? nm.VDFOC[static_cast<size_t>(i - 1)] : 0.0f;
      s += " " + fio::fmt_e(rider_var(i) ? 0.0 : v * factor(i), 10, 3, 0, 1);  // apart from the label before it
    }
    lst(s);
  }
  const int n = st.refinement.NVAR;
  if (n >= 10 || n < 1) return;
  lst("");
  std::string head = "  ";
  for (int v = n, c = 0; v >= 1; --v, ++c) {
    if (c == 7) {
      lst(head);
      lst("");
      head = "  ";
    }
    head += fio::fmt_i(v, 9);
  }
  lst(head);
  std::string row = fio::fmt_i(n, 1) + "  ";
  for (int64_t k = std::min<int64_t>(nm.NSPA, static_cast<int64_t>(nm.CGAM.size())) - 1; k >= 0; --k) {
    const int i = nm.LIN[static_cast<size_t>(k)], j = nm.COL[static_cast<size_t>(k)];
    row += " " + fio::fmt_e(in_u(nm.CGAM[static_cast<size_t>(k)], i, j), 9, 2, 0, 1);
    if (i == j) {
      lst(row + "  ");
      row = i > 1 ? fio::fmt_i(i - 1, 1) + "  " : std::string();
    }
  }
  if (!row.empty() && row.size() > 3) lst(row);
}

}  // namespace zerna
