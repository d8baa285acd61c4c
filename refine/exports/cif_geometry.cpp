// Geometry items of the CIF: special details, and the bond, angle, torsion
// and hydrogen-bond loops with their site-symmetry codes; the analyses the
// summary file appends.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "commands/cmd_text.h"
#include "exports/cif_atoms.h"
#include "exports/cif_numbers.h"
#include "exports/symmetry_cards.h"
#include "geometry/connectivity.h"
#include "geometry/covariance.h"
#include "geometry/displacement_analysis.h"
#include "geometry/geom_common.h"
#include "geometry/geom_listings.h"
#include "geometry/hbonds.h"
#include "geometry/rigid_listings.h"
#include "model/symmetry.h"
#include "exports/cif_parts.h"
#include "exports/export_file.h"
#include "state/zerna_state.h"

namespace zerna {

std::string sym_for_cif(const ZernaState& st, const std::string& code_in) {
  // One spelling: a digit 0 is no shift, not five cells down.
  const std::string code = zlib::canonical_ortep_code(code_in);
  if (code == "." || zlib::is_identity_code(code))
    return cmdtext::pad(" .", 9);
  const SymmModule& sy = st.symmmodule;
  int digits[3] = {5, 5, 5};
  for (int k = 0; k < 3 && k < static_cast<int>(code.size()); ++k)
    if (code[static_cast<size_t>(k)] >= '0' && code[static_cast<size_t>(k)] <= '9') digits[k] = code[static_cast<size_t>(k)] - '0';
  long long m = 1;
  if (code.size() >= 5) fio::read_int_field(code.substr(3, 2), m);
  const bool inverted = m > 50;
  if (inverted) m -= 50;
  if (m < 1) m = 1;
  // Centring: the suffix names the lattice translation (A, B, C, I; the F
  // faces by A, B, C; R1, R2); a "-" suffix is the same translation less
  // a whole cell, which the translation digits take up.
  const char lat = sy.LATTICE.empty() ? 'P' : sy.LATTICE[0];
  const std::vector<std::array<float, 3>> shifts = centring_shifts(lat);
  const std::string suffix = code.size() > 5 ? cmdtext::trim(code.substr(5)) : std::string();
  int shift = -1;
  float sign = 1.0f;
  if (!suffix.empty() && !shifts.empty()) {
    sign = suffix[0] == '-' ? -1.0f : 1.0f;
    const std::string w = suffix.substr(1);
    shift = 0;
    if (lat == 'F') shift = w == "B" ? 1 : w == "C" ? 2 : 0;
    if (lat == 'R') shift = w == "R2" ? 1 : 0;
  }
  const int ncent = sy.CENTRO != 0 ? 2 : 1;
  const int nshift = static_cast<int>(shifts.size());
  int block = inverted ? 1 : 0;
  if (shift >= 0) {
    if (lat == 'R' || lat == 'F')
      block = ncent + (inverted ? nshift : 0) + shift;
    else
      block = ncent + shift * ncent + (inverted ? 1 : 0);
  }
  const long long n = static_cast<long long>(block) * sy.NSYM + m;
  std::string t;
  const size_t op = static_cast<size_t>(std::min<long long>(m, SymmModule::kMaxCards) - 1);
  for (int k = 0; k < 3; ++k) {
    const float s = shift >= 0 ? shifts[static_cast<size_t>(shift)][static_cast<size_t>(k)] : 0.0f;
    // The row's card shows its translation t + s less whole cells (1/2-x
    // plus the I centring is written -x+1): those cells go to the digits.
    const float row_t = (m <= sy.NSYM ? sy.TRAN_SYM[op][static_cast<size_t>(k)] : 0.0f) + s;
    const long cells = std::lround(static_cast<double>(row_t) - card_translation(row_t));
    // Translation of the code less that of the loop's row: digits - 5 + (sign - 1) s + cells.
    t += std::to_string(digits[k] + static_cast<int>(std::lround((sign - 1.0f) * s)) + static_cast<int>(cells));
  }
  return cmdtext::pad(fio::fmt_i(n, 2) + "_" + t, 9);
}

namespace {

bool stored_position(const std::string& code) {
  return zlib::is_identity_code(code);
}

// Partners bonded to these elements are listed from both ends.
bool listed_both_ways(const std::string& chem) {
  const std::string c = cmdtext::pad(chem, 2);
  return c == "Li" || c == "Na" || c == "Rb" || c == "Cs" || c[0] == 'K';
}

// The bond from i to atom u under `code` stands in u's row as well when u
// has a partner i under the inverse operation: the image of i under that
// partner's code is carried back onto i by `code`.
bool listed_from_partner(ZernaState& st, const Connectivity& c, int i, int u, const std::string& code) {
  Mat3f R{};
  std::array<float, 3> t{};
  int status = 0;
  decodesym(st, code, R, t, status);
  const auto& xi = st.params.ATOME[static_cast<size_t>(i - 1)].XYZ;
  const int nb = c.nbonds[static_cast<size_t>(u - 1)];
  for (int k = 0; k < nb && k < kMaxBonds; ++k) {
    const int e = c.bond[static_cast<size_t>(u - 1)][static_cast<size_t>(k)];
    if (e <= 0) break;
    if (c.equiv[static_cast<size_t>(e - 1)] != i) continue;
    const std::string back = c.ibcent[static_cast<size_t>(e - 1)];
    if (stored_position(back)) continue;
    std::array<float, 3> y{};
    symatoxyz(st, back, i, y);
    bool same = true;
    for (size_t r = 0; r < 3; ++r) {
      const float z = R[r][0] * y[0] + R[r][1] * y[1] + R[r][2] * y[2] + t[r];
      same = same && std::fabs(z - xi[r]) < 1.0e-4f;
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

void dist_cif(ZernaState& st, std::ostream& out) {
  st.io.to_check(fio::free_line({"Starting Subroutine DIST_CIF"}));
  st.io.to_listing("");
  st.io.to_listing("ANALYSIS OF BOND DISTANCES");
  const Connectivity& c = molec(st);
  const auto& labels = st.exports.cifparam.atom_names;
  const size_t W = static_cast<size_t>(st.exports.cifparam.nd + 6);
  const Params& p = st.params;
  const std::vector<int> carrier = riding_carriers(st);
  for (int i = 1; i <= p.NATOM && i <= c.natoms_ext; ++i) {
    const int nb = c.nbonds[static_cast<size_t>(i - 1)];
    for (int k = 0; k < nb && k < kMaxBonds; ++k) {
      const int e = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
      if (e <= 0) break;
      const int u = c.equiv[static_cast<size_t>(e - 1)];
      if (u < 1 || u > p.NATOM) continue;
      const bool both_ways = listed_both_ways(p.ATOME[static_cast<size_t>(u - 1)].CHEM);
      if (e < i && !both_ways && entry_lists(c, e, i)) continue;
      const std::string code = c.ibcent[static_cast<size_t>(e - 1)];
      // A bond to a symmetry copy of a lower atom is that atom's bond to a
      // copy of this one: one row, from the lower atom.
      if (u < i && !both_ways && !stored_position(code) && listed_from_partner(st, c, i, u, code)) continue;
      float d = 0.0f, sig = 0.0f;
      std::string sym = cmdtext::pad(" .", 9);
      if (stored_position(code)) {
        dist_sig(st, i, u, d, sig);
        if (constrained_pair(carrier, i, u)) sig = 0.0f;  // the constraint holds it: no s.u.
      } else {
        dist_sig_sym(st, i, u, code, d, sig);
        sym = sym_for_cif(st, code);
      }
      std::string l1 = labels[static_cast<size_t>(i - 1)], l2 = labels[static_cast<size_t>(u - 1)];
      // A hydrogen named H alone comes second; a symmetry copy keeps its place
      // (its site symmetry belongs to the second label).
      if (cmdtext::trim(p.ATOME[static_cast<size_t>(i - 1)].NAME) == "H" && stored_position(code)) std::swap(l1, l2);
      int nn2 = 5;
      const std::string text = cmdtext::trim(sig_cif_nn12(d, sig, 3, nn2, 14));
      out << cmdtext::pad(l1, W) << ' ' << cmdtext::pad(l2, W) << ' ' << text << ' ' << sym << ' ' << " ? " << '\n';
    }
  }
  st.io.to_check(fio::free_line({"Done Subroutine DIST_CIF"}));
}

void anglcif(ZernaState& st, std::ostream& out) {
  st.io.to_check(fio::free_line({"Starting Subroutine ANGLCIF "}));
  const Connectivity& c = molec(st);
  const auto& labels = st.exports.cifparam.atom_names;
  const int nd = st.exports.cifparam.nd;
  const size_t w = static_cast<size_t>(nd > 0 ? nd + 5 : 5);
  const Params& p = st.params;
  const bool ls = st.options.METHOD == "LS";
  for (int i = 1; i <= p.NATOM && i <= c.natoms_ext; ++i) {
    const int nb = std::min(c.nbonds[static_cast<size_t>(i - 1)], kMaxBonds);
    if (nb <= 1) continue;
    for (int j = 0; j < nb; ++j)
      for (int k = j + 1; k < nb; ++k) {
        const int a = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(j)];
        const int b = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
        if (a <= 0 || b <= 0) continue;
        const std::string ca = c.ibcent[static_cast<size_t>(a - 1)], cb = c.ibcent[static_cast<size_t>(b - 1)];
        const bool sa = stored_position(ca), sb = stored_position(cb);
        // Every pair at every central atom: an angle is listed once by its
        // vertex, whatever the numbers of its outer atoms.
        const int ua = c.equiv[static_cast<size_t>(a - 1)], ub = c.equiv[static_cast<size_t>(b - 1)];
        if (ua < 1 || ub < 1 || ua > p.NATOM || ub > p.NATOM) continue;
        // Two alternative positions never meet: the listing's rule.
        if (!same_conformation(st, ua, ub)) continue;
        // Nor do two atoms on one site (H and D of a hydroxyl): 0 degrees.
        if (entries_share_site(st, a, b)) continue;
        float ang = 0.0f, sig = 0.0f;
        if (sa && sb)
          get_sig_angl(st, ua, i, ub, "", ang, sig);
        else if (sa)
          get_sig_angl(st, ua, i, ub, cb, ang, sig);
        else if (sb)
          get_sig_angl(st, ub, i, ua, ca, ang, sig);
        else
          get_sig_angl_2sym(st, ua, i, ub, ca, cb, ang, sig);
        // The uncertainty as the propagation gives it.
        if (!ls) sig = 0.0f;
        int nn2 = 3;
        std::string text = cmdtext::trim(sig_cif_nn12(ang, sig, 5, nn2, 13));
        if (text.size() > 12) text.resize(12);
        const std::string ta = sa ? cmdtext::pad(" .", 9) : sym_for_cif(st, ca);
        const std::string tb = sb ? cmdtext::pad(" .", 9) : sym_for_cif(st, cb);
        out << cmdtext::pad(labels[static_cast<size_t>(ua - 1)], w) << ' ' << cmdtext::pad(labels[static_cast<size_t>(i - 1)], w)
            << ' ' << cmdtext::pad(labels[static_cast<size_t>(ub - 1)], w) << "  " << std::string(12 - text.size(), ' ') << text
            << "  " << ta.substr(0, 8) << ". " << tb.substr(0, 8) << " ? " << '\n';
      }
  }
  st.io.to_check(fio::free_line({"Done   Subroutine ANGLCIF "}));
}

namespace {

// A loop with its rows; a loop without rows is left out (a CIF loop needs
// values), a comment says so.
void loop(ExportFile& f, std::initializer_list<std::string_view> tags, const std::string& rows, const char* what) {
  f.line("");
  if (rows.empty()) {
    f.line(std::string("# no ") + what);
    return;
  }
  f.line("loop_");
  f.lines(tags);
  std::istringstream in(rows);
  std::string l;
  while (std::getline(in, l)) f.line(l);
}

CifRowContext row_context(ZernaState& st, std::ostream* os) {
  CifRowContext ctx;
  ctx.os = os;
  ctx.labels = st.exports.cifparam.atom_names;
  ctx.sig_cif_nn12 = [](float v, float su, int nn1, int& nn2) { return sig_cif_nn12(v, su, nn1, nn2); };
  ctx.sym_for_cif = [&st](const std::string& code) { return sym_for_cif(st, code); };
  ctx.constrained = [carrier = riding_carriers(st)](int a, int b) { return constrained_pair(carrier, a, b); };
  return ctx;
}

}  // namespace

void cif_geometry_loops(ZernaState& st, ExportFile& f) {
  f.line("");
  f.lines({"_geom_special_details                ", ";                                    ",
           ";                                    "});
  std::ostringstream bonds, angles, torsions, hbonds;
  dist_cif(st, bonds);
  loop(f, {"_geom_bond_atom_site_label_1         ", "_geom_bond_atom_site_label_2         ",
           "_geom_bond_distance                  ", "_geom_bond_site_symmetry_2           ",
           "_geom_bond_publ_flag                 "},
       bonds.str(), "bonds");
  anglcif(st, angles);
  loop(f, {"_geom_angle_atom_site_label_1        ", "_geom_angle_atom_site_label_2        ",
           "_geom_angle_atom_site_label_3        ", "_geom_angle                          ",
           "_geom_angle_site_symmetry_1          ", "_geom_angle_site_symmetry_2          ",
           "_geom_angle_site_symmetry_3          ", "_geom_angle_publ_flag                "},
       angles.str(), "bond angles");
  const CifRowContext tctx = row_context(st, &torsions);
  write_dihe(st, "  ", 88, &tctx);
  loop(f, {"_geom_torsion_atom_site_label_1      ", "_geom_torsion_atom_site_label_2      ",
           "_geom_torsion_atom_site_label_3      ", "_geom_torsion_atom_site_label_4      ",
           "_geom_torsion_site_symmetry_1        ", "_geom_torsion_site_symmetry_2        ",
           "_geom_torsion_site_symmetry_3        ", "_geom_torsion_site_symmetry_4        ",
           "_geom_torsion                        ", "_geom_torsion_publ_flag              "},
       torsions.str(), "torsion angles");
  const CifRowContext hctx = row_context(st, &hbonds);
  writehbon(st, 88, "  ", &hctx);
  loop(f, {"_geom_hbond_atom_site_label_D        ", "_geom_hbond_atom_site_label_H        ",
           "_geom_hbond_atom_site_label_A        ", "_geom_hbond_distance_DH              ",
           "_geom_hbond_distance_HA              ", "_geom_hbond_distance_DA              ",
           "_geom_hbond_angle_DHA                ", "_geom_hbond_site_symmetry_H          ",
           "_geom_hbond_site_symmetry_A          "},
       hbonds.str(), "hydrogen bonds");
}

void list_analyses(ZernaState& st, ExportFile& f) {
  f.stream().flush();
  eigenuij(st, &f.stream());
  rigbsig(st, &f.stream());
}

}  // namespace zerna
