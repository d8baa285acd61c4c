// Diagonal, full-matrix guard, correlation listing and diagonal filter of
// the normal matrix.
#include "solvers/matrix_checks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// 8-character label of variable v (blank when there is none).
std::string var_label(const ZernaState& st, int v) {
  // KILAB is indexed by v itself, whereas IKREF and KIATO are read at v - 1. The label is padded
  // or cut to exactly 8 characters, which the comparisons in check_mat rely on.
  const auto& lab = st.labelref.KILAB;
  std::string s = (v >= 0 && static_cast<size_t>(v) < lab.size()) ? lab[static_cast<size_t>(v)] : std::string();
  s.resize(8, ' ');
  return s;
}

// Atom of the parameter behind variable v (0 for none).
int var_atom(const ZernaState& st, int v) {
  // Two steps, both with 1-based numbers: variable v to parameter p through IKREF, then p to its
  // atom through KIATO. A number outside either table gives 0.
  const auto& ik = st.refvars.IKREF;
  const auto& ka = st.refvars.KIATO;
  if (v < 1 || static_cast<size_t>(v) > ik.size()) return 0;
  const int32_t p = ik[static_cast<size_t>(v - 1)];
  if (p < 1 || static_cast<size_t>(p) > ka.size()) return 0;
  return ka[static_cast<size_t>(p - 1)];
}

// Pads with blanks or cuts to w characters, so that the listing columns stay aligned.
std::string fixed_width(std::string s, size_t w) {
  s.resize(w, ' ');
  return s;
}

// Element (0-based) of the diagonal of variable v (1-based) in the full
// storage of n variables.
inline size_t full_diagonal(int64_t n, int64_t v) { return static_cast<size_t>((v - 1) * n - (v - 1) * (v - 2) / 2); }

// The diagonal elements in storage order: variable and element (the first
// one of a variable, as getdiag takes it).
std::vector<std::pair<int32_t, size_t>> diagonal_elements(const NormalMatrix& nm, int64_t n) {
  std::vector<std::pair<int32_t, size_t>> diagonal;
  if (full_column_order(nm, static_cast<int>(n))) {
    // No search is needed in this layout. For n = 4 the columns have 4, 3, 2 and 1 values, and the
    // formula gives the diagonals at 0, 4, 7 and 9.
    for (int32_t v = 1; v <= n; ++v) diagonal.emplace_back(v, full_diagonal(n, v));
    return diagonal;
  }
  std::vector<char> seen(static_cast<size_t>(std::max<int64_t>(n, 0)) + 1, 0);
  for (int64_t k = 0; k < nm.NSPA; ++k) {
    const int32_t c = nm.COL[static_cast<size_t>(k)];
    if (c != nm.LIN[static_cast<size_t>(k)]) continue;
    // Only numbers within 1..n are checked for repeats. A diagonal element with a number outside
    // that range is passed on as it is, so callers must test the number before using it as an
    // index.
    if (c >= 1 && c <= n) {
      if (seen[static_cast<size_t>(c)]) continue;
      seen[static_cast<size_t>(c)] = 1;
    }
    diagonal.emplace_back(c, static_cast<size_t>(k));
  }
  return diagonal;
}

// Brings the vectors to the size the other routines index. DIAG is cleared when its size changes,
// VDFOC keeps the entries that still fit, and CGAM is only ever lengthened, with zeros, to hold
// NSPA elements.
void ensure_vectors(ZernaState& st) {
  NormalMatrix& nm = st.normal_matrix;
  const size_t n = static_cast<size_t>(std::max(st.refinement.NVAR, 0));
  if (nm.DIAG.size() != n) nm.DIAG.assign(n, 0.0f);
  if (nm.VDFOC.size() != n) nm.VDFOC.resize(n, 0.0f);
  if (nm.CGAM.size() < static_cast<size_t>(std::max<int64_t>(nm.NSPA, 0)))
    nm.CGAM.resize(static_cast<size_t>(nm.NSPA), 0.0f);
}

// Declared ahead because undetermined_by_kind calls it; the definition stands in the second
// unnamed namespace of this file.
void diag_multipliers(ZernaState& st, int n, std::vector<float>& m);

