// WRIT UIJ: principal mean-square displacements of the anisotropic atoms.
#include "geometry/displacement_analysis.h"

#include <cmath>
#include <string>

#include "Lib/fortran_io.h"
#include "geometry/eigen3.h"
#include "geometry/geom_common.h"
#include "geometry/geom_output.h"
#include "model/atom_lookup.h"
#include "model/mat3.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string field200(const std::string& s) { return ptext::pad(s, 200); }

// Refinement flag of displacement component k of an atom: "R" or "n".
char uij_flag(const ZernaState& st, int atom, int k) {
  // The order 11, 22, 33, 12, 13, 23 is that of UIJ in the atom record and of the printed flags;
  // the three must stay in step.
  const std::vector<int32_t>* t[6] = {&st.indices.u11, &st.indices.u22, &st.indices.u33,
                                      &st.indices.u12, &st.indices.u13, &st.indices.u23};
  const auto& v = *t[k];
  if (static_cast<size_t>(atom) > v.size()) return 'n';
  // The index is a position in KIREF counted from 1. A value below 1 or past its end means the
  // component has no refinement entry and is reported as fixed.
  const int p = v[static_cast<size_t>(atom - 1)];
  const auto& kr = st.refinement.KIREF;
  return p >= 1 && static_cast<size_t>(p) <= kr.size() && kr[static_cast<size_t>(p - 1)] > 0 ? 'R' : 'n';
}

// A resolution that is not finite prints as asterisks of the same width, which keeps the columns
// aligned.
std::string resolution(float k) { return std::isfinite(k) ? fio::fmt_f(k, 6, 2) : std::string(6, '*'); }

}  // namespace

float mingcresolution(int n, float u2) {
  const float root2pi = std::sqrt(2.0f * 3.14159265f);
  const float c = 1.0f / (root2pi * root2pi * root2pi) * std::sqrt(2.0f * std::log(2.0f));
  // Written as a negated comparison so that a NaN is caught together with zero and negative
  // values.
  if (!(u2 > 0.0f)) return std::numeric_limits<float>::infinity();
  return c * std::sqrt(static_cast<float>(n)) / std::sqrt(u2);
}

