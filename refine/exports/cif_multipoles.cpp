// CIF loops of the charge-density model (WRIT CIFM): Gram-Charlier
// anharmonic coefficients, multipole populations with kappa values and
// Slater radial functions, and the local axes of every atom.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "Lib/text.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/cif_atoms.h"
#include "exports/cif_numbers.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "localaxes/local_frames.h"
#include "model/anharmonic.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

// A value with its s.u. in parenthesis notation; without s.u. an integral
// value as "n." and any other with the given decimals.
std::string value_text(float v, float su, int decimals) {
  int nd = su != 0.0f ? 0 : decimals;
  return trim(sig_cif(v, su, nd));
}

std::string axis_label(const ZernaState& st, int m) {
  const Params& p = st.params;
  const auto& names = st.exports.cifparam.atom_names;
  if (m >= 1 && m <= p.NATOM && static_cast<size_t>(m) <= names.size()) return trim(names[static_cast<size_t>(m - 1)]);
  // A dummy atom is the site of its own row (cif_labels).
  const auto& dummies = st.exports.cifparam.dummy_names;
  if (m > p.NATOM && m <= p.NATOM + p.NDUM && static_cast<size_t>(m - p.NATOM) <= dummies.size())
    return dummies[static_cast<size_t>(m - p.NATOM - 1)];
  return "";
}

std::string or_dot(const std::string& s) { return trim(s).empty() ? std::string(".") : trim(s); }

}  // namespace

