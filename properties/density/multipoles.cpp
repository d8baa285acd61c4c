// Multipole tables: each atom's deformation functions, as the refinement
// program defines them in the atom's local frame, re-expressed exactly in
// the real spherical harmonics of the common frame (a change of frame maps
// the harmonics of one order onto each other, so the common-frame
// populations follow from a small linear solve per order), and their
// normalisations.
#include "properties/density/multipoles.h"

#include <cmath>
#include <new>
#include <ostream>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/harmonics.h"
#include "properties/density/local_axes.h"
#include "properties/grids/grid_records.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Fills one row of 50 coefficients per atom and then scales it for the density or the potential.
// create_multipoles must size the table first, since plm_rotation and plm_normalised handle only
// atoms that have a row. plm_rotation has coordsys build the frames, gathers each order as a
// polynomial in local coordinates, rewrites it in common ones and lets project find the harmonic
// coefficients. Frames come from the model in the state but populations from mol, so both must
// describe the same atoms in the same order. plm_normalised then scales in place, so a second call
// would scale again.
int level_of_row(int j) {
  for (int k = 1; k <= 7; ++k) {
    int f = 0, t = 0;
    level_range(k, f, t);
    if (j >= f && j <= t) return k;
  }
  return 1;
}

// Least-squares coefficients c of sum c_j b_j = q (b_j, q: coefficient
// vectors of homogeneous polynomials of one degree).
std::vector<double> project(const std::vector<HomPoly>& b, const HomPoly& q) {
  // Sets up the normal equations: A[i][j] = b_i . b_j and y[i] = b_i . q, summed over the monomial
  // coefficients. When q lies in the span of the basis the fit is exact.
  const size_t n = b.size();
  const int nm = nmono(q.l);
  std::vector<double> A(n * n, 0.0), y(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j)
      for (int k = 0; k < nm; ++k) A[i * n + j] += b[i].c[static_cast<size_t>(k)] * b[j].c[static_cast<size_t>(k)];
    for (int k = 0; k < nm; ++k) y[i] += b[i].c[static_cast<size_t>(k)] * q.c[static_cast<size_t>(k)];
  }
  // Gaussian elimination with partial pivoting (n <= 13, well conditioned).
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(A[r * n + c]) > std::fabs(A[p * n + c])) p = r;
    for (size_t k = 0; k < n; ++k) std::swap(A[c * n + k], A[p * n + k]);
    std::swap(y[c], y[p]);
    for (size_t r = c + 1; r < n; ++r) {
      // The pivot is not tested, so the basis must be linearly independent.
      const double f = A[r * n + c] / A[c * n + c];
      for (size_t k = c; k < n; ++k) A[r * n + k] -= f * A[c * n + k];
      y[r] -= f * y[c];
    }
  }
  std::vector<double> x(n, 0.0);
  // The test runs before the decrement, so the unsigned index visits n - 1 down to 0 without
  // wrapping, and n = 0 does nothing.
  for (size_t c = n; c-- > 0;) {
    double s = y[c];
    for (size_t k = c + 1; k < n; ++k) s -= A[c * n + k] * x[k];
    x[c] = s / A[c * n + c];
  }
  return x;
}

}  // namespace

void create_multipoles(VZernaState& st, PlmTable& table, int n) {
  destroy_multipoles(table);
  try {
    // A negative n counts as 0. New rows start at zero.
    table.assign(static_cast<size_t>(std::max(n, 0)), std::array<double, 50>{});
  } catch (const std::bad_alloc&) {
    erralloc(st, "plm_values", "create_multipoles");
  }
}

// Swapping with an empty temporary releases the memory, which clear() would not do.
void destroy_multipoles(PlmTable& table) { PlmTable().swap(table); }