// Kinds of atom parameters whose diagonal elements are compared with each
// other, in the units of get_diag_mult: the ones a site symmetry can forbid.
enum Kind : char { kNone, kCoordinate, kUij, kMultipole, kAnh3, kAnh4, kAnh5, kAnh6 };

// Variables (1-based) whose diagonal is below 1.0E-9 of the largest of
// their kind. A parameter across its atom's own site symmetry has a
// derivative that the symmetry images cancel; what single-precision
// rounding leaves of it is some 1.0E-12 of its kind's diagonal, yet far
// above any fixed threshold when the data are strong. A real parameter,
// weak as it may be (a hydrogen coordinate beside a xenon atom's), stays
// above some 1.0E-6. Variables the diagonal filter has removed or tied
// are not compared.
std::vector<char> undetermined_by_kind(ZernaState& st, const std::vector<std::pair<int32_t, size_t>>& diagonal,
                                       bool cg) {
  const int n = std::max(st.refinement.NVAR, 0);
  // This table, kind and scaled are indexed by the 1-based variable number; slot 0 is unused.
  std::vector<char> out(static_cast<size_t>(n) + 1, 0);
  // The eigenvalue filter on the matrix itself (not on the correlations)
  // removes such a direction: its eigenvalue is that diagonal. Only the
  // inversion path has that filter.
  if (!cg && st.options.EIGENCUT > 0.0f && st.options.NORMCORR == 0) return out;
  // A variable left at kNone takes no part in the comparison, neither as a candidate nor in the
  // largest value of a kind.
  std::vector<char> kind(static_cast<size_t>(n) + 1, kNone);
  const auto& kiref = st.refinement.KIREF;
  // Takes parameter positions and follows KIREF to their variables; a parameter that is not
  // refined has no valid variable number and is passed over. When several parameters share one
  // variable, the last call decides its kind.
  auto mark = [&](const std::vector<int32_t>& positions, Kind k) {
    for (int32_t p : positions) {
      if (p < 1 || static_cast<size_t>(p) > kiref.size()) continue;
      const int32_t v = kiref[static_cast<size_t>(p - 1)];
      if (v >= 1 && v <= n) kind[static_cast<size_t>(v)] = k;
    }
  };
  const Indices& x = st.indices;
  for (const auto* c : {&x.x_coord, &x.y_coord, &x.z_coord}) mark(*c, kCoordinate);
  // An atom whose UTYPE is not 2 gets another multiplier for u11 in diag_multipliers, so its u11
  // is kept out of the Uij comparison.
  for (size_t a = 0; a < x.u11.size(); ++a)
    if (a < st.params.ATOME.size() && st.params.ATOME[a].UTYPE == 2) mark({x.u11[a]}, kUij);
  for (const auto* c : {&x.u22, &x.u33, &x.u12, &x.u13, &x.u23}) mark(*c, kUij);
  for (const auto* c : {&x.dip, &x.qua, &x.oct, &x.hex, &x.p32}) mark(*c, kMultipole);
  const ParamAnh& anh = st.param_anh;
  if (anh.NANH > 0 && anh.MAXANH > 0) {
    // Offsets of the third to sixth orders in an atom's block.
    const int first[] = {0, 10, 25, 46, 74};
    const Kind order[] = {kAnh3, kAnh4, kAnh5, kAnh6};
    for (int ia = 0; ia < anh.NANH; ++ia)
      for (int o = 0; o < 4; ++o)
        for (int off = first[o]; off < first[o + 1] && off < anh.MAXANH; ++off) {
          const size_t at = static_cast<size_t>(ia) * static_cast<size_t>(anh.MAXANH) + static_cast<size_t>(off);
          if (at < x.anhar.size()) mark({x.anhar[at]}, order[o]);
        }
  }
  const NormalMatrix& nm = st.normal_matrix;
  const auto& ik = st.refvars.IKREF;
  // filter_mat replaces the diagonals of such variables by 100 or 1000. Compared with the others,
  // those values would distort the largest of the kind.
  for (int v = 1; st.options.FILTDIAG == 1 && v <= n; ++v) {
    const bool tied = static_cast<size_t>(v - 1) < nm.NFILTER.size() && nm.NFILTER[static_cast<size_t>(v - 1)] != 0;
    const int32_t p = static_cast<size_t>(v - 1) < ik.size() ? ik[static_cast<size_t>(v - 1)] : 0;
    // filter_mat clears KIREF for a removed parameter but leaves IKREF alone, so a variable whose
    // parameter no longer points back to a variable is recognised as removed.
    const bool removed = p >= 1 && static_cast<size_t>(p) <= kiref.size() && kiref[static_cast<size_t>(p - 1)] == 0;
    if (tied || removed) kind[static_cast<size_t>(v)] = kNone;
  }
  std::vector<float> m;
  // Elements of one kind become comparable only in common units: without the multipliers,
  // coordinates along a long and a short cell axis would differ by the square of the axis ratio.
  diag_multipliers(st, n, m);
  std::vector<float> scaled(static_cast<size_t>(n) + 1, 0.0f);
  float largest[kAnh6 + 1] = {};
  for (const auto& [i, k] : diagonal) {
    if (i < 1 || i > n || kind[static_cast<size_t>(i)] == kNone) continue;
    const float d = m[static_cast<size_t>(i)] * nm.CGAM[k];
    scaled[static_cast<size_t>(i)] = d;
    float& l = largest[static_cast<int>(kind[static_cast<size_t>(i)])];
    if (d > l) l = d;
  }
  for (int v = 1; v <= n; ++v) {
    const int k = kind[static_cast<size_t>(v)];
    // With a largest value of 1.0e8 the limit is 0.1, well above the absolute limit of
    // check_diagonal. The comparison is strict, so a kind whose diagonals are all zero is not
    // marked here; the absolute test finds it.
    if (k != kNone && scaled[static_cast<size_t>(v)] < 1.0e-9f * largest[k]) out[static_cast<size_t>(v)] = 1;
  }
  return out;
}

}  // namespace