void write_plm_cif(ZernaState& st, ExportFile& f, int single_residue) {
  warn_elliptical_sets(st, "CIF");
  const Params& p = st.params;
  const ParamAnh& h = st.param_anh;
  const std::vector<float> var = linked_variances(st);
  const auto& names = st.exports.cifparam.atom_names;
  // The dictionary ends at the hexadecapoles: 32-poles are left out, and
  // the rest of the model is still worth its file.
  std::string poles32;
  for (int i = 1; i <= p.NATOM; ++i) {
    if (p.ATOME[static_cast<size_t>(i - 1)].MLEVEL < 6) continue;
    const std::array<float, 37> pop = file_populations(st, i);
    if (std::any_of(pop.begin() + 26, pop.end(), [](float v) { return v != 0.0f; }))
      poles32 += " " + (static_cast<size_t>(i) <= names.size() ? trim(names[static_cast<size_t>(i - 1)])
                                                               : trim(p.ATOME[static_cast<size_t>(i - 1)].NAME));
  }
  if (!poles32.empty())
    for (int unit : {UNIT_LISTING, UNIT_CONSOLE})
      warning(st, unit, "CIF 32-POLES", "32-pole populations the CIF cannot hold (it ends at hexadecapoles), of atoms:" + poles32,
              "left out of the multipole loop; the parameter file keeps them");
  auto anh_label = [&](int ia) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(h.NATNO[static_cast<size_t>(ia - 1)] - 1)];
    return single_residue ? trim(a.NAME) : trim(a.NAME) + "_" + trim(std::to_string(a.NRES));
  };
  // Likewise the dictionary ends at the fourth Gram-Charlier order.
  const bool anh = h.ANHSWITCH != 0 && h.NANH > 0;
  std::string orders56;
  for (int ia = 1; anh && ia <= h.NANH; ++ia) {
    const std::vector<float>& c = h.ANCOEF[static_cast<size_t>(ia - 1)];
    if (c.size() > 25 && std::any_of(c.begin() + 25, c.end(), [](float v) { return v != 0.0f; }))
      orders56 += " " + anh_label(ia);
  }
  if (!orders56.empty())
    for (int unit : {UNIT_LISTING, UNIT_CONSOLE})
      warning(st, unit, "CIF GC ORDERS",
              "Gram-Charlier coefficients of orders 5 and 6 the CIF cannot hold (it ends at the fourth order), of atoms:" +
                  orders56,
              "left out of the anharmonic loops; the parameter file keeps them");
  const std::string rule = "#---------------------------------------------#";
  if (anh) {
    std::vector<std::vector<float>> coef, su;
    const auto& idx = st.indices.anhar;
    for (int ia = 1; ia <= h.NANH; ++ia) {
      coef.push_back(printed_anharmonic(st, ia));
      // The s.u. on the printed scale: the coefficients' own conversion.
      std::vector<float> s(static_cast<size_t>(h.MAXANH), 0.0f);
      for (int k = 1; k <= h.MAXANH; ++k) {
        const size_t e = static_cast<size_t>((ia - 1) * h.MAXANH + k - 1);
        s[static_cast<size_t>(k - 1)] = parameter_su(st, var, e < idx.size() ? idx[e] : 0);
      }
      renormanh(st, s, -1, ia);
      s.resize(74, 0.0f);
      su.push_back(s);
    }
    // The model's coefficient of a monomial (h1 h1 h2) stands for every
    // ordering of its indices, the dictionary's tensor element for one:
    // the mixed terms are divided by their number of orderings.
    static const float kOrderings[25] = {1, 1, 1, 3, 3, 3, 3, 3, 3, 6, 1, 1, 1, 4, 4, 6, 12, 6, 4, 12, 12, 4, 4, 6, 4};
    auto rows = [&](size_t from, size_t n) {
      for (int ia = 1; ia <= h.NANH; ++ia) {
        const std::vector<float>& c = coef[static_cast<size_t>(ia - 1)];
        const std::vector<float>& s = su[static_cast<size_t>(ia - 1)];
        std::string row = cmdtext::pad(anh_label(ia), 10);
        for (size_t k = from; k < from + n; ++k) {
          const float v = c[k] / kOrderings[k], e = s[k] / kOrderings[k];
          row += " " + (e != 0.0f ? value_text(v, e, 0) : f.E(v, 9, 2, 0, 1, "Gram-Charlier coefficient"));
        }
        zlib::multiblanks_remove(row);
        f.line(rtrim(row));
      }
    };
    f.lines({"", rule, "#   ANHARMONIC PARAMETERS                     #", rule, "", "loop_ "});
    for (const char* t : {"label", "111", "222", "333", "112", "122", "113", "133", "223", "233", "123"})
      f.line(cmdtext::pad("    _atom_site_anharm_GC_C_" + std::string(t), 34));
    rows(0, 10);
    // The model keeps the fourth-order terms in the dictionary's order.
    if (h.MAXO >= 4) {
      f.lines({"", "loop_ "});
      for (const char* t : {"label", "1111", "2222", "3333", "1112", "1113", "1122", "1123", "1133", "1222", "1223",
                            "1233", "1333", "2223", "2233", "2333"})
        f.line(cmdtext::pad("    _atom_site_anharm_GC_D_" + std::string(t), 34));
      rows(10, 15);
    }
  }
  f.lines({"", rule, "#   MULTIPOLE PARAMETERS                      #", rule, "", "loop_ "});
  static const char* pops[26] = {"Pv",  "P00", "P11", "P1-1", "P10", "P20", "P21", "P2-1", "P22",
                                 "P2-2", "P30", "P31", "P3-1", "P32", "P3-2", "P33", "P3-3", "P40",
                                 "P41", "P4-1", "P42", "P4-2", "P43", "P4-3", "P44", "P4-4"};
  f.line("_atom_rho_multipole_atom_label");
  for (const char* t : pops) f.line(std::string("_atom_rho_multipole_coeff_") + t);
  // LEVEL sets hold one kappa' per order, P00's first: the CIF then names
  // every order up to the hexadecapoles; one kappa' for all orders keeps
  // the single prime1 column.
  const bool level = p.KAPPA_MODE == "LEVEL" && p.NKP2 >= 5;
  f.line("_atom_rho_multipole_kappa");
  if (level)
    for (int l = 0; l <= 4; ++l) f.line("_atom_rho_multipole_kappa_prime" + std::to_string(l));
  else
    f.line("_atom_rho_multipole_kappa_prime1");
  for (int l = 0; l <= 4; ++l) {
    f.line("_atom_rho_multipole_radial_slater_n" + std::to_string(l));
    f.line("_atom_rho_multipole_radial_slater_zeta" + std::to_string(l));
  }
  const Indices& ix = st.indices;
  const int npop = st.param_ref.NPOPAT;
  const ScaFacts& sf = st.scafacts;
  for (int i = 1; i <= p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    const std::array<float, 37> pop = file_populations(st, i);
    const float fac = population_factor(st, i);
    std::vector<std::string> v;
    for (int k = 0; k < 26; ++k) {
      const size_t at = static_cast<size_t>((i - 1) * npop + k);
      const int pos = at < ix.ind_plm.size() ? ix.ind_plm[at] : 0;
      v.push_back(value_text(pop[static_cast<size_t>(k)], fac * parameter_su(st, var, pos), 3));
    }
    const int ks = a.KAPSET;
    float kap = 1.0f, skap = 0.0f;
    std::array<float, 5> kp{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, skp{};
    if (ks >= 1 && ks <= p.NKAPPA) {
      kap = p.KAPA1[static_cast<size_t>(ks - 1)][0];
      const size_t k1 = static_cast<size_t>(ks - 1);
      skap = parameter_su(st, var, k1 < ix.p_kappa1.size() ? ix.p_kappa1[k1] : 0);
      for (size_t l = 0; l < (level ? 5u : 1u); ++l) {
        const size_t k2 = static_cast<size_t>((ks - 1) * std::max(p.NKP2, 1)) + l;
        kp[l] = p.KAPA2[static_cast<size_t>(ks - 1)][l];
        skp[l] = parameter_su(st, var, k2 < ix.p_kappa2.size() ? ix.p_kappa2[k2] : 0);
      }
    }
    const std::string label = static_cast<size_t>(i) <= names.size() ? trim(names[static_cast<size_t>(i - 1)]) : trim(a.NAME);
    auto join = [&](size_t from, size_t n) {
      std::string s;
      for (size_t k = from; k < from + n; ++k) s += (s.empty() ? "" : " ") + v[k];
      return s;
    };
    f.line(label + " " + join(0, 5));
    f.line(join(5, 5));
    f.line(join(10, 7));
    f.line(join(17, 9));
    std::string l5 = value_text(kap, skap, 6);
    for (size_t l = 0; l < (level ? 5u : 1u); ++l) l5 += " " + value_text(kp[l], skp[l], 6);
    const int t = a.CHEMNO - 1;
    for (int l = 0; l <= 4; ++l) {
      int n = 0;
      float z = 0.0f;
      const size_t r = static_cast<size_t>(t) * ScaFacts::NROW + static_cast<size_t>(l + 1);
      if (t >= 0 && t < sf.ntab && r < sf.nxr.size()) {
        n = sf.nxr[r];
        z = sf.zeta[r];
      }
      // A blank between n and zeta: zeta of 10 or more fills its field.
      l5 += " " + trim(f.I(n, 2, "slater n")) + " " + trim(f.F(z, 6, 3, "slater zeta"));
    }
    f.line(l5);
  }
  f.line("");
  f.lines({"loop_ ", "_atom_local_axes_atom_label ", "_atom_local_axes_atom0 ", "_atom_local_axes_ax1 ",
           "_atom_local_axes_atom1 ", "_atom_local_axes_atom2 ", "_atom_local_axes_ax2 "});
  // The row states the model's frame: ax1 keeps the type's prefix (bX of
  // a bisector, -Z or iZ of a left-handed frame, 3Z of a three-atom one),
  // so that the populations are read in the frame they belong to. A
  // three-atom frame's third axis atom has no field in the loop.
  std::string three_atom;
  for (int i = 1; i <= p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    const std::string t = cmdtext::pad(a.AXTYPE, 3);
    const std::string label = static_cast<size_t>(i) <= names.size() ? trim(names[static_cast<size_t>(i - 1)]) : trim(a.NAME);
    const char c0 = t[0];
    if (a.MLEVEL >= 2 && c0 == '3') three_atom += " " + label;
    // Letters as the dictionary writes them; an axis taken away from its
    // atom (a minus before the atom) is the negative axis on that atom.
    auto ax = [](char c, bool away) {
      const int k = decodax(c);
      return std::string(away ? "-" : "") + (k == 0 ? c : "XYZ"[k - 1]);
    };
    const bool blank = trim(t).empty();
    const std::string prefix = c0 == ' ' ? std::string() : std::string(1, c0);
    f.line(or_dot(label) + " " + or_dot(axis_label(st, std::abs(a.AXAT[0]))) + " " +
           (blank ? "." : prefix + ax(t[1], a.AXAT[0] < 0)) + " " + or_dot(label) + " " +
           or_dot(axis_label(st, std::abs(a.AXAT[1]))) + " " + (blank ? "." : ax(t[2], a.AXAT[1] < 0)) + " ");
    // The loop has no symmetry codes: an axis atom taken as an image is
    // named as the atom of the asymmetric unit, which the reader must know.
    if (a.MLEVEL < 2) continue;
    for (size_t k = 0; k < 2; ++k) {
      const std::string code = trim(a.AXSYM[k]);
      const int n = std::abs(a.AXAT[k]);
      if (zlib::is_identity_code(code) || n < 1 || n > p.NATOM) continue;
      warning(st, UNIT_LISTING, "CIF LOCAL AXES",
              "atom " + label + ": axis atom " + axis_label(st, n) + "_SYM" + code +
                  " is a symmetry image; the CIF names " + axis_label(st, n));
    }
  }
  if (!three_atom.empty())
    warning(st, UNIT_LISTING, "CIF LOCAL AXES",
            "three-atom frames, whose third axis atom the local-axes loop has no field for, of atoms:" + three_atom,
            "the parameter file keeps it");
  f.line("");
}

}  // namespace zerna
