// WRIT DORB: the 5x5 d-orbital population matrix of a transition-metal atom
// from its quadrupole and hexadecapole populations, and its eigenvalues.
#include "geometry/dorbitals.h"

#include <cmath>

#include "Lib/elements.h"
#include "core/errors.h"
#include "Lib/fortran_io.h"
#include "geometry/geom_common.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Positions of the populations in the atom record (P00 = 0).
enum : int { P20 = 4, P21p, P21m, P22p, P22m, P40 = 16, P41p, P41m, P42p, P42m, P43p, P43m, P44p, P44m };

const char* const kLabels[15] = {"Pz2         = ", "Pxz         = ", "Pyz         = ", "Px2-y2      = ",
                                 "Pxy         = ", "Pz2/xz      = ", "Pz2/yz      = ", "Pz2/x2-y2   = ",
                                 "Pz2/xy      = ", "Pxz/yz      = ", "Pxz/x2-y2   = ", "Pxz/xy      = ",
                                 "Pyz/x2-y2   = ", "Pyz/xy      = ", "Px2-y2/xy   = "};

// Orbital order z2, xz, yz, x2-y2, xy; the fifteen elements in the order of
// the listing (five diagonal ones, then the upper triangle row by row). A
// cross term is the coefficient of the product of its two orbitals in the
// density, twice the element of the population matrix. The xy terms are
// those of x2-y2 turned by 45 degrees about z (the published -1.85, 2.30,
// 1.60 and 1.88 broke that symmetry). The P43- terms take the sign of the
// angular table's P43-, which is that of -y(3x2-y2)z.
std::array<float, 15> population_terms(float pv, const std::array<float, 36>& p) {
  return {0.2f * pv + 1.04f * p[P20] + 1.40f * p[P40],
          0.2f * pv + 0.52f * p[P20] + 0.943f * p[P22p] - 0.931f * p[P40] + 1.11f * p[P42p],
          0.2f * pv + 0.52f * p[P20] - 0.943f * p[P22p] - 0.931f * p[P40] - 1.11f * p[P42p],
          0.2f * pv - 1.04f * p[P20] + 0.233f * p[P40] + 1.57f * p[P44p],
          0.2f * pv - 1.04f * p[P20] + 0.233f * p[P40] - 1.57f * p[P44p],
          1.09f * p[P21p] + 3.68f * p[P41p],
          1.09f * p[P21m] + 3.68f * p[P41m],
          -2.18f * p[P22p] + 1.92f * p[P42p],
          -2.18f * p[P22m] + 1.92f * p[P42m],
          1.89f * p[P22m] + 2.22f * p[P42m],
          1.88f * p[P21p] - 1.06f * p[P41p] + 2.10f * p[P43p],
          1.88f * p[P21m] - 1.06f * p[P41m] - 2.10f * p[P43m],
          -1.88f * p[P21m] + 1.06f * p[P41m] - 2.10f * p[P43m],
          1.88f * p[P21p] - 1.06f * p[P41p] - 2.10f * p[P43p],
          3.14f * p[P44m]};
}

}  // namespace

bool jacobi77(std::vector<float>& a, int n, int np, std::vector<float>& d, std::vector<float>& v, int& nrot) {
  auto A = [&](int i, int j) -> float& { return a[static_cast<size_t>(i * np + j)]; };
  auto Vm = [&](int i, int j) -> float& { return v[static_cast<size_t>(i * np + j)]; };
  v.assign(static_cast<size_t>(np * np), 0.0f);
  d.assign(static_cast<size_t>(n), 0.0f);
  std::vector<float> b(static_cast<size_t>(n)), z(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    Vm(i, i) = 1.0f;
    b[static_cast<size_t>(i)] = d[static_cast<size_t>(i)] = A(i, i);
  }
  nrot = 0;
  auto rotate = [](float& x, float& y, float s, float tau) {
    const float g = x, h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
  };
  for (int sweep = 1; sweep <= 50; ++sweep) {
    float sm = 0.0f;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) sm += std::fabs(A(p, q));
    if (sm == 0.0f) return true;
    const float tresh = sweep < 4 ? 0.2f * sm / static_cast<float>(n * n) : 0.0f;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) {
        const float g = 100.0f * std::fabs(A(p, q));
        float& dp = d[static_cast<size_t>(p)];
        float& dq = d[static_cast<size_t>(q)];
        if (sweep > 4 && std::fabs(dp) + g == std::fabs(dp) && std::fabs(dq) + g == std::fabs(dq)) {
          A(p, q) = 0.0f;
        } else if (std::fabs(A(p, q)) > tresh) {
          float h = dq - dp;
          float t;
          if (std::fabs(h) + g == std::fabs(h)) {
            t = A(p, q) / h;
          } else {
            const float theta = 0.5f * h / A(p, q);
            t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
            if (theta < 0.0f) t = -t;
          }
          const float c = 1.0f / std::sqrt(1.0f + t * t), s = t * c, tau = s / (1.0f + c);
          h = t * A(p, q);
          z[static_cast<size_t>(p)] -= h;
          z[static_cast<size_t>(q)] += h;
          dp -= h;
          dq += h;
          A(p, q) = 0.0f;
          for (int j = 0; j < p; ++j) rotate(A(j, p), A(j, q), s, tau);
          for (int j = p + 1; j < q; ++j) rotate(A(p, j), A(j, q), s, tau);
          for (int j = q + 1; j < n; ++j) rotate(A(p, j), A(q, j), s, tau);
          for (int j = 0; j < n; ++j) rotate(Vm(j, p), Vm(j, q), s, tau);
          ++nrot;
        }
      }
    for (int i = 0; i < n; ++i) {
      b[static_cast<size_t>(i)] += z[static_cast<size_t>(i)];
      d[static_cast<size_t>(i)] = b[static_cast<size_t>(i)];
      z[static_cast<size_t>(i)] = 0.0f;
    }
  }
  return false;
}