// Copies the diagonal of CGAM into DIAG. The copy does not follow later changes of CGAM, so a
// routine that needs current values has to call this again, as correl and filter_mat do.
void getdiag(ZernaState& st) {
  st.io.to_check("Subroutine Getdiag  start :");
  ensure_vectors(st);
  NormalMatrix& nm = st.normal_matrix;
  const int nvar = st.refinement.NVAR;
  std::fill(nm.DIAG.begin(), nm.DIAG.end(), 0.0f);
  // The builders store every variable's diagonal element first in its
  // column; taking it by its variable number is the same and does not
  // depend on that order.
  int found = 0;
  if (full_column_order(nm, nvar)) {
    for (int v = 1; v <= nvar && static_cast<size_t>(v) <= nm.DIAG.size(); ++v)
      nm.DIAG[static_cast<size_t>(v - 1)] = nm.CGAM[full_diagonal(nvar, v)];
    found = nvar;
  } else {
    std::vector<char> seen(static_cast<size_t>(std::max(nvar, 0)) + 1, 0);
    for (int64_t k = 0; k < nm.NSPA; ++k) {
      const int32_t c = nm.COL[static_cast<size_t>(k)];
      if (c != nm.LIN[static_cast<size_t>(k)] || c < 1 || c > nvar) continue;
      // The first diagonal element of a variable counts and a repeated one is ignored, both for
      // the value and for found. Thus found reaches nvar only when each variable has its own
      // element.
      if (!seen[static_cast<size_t>(c)]) {
        seen[static_cast<size_t>(c)] = 1;
        ++found;
        nm.DIAG[static_cast<size_t>(c - 1)] = nm.CGAM[static_cast<size_t>(k)];
      }
    }
  }
  if (found < nvar) errw(st, 0, " MISSING DIAG ELEMENT IN SPARSE MATRIX");
  st.io.to_check(" ... GetDiag Done ");
}