// Each tensor is taken from its stored form to Cartesian axes and diagonalised, and all the
// printed measures come from the eigenvalues. Nothing in the model is changed.
void eigenuij(ZernaState& st, std::ostream* unit) {
  const GeomOut out = unit ? GeomOut(st, unit) : GeomOut(st);
  st.io.to_check(fio::free_line({"Starting Subroutine eigenUij"}));
  out.line("");
  out.line("Ueq = Ueq_trace = (U11+U22+U33)/3 ");
  out.line("Ueq_geom = (U1*U2*U3)**(1/3) ");
  out.line("");
  out.line("");
  out.line("Uij Analysis   U11 U22 U33  U12 U13 U23");
  // The Cartesian frame is that of the shared orthogonalisation.
  out.line(fio::free_line({"Uij' in Orthogonal Base x=a/|a|  y=z x x  z=c*/|c*| "}));
  out.line(fio::free_line({"y lies in the plane of a and b   "}));
  out.line("");
  out.line(field200("K(n) is the minimum required resolution for the Gram-Charlier expansion of the nth order"
                    " (W. F. Kuhs, Acta Cryst. (1992) A48, 80-98)"));
  out.line(field200("K(n) = (2*pi)^(-3/2)*(2*ln(2))^(1/2)*n^(1/2)*<u^2>^(-1/2)"));
  out.line("");

  const Mat3 M = orth_matrix(st);
  Mat3f adj{};
  float V = 0.0f;
  mat3inv(M, adj, V);
  st.io.to_check(fio::free_line({"cell volume = det(a,b,c) ", V}));
  if (V == 0.0f) {
    warning(st, UNIT_LISTING, "DET3=0", "WRIT  UIJ  cell_volume=0");
    // A tiny volume in place of zero keeps the division below finite. It affects only the printed
    // matrix, since the tensors are transformed with M itself.
    V = 1.0e-20f;
  }
  out.line("");
  out.line("unit cell orientation matrix ");
  out.line("");
  for (int i = 0; i < 3; ++i) out.line(fio::fmt("(3F9.5)", {adj[i][0] / V, adj[i][1] / V, adj[i][2] / V}));

  const auto& f = st.cellmodule.UIJFAC;
  for (int a = 1; a <= st.params.NATOM; ++a) {
    const AtomRec& r = atom_rec(st, a);
    if (r.UTYPE == 1) continue;
    std::array<float, 6> U{};
    // UIJFAC takes the stored coefficients back to U values for the "init" line; a zero factor
    // gives 0 instead of a division by zero. The Cartesian tensor below is built from the stored
    // values, not from these.
    for (int k = 0; k < 6; ++k) U[static_cast<size_t>(k)] = f[static_cast<size_t>(k)] != 0.0f ? r.UIJ[static_cast<size_t>(k)] / f[static_cast<size_t>(k)] : 0.0f;
    // A stored cross term stands for both symmetric elements, so half goes to each: 0.004 in
    // UIJ[3] becomes 0.002 at (0,1) and at (1,0).
    const Mat3 B{{{r.UIJ[0], 0.5f * r.UIJ[3], 0.5f * r.UIJ[4]},
                  {0.5f * r.UIJ[3], r.UIJ[1], 0.5f * r.UIJ[5]},
                  {0.5f * r.UIJ[4], 0.5f * r.UIJ[5], r.UIJ[2]}}};
    // Uc = M B M^T / (2 pi^2). For a 10 A edge along x and U11 = 0.02, the stored value is
    // 0.003948, and 10 x 0.003948 x 10 x 0.05066 returns 0.02.
    Mat3 Uc{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        float s = 0.0f;
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) s += M[i][p] * B[p][q] * M[j][q];
        Uc[i][j] = s * 0.5f * 0.10132118f;  // divided by 2 pi^2
      }
    // The code below relies on the order of lam: largest value first, smallest second,
    // intermediate last. The ratio and the test for positive definiteness both use lam[1] as the
    // minimum.
    Vec3 e1{}, e2{}, e3{}, lam{};
    const bool converged = eigenvec(Uc, e1, e2, e3, lam);
    std::string flags(6, 'n');
    for (int k = 0; k < 6; ++k) flags[static_cast<size_t>(k)] = uij_flag(st, a, k);
    const float p = lam[0] * lam[1] * lam[2];
    // The power is taken of the magnitude and the sign put back, because a negative base with a
    // fractional exponent gives NaN. Eigenvalues 0.04, 0.01 and 0.02 give 0.02; a negative result
    // makes its K(n) print as asterisks.
    const float ugeom = (p >= 0.0f ? 1.0f : -1.0f) * std::pow(std::fabs(p), 0.33333f);
    // The trace is the same in principal and Cartesian axes, so this is the mean of the first
    // three "orth" values; in an oblique cell the "init" ones can differ from it.
    const float ueq = (lam[0] + lam[1] + lam[2]) * 0.33333334f;
    // The factor is 8 pi^2: Ueq = 0.02 gives Beq = 1.579.
    const float beq = 78.956833f * ueq;
    const std::string label = fullatom(st, a);
    out.line("");
    out.line(fio::fmt("(A5,A,6F10.6)", {"init ", label, U[0], U[1], U[2], U[3], U[4], U[5]}));
    out.line(fio::fmt("(A5,A,6F10.6)", {"orth ", label, Uc[0][0], Uc[1][1], Uc[2][2], Uc[0][1], Uc[0][2], Uc[1][2]}));
    // The floor of 0.0001 keeps the ratio finite and positive when the smallest value is zero or
    // negative. Eigenvalues of 0.045 and 0.01 give 4.5 and the mark " !!".
    const float ratio = lam[0] / (lam[1] > 1.0e-4f ? lam[1] : 1.0e-4f);
    const char* mark = ratio > 5.0f ? "!!!" : ratio > 4.0f ? " !!" : ratio > 3.0f ? "  !" : "   ";
    out.line(fio::fmt("(A,3F10.6,8X,A,F6.2,2X,A)", {"Uij  EIGENVALUES", lam[0], lam[1], lam[2], "Umax/Umin=", ratio, mark}));
    // A failure to converge is reported, but the values reached are still listed and used.
    if (!converged) out.warn("", "eigenvalues of " + ptext::trim(label) + " not converged in 50 Jacobi sweeps");
    if (lam[1] <= 0.0f) out.warn("", "Uij not positive definite");
    // One refined component out of six is enough for the line that shows the flags.
    const bool refined = flags != "nnnnnn";
    if (!refined)
      out.line(fio::fmt("(A,A,F10.6,A,F10.4,7X,A,F10.6)", {label, "  Ueq=", ueq, "  Beq=", beq, " Ueq_geom", ugeom}));
    else
      out.line(fio::fmt("(A,A,F10.6,A,F10.4,A,F10.6,7X,A,A15)",
                        {label, "  Ueq=", ueq, "   Beq=", beq, " Ueq_geom", ugeom, "refined: ", ptext::pad(flags, 15)}));
    const std::string sep = refined ? " A-1  based on " : " A-1   based on ";
    // For positive eigenvalues the geometric mean does not exceed the arithmetic one, so apart
    // from rounding the Ueq_geom lines ask for a resolution at least as high as the Ueq lines.
    out.line("K(3) =  " + resolution(mingcresolution(3, ueq)) + sep + "Ueq");
    out.line("K(3) =  " + resolution(mingcresolution(3, ugeom)) + sep + "Ueq_geom");
    out.line("K(4) =  " + resolution(mingcresolution(4, ueq)) + sep + "Ueq");
    out.line("K(4) =  " + resolution(mingcresolution(4, ugeom)) + sep + "Ueq_geom");
  }
  st.io.to_check(fio::free_line({"Done     Subroutine eigenUij"}));
}

}  // namespace zerna