void write_dorb(ZernaState& st, const std::string& line) {
  const std::vector<std::string> w = ptext::words(line);
  const std::string type = w.size() > 2 ? ptext::pad(w[2].substr(0, std::min<size_t>(4, w[2].size())), 4) : "";
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  L("");
  L("*************************************************************");
  L("***** d ORBITAL POPULATION ANALYSIS FOR TRANSITION METALS *****");
  L("          (method of Acta Cryst. (1983) A39 377-387)");
  L("");
  L("      It is assumed that valence shell is composed only from");
  L("      the electrons of the 3d shell.");
  L(fio::free_line({"   valid for all first transition metals Sc-Zn  21<=Z<=30"}));
  int count = 0;
  for (int a = 1; a <= st.params.NATOM; ++a) {
    const AtomRec& r = atom_rec(st, a);
    const std::string chem = ptext::pad(r.CHEM, 4);
    const int z = zlib::zatomic(chem.substr(0, 2));
    const bool selected = type.empty() ? (z >= 21 && z <= 30) : chem == type;
    if (!selected || r.MLEVEL <= 2) continue;
    ++count;
    const std::array<float, 37> pa = populations_per_atom(st, a);
    std::array<float, 36> p{};
    for (size_t k = 0; k < 36; ++k) p[k] = pa[k + 1];
    const std::array<float, 15> t = population_terms(pa[0], p);
    L("");
    L("-------------------------------------------------------------");
    L("ORBITAL POPULATIONS for " + fullatom(st, a));
    for (int k = 0; k < 15; ++k) L(kLabels[k] + fio::fmt_f(t[static_cast<size_t>(k)], 6, 3));
    L("");
    L("Total d-pop = " + fio::fmt_f(t[0] + t[1] + t[2] + t[3] + t[4], 6, 3));
    // The population matrix in orbital order: half of each listed cross
    // term off the diagonal, so that one electron in one orbital gives the
    // eigenvalues 1, 0, 0, 0, 0.
    std::vector<float> D(25, 0.0f);
    for (int i = 0; i < 5; ++i) D[static_cast<size_t>(i * 5 + i)] = t[static_cast<size_t>(i)];
    int k = 5;
    for (int i = 0; i < 5; ++i)
      for (int j = i + 1; j < 5; ++j)
        D[static_cast<size_t>(i * 5 + j)] = D[static_cast<size_t>(j * 5 + i)] = 0.5f * t[static_cast<size_t>(k++)];
    std::vector<float> ev, vec;
    int nrot = 0;
    if (!jacobi77(D, 5, 5, ev, vec, nrot)) st.io.to_console(fio::free_line({"50 iterations should never happen in JACOBI77"}));
    L("");
    L("ORBITAL POPULATIONS and Eigenvectors after matrix diagonalization ");
    L("");
    L(" atom      eigenvalue  eigenvector ");
    float total = 0.0f;
    for (int i = 0; i < 5; ++i) {
      std::string row = kLabels[i] + fio::fmt_f(ev[static_cast<size_t>(i)], 6, 3) + " ";
      for (int j = 0; j < 5; ++j) row += fio::fmt_f(vec[static_cast<size_t>(j * 5 + i)], 9, 5);
      L(row);
      total += ev[static_cast<size_t>(i)];
    }
    L("");
    L("Total d-pop = " + fio::fmt_f(total, 6, 3));
  }
  L("");
  L("number of atoms analyzed:" + fio::fmt_i(count, 5));
  L("");
  // An atom label given for the type analyses nothing; say so.
  if (count == 0 && !type.empty())
    warning(st, UNIT_LISTING, "", "!!! WARNING WRIT DORB: no multipolar atom of chemical type " + ptext::trim(type),
            "the word after DORB is a chemical type (WRIT DORB Ni), not an atom label");
}

}  // namespace zerna