void rotmultipole_trace(VZernaState& st, const Molecule& mol) {
  chk_free(st, {"start rotmultipole"});
  write_axes_info(st, mol, stream_of(st, Stream::check));
  chk(st, "ATOM  RES  NR     NSF     OCC      XYZ   ");
  for (const AtomType& a : mol.atom)
    chk(st, fio::fmt("(A5,2X,A3,I4,I6,F7.3,3F9.5)", {vt::pad(a.atom, 5), vt::pad(a.amino, 3), a.nres, a.nsf, a.occ,
                                                      a.xyz[0], a.xyz[1], a.xyz[2]}));
  chk(st, "rotmultipole done");
}

void plm_rotation(VZernaState& st, PlmTable& table, const Molecule& mol) {
  chk_free(st, {"start  subroutine plm_rotation "});
  // Must come first: it rebuilds dloc, read below, and may substitute second axis atoms, which the
  // trace then shows if mol is that same model.
  coordsys(st);
  rotmultipole_trace(st, mol);
  // Orders above an atom's level, or without populations, are not written below and rely on this
  // zero.
  for (auto& row : table) row.fill(0.0);
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  const auto& dloc = st.densitymodule.dloc;
  static const char* const kLabel[7] = {"", "DIP ", "QUA ", "OCT ", "HEX ", "32P ", "64P "};
  for (int i = 0; i < mol.natm && static_cast<size_t>(i) < table.size(); ++i) {
    const AtomType& a = mol.atom[static_cast<size_t>(i)];
    auto& row = table[static_cast<size_t>(i)];
    row[0] = a.pa[1] * 0.07957747;
    if (a.npol < 2) continue;
    // Common-frame direction c -> fractional mox c -> local axis X: X.G.mox c.
    Mat3 L{};
    for (int r = 0; r < 3; ++r) L[r] = mat_vec(G, dloc[static_cast<size_t>(i)][static_cast<size_t>(r)]);
    // Row r of M gives local coordinate r of a common-frame direction, so transform can replace
    // local coordinates by common ones in the polynomial.
    const Mat3 M = mat_mul(L, st.cellmodule.mox);
    for (int l = 1; l <= kMaxOrder && l + 1 <= a.npol; ++l) {
      HomPoly loc;
      loc.l = l;
      bool any = false;
      for (int r = 1; r <= 2 * l + 1; ++r) {
        // pa counts from 1 with the monopole first, so order l starts after l squared entries: l =
        // 1 reads 2 to 4, l = 2 reads 5 to 9.
        const double pop = a.pa[static_cast<size_t>(l * l + r)];
        if (pop == 0.0) continue;
        any = true;
        const HomPoly d = deformation_function(l, r);
        for (int k = 0; k < nmono(l); ++k) loc.c[static_cast<size_t>(k)] += pop * d.c[static_cast<size_t>(k)];
      }
      // Also keeps a zero axis harmless: coordsys accepts one only for an atom whose populations
      // of these orders are zero, and then M is not used.
      if (!any) continue;
      const HomPoly q = transform(loc, M);
      int first = 0, last = 0;
      level_range(l + 1, first, last);
      std::vector<int> js;
      std::vector<HomPoly> basis;
      for (int j = first; j <= last; ++j) {
        // The cubic harmonic is a combination of the other nine of order 4; with it the matrix in
        // project would be singular.
        if (j == 26) continue;
        HomPoly y = ylm_hom(j);
        // The coefficients found are populations of normalised harmonics; plm_normalised later
        // multiplies the factor N(j) into the table.
        for (double& c : y.c) c *= fnorm_plm(j);
        js.push_back(j);
        basis.push_back(y);
      }
      const std::vector<double> c = project(basis, q);
      double sum = 0.0;
      std::vector<fio::Value> line{kLabel[l]};
      for (size_t k = 0; k < js.size(); ++k) {
        // js maps the basis position back to the table row, as the two differ by the start of the
        // level.
        row[static_cast<size_t>(js[k] - 1)] = c[k];
        sum += std::fabs(c[k]);
        line.emplace_back(c[k]);
      }
      if (sum > static_cast<double>(0.001f))
        chk(st, fio::fmt("(A," + std::to_string(js.size()) + "F8.3)", line));
    }
  }
  chk(st, fio::fmt("(/A)", {"done  plm_rotation "}));
}

