// Local-axes selection for one atom, its short contacts, and the comparison
// of an atom's axes with the proposal.
#include "localaxes/local_axes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "Lib/text.h"
#include "localaxes/chemstrings.h"
#include "localaxes/identification.h"
#include "modelview/atom_labels.h"
#include "modelview/connectivity.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "sitesymmetry/crystal_site.h"

namespace zerna {

namespace {

// A second axis atom must make an angle with the first (at the atom) inside
// the axis window (kAxisLow, kAxisHigh); the second-shell search of a
// terminal atom takes the wider terminal window (kTerminalLow,
// kTerminalHigh). Both inclusive.
bool in_window(float a, float low, float high) { return a >= low && a <= high; }

bool is_hydrogen_atom(const AxesContext& cx, int atom) { return zlib::is_hydrogen_isotope(chem_type(cx.params, atom)); }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string rtrim(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string right_adjusted(const std::string& type) {
  std::string t = rtrim(type.substr(0, std::min<size_t>(3, type.size())));
  t.insert(0, 3 - t.size(), ' ');
  return t;
}

// The first contact of `contacts` that is not skipped and passes `accept`.
template <class Skip, class Accept>
int first_contact(const std::vector<int>& contacts, size_t from, Skip skip, Accept accept, size_t* at = nullptr) {
  for (size_t k = from; k < contacts.size(); ++k) {
    const int c = contacts[k];
    if (c == 0) break;
    if (skip(c) || !accept(c)) continue;
    if (at) *at = k;
    return c;
  }
  return 0;
}

}  // namespace

int disorder_part(AxesContext& cx, int e) {
  const int a = unique_atom(cx, e);
  const Disorder* d = cx.disorder;
  return d && a >= 1 && static_cast<size_t>(a) <= d->IDISOR.size() ? d->IDISOR[static_cast<size_t>(a - 1)] : 0;
}

void keep_one_part_partners(AxesContext& cx, Connectivity& t) {
  if (!cx.disorder) return;
  for (int i = 1; i <= t.natoms_ext && static_cast<size_t>(i) <= t.bond.size(); ++i) {
    if (disorder_part(cx, i) != 0) continue;
    const int m = bond_count(t, i);
    int major = 0;
    float major_occ = 0.0f;
    bool several = false;
    for (int k = 1; k <= m; ++k) {
      const int e = bond_partner(t, i, k);
      const int p = disorder_part(cx, e);
      if (p == 0) continue;
      const int a = unique_atom(cx, e);
      const float occ = a >= 1 && a <= cx.params.NATOM ? cx.params.ATOME[static_cast<size_t>(a - 1)].OCC : 0.0f;
      if (major != 0 && p != major) several = true;
      if (major == 0 || occ > major_occ || (occ == major_occ && p < major)) {
        major = p;
        major_occ = occ;
      }
    }
    if (!several) continue;
    drop_partners(cx, t, i, [&](int e) {
      const int p = disorder_part(cx, e);
      return p != 0 && p != major;
    });
  }
}

int drop_partners(AxesContext& cx, Connectivity& t, int i, const std::function<bool(int)>& drop) {
  const size_t ii = static_cast<size_t>(i - 1);
  const int m = bond_count(t, i);
  BondSlots& b = t.bond[ii];
  BondSlots& z = t.bondchemz[ii];
  int kept = 0;
  for (int k = 0; k < m; ++k) {
    const int e = b[static_cast<size_t>(k)];
    if (drop(e)) {
      const int a = unique_atom(cx, e);
      const std::string el =
          a >= 1 && a <= cx.params.NATOM ? zlib::fit_width(cx.params.ATOME[static_cast<size_t>(a - 1)].CHEM, 2) : "  ";
      if (zlib::is_hydrogen_isotope(el)) --t.nbond_h[ii];
      else if (el == "C ") --t.nbond_c[ii];
      else if (el == "N ") --t.nbond_n[ii];
      else if (el == "O ") --t.nbond_o[ii];
      continue;
    }
    b[static_cast<size_t>(kept)] = e;
    z[static_cast<size_t>(kept)] = z[static_cast<size_t>(k)];
    ++kept;
  }
  if (kept == m) return 0;
  for (int k = kept; k < m; ++k) {
    b[static_cast<size_t>(k)] = 0;
    z[static_cast<size_t>(k)] = 0;
  }
  t.nbonds[ii] = kept;
  // The key lists the partners' atomic numbers heaviest first, as the
  // slots are ordered.
  if (ii < t.envatom.size() && !t.envatom[ii].empty()) {
    std::vector<int> zs(z.begin(), z.begin() + kept);
    std::stable_sort(zs.begin(), zs.end(), [](int x, int y) { return x > y; });
    std::string key;
    for (int v : zs) key += fio::fmt_i(v, 2, 2);
    t.envatom[ii] = key.substr(0, std::min<size_t>(20, key.size()));
  }
  return m - kept;
}

std::vector<int> atom_contact(AxesContext& cx, int iat, int n) {
  // Distances between the stored positions, not to the nearest image: a
  // contact enters the axes definition as the atom itself (no symmetry
  // code), so its distance is measured to that atom.
  const int natom = cx.params.NATOM;
  std::vector<int> idx(static_cast<size_t>(std::max(natom, 0)));
  std::iota(idx.begin(), idx.end(), 1);
  std::vector<float> d(idx.size());
  for (size_t k = 0; k < idx.size(); ++k) d[k] = idx[k] == iat ? 0.0f : dist(cx, iat, idx[k]);
  std::stable_sort(idx.begin(), idx.end(), [&d](int a, int b) { return d[static_cast<size_t>(a - 1)] < d[static_cast<size_t>(b - 1)]; });
  const int take = std::max(0, std::min(n, natom - 1));
  if (idx.empty()) return {};
  return std::vector<int>(idx.begin() + 1, idx.begin() + 1 + take);
}

void local_axes_calc(AxesContext& cx, int iat, int& iax1, int& iax2, int& iax3, std::string& axtype,
                     std::string& symlabel, float tol_dist, float tol_angle, float tol_vol, const Connectivity* bondtab) {
  const Connectivity& t = bondtab ? *bondtab : cx.bonds();
  // The partners of one disorder alternative: the atom's own part, or for
  // an ordered atom the first part met, as the environment strings see it.
  const int listed = bond_count(t, iat);
  std::vector<int> kept, slots;
  for (int k = 1; k <= std::min(listed, kMaxBonds); ++k) {
    kept.push_back(bond_partner(t, iat, k));
    slots.push_back(k);
  }
  const size_t before = kept.size();
  keep_one_alternative(cx, disorder_group(cx, iat), kept, slots);
  const int m = listed - static_cast<int>(before - kept.size());
  int nb[kMaxBonds];
  for (size_t k = 0; k < static_cast<size_t>(kMaxBonds); ++k) nb[k] = k < kept.size() ? kept[k] : 0;
  iax3 = 0;
  iax1 = nb[0];
  iax2 = nb[1];
  axtype = "bZX";
  symlabel = "1       ";
  cx.sink.check(fio::free_line({"atom number & #bonds", iat, m}));
  auto angle_at = [&](int a, int b) { return angle_nowarn(cx, a, iat, b); };
  // An entry of another disorder part than the atom's is never one of its
  // axis atoms: the two parts are alternatives, not neighbours.
  const int own_part = disorder_part(cx, iat);
  auto other_part = [&](int e) {
    const int p = disorder_part(cx, e);
    return own_part != 0 && p != 0 && p != own_part;
  };
  auto not_self_or_h = [&](int c) { return c == iat || is_hydrogen_atom(cx, c) || other_part(c); };

  if (m == 0) {
    const std::vector<int> contacts = atom_contact(cx, iat, cx.params.NATOM - 1);
    size_t at = 0;
    const int first = first_contact(contacts, 0, not_self_or_h, [](int) { return true; }, &at);
    if (first == 0) return;
    iax1 = first;
    const int second = first_contact(contacts, at + 1, not_self_or_h,
                                     [&](int c) { return in_window(angle_at(iax1, c), kAxisLow, kAxisHigh); });
    if (second != 0) iax2 = second;
    return;
  }

  if (m == 1) {
    identbond1(cx, iat, nb, axtype, symlabel, iax1);
    const int b = iax1;
    const bool virtual_atom = chem_type(cx.params, iat) == "Q   ";
    auto second_axis_atom = [&]() {
      for (int k = 1; k <= bond_count(t, b); ++k) {
        const int c = bond_partner(t, b, k);
        if (c == iat || other_part(c)) continue;
        if (virtual_atom || in_window(angle_at(b, c), kTerminalLow, kTerminalHigh)) return c;
      }
      const std::vector<int> contacts = atom_contact(cx, iat, cx.params.NATOM - 1);
      return first_contact(
          contacts, 0, [&](int x) { return x == b || not_self_or_h(x); },
          [&](int x) { return in_window(angle_at(b, x), kAxisLow, kAxisHigh); });
    };
    const int c = second_axis_atom();
    if (c != 0) iax2 = c;
    // The partner's neighbour elements alone do not make the three-fold.
    if (symlabel.compare(0, 4, "3z  ") == 0)
      terminal_threefold(cx, iat, b, iax2, iax3, axtype, symlabel, tol_dist, tol_angle);
    return;
  }

  if (m == 2) {
    int order[2] = {nb[0], nb[1]};
    int found = 0;
    ident2bond2(cx, iat, nb, axtype, symlabel, found, order, tol_dist, tol_angle);
    if (found == 0) ident0bond2(cx, iat, nb, axtype, symlabel, order, tol_angle);
    iax1 = order[0];
    iax2 = order[1];
    if (in_window(angle_at(iax1, iax2), kAxisLow, kAxisHigh)) return;
    // Nearly collinear partners: another second direction.
    [&]() {
      for (int k = 1; k <= bond_count(t, iax2); ++k) {
        const int c = bond_partner(t, iax2, k);
        if (c != iat && !other_part(c) && in_window(angle_at(iax1, c), kAxisLow, kAxisHigh)) {
          iax2 = c;
          return;
        }
      }
      for (int k = 1; k <= bond_count(t, iax1); ++k) {
        const int c = bond_partner(t, iax1, k);
        if (c != iat && !other_part(c) && in_window(angle_at(iax2, c), kAxisLow, kAxisHigh)) {
          iax1 = iax2;
          iax2 = c;
          return;
        }
      }
      const std::vector<int> contacts = atom_contact(cx, iat, cx.params.NATOM - 1);
      const int c = first_contact(
          contacts, 0, [&](int x) { return x == iax1 || x == iax2 || not_self_or_h(x); },
          [&](int x) { return in_window(angle_at(iax1, x), kAxisLow, kAxisHigh); });
      if (c != 0) iax2 = c;
    }();
    // The members judge a line by its two partners alone; what lies beyond
    // them decides the symmetry about it.
    if (axtype == " ZX") linear_second_shell(cx, t, iat, iax1, iax2, symlabel, tol_dist, tol_angle);
    return;
  }

  if (m > 6 || m < 0) {
    const std::string res = rtrim(cx.params.ATOME[static_cast<size_t>(iat - 1)].RESNAM);
    if (res != "HOH" && res != "WAT")
      cx.sink.warning("", fullatom(cx.params, iat) + " atom has ",
                      fio::free_line({m}) + " bonds : axes & symmetry are not optimized ");
    return;
  }

  // Three to six partners: the members, largest group first.
  int order[6] = {nb[0], nb[1], nb[2], nb[3], nb[4], nb[5]};
  int found = 0;
  const char* three_atom_type = "3ZX";
  if (m == 3) {
    ident3bond3(cx, iat, nb, axtype, symlabel, found, order, tol_dist, tol_angle, tol_vol);
    if (!found) ident2bond3(cx, iat, nb, axtype, symlabel, found, order, tol_dist, tol_angle, tol_vol);
    if (!found) ident0bond3(cx, iat, nb, axtype, symlabel, order, tol_vol);
    found = 1;
  } else {
    static IdentMember* const k4[] = {ident4bond4, ident3bond4, ident2bond4, ident1bond4};
    static IdentMember* const k5[] = {ident5bond5, ident4bond5, ident3bond5, ident2bond5};
    static IdentMember* const k6[] = {ident6bond6, ident5bond6, ident4bond6, ident3bond6, ident2bond6};
    IdentMember* const* chain = m == 4 ? k4 : m == 5 ? k5 : k6;
    const int nchain = m == 4 ? 4 : m == 5 ? 4 : 5;
    three_atom_type = m == 4 ? "3BZ" : m == 5 ? "3ZB" : "3ZX";
    for (int k = 0; k < nchain && !found; ++k)
      chain[k](cx, iat, nb, axtype, symlabel, found, order, tol_dist, tol_angle, tol_vol);
  }
  if (!found) {
    axtype = "bZX";
    symlabel = "1       ";
    order[0] = nb[0];
    order[1] = nb[1];
  }
  iax1 = order[0];
  iax2 = order[1];
  if (upper(axtype) == three_atom_type) iax3 = order[2];
}

namespace {

// The comparison of local_axes_compare, whatever the partner count, and
// what its report needs.
struct AxesComparison {
  int o[3] = {0, 0, 0}, u[3] = {0, 0, 0};
  std::string c[3], cur, prop;
  int same = 0;
};

AxesComparison compare_axes(AxesContext& cx, int iat, int iax1, int iax2, int iax3, const std::string& axtype,
                            float tol) {
  AxesComparison r;
  const Params& p = cx.params;
  int (&o)[3] = r.o;
  int (&u)[3] = r.u;
  std::string (&c)[3] = r.c;
  const AtomRec& a = p.ATOME[static_cast<size_t>(iat - 1)];
  for (int k = 0; k < 3; ++k) o[k] = a.AXAT[static_cast<size_t>(k)];
  const int e[3] = {iax1, iax2, iax3};
  bool f[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = unique_atom(cx, e[k]);
    c[k] = ibcent_sym(cx, e[k]);
    f[k] = o[k] == u[k] && zlib::copy_code(a.AXSYM[k]) == zlib::copy_code(c[k]);
  }
  const std::string& cur = r.cur = right_adjusted(a.AXTYPE);
  const std::string& prop = r.prop = right_adjusted(axtype);
  bool ft = upper(prop) == upper(cur);
  if (!ft && upper(prop.substr(1)) == upper(cur.substr(1))) {
    const char pc = static_cast<char>(std::tolower(static_cast<unsigned char>(prop[0])));
    const char cc = static_cast<char>(std::tolower(static_cast<unsigned char>(cur[0])));
    ft = (pc == 'b' && (cc == 'm' || cc == 'n')) || (pc == ' ' && cc == '-');
  }
  auto chem = [&](int atom) { return chemistry_type(p, std::abs(atom)); };
  auto hyd = [&](int atom) { return chem(atom) == "H   "; };
  for (int k = 0; k < 2; ++k)
    if (hyd(o[k]) && hyd(u[k])) f[k] = true;
  if (o[2] != 0 && iax3 != 0 && hyd(o[2]) && hyd(u[2])) f[2] = true;
  const float d1 = dist_nowarn(cx, iat, iax1), d2 = dist_nowarn(cx, iat, iax2);
  // Two alike axis atoms at the same distance given in the other order.
  if (o[0] == u[1] && o[1] == u[0] && chem(u[0]) == chem(u[1]) && std::fabs(d1 - d2) <= tol) f[0] = f[1] = true;
  // Alike axis atoms at the distances of the current ones (those taken as
  // atoms of the asymmetric unit).
  if (chem(u[0]) == chem(u[1]) && chem(u[0]) == chem(o[0]) && chem(u[0]) == chem(o[1]) &&
      std::fabs(d1 - dist_nowarn(cx, iat, o[0])) <= tol && std::fabs(d2 - dist_nowarn(cx, iat, o[1])) <= tol)
    f[0] = f[1] = true;
  // The first axis atom the proposed one and the second an alike atom at
  // the distances of the proposed one from the atom and from the first:
  // two equal candidates (the images of one atom about an axis of
  // symmetry through the first, say), of which the rounding of the
  // coordinates picks one.
  if (f[0] && !f[1] && o[1] != 0 && e[0] != 0 && e[1] != 0 && chem(o[1]) == chem(u[1])) {
    Vec3f cur{}, prop{}, first{};
    const Vec3f at{a.XYZ[0], a.XYZ[1], a.XYZ[2]};
    if (atom_position(cx, o[1], a.AXSYM[1], cur) && entry_position(cx, e[1], prop) && entry_position(cx, e[0], first)) {
      auto length = [&](const Vec3f& x, const Vec3f& y) {
        return normeg(cx.cell.GDIRECT, {x[0] - y[0], x[1] - y[1], x[2] - y[2]});
      };
      if (std::fabs(length(at, cur) - length(at, prop)) <= tol && std::fabs(length(first, cur) - length(first, prop)) <= tol)
        f[1] = true;
    }
  }
  // The same atom at another code that an operator of the atom's own site
  // brings onto the proposed one: the frames differ by a symmetry of the
  // site, and so do not the multipoles it allows.
  std::vector<SpaceOp> site;
  bool site_known = false;
  for (int k = 0; k < 3; ++k) {
    if (f[k] || o[k] == 0 || o[k] != u[k] || e[k] == 0) continue;
    if (!site_known) {
      site = site_operators(space_group_ops(cx.symm), cx.cell.GDIRECT, {a.XYZ[0], a.XYZ[1], a.XYZ[2]});
      site_known = true;
    }
    Vec3f cur{}, prop{};
    if (site.size() <= 1 || !atom_position(cx, o[k], a.AXSYM[k], cur) || !entry_position(cx, e[k], prop)) continue;
    for (const SpaceOp& g : site) {
      float d2 = 0.0f;
      Vec3f d{};
      for (size_t i = 0; i < 3; ++i) {
        double v = g.t[i];
        for (size_t j = 0; j < 3; ++j) v += g.R[i][j] * cur[j];
        d[i] = static_cast<float>(v) - prop[i];
      }
      d2 = gdot(cx.cell.GDIRECT, d, d);
      if (d2 < 1e-4f) {
        f[k] = true;
        break;
      }
    }
  }
  if (a.MLEVEL < 3) f[1] = true;
  r.same = f[0] && f[1] && f[2] && ft ? 1 : 0;
  return r;
}

}  // namespace

void local_axes_compare(AxesContext& cx, int iat, int iax1, int iax2, int iax3, const std::string& axtype, int& same,
                        float tol) {
  same = 0;
  const Params& p = cx.params;
  if (iat < 1 || static_cast<size_t>(iat) > p.ATOME.size()) return;
  if (bond_count(cx.bonds(), iat) > 6) return;
  const AxesComparison r = compare_axes(cx, iat, iax1, iax2, iax3, axtype, tol);
  same = r.same;
  const AtomRec& a = p.ATOME[static_cast<size_t>(iat - 1)];
  if (same || chem_type(p, iat) == "Q   " || a.MLEVEL < 2) return;
  const int(&o)[3] = r.o;
  const int(&u)[3] = r.u;
  const std::string(&c)[3] = r.c;
  const std::string& cur = r.cur;
  const std::string& prop = r.prop;

  cx.sink.warning("Local Axes for atom:" + rtrim(fullatom(p, iat)) + "  are not standard/optimal", "", "");
  auto name = [&](int atom) {
    const int n = std::abs(atom);
    return n >= 1 && static_cast<size_t>(n) <= p.ATOME.size() ? rtrim(p.ATOME[static_cast<size_t>(n - 1)].NAME)
                                                              : std::string();
  };
  auto proposed = [&](int k) {
    const std::string code = zlib::copy_code(c[k]);
    return code.empty() ? name(u[k]) : name(u[k]) + "_SYM" + rtrim(c[k]);
  };
  std::string line;
  if (u[1] < 1 || u[1] > p.NATOM) {
    line = "Input Molecular file: " + cur + " ";
    for (int k = 0; k < 3; ++k)
      line += (o[k] == 0 ? std::string() : name(o[k])) + " " + (o[k] == 0 ? std::string() : rtrim(a.AXSYM[k])) + " ";
    line += " calculated:  " + prop + "  " + proposed(0) + " " + " atom_for_axis2_not_defined";
  } else {
    auto current = [&](int k) {
      std::string code = a.AXSYM[k];
      const std::string head = blank(code) ? "     " : "_sym ";
      code.resize(8, ' ');
      return head + (k == 2 ? rtrim(code) : code);
    };
    line = "Input molecular file:  " + cur + " " + name(o[0]) + " " + current(0) + " " + name(o[1]) + " " + current(1) +
           " " + name(o[2]) + " " + current(2) + " " + " Calculated:  " + prop + "  " + proposed(0) + " " +
           proposed(1) + " " + (iax3 == 0 ? std::string() : proposed(2));
  }
  if (line.size() > 200) line.resize(200);
  cx.sink.listing(rtrim(line));
}

void local_axes_compare_site(AxesContext& cx, int iat, int iax1, int iax2, int iax3, const std::string& axtype,
                             bool site_frame, int& same, float tol) {
  local_axes_compare(cx, iat, iax1, iax2, iax3, axtype, same, tol);
  if (same != 0 || !site_frame || iat < 1 || static_cast<size_t>(iat) > cx.params.ATOME.size()) return;
  if (bond_count(cx.bonds(), iat) > 6) same = compare_axes(cx, iat, iax1, iax2, iax3, axtype, tol).same;
}

}  // namespace zerna
