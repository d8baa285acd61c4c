// Full-matrix inversion of the normal equations (least squares "LS"): a
// singular matrix is reported with the most correlated pair of variables,
// the ones that most likely cause it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "cycle/cycle.h"
#include "core/run_threads.h"
#include "cycle/dense_spd.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::trim;

// Atom label of variable v (through its parameter position), 10 characters.
std::string var_atom(const ZernaState& st, int v) {
  const auto& ik = st.refvars.IKREF;
  const auto& ka = st.refvars.KIATO;
  if (v < 1 || static_cast<size_t>(v) > ik.size()) return std::string(10, ' ');
  const int p = ik[static_cast<size_t>(v - 1)];
  const int a = p >= 1 && static_cast<size_t>(p) <= ka.size() ? ka[static_cast<size_t>(p - 1)] : 0;
  return atom_nres(st, a);
}

std::string var_label(const ZernaState& st, int v) {
  const auto& l = st.labelref.KILAB;
  return v >= 0 && static_cast<size_t>(v) < l.size() ? l[static_cast<size_t>(v)] : std::string(8, ' ');
}

}  // namespace

void mat_inv(ZernaState& st) {
  NormalMatrix& nm = st.normal_matrix;
  const int nvar = st.refinement.NVAR;
  if (nvar < 1) errw(st, 100, "nb variables = 0 ");
  const size_t m = packed_size(nvar);

  // Full storage keeps the pairs column by column from the diagonal down,
  // the packed order of the inversion; any other order goes through a copy.
  if (nm.CGAM.size() < m || nm.LIN.size() < m || nm.COL.size() < m) errw(st, 0, " NORMAL MATRIX is NOT ALLOCATED");
  const bool in_order = full_column_order(nm, nvar);
  int bad = 0;
  if (in_order) {
    bad = spd_invert_packed(nm.CGAM.data(), nvar, &run_team(st), &nm.dense_work);
  } else {
    std::vector<float> a(m, 0.0f);
    for (size_t k = 0; k < m; ++k) {
      const int i = std::max(nm.LIN[k], nm.COL[k]), j = std::min(nm.LIN[k], nm.COL[k]);
      a[packed_index(nvar, i, j)] = nm.CGAM[k];
    }
    bad = spd_invert_packed(a.data(), nvar, &run_team(st), &nm.dense_work);
    if (bad == 0)
      for (size_t k = 0; k < m; ++k) {
        const int i = std::max(nm.LIN[k], nm.COL[k]), j = std::min(nm.LIN[k], nm.COL[k]);
        nm.CGAM[k] = a[packed_index(nvar, i, j)];
      }
  }
  if (bad == 0) return;

  // The most correlated pair, for the report: a failed inversion leaves
  // the matrix as it was.
  std::vector<double> diag(static_cast<size_t>(nvar), 0.0);
  for (size_t k = 0; k < m && k < nm.CGAM.size(); ++k)
    if (nm.LIN[k] == nm.COL[k]) diag[static_cast<size_t>(nm.LIN[k] - 1)] = nm.CGAM[k];
  double rbest = 0.2;
  size_t kbest = m;
  for (size_t k = 0; k < m && k < nm.CGAM.size(); ++k) {
    if (nm.LIN[k] == nm.COL[k]) continue;
    const double d = std::sqrt(diag[static_cast<size_t>(nm.LIN[k] - 1)]) * std::sqrt(diag[static_cast<size_t>(nm.COL[k] - 1)]);
    const double r = nm.CGAM[k] / d;
    if (std::fabs(r) > std::fabs(rbest)) {
      rbest = r;
      kbest = k;
    }
  }
  std::string text1, text2;
  if (kbest < m) {
    const int c = nm.COL[kbest], l = nm.LIN[kbest];
    text1 = fio::fmt("(A,F9.6)", {"pair of highest binary correlation of variables: r=", rbest});
    text2 = fio::fmt("(6(2X,A))", {var_atom(st, c), var_label(st, c), "  &  ", var_atom(st, l), var_label(st, l)});
  }

  // Gram-Charlier terms of one atom that a site symmetry makes equal (or
  // opposite) correlate fully; POINTS lines do not act on them.
  std::vector<std::string> anh_pairs;
  {
    const auto& anh = st.indices.anhar;
    const auto& ik = st.refvars.IKREF;
    auto is_anh = [&](int v) {
      const int p = v >= 1 && static_cast<size_t>(v) <= ik.size() ? ik[static_cast<size_t>(v - 1)] : 0;
      return p > 0 && std::find(anh.begin(), anh.end(), p) != anh.end();
    };
    for (size_t k = 0; k < m && k < nm.CGAM.size(); ++k) {
      const int c = nm.COL[k], l = nm.LIN[k];
      if (c == l || !is_anh(c) || !is_anh(l) || var_atom(st, c) != var_atom(st, l)) continue;
      const double d = std::sqrt(diag[static_cast<size_t>(l - 1)]) * std::sqrt(diag[static_cast<size_t>(c - 1)]);
      if (d > 0.0 && std::fabs(nm.CGAM[k] / d) > 0.9999)
        anh_pairs.push_back(trim(var_atom(st, std::min(c, l))) + "  " + trim(var_label(st, std::min(c, l))) + " & " +
                            trim(var_label(st, std::max(c, l))));
    }
  }
  auto lst = [&st](const std::string& s) { st.io.to_listing(s); };
  lst("");
  lst(std::string(35, '!'));
  lst("");
  lst("Singular normal matrix !!");
  if (!trim(text1).empty()) lst(trim(text1));
  if (!trim(text2).empty()) lst(trim(text2));
  lst("Try 'REFI CG' (conjugate gradient) ");
  lst("  refinement instead of LS (matrix inversion)");
  const Options& o = st.options;
  if (o.BLODPOS == 0) lst("Try Block Diagonal refinement ");
  lst("Try to add POINTS (point symmetry) CONSTRAINts");
  lst(" if there are atoms in special position");
  if (o.FILTDIAG == 0) lst("try FILT option: filters out binary correlated parameters");
  if (o.EIGENCUT == 0.0f) lst("try Eigenvalues Filtering  in Options menu ");
  lst("try to reduce number of parameters refined ");
  lst("  or  increase number of reflections used ");
  if (!anh_pairs.empty()) {
    lst("");
    lst("Anharmonic terms equal by the site symmetry (correlation 1):");
    for (const std::string& l : anh_pairs) lst("  " + l);
    lst("tie each pair with a GRAMC section of the parameter file (the second term");
    lst("  follows the first) and refine the first term only");
    std::string all;
    for (const std::string& l : anh_pairs) all += (all.empty() ? "" : ", ") + l;
    errorw(st, 0, "Singular normal matrix !!", "anharmonic terms equal by the site symmetry: " + all,
           "tie them with a GRAMC section of the parameter file (POINTS lines do not act on them)");
  }
  // The likeliest cause when SELE found nothing holding the origin.
  const std::vector<std::string>& origin = st.warnmodule.free_origin;
  if (!origin.empty()) {
    lst("");
    for (const std::string& l : origin) lst(l);
    errorw(st, 0, "Singular normal matrix !!", trim(origin[0]),
           "hold it with POINTS constraints (FILE CONS), lines proposed in the listing");
  }
  errorw(st, 0, "Singular normal matrix !!");
}

}  // namespace zerna