void plm_normalised(PlmTable& table, const Molecule& mol, const std::string& keyword) {
  const std::string k = vt::pad(keyword, 4);
  const bool dens = k == "STAT" || k == "FOUR";
  const bool elec = k == "ELEC";
  if (!dens && !elec) return;
  for (int a = 0; a < mol.natm && static_cast<size_t>(a) < table.size(); ++a) {
    const AtomType& at = mol.atom[static_cast<size_t>(a)];
    // An atom without a valid kappa set, numbered from 1, keeps 1 at each level.
    std::array<double, 7> kp{1, 1, 1, 1, 1, 1, 1};
    if (at.nfk >= 1 && at.nfk <= static_cast<int>(mol.kappa.size())) kp = mol.kappa[static_cast<size_t>(at.nfk - 1)].kap2;
    for (int j = 1; j <= 50; ++j) {
      const double kl = kp[static_cast<size_t>(level_of_row(j) - 1)];
      double& v = table[static_cast<size_t>(a)][static_cast<size_t>(j - 1)];
      // For kappa' = 1.1 the density factor is 1.331 and the potential factor 4 pi x 1.1 = 13.823.
      // In row 1 that 4 pi cancels the 1/(4 pi) set by plm_rotation.
      v *= dens ? kl * kl * kl : 12.566370614359172 * kl;
      v *= fnorm_plm(j);
    }
  }
}

// Prints the table as it stands, so the numbers depend on whether plm_normalised has already run.
// Only levels up to npol appear; an atom below the dipole level gets just its heading and the P00
// line.
void write_multipol(const PlmTable& table, const Molecule& mol, std::ostream& out) {
  out << '\n' << " Write Multipoles of each atoms " << '\n';
  auto group = [&](const std::string& label, const std::array<double, 50>& r, int from, int to) {
    std::string l = label;
    for (int j = from; j <= to; ++j) l += fio::fmt_f(r[static_cast<size_t>(j - 1)], 7, 2);
    out << l << '\n';
  };
  for (int a = 0; a < mol.natm && static_cast<size_t>(a) < table.size(); ++a) {
    const AtomType& at = mol.atom[static_cast<size_t>(a)];
    const auto& r = table[static_cast<size_t>(a)];
    out << std::string(52, '*') << '\n';
    out << fio::fmt("(' ATOM: ',A,2X,A,2X,I4,6X,'ATOM no.',I3,2X,'NSF',I4)",
                    {vt::pad(at.atom, 5), vt::pad(at.amino, 3), at.nres, a + 1, at.nsf})
        << '\n';
    out << fio::fmt("(A,3F9.5,4X,F7.3,F8.2)", {"XYZ P00  Occ", at.xyz[0], at.xyz[1], at.xyz[2], r[0], at.occ}) << '\n';
    if (at.npol == 2) group("DIP ", r, 2, 4);
    // From quadrupoles on, dipoles and quadrupoles share one line, so the dipole line above is
    // limited to npol == 2.
    if (at.npol >= 3) {
      std::string l = "DIP ";
      for (int j = 2; j <= 4; ++j) l += fio::fmt_f(r[static_cast<size_t>(j - 1)], 7, 2);
      l += " QUA ";
      for (int j = 5; j <= 9; ++j) l += fio::fmt_f(r[static_cast<size_t>(j - 1)], 7, 2);
      out << l << '\n';
    }
    if (at.npol >= 4) group("OCT ", r, 10, 16);
    if (at.npol >= 5) group("HEX ", r, 17, 26);
    if (at.npol >= 6) group("32P 1...11", r, 27, 37);
    if (at.npol >= 7) group("64P 1...13", r, 38, 50);
  }
  out << std::string(52, '*') << '\n';
}

}  // namespace vzerna
