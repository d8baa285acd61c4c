// Rigid-bond listings. The uncertainty of a difference is propagated from
// the covariances of the twelve displacement parameters of the two atoms,
// correlations included.
#include "geometry/rigid_listings.h"

#include <cmath>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "geometry/atom_words.h"
#include "geometry/connectivity.h"
#include "geometry/covariance.h"
#include "geometry/geom_common.h"
#include "geometry/geom_output.h"
#include "geometry/geom_primitives.h"
#include "geometry/rigid_bond.h"
#include "model/atom_lookup.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

const std::vector<int32_t>& uij_positions(const ZernaState& st, int k) {
  const std::vector<int32_t>* t[6] = {&st.indices.u11, &st.indices.u22, &st.indices.u33,
                                      &st.indices.u12, &st.indices.u13, &st.indices.u23};
  return *t[k];
}

int uij_position(const ZernaState& st, int atom, int k) {
  const auto& v = uij_positions(st, k);
  return atom >= 1 && static_cast<size_t>(atom) <= v.size() ? v[static_cast<size_t>(atom - 1)] : 0;
}

// "+" per refined displacement component, "." otherwise.
std::string uij_flags(const ZernaState& st, int atom) {
  std::string f(6, '.');
  const auto& kr = st.refinement.KIREF;
  for (int k = 0; k < 6; ++k) {
    const int p = uij_position(st, atom, k);
    if (p >= 1 && static_cast<size_t>(p) <= kr.size() && kr[static_cast<size_t>(p - 1)] > 0) f[static_cast<size_t>(k)] = '+';
  }
  return f;
}

