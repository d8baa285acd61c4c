// Model atoms described in the databank's own terms (chemical type, bonds,
// first shell, axes, chirality volume, sorted distance and angle tables), so
// that an atom and a databank type are compared field by field; and the
// printable names of atoms and types.
#include <algorithm>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/sorting.h"
#include "Lib/text.h"
#include "databank/databank.h"
#include "localaxes/chemstrings.h"
#include "model/atom_lookup.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "sitesymmetry/volrat.h"
#include "state/zerna_state.h"

namespace zerna {

std::string element_symbol(int z) {
  if (z < 0 || z > zlib::MendelModule::nchem) return "??";
  if (z == 0) return "Q ";
  return std::string(zlib::mendelmodule.mendel[static_cast<size_t>(z)]);
}

namespace {

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

// First two characters of the chemical type of atom n (blank for a dummy or
// no atom).
std::string chem2(const ZernaState& st, int n) {
  if (n < 1 || n > st.params.NATOM) return "  ";
  return zlib::fit_width(st.params.ATOME[static_cast<size_t>(n - 1)].CHEM, 2);
}

}  // namespace

void init_testedatom(ZernaState& st, int n) {
  st.torva2.testedAtom.clear();
  st.torva2.tested_entry.clear();
  st.torva2.dfs_atom = 0;
  if (n > 0) st.torva2.testedAtom.assign(static_cast<size_t>(n), AtypeRecord());
}

void build_testedatom(ZernaState& st, AxesContext& cx, int k, int i) {
  AtypeRecord& e = st.torva2.testedAtom[static_cast<size_t>(k - 1)];
  e = AtypeRecord();
  std::vector<int32_t>& hint = st.torva2.tested_entry;
  if (hint.size() <= static_cast<size_t>(i)) hint.resize(static_cast<size_t>(i) + 1, 0);
  const int h = hint[static_cast<size_t>(i)];
  const auto& all = st.torva2.testedAtom;
  if (h < 1 || h > k || static_cast<size_t>(h) > all.size() || all[static_cast<size_t>(h - 1)].atype_index != i ||
      h == k)
    hint[static_cast<size_t>(i)] = k;
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
  e.atype_index = i;
  e.atype_name = zlib::fit_width(rtrim(a.NAME) + fio::fmt_i(a.NRES, 10), 10);
  e.chemat = zlib::fit_width(a.CHEM, 2);
  e.axes = zlib::fit_width(a.AXTYPE, 3);
  e.ax = chem2(st, a.AXAT[0]);
  e.ay = chem2(st, a.AXAT[1]);
  e.symplm = zlib::fit_width(a.SITESYM, 4);

  // Bonds to one disorder alternative only, as the environment string
  // sees them: an ordered atom beside a group in two parts has the bonds of
  // one part, not of both.
  const Connectivity& c = st.bondsmol.molec_virt;
  const int nall = bond_count(c, i);
  std::vector<int> walk(1, i), depth(1, 0);
  for (int j = 1; j <= nall; ++j) {
    walk.push_back(bond_partner(c, i, j));
    depth.push_back(j);  // the bond slot, carried through the filter
  }
  keep_one_alternative(cx, disorder_group(cx, i), walk, depth);
  const int n = static_cast<int>(walk.size()) - 1;
  e.nbond = n;
  std::vector<int> nb(static_cast<size_t>(n));
  std::vector<std::string> sym(static_cast<size_t>(n));
  std::string shell = " ";
  for (int j = 1; j <= n; ++j) {
    nb[static_cast<size_t>(j - 1)] = walk[static_cast<size_t>(j)];
    sym[static_cast<size_t>(j - 1)] = rtrim(element_symbol(partner_z(c, i, depth[static_cast<size_t>(j)])));
    shell += sym[static_cast<size_t>(j - 1)];
  }
  e.firstshell = zlib::fit_width(shell, 8);

  e.chiv = "-    ";
  if (n == 3 || n == 4) {
    const float v = n == 3 ? volrat(cx, i, {nb[0], nb[1], nb[2]}) : volrat(cx, nb[3], {nb[0], nb[1], nb[2]});
    e.chiv = fio::fmt_f(v, 5, 3);
  }

  const std::string own = rtrim(e.chemat);
  if (n > 0) {
    e.dist_names.resize(static_cast<size_t>(n));
    e.dist_values.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      e.dist_values[static_cast<size_t>(j)] = dist_nowarn(cx, i, nb[static_cast<size_t>(j)]);
      e.dist_names[static_cast<size_t>(j)] = zlib::fit_width(own + "-" + sym[static_cast<size_t>(j)], 5);
    }
    e.dist_names_sorted = e.dist_names;
    e.dist_values_sorted = e.dist_values;
    // By value, then (stable) by name: ordered by name, equal names by value.
    zlib::vectsort_real_char(e.dist_values_sorted, e.dist_names_sorted);
    zlib::vectsort_char_real(e.dist_names_sorted, e.dist_values_sorted);
    e.dist_esd.assign(static_cast<size_t>(n), 0.0f);
    e.has_dist = true;
  }
  const int m = n * (n - 1) / 2;
  if (m > 0) {
    e.angl_names.reserve(static_cast<size_t>(m));
    e.angl_values.reserve(static_cast<size_t>(m));
    for (int j1 = 0; j1 < n - 1; ++j1)
      for (int j2 = j1 + 1; j2 < n; ++j2) {
        e.angl_values.push_back(angle_nowarn(cx, nb[static_cast<size_t>(j1)], i, nb[static_cast<size_t>(j2)]));
        e.angl_names.push_back(
            zlib::fit_width(sym[static_cast<size_t>(j1)] + "-" + own + "-" + sym[static_cast<size_t>(j2)], 8));
      }
    zlib::vectsort_real_char(e.angl_values, e.angl_names);
    zlib::vectsort_char_real(e.angl_names, e.angl_values);
    e.angl_esd.assign(static_cast<size_t>(m), 0.0f);
    e.has_angl = true;
  }
}

int getindex(const ZernaState& st, int i) {
  const auto& t = st.torva2.testedAtom;
  const auto& hint = st.torva2.tested_entry;
  // The first entry built for the atom, kept while it still describes it.
  if (i >= 0 && static_cast<size_t>(i) < hint.size()) {
    const int k = hint[static_cast<size_t>(i)];
    if (k >= 1 && static_cast<size_t>(k) <= t.size() && t[static_cast<size_t>(k - 1)].atype_index == i) return k;
  }
  for (size_t k = 0; k < t.size(); ++k)
    if (t[k].atype_index == i) return static_cast<int>(k) + 1;
  return -1;
}

std::string getatname(const ZernaState& st, int i) {
  if (i < 1 || i > st.params.NATOM + st.params.NDUM) return std::string(14, ' ');
  return zlib::fit_width(fullatom(st, i), 14);
}

std::string getatypename(const ZernaState& st, int t) {
  if (t < 1 || t > st.torva2.natypes) return std::string(12, ' ');
  return zlib::fit_width(rtrim(st.torva2.dbank[static_cast<size_t>(t - 1)].atype_name), 12);
}

std::string getatypestring(const ZernaState& st, int t) {
  if (t < 1 || t > st.torva2.natypes) return std::string(60, ' ');
  return zlib::fit_width(st.torva2.dbank[static_cast<size_t>(t - 1)].dfs_string, 60);
}

std::string getatypeinfo(const ZernaState& st, int t) {
  if (t < 1 || t > st.torva2.natypes) return std::string(100, ' ');
  return zlib::fit_width(st.torva2.dbank[static_cast<size_t>(t - 1)].info, 100);
}

}  // namespace zerna