// Lists the elements that fail either of two tests, the absolute limit 1.0e-10 or the comparison
// within their kind, and raises the error after the complete list. Without such an element it
// returns with nothing written to the listing.
void check_diagonal(ZernaState& st, bool cg, const std::string& diverged) {
  ensure_vectors(st);
  NormalMatrix& nm = st.normal_matrix;
  const int64_t n = std::max(st.refinement.NVAR, 0);
  const std::vector<std::pair<int32_t, size_t>> diagonal = diagonal_elements(nm, n);
  const std::vector<char> undetermined = undetermined_by_kind(st, diagonal, cg);
  bool low = false, relative = false;
  for (const auto& [i, k] : diagonal) {
    const float v = nm.CGAM[k];
    // Conjugate gradients give a variable without a positive diagonal no
    // shift; what rounding leaves of a forbidden one would be divided by.
    if (cg && !(v >= 1.0e-20f)) continue;
    const bool by_kind = i >= 1 && i <= n && undetermined[static_cast<size_t>(i)];
    if (!(v < 1.0e-10f) && !by_kind) continue;
    // Set when an element fails only the comparison within its kind; the explanation of that test
    // is then printed below the list.
    relative = relative || !(v < 1.0e-10f);
    if (!low) {
      st.io.to_listing("");
      st.io.to_listing(" NULL or LOW  DIAGONAL ELEMENTs in NORMAL MATRIX");
      low = true;
    }
    st.io.to_listing(fio::fmt("(A,I4,A,I4,A,ES13.3,5X,A,2X,A)",
                              {"NormalMatrix(", i, ",", i, ")=", v, var_label(st, i),
                               fixed_width(fullatom(st, var_atom(st, i)), 14)}));
  }
  if (!low) return;
  // The advice below is for a model the data cannot determine; a diverged
  // one loses its parameters whatever the data.
  if (!diverged.empty()) {
    st.io.to_listing("");
    st.io.to_listing(" the refinement diverged before this matrix: " + diverged);
    st.io.to_listing("");
  }
  if (relative) {
    st.io.to_listing("  (a diagonal element below 1.0E-9 of the largest of its kind: only rounding is left of it,");
    st.io.to_listing("   the data cannot determine that parameter, as a coordinate or Uij across its atom's own site symmetry)");
  }
  st.io.to_listing("Check number of reflections used,");
  st.io.to_listing("  valence populations and occupancy of atoms &");
  st.io.to_listing("  atoms definition in zerna.tab file ");
  st.io.to_listing("");
  st.io.to_listing("check if refinement of a variable is not forbidden");
  st.io.to_listing("For Point Symmetry, Special Positions...use POINTS constraints ");
  st.io.to_listing("");
  st.io.to_listing("try  FILT  option, which removes these variables");
  if (!cg) {
    st.io.to_listing("");
    st.io.to_listing("try  CG conjugate gradients which avoid  matrix inversion of LS refinement");
  }
  if (!diverged.empty())
    errorw(st, 0, "NULL DIAGONAL ELEMENTS IN NORMAL MATRIX", " the refinement diverged before this matrix:", " " + diverged);
  errw(st, 0, "NULL DIAGONAL ELEMENTS IN NORMAL MATRIX");
}

// Guards the inversion path: it needs the complete triangle, then checks the diagonal, and last
// may add to the coordinate diagonals.
void check_mat(ZernaState& st, const std::string& diverged) {
  ensure_vectors(st);
  NormalMatrix& nm = st.normal_matrix;
  const int64_t n = std::max(st.refinement.NVAR, 0);
  // Number of elements in a full lower triangle, for instance 5050 for 100 variables; any other
  // count is taken as a sparse matrix.
  const int64_t full = n * (n + 1) / 2;
  if (nm.NSPA != full) {
    st.io.to_listing(fio::free_line({" number of      matrix elements :", static_cast<long long>(nm.NSPA)}));
    st.io.to_listing(fio::free_line({" number of full matrix elements :", static_cast<long long>(full)}));
    st.io.to_listing(fio::free_line({" refinement mode ( CG or LS )   :", st.options.METHOD}));
    st.io.to_listing(fio::free_line({st.options.SPARSEPOS >= 1 ? "matrix mode (full/sparse)       : sparse"
                                                               : "matrix mode (full/sparse)       : full"}));
    errorw(st, 0, "NO MATRIX INVERSION WITH SPARSE MATRIX MODE", "use either:   REFI LS ncycl ",
           "    or    :   REFI CG ncycl SPARSE dist ");
  }
  // Has to come before the damping below: the added 100 would lift a null coordinate diagonal over
  // the limit and hide it.
  check_diagonal(st, false, diverged);
  // Kept as the program has always done it: without an inversion centre
  // the coordinates are damped by a fixed 100 on their diagonal in every
  // LS cycle, which steadies the origin-free directions of the structure
  // but also shortens every coordinate shift; the constant is not scaled
  // to the matrix.
  if (st.symmmodule.CENTRO == 0) {
    for (const auto& [i, k] : diagonal_elements(nm, n)) {
      // Compares all 8 characters, blanks included, so a change in how the labels are padded or
      // placed would silently switch the damping off.
      const std::string lab = var_label(st, i);
      if (lab == "    X   " || lab == "    Y   " || lab == "    Z   ") nm.CGAM[k] += 100.0f;
    }
  }
  st.io.to_check(fio::free_line({"done  subroutine CHECK_MAT "}));
}