Vec3 mul(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Uncertainty of a bilinear form a^T U(i) b - a^T T U(j) T^T b in the stored
// coefficients of both atoms (T the image's transformation, Tt = T^T):
// d/d b_kk = a_k b_k / f_kk, d/d b_km (k < m) = (a_k b_m + a_m b_k) / f_km,
// with Tt a and Tt b in place of a and b for atom j.
float bilinear_sd(ZernaState& st, int i, int j, const Vec3& a, const Vec3& b, const Mat3& Tt) {
  const auto& f = st.cellmodule.UIJFAC;
  const int ip[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  const Vec3 aj = mul(Tt, a), bj = mul(Tt, b);
  auto grad = [&](const Vec3& u, const Vec3& v, int p, int q) {
    return p == q ? static_cast<double>(u[p]) * v[q] : static_cast<double>(u[p]) * v[q] + static_cast<double>(u[q]) * v[p];
  };
  std::vector<std::pair<int, double>> coef;
  for (int k = 0; k < 6; ++k) {
    const int p = ip[k][0], q = ip[k][1];
    if (f[static_cast<size_t>(k)] == 0.0f) continue;
    coef.emplace_back(uij_position(st, i, k), grad(a, b, p, q) / f[static_cast<size_t>(k)]);
    coef.emplace_back(uij_position(st, j, k), -grad(aj, bj, p, q) / f[static_cast<size_t>(k)]);
  }
  return static_cast<float>(propagate_positions(st, coef)) * goodness_of_fit(st);
}

// The transformation Tt = T^T of the image of j under code (the identity
// without one).
Mat3 image_transpose(ZernaState& st, int i, int j, const std::string& code) {
  Mat3 Tt{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  if (zgeom::identity_code(code)) return Tt;
  float dz2, z1, z2;
  Vec3 l{};
  rigidb(st, i, j, dz2, z1, z2, l, Tt, code);
  return Tt;
}

std::string pair_names(const ZernaState& st, int i, int j) {
  auto f = [&](int a) {
    const AtomRec& r = atom_rec(st, a);
    return ptext::pad(r.NAME, 5) + " " + ptext::pad(r.RESNAM, 3) + fio::fmt_i(r.NRES, 4);
  };
  return f(i) + " & " + f(j);
}

void pair_form(ZernaState& st, const std::string& line_in, bool perp) {
  st.io.to_check(fio::free_line({perp ? "Starting Subroutine SHOWRIGIDU " : "Starting Subroutine SHOWRIGIDB "}));
  std::string line = line_in.substr(0, std::min<size_t>(80, line_in.size()));
  std::string code;
  const size_t sym = line.find("SYM");
  if (sym != std::string::npos) {
    fio::ListReader r(sym + 3 < line.size() ? line.substr(sym + 3) : "");
    r >> code;
    code = code.substr(0, std::min<size_t>(9, code.size()));
    line = line.substr(0, sym);
    if (!ptext::is_blank(code)) {
      Mat3 R{};
      Vec3 t{};
      int status = 0;
      decodesym(st, code, R, t, status);
      st.io.to_listing(fio::free_line({code, " SYM ", printop(t, R, 25)}));
    }
  }
  for (const auto& pr : read_pairs(st, line, 2)) {
    if (pr[0] == 0) break;
    if (pr[1] == 0) continue;
    st.io.to_listing(pair_names(st, pr[0], pr[1]));
    Vec3 l{}, p1{}, p2{};
    if (!perp) {
      float dz2, z1, z2;
      Mat3 Tt{};
      rigidb(st, pr[0], pr[1], dz2, z1, z2, l, Tt, code);
      st.io.to_listing("Z1**2=" + fio::fmt_f(z1, 9, 6) + "   Z2**2=" + fio::fmt_f(z2, 9, 6) + "  Z1^2-Z2^2=" + fio::fmt_f(dz2, 9, 6));
    } else {
      float A, B, C, D, E, F;
      rigid_uij(st, pr[0], pr[1], A, B, C, D, E, F, l, p1, p2, code);
      st.io.to_listing("Z1**2=" + fio::fmt_f(C, 10, 6) + "   Z2**2=" + fio::fmt_f(E, 10, 6) + "  Z1^2-Z2^2=" + fio::fmt_f(A, 10, 6));
      st.io.to_listing("Z1**2=" + fio::fmt_f(D, 10, 6) + "   Z2**2=" + fio::fmt_f(F, 10, 6) + "  Z1^2-Z2^2=" + fio::fmt_f(B, 10, 6));
    }
  }
  st.io.to_listing("");
  st.io.to_listing(std::string(44, '-'));
  st.io.to_listing("");
  st.io.to_check(fio::free_line({perp ? "Done     Subroutine SHOWRIGIDU " : "Done     Subroutine SHOWRIGIDB "}));
}

// Operator of an ORTEP code, x' = R x + t.
void op_of(ZernaState& st, const std::string& code, Mat3f& R, std::array<float, 3>& t) {
  int status = 0;
  decodesym(st, code, R, t, status);
}

// True when the operators of codes a and b undo each other.
bool inverse_codes(ZernaState& st, const std::string& a, const std::string& b) {
  Mat3f Ra{}, Rb{};
  std::array<float, 3> ta{}, tb{};
  op_of(st, a, Ra, ta);
  op_of(st, b, Rb, tb);
  for (int i = 0; i < 3; ++i) {
    float shift = ta[i];
    for (int j = 0; j < 3; ++j) {
      float r = 0.0f;
      for (int m = 0; m < 3; ++m) r += Ra[i][m] * Rb[m][j];
      if (std::fabs(r - (i == j ? 1.0f : 0.0f)) > 1.0e-4f) return false;
      shift += Ra[i][j] * tb[j];
    }
    if (std::fabs(shift) > 1.0e-4f) return false;
  }
  return true;
}

// Slot k of atom i reaches atom j at an image. When both operators are among
// the EQUIV codes, the bond is also held on j's list as i at the inverse
// image: it is then listed from the lower-numbered atom (from the first of
// the two slots when i and j are one atom).
bool listed_from_partner(ZernaState& st, const Connectivity& c, int i, int k) {
  const int e = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
  const int j = c.equiv[static_cast<size_t>(e - 1)];
  if (j > i) return false;
  const std::string& code = c.ibcent[static_cast<size_t>(e - 1)];
  const int last = j == i ? k : kMaxBonds;
  for (int m = 0; m < last; ++m) {
    const int f = c.bond[static_cast<size_t>(j - 1)][static_cast<size_t>(m)];
    if (f <= st.params.NATOM || c.equiv[static_cast<size_t>(f - 1)] != i) continue;
    if (inverse_codes(st, code, c.ibcent[static_cast<size_t>(f - 1)])) return true;
  }
  return false;
}

void all_bonds(ZernaState& st, std::ostream* unit, bool perp) {
  const GeomOut out = unit ? GeomOut(st, unit) : GeomOut(st);
  st.io.to_check(fio::free_line({perp ? "Starting Subroutine RIGUSIG" : "Starting Subroutine RBSIG"}));
  const bool ls = ls_available(st);
  out.line("");
  out.line(perp ? "ANALYSIS OF RIGID VALUES perp to BOND" : "ANALYSIS OF RIGID BOND VALUES");
  if (ls) {
    out.line(fio::free_line({"\"+\"", " indicates  Uij  was     refined"}));
    out.line(fio::free_line({"\".\"", " indicates  Uij  was NOT refined"}));
    out.line(fio::free_line({" => its sigma is considered as zero "}));
    if (perp) {
      out.line(fio::free_line({"Notice that sigma on distance is neglected here. "}));
      out.line(fio::free_line({"Rigid bonds values are given for atoms with ", "ANISOisotropic thermal motion"}));
    } else {
      out.line(fio::free_line({"Note that sigma on distances is neglected here "}));
      out.line(fio::free_line({"and that rigid bonds values involving atoms are"}));
      out.line(fio::free_line({"not indicated in case of isotropic thermal motion"}));
    }
    out.line(fio::free_line({}));
    out.line(fio::free_line({"If RESTRAINs are applied in the latest cycle"}));
    out.line(fio::free_line({"they are taken into account", " to compute the standard deviations"}));
  } else {
    out.line(fio::free_line({" UNCERTAINTIES NOT AVAILABLE"}));
    out.line(fio::free_line({" Refine  with normal matrix inversion:", " use \"LS\" method instead of \"CG\""}));
  }
  out.line("");
  out.line(perp ? "   ATOM1          ATOM2        Z1perp**2   Z2perp**2    DZ^2    sigDZ^2  DZ^2/sig  Uij_1  Uij_2"
                : "   ATOM1          ATOM2        Z1**2   Z2**2    DZ^2   sigDZ^2 DZ^2/sig  Uij_1  Uij_2");
  const Connectivity& c = molec(st);
  double sum = 0.0;
  int count = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    out.line(fio::free_line({std::string(84, '-')}));
    for (int i = 1; i <= st.params.NATOM; ++i) {
      if (atom_rec(st, i).UTYPE == 1 || (pass == 1 && is_hydrogen(st, i))) continue;
      const std::string fi = uij_flags(st, i);
      for (int k = 0; k < kMaxBonds; ++k) {
        const int e = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
        // Each bond once: between two asymmetric-unit atoms from the lower
        // one; to an image from the atom whose list holds it, whatever the
        // image's atom number.
        if (e == 0 || (e <= st.params.NATOM && e <= i)) continue;
        const int j = c.equiv[static_cast<size_t>(e - 1)];
        if (j == 0 || atom_rec(st, j).UTYPE == 1 || listed_from_partner(st, c, i, k)) continue;
        // A partner outside the asymmetric unit is taken at its image: the
        // bond direction and its tensor are those of the bonded copy.
        const std::string code = c.ibcent[static_cast<size_t>(e - 1)];
        const Mat3 Tt = image_transpose(st, i, j, code);
        if (pass == 1 && is_hydrogen(st, j)) continue;
        if (pass == 2 && !is_hydrogen(st, i) && !is_hydrogen(st, j)) continue;
        const std::string fj = uij_flags(st, j);
        const std::string labels = fullatom(st, i) + "&" + fullatom(st, j);
        Vec3 l{}, p1{}, p2{};
        if (!perp) {
          float dz2, z1, z2;
          Mat3 Tj = Tt;
          rigidb(st, i, j, dz2, z1, z2, l, Tj, code);
          if (pass == 1) {
            sum += static_cast<double>(dz2) * dz2;
            ++count;
          }
          std::string row = labels + fio::fmt_f(z1, 7, 4) + fio::fmt_f(z2, 7, 4) + fio::fmt_f(dz2, 10, 5);
          if (ls) {
            const float sig = bilinear_sd(st, i, j, l, l, Tt);
            row += fio::fmt_f(sig, 9, 5) + fio::fmt_f(dz2 / std::max(sig, 1.0e-6f), 9, 2) + " " + fi + " " + fj;
          }
          out.line(row);
        } else {
          float A, B, C, D, E, F;
          rigid_uij(st, i, j, A, B, C, D, E, F, l, p1, p2, code);
          if (pass == 1) {
            sum += static_cast<double>(A) * A + static_cast<double>(B) * B;
            count += 2;
          }
          st.io.to_console(fio::fmt("(6F8.4)", {l[0], l[1], l[2], p1[0], p1[1], p1[2]}));
          std::string r1 = labels + fio::fmt_f(C, 11, 6) + fio::fmt_f(E, 11, 6) + fio::fmt_f(A, 11, 6);
          std::string r2 = std::string(29, ' ') + fio::fmt_f(D, 11, 6) + fio::fmt_f(F, 11, 6) + fio::fmt_f(B, 11, 6);
          if (ls) {
            const float s1 = bilinear_sd(st, i, j, l, p1, Tt), s2 = bilinear_sd(st, i, j, l, p2, Tt);
            r1 += fio::fmt_f(s1, 11, 6) + fio::fmt_f(A / std::max(s1, 1.0e-6f), 9, 2) + " " + fi + " " + fj;
            r2 += fio::fmt_f(s2, 11, 6) + fio::fmt_f(B / std::max(s2, 1.0e-6f), 9, 2) + " " + fi + " " + fj;
          }
          out.line(r1);
          out.line(r2);
        }
      }
    }
  }
  out.line(fio::free_line({std::string(84, '-')}));
  const double rms = std::sqrt(sum / std::max(count, 1));
  out.line("");
  out.line("rms Rigid Bond (no hydrogen) =" + fio::fmt_f(rms, 9, 5) + "  Angstrom^2 ");
  st.io.to_check(fio::free_line({"Done Subroutine RBSIGSIG"}));
  out.line(fio::free_line({std::string(52, '-')}));
}

}  // namespace

void rigbsig(ZernaState& st, std::ostream* out) { all_bonds(st, out, false); }
void rigusig(ZernaState& st, std::ostream* out) { all_bonds(st, out, true); }

void showrigidb(ZernaState& st, const std::string& line) {
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  if (ptext::nbwords(line.substr(0, std::min<size_t>(80, line.size()))) == 2) rigbsig(st);
  else pair_form(st, line, false);
}

void showrigidu(ZernaState& st, const std::string& line) {
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  if (ptext::nbwords(line.substr(0, std::min<size_t>(80, line.size()))) == 2) rigusig(st);
  else pair_form(st, line, true);
}

}  // namespace zerna