// Lists pairs whose correlation is at least CORRCUT in size. It scales whatever CGAM holds at the
// time of the call, so the meaning of the values depends on whether the matrix has been inverted
// before.
void correl(ZernaState& st) {
  st.io.to_check(fio::free_line({"Subroutine CORREL "}));
  st.io.to_listing(fio::fmt("(A,F8.4)", {"PARAMETERS CORRELATION LARGER THAN:", st.options.CORRCUT}));
  getdiag(st);
  const NormalMatrix& nm = st.normal_matrix;
  const float cut = st.options.CORRCUT;
  int listed = 0;
  for (int64_t k = 0; k < nm.NSPA; ++k) {
    const int32_t c = nm.LIN[static_cast<size_t>(k)];
    const int32_t r = nm.COL[static_cast<size_t>(k)];
    if (c == r) continue;
    // Both numbers are used as indices directly, so the off-diagonal elements must carry variable
    // numbers within 1..NVAR.
    const float dc = nm.DIAG[static_cast<size_t>(c - 1)], dr = nm.DIAG[static_cast<size_t>(r - 1)];
    // A variable without a positive diagonal has no defined correlation.
    if (!(dc > 0.0f) || !(dr > 0.0f)) continue;
    // The roots are taken one by one because the product of the diagonals could leave the
    // single-precision range: 1.0e20 * 1.0e20 overflows, while the product of the roots is 1.0e20.
    const float rho = nm.CGAM[static_cast<size_t>(k)] / (std::sqrt(dc) * std::sqrt(dr));
    // The negated form also drops a NaN correlation.
    if (!(std::fabs(rho) >= cut)) continue;
    // The headings are written with the first pair, so a run without any prints just the closing
    // message.
    if (listed == 0) {
      if (st.options.METHOD == "CG") {
        st.io.to_listing("");
        st.io.to_listing(" CONJUGUATE GRADIENTS => NORMAL MATRIX WAS NOT INVERTED ");
        st.io.to_listing(" MATRIX of VARIANCE/COVARIANCE NOT AVAILABLE !!! ");
        st.io.to_listing(" only BINARY correlations  rho(IV,JV)  are GIVEN ");
        st.io.to_listing("");
      }
      st.io.to_listing("");
      st.io.to_listing("correlation   param1                 param2");
    }
    ++listed;
    st.io.to_listing(fio::fmt("(F11.6,2X,A,A,A,2X,A,A)",
                              {rho, fixed_width(atom_nres(st, var_atom(st, r)), 10), var_label(st, r), " & ",
                               fixed_width(atom_nres(st, var_atom(st, c)), 10), var_label(st, c)}));
  }
  if (listed == 0) st.io.to_listing(fio::free_line({"No highly correlated parameter pair found"}));
}

namespace {

// Builds factors for the derivatives first and squares them at the end, because a diagonal element
// goes with the square of a derivative. Variables without a factor of their own start from 1.
void diag_multipliers(ZernaState& st, int n, std::vector<float>& m) {
  m.assign(static_cast<size_t>(std::max(n, 0)) + 1, 1.0f);
  const auto& kiref = st.refinement.KIREF;
  // Slot 0 collects writes for parameters that have no variable, so the loops below can store
  // without a test. Its content has no meaning for callers, which read from 1 on.
  auto var_of = [&](int32_t p) -> size_t {
    if (p < 1 || static_cast<size_t>(p) > kiref.size()) return 0;
    const int32_t v = kiref[static_cast<size_t>(p - 1)];
    return (v >= 1 && v <= n) ? static_cast<size_t>(v) : 0;
  };
  auto set = [&](const std::vector<int32_t>& table, float value) {
    for (int32_t p : table) m[var_of(p)] = value;
  };
  const CellModule& cell = st.cellmodule;
  const Indices& x = st.indices;
  set(x.x_coord, 1.0f / cell.ABC[0]);
  set(x.y_coord, 1.0f / cell.ABC[1]);
  set(x.z_coord, 1.0f / cell.ABC[2]);
  // The same position of an atom's block is scaled by the cell factor when UTYPE is 2 and by a
  // fixed number otherwise, so the atom type has to be looked up first.
  for (size_t a = 0; a < x.u11.size(); ++a) {
    const bool aniso = a < st.params.ATOME.size() && st.params.ATOME[a].UTYPE == 2;
    m[var_of(x.u11[a])] = aniso ? cell.UIJFAC[0] : 78.95683f;
  }
  set(x.u22, cell.UIJFAC[1]);
  set(x.u33, cell.UIJFAC[2]);
  set(x.u12, cell.UIJFAC[3]);
  set(x.u13, cell.UIJFAC[4]);
  set(x.u23, cell.UIJFAC[5]);
  set(x.extinct, 5.0f);
  const ParamAnh& anh = st.param_anh;
  if (anh.NANH > 0 && anh.MAXANH > 0) {
    struct Order {
      int first, last, min_order;
      float mult;
    };
    // First and last offset in an atom's block, both inclusive, the lowest MAXO at which the order
    // is in use, and its factor.
    const Order orders[] = {{0, 9, 3, 0.04134171f},
                            {10, 24, 4, 0.006493940f},
                            {25, 45, 5, 0.0008160527f},
                            {46, 73, 6, 0.00008545684f}};
    for (int ia = 0; ia < anh.NANH; ++ia)
      for (const Order& o : orders) {
        // Orders above MAXO keep the factor 1.
        if (anh.MAXO < o.min_order) continue;
        for (int off = o.first; off <= o.last && off < anh.MAXANH; ++off) {
          const size_t at = static_cast<size_t>(ia) * static_cast<size_t>(anh.MAXANH) + static_cast<size_t>(off);
          if (at < x.anhar.size()) m[var_of(x.anhar[at])] = o.mult;
        }
      }
  }
  const float gof = st.stats.gof;
  // The floor of 0.5 keeps the division defined for a zero goodness of fit and limits the gain to
  // 2, or 4 after squaring.
  const float g = std::max(0.5f, gof);
  for (float& v : m) v /= g;
  for (int32_t p : x.scale) {
    const size_t v = var_of(p);
    // For a gof of 1 or more this cancels the division above: with gof = 2 the factor is 1/2 * 2 =
    // 1. With gof = 0.8 it stays at 1/0.8 = 1.25.
    m[v] *= std::max(1.0f, gof);
  }
  // A coordinate along a 10 Angstrom axis with gof = 2 ends at (0.1 / 2)^2 = 0.0025.
  for (float& v : m) v *= v;
}

}  // namespace

// Same result as diag_multipliers, with a line in the check file added.
void get_diag_mult(ZernaState& st, int n, std::vector<float>& m) {
  diag_multipliers(st, n, m);
  st.io.to_check(fio::free_line({"GET_DIAG_MULT done "}));
}

// Works in two passes, first on variables with too large an uncertainty, then on pairs that are
// almost fully correlated. It changes CGAM, VDFOC and KIREF in place, while DIAG keeps the values
// from before the filtering, which the second pass uses.
void filter_mat(ZernaState& st) {
  const int nvar = std::max(st.refinement.NVAR, 0);
  std::vector<float> m;
  getdiag(st);
  NormalMatrix& nm = st.normal_matrix;
  const Options& o = st.options;
  st.io.to_listing("");
  st.io.to_listing(fio::fmt("(2A,ES10.3)", {"Filtering variables as asked", " with FILT command, cutoff=", o.FILTCUT}));
  st.io.to_check("");
  st.io.to_check("start FILTER_MAT: remove Aii=0 & CORR=1 in normal matrix");
  st.io.to_check(fio::free_line({"FILTER  sigma(parameters)_cutoff = ", o.FILTCUT}));
  st.io.to_check(fio::fmt("(2A)", {"16 first diagonal elements ", " of normal matrix  Aii=sig(pi)^-2  "}));
  // Shows at most 16 elements, eight to a line; the inner bound handles fewer variables.
  for (int first = 0; first < std::min(16, nvar); first += 8) {
    std::vector<fio::Value> vals;
    for (int i = first; i < std::min(first + 8, std::min(16, nvar)); ++i) vals.emplace_back(nm.DIAG[static_cast<size_t>(i)]);
    st.io.to_check(fio::fmt("(8E9.2)", vals));
  }
  // The floor keeps T finite for a zero cut-off, at about 1.0e16. A FILTCUT of 0.05 gives T = 400.
  const float c = std::max(1.0e-8f, o.FILTCUT);
  const float T = (1.0f / c) * (1.0f / c);
  get_diag_mult(st, nvar, m);

  // Uncertainty filter.
  std::vector<char> removed(static_cast<size_t>(nvar) + 1, 0);
  int F = 0;
  for (int i = 1; i <= nvar; ++i) {
    // Estimates 1/sigma^2 in the units of the cut-off, so x < T is the same as sigma > c. With T =
    // 400, x = 100 means sigma = 0.1 and the variable is removed.
    const float x = m[static_cast<size_t>(i)] * nm.DIAG[static_cast<size_t>(i - 1)];
    if (!(x < T)) continue;
    if (F == 0) {
      st.io.to_listing(fio::free_line({"Notice: for coordinates, the threshold ", "(in Angstrom) is applied to x*a y*b z*c "}));
      st.io.to_listing("");
      st.io.to_listing(fio::fmt("(2A)", {"FILTERING OUT NULL ", " & LOW Aii DIAGONAL ELEMENTs in NORMAL MATRIX"}));
      st.io.to_listing(fio::fmt("(A,F12.5)", {"goodness of fit:", st.stats.gof}));
      st.io.to_listing(fio::fmt("(A,ES10.3)", {"cutoff   Aii(NormalMatrix)/gof^2 < ", T}));
      st.io.to_listing(fio::fmt("(A,ES10.3)", {"cutoff   sigma(parameter)        > ", o.FILTCUT}));
    }
    ++F;
    // For display only: the floor avoids the root of a negative or zero value and limits the
    // printed sigma to 100.
    const float sigma = 1.0f / std::sqrt(std::max(1.0e-4f, x));
    st.io.to_listing(fio::fmt("(A,I4,A,I4,A,F14.5,5X,A,2X,A)",
                              {"Sigma(param)(", i, ",", i, ") =", sigma, var_label(st, i),
                               fixed_width(fullatom(st, var_atom(st, i)), 14)}));
    removed[static_cast<size_t>(i)] = 1;
    // With a zero right-hand side and, after the pass below, a row empty but for its diagonal, the
    // shift of this variable solves to 0.
    nm.VDFOC[static_cast<size_t>(i - 1)] = 0.0f;
    const int32_t p = st.refvars.IKREF[static_cast<size_t>(i - 1)];
    // IKREF still names the parameter, which is how undetermined_by_kind later recognises a
    // removed variable.
    if (p >= 1 && static_cast<size_t>(p) <= st.refinement.KIREF.size()) st.refinement.KIREF[static_cast<size_t>(p - 1)] = 0;
  }
  if (F > 0) {
    // One pass for all removed variables: their rows and columns vanish,
    // their diagonal becomes 100.
    for (int64_t k = 0; k < nm.NSPA; ++k) {
      const int32_t l = nm.LIN[static_cast<size_t>(k)], cc = nm.COL[static_cast<size_t>(k)];
      const bool rl = l >= 1 && l <= nvar && removed[static_cast<size_t>(l)];
      const bool rc = cc >= 1 && cc <= nvar && removed[static_cast<size_t>(cc)];
      if (!rl && !rc) continue;
      // The variable keeps a positive diagonal, so the order of the matrix need not change and its
      // row does not make it singular.
      nm.CGAM[static_cast<size_t>(k)] = (l == cc) ? 100.0f : 0.0f;
    }
  }
  st.refvars.nvar_independent = nvar - F;

  // Correlation filter: ties of fully correlated pairs.
  nm.NFILTER.assign(static_cast<size_t>(nvar), 0);
  nm.RFILTER.assign(static_cast<size_t>(nvar), 1.0f);
  // During the pass these flags stand in for the clearing, which is done only afterwards in one
  // sweep over all elements.
  std::vector<char> tied(static_cast<size_t>(nvar) + 1, 0);
  int P = 0;
  for (int64_t k = 0; k < nm.NSPA; ++k) {
    const int32_t r = nm.COL[static_cast<size_t>(k)], cv = nm.LIN[static_cast<size_t>(k)];
    if (r == cv || r < 1 || cv < 1 || r > nvar || cv > nvar) continue;
    // An element of a variable tied earlier has been cleared.
    if (tied[static_cast<size_t>(r)] || tied[static_cast<size_t>(cv)]) continue;
    const float a = nm.CGAM[static_cast<size_t>(k)];
    // Also skips the elements of variables removed above, whose off-diagonal values have just been
    // set to 0 although their DIAG has not changed.
    if (a == 0.0f) continue;
    const float dr = nm.DIAG[static_cast<size_t>(r - 1)], dc = nm.DIAG[static_cast<size_t>(cv - 1)];
    const float rho = a / std::max(1.0e-20f, std::sqrt(dr) * std::sqrt(dc));
    if (!(std::fabs(rho) > 0.999f)) continue;
    // Least-squares ratio of the second variable to the first. With dr = 4, dc = 9 and a = 6 the
    // correlation is 6 / (2 * 3) = 1 and q = 6 / 4 = 1.5.
    const float q = a / std::max(dr, 1.0e-20f);
    if (P == 0) {
      st.io.to_listing("");
      st.io.to_listing("FILTERING OUT pairs of correlated parameters ");
      st.io.to_listing(" correlation  param1      atom1" + std::string(9, ' ') + "param2      atom2      ratio dP2/dP1");
    }
    ++P;
    st.io.to_listing(fio::fmt("(F12.6,2X,A,1X,A,A,A,1X,A,F9.4)",
                              {rho, var_label(st, r), fixed_width(fullatom(st, var_atom(st, r)), 14), " & ",
                               var_label(st, cv), fixed_width(fullatom(st, var_atom(st, cv)), 14), q}));
    tied[static_cast<size_t>(cv)] = 1;
    // The gradient of the tied variable is carried over before it is cleared; in the other order
    // it would be lost. With q = 1.5, entries 2 and 3 become 2 + 1.5 * 3 = 6.5 and 0.
    nm.VDFOC[static_cast<size_t>(r - 1)] += q * nm.VDFOC[static_cast<size_t>(cv - 1)];
    nm.VDFOC[static_cast<size_t>(cv - 1)] = 0.0f;
    // Keeps the 1-based number of the variable it is tied to, and with RFILTER the ratio between
    // the two.
    nm.NFILTER[static_cast<size_t>(cv - 1)] = r;
    nm.RFILTER[static_cast<size_t>(cv - 1)] = q;
    --st.refvars.nvar_independent;
  }
  if (P > 0) {
    for (int64_t k = 0; k < nm.NSPA; ++k) {
      const int32_t l = nm.LIN[static_cast<size_t>(k)], cc = nm.COL[static_cast<size_t>(k)];
      const bool tl = l >= 1 && l <= nvar && tied[static_cast<size_t>(l)];
      const bool tc = cc >= 1 && cc <= nvar && tied[static_cast<size_t>(cc)];
      if (!tl && !tc) continue;
      // Cleared like a removed variable, but with 1000 on the diagonal; its right-hand side is 0
      // already.
      nm.CGAM[static_cast<size_t>(k)] = (l == cc) ? 1000.0f : 0.0f;
    }
  }
  st.io.to_check(fio::fmt("(A,I12)", {"number variables filtered by high_sigma", F}));
  st.io.to_check(fio::fmt("(2A,I5)", {"number variables filtered by", "  high_correlation", P}));
  st.io.to_check(fio::fmt("(2A,2I5)", {"number of variables : ", "initial / remaining :", nvar,
                                       st.refvars.nvar_independent}));
  if (st.refvars.nvar_independent < nvar)
    st.io.to_listing(fio::free_line({"Actual number of independant", " variables after FILTERing option:",
                                     st.refvars.nvar_independent}));
  // The difference equals F + P, since each removed and each tied variable lowers the count by
  // one.
  st.io.to_listing(fio::free_line({"Number of filtered", " variables (FILTER option) :",
                                   nvar - st.refvars.nvar_independent}));
  if (st.refvars.nvar_independent < 1) errorw(st, 0, "too many variables filtered out ", "increase FILT cutoff ");
  st.io.to_check("done FILTER  ");
  st.io.to_check("");
}

}  // namespace zerna
