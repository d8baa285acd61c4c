// The bond search of the connectivity table. Every pair of entries of the
// extended atom list within 3 A is tested against the covalent radii; a cell
// grid over the Cartesian positions finds those pairs without the all-pairs
// scan, and each entry's partners are still examined in entry order so that
// the 13th-partner cut and the discovery order stay those of the full scan.
#include "geometry/connectivity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/graph.h"
#include "Lib/matrix3.h"
#include "Lib/shared_sites.h"
#include "core/errors.h"
#include "geometry/geom_state.h"
#include "geometry/symmetry_search.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::pad;

float covalent_radius(int z) {
  if (z < 1 || z > zlib::MendelModule::nchem) return 0.0f;
  return zlib::mendelmodule.coval_radii[static_cast<size_t>(z)];
}

namespace {

// Search window and criterion (A).
constexpr float kDupTol = 0.1f;
constexpr float kDmin = 0.1f, kDmax = 3.0f;
constexpr float kAbove = 0.3f;
constexpr int kAlkaliLimit = 20;  // alkali exclusion beyond this many entries

// What the search needs of one entry's atom.
struct EntryAtom {
  std::string chem;   // chemical type, 4 characters
  std::string el;     // element symbol: first two characters
  int z = 0;          // atomic number (-999 unknown)
  float r = 0.0f;     // covalent radius
  char dis = ' ';     // disorder label
  bool core = false, valence = false;  // "_c" / "_v" parts of a split atom
};

EntryAtom atom_info(const ZernaState& st, int atom) {
  EntryAtom e;
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(atom - 1)];
  e.chem = pad(a.CHEM, 4);
  e.el = e.chem.substr(0, 2);
  e.z = zlib::zatomic(e.el);
  e.r = covalent_radius(e.z);
  const auto& d = st.disorder.DISOR;
  e.dis = static_cast<size_t>(atom) <= d.size() ? d[static_cast<size_t>(atom - 1)] : ' ';
  e.core = e.chem.find("_c") != std::string::npos;
  e.valence = e.chem.find("_v") != std::string::npos;
  return e;
}

bool alkali(const std::string& el) {
  return el == "Li" || el == "Na" || el == "K " || el == "Rb" || el == "Mg" || el == "Ca";
}

std::string two_digits(int z) { return fio::fmt_i(z, 2, 2); }

// The bond criterion of entry ai towards aj at d A (n entries in the list);
// a virtual partner (Q, Lp) passes too and is kept apart by the caller.
bool partners(const EntryAtom& ai, const EntryAtom& aj, float d, int n) {
  if (aj.core || (ai.core && aj.valence)) return false;
  if (d < kDmin || d > kDmax) return false;
  const float s = ai.r + aj.r;
  if (s == 0.0f) return false;
  float delta = d - s;
  if (delta > kAbove) return false;
  if (ai.z == 0) delta *= 0.5f;  // a virtual atom reaches closer partners
  if (delta < zlib::bond_excess_min(ai.z, aj.z)) return false;
  if (n > kAlkaliLimit && alkali(aj.el)) return false;
  return ai.dis == ' ' || aj.dis == ' ' || ai.dis == aj.dis;
}

// Cell grid over Cartesian positions: cells at least 3 A wide, so every
// pair within the window lies in neighbouring cells.
class CellGrid {
 public:
  CellGrid(const std::vector<std::array<double, 3>>& xyz, double width) {
    const size_t n = xyz.size();
    if (n == 0) return;
    for (int k = 0; k < 3; ++k) {
      lo_[k] = hi_[k] = xyz[0][static_cast<size_t>(k)];
      for (const auto& p : xyz) {
        lo_[k] = std::min(lo_[k], p[static_cast<size_t>(k)]);
        hi_[k] = std::max(hi_[k], p[static_cast<size_t>(k)]);
      }
    }
    // Widen the cells when scattered positions would ask for far more cells
    // than entries; wider cells only admit more candidates.
    h_ = width;
    for (;;) {
      std::int64_t cells = 1;
      for (int k = 0; k < 3; ++k) {
        dim_[k] = static_cast<int>(std::min(1.0e6, std::floor((hi_[k] - lo_[k]) / h_))) + 1;
        cells *= dim_[k];
      }
      if (cells <= 8 * static_cast<std::int64_t>(n) + 1000) break;
      h_ *= 2.0;
    }
    const size_t ncell = static_cast<size_t>(dim_[0]) * dim_[1] * dim_[2];
    cell_of_.resize(n);
    start_.assign(ncell + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      cell_of_[i] = cell_index(xyz[i]);
      ++start_[cell_of_[i] + 1];
    }
    for (size_t c = 0; c < ncell; ++c) start_[c + 1] += start_[c];
    members_.resize(n);
    std::vector<size_t> fill(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < n; ++i) members_[fill[cell_of_[i]]++] = static_cast<int32_t>(i);
  }

  // Entries (0-based, ascending within each cell) of the 27 cells around p.
  void neighbours(const std::array<double, 3>& p, std::vector<int32_t>& out) const {
    out.clear();
    if (members_.empty()) return;
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = coord(p, k);
    for (int x = std::max(c[0] - 1, 0); x <= std::min(c[0] + 1, dim_[0] - 1); ++x)
      for (int y = std::max(c[1] - 1, 0); y <= std::min(c[1] + 1, dim_[1] - 1); ++y)
        for (int z = std::max(c[2] - 1, 0); z <= std::min(c[2] + 1, dim_[2] - 1); ++z) {
          const size_t cell = (static_cast<size_t>(x) * dim_[1] + y) * dim_[2] + z;
          out.insert(out.end(), members_.begin() + static_cast<std::ptrdiff_t>(start_[cell]),
                     members_.begin() + static_cast<std::ptrdiff_t>(start_[cell + 1]));
        }
    std::sort(out.begin(), out.end());
  }

 private:
  int coord(const std::array<double, 3>& p, int k) const {
    const double f = std::floor((p[static_cast<size_t>(k)] - lo_[k]) / h_);
    return static_cast<int>(std::min(std::max(f, 0.0), static_cast<double>(dim_[k] - 1)));
  }
  size_t cell_index(const std::array<double, 3>& p) const {
    return (static_cast<size_t>(coord(p, 0)) * dim_[1] + coord(p, 1)) * dim_[2] + coord(p, 2);
  }
  double lo_[3] = {0, 0, 0}, hi_[3] = {0, 0, 0};
  double h_ = 3.0;
  int dim_[3] = {1, 1, 1};
  std::vector<size_t> cell_of_, start_;
  std::vector<int32_t> members_;
};

// The extended atom list: the atoms, then one copy per EQUIV code, copies
// that coincide with an earlier copy of the same atom dropped.
void extended_list(ZernaState& st, const zgeom::GeomModel& gm, std::vector<int32_t>& atom,
                   std::vector<std::string>& code, std::vector<Vec3>& pos) {
  const int natoms = st.params.NATOM;
  std::vector<std::string> codes;
  const SymmModule& sy = st.symmmodule;
  for (int k = 0; k < sy.NEQSYM && k < static_cast<int>(sy.EQUIV_ORTEP_SYM.size()); ++k)
    codes.push_back(pad(sy.EQUIV_ORTEP_SYM[static_cast<size_t>(k)].substr(0, 8), 8));
  const size_t ncopy = 1 + codes.size();
  std::vector<Vec3> work(ncopy * static_cast<size_t>(natoms));
  std::vector<char> kept(work.size(), 1);
  for (size_t c = 0; c < ncopy; ++c)
    for (int a = 1; a <= natoms; ++a)
      work[c * natoms + static_cast<size_t>(a - 1)] = c == 0 ? gm.position(a) : zgeom::image(gm, a, codes[c - 1]);
  // Only copies of one atom can coincide; they are compared in list order.
  for (int a = 0; a < natoms; ++a)
    for (size_t p = 0; p < ncopy; ++p) {
      const size_t ip = p * natoms + static_cast<size_t>(a);
      if (!kept[ip]) continue;
      for (size_t q = p + 1; q < ncopy; ++q) {
        const size_t iq = q * natoms + static_cast<size_t>(a);
        if (!kept[iq]) continue;
        const Vec3& x = work[ip];
        const Vec3& y = work[iq];
        if (zgeom::normeg(gm.G, {x[0] - y[0], x[1] - y[1], x[2] - y[2]}) <= kDupTol) kept[iq] = 0;
      }
    }
  for (size_t c = 0; c < ncopy; ++c)
    for (int a = 1; a <= natoms; ++a) {
      const size_t i = c * natoms + static_cast<size_t>(a - 1);
      if (!kept[i]) continue;
      atom.push_back(a);
      code.push_back(c == 0 ? std::string("55501   ") : codes[c - 1]);
      pos.push_back(work[i]);
    }
}

// The counts of hydrogen, carbon, nitrogen and oxygen partners of entry ii,
// one partner of element `el` added (+1) or taken away (-1).
void count_element(Connectivity& c, size_t ii, const std::string& el, int by) {
  if (zlib::is_hydrogen_isotope(el)) c.nbond_h[ii] += by;
  else if (el == "C ") c.nbond_c[ii] += by;
  else if (el == "N ") c.nbond_n[ii] += by;
  else if (el == "O ") c.nbond_o[ii] += by;
}

}  // namespace

// Environment keys, then the partners of each entry in their fixed order:
// heavier partner first, then the greater environment key, then the nearer,
// then the order of discovery.
void bondsort(ZernaState& st, Connectivity& c, const std::vector<std::array<float, kMaxBonds>>& dists) {
  const int n = c.natoms_ext;
  std::vector<int> zatom(static_cast<size_t>(st.params.NATOM) + 1, 0);
  for (int a = 1; a <= st.params.NATOM; ++a)
    zatom[static_cast<size_t>(a)] = zlib::zatomic(pad(st.params.ATOME[static_cast<size_t>(a - 1)].CHEM, 2));
  auto zof = [&](int entry) { return zatom[static_cast<size_t>(c.equiv[static_cast<size_t>(entry - 1)])]; };
  for (int i = 0; i < n; ++i) {
    std::vector<int> z;
    for (int k = 0; k < c.nbonds[static_cast<size_t>(i)]; ++k) z.push_back(zof(c.bond[static_cast<size_t>(i)][static_cast<size_t>(k)]));
    std::stable_sort(z.begin(), z.end(), [](int x, int y) { return x > y; });
    std::string key;
    for (int v : z) key += two_digits(v);
    c.envatom[static_cast<size_t>(i)] = key.substr(0, std::min<size_t>(20, key.size()));
  }
  struct Slot {
    int entry;
    float d;
    int z;
    std::string env;
  };
  for (int i = 0; i < n; ++i) {
    const size_t ii = static_cast<size_t>(i);
    std::vector<Slot> s;
    for (int k = 0; k < c.nbonds[ii]; ++k) {
      const int e = c.bond[ii][static_cast<size_t>(k)];
      s.push_back({e, dists[ii][static_cast<size_t>(k)], zof(e), pad(c.envatom[static_cast<size_t>(e - 1)], 20)});
    }
    std::stable_sort(s.begin(), s.end(), [](const Slot& x, const Slot& y) {
      if (x.z != y.z) return x.z > y.z;
      if (x.env != y.env) return x.env > y.env;
      return x.d < y.d;
    });
    for (size_t k = 0; k < s.size(); ++k) {
      c.bond[ii][k] = s[k].entry;
      c.bondchemz[ii][k] = s[k].z;
    }
  }
}

namespace {

void list_table(ZernaState& st, const Connectivity& c) {
  const Params& p = st.params;
  auto atom_of = [&](int entry) -> const AtomRec& {
    return p.ATOME[static_cast<size_t>(c.equiv[static_cast<size_t>(entry - 1)] - 1)];
  };
  auto partner = [&](int entry) {
    const std::string& code = c.ibcent[static_cast<size_t>(entry - 1)];
    return "   " + pad(atom_of(entry).NAME, 5) + " " + (code == "55501   " ? std::string(8, ' ') : code);
  };
  long long sum = 0;
  for (int i = 1; i <= c.natoms_ext; ++i) {
    const size_t ii = static_cast<size_t>(i - 1);
    const AtomRec& a = atom_of(i);
    std::string line = fio::fmt_i(i, 4) + " " + pad(a.NAME, 5) + " " + pad(a.RESNAM, 3) + fio::fmt_i(a.NRES, 5) + " " +
                       c.ibcent[ii] + " -> ";
    for (int k = 0; k < c.nbonds[ii]; ++k) line += partner(c.bond[ii][static_cast<size_t>(k)]);
    st.io.to_check(line);
    sum += c.nbonds[ii];
  }
  st.io.to_check("");
  st.io.to_check("bonds to VIR atoms");
  for (int i = 1; i <= c.natoms_ext; ++i) {
    const size_t ii = static_cast<size_t>(i - 1);
    if (c.nbond_q[ii] <= 0) continue;
    std::string line = fullatomwithsymmetry(st, i) + " " + " -> ";
    for (int k = 0; k < std::min(c.nbond_q[ii], kMaxBonds); ++k) line += partner(c.bonq_vir[ii][static_cast<size_t>(k)]);
    st.io.to_check(line);
  }
  st.io.to_check(fio::free_line({"Done Subroutine bonds  #bonds=", sum / 2}));
  st.io.to_check(fio::free_line({}));
}

}  // namespace

void bonds(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine BOND "}));
  st.io.to_check(fio::free_line({"ANALYSIS OF BONDS CONNECTIVITY "}));
  BondsMol& bm = st.bondsmol;
  bm.bonds_built = 1;
  const zgeom::GeomModel gm = geom_model(st);

  std::vector<int32_t> atom;
  std::vector<std::string> code;
  std::vector<Vec3> pos;
  extended_list(st, gm, atom, code, pos);
  const int n = static_cast<int>(atom.size());
  st.io.to_check(fio::free_line({"number of atoms in molecule, including EQUIV", n}));

  Connectivity& c = bm.molec;
  c.reset(n);
  for (int i = 0; i < n; ++i) {
    c.equiv[static_cast<size_t>(i)] = atom[static_cast<size_t>(i)];
    c.ibcent[static_cast<size_t>(i)] = code[static_cast<size_t>(i)];
  }
  st.io.to_check(fio::free_line({" Criterion for selecting bonds : "}));
  st.io.to_check(fio::free_line({" Dmin <  DMOD  < Dmax "}));
  st.io.to_check(fio::free_line({" with Dmin=1.0 A & Dmax=1.8 Angstrom "}));
  st.io.to_check(fio::free_line({}));
  st.io.to_check(fio::free_line({"     ATOM1                      ATOM2   ORTEP",
                                  "    ATOM3   ORTEP    ATOM4   ORTEP "}));

  std::vector<EntryAtom> info(static_cast<size_t>(st.params.NATOM) + 1);
  for (int a = 1; a <= st.params.NATOM; ++a) info[static_cast<size_t>(a)] = atom_info(st, a);
  // A shared site bonds as the atom that holds it, for every atom on it.
  bm.site_holder = site_holders(st);
  std::vector<int32_t> holder(static_cast<size_t>(st.params.NATOM) + 1, 0);
  for (int a = 1; a <= st.params.NATOM; ++a) holder[static_cast<size_t>(a)] = bm.site_holder[static_cast<size_t>(a - 1)];

  // Cartesian positions for the grid only; distances are the metric ones.
  double cell[3], cosines[3], m[9];
  for (int k = 0; k < 3; ++k) {
    cell[k] = st.cellmodule.ABC[static_cast<size_t>(k)];
    cosines[k] = st.cellmodule.COSABG[static_cast<size_t>(k)];
  }
  zlib::orth_matr(cell, cosines, m);
  std::vector<std::array<double, 3>> cart(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < 3; ++r) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += m[k * 3 + r] * pos[static_cast<size_t>(i)][static_cast<size_t>(k)];
      cart[static_cast<size_t>(i)][static_cast<size_t>(r)] = s;
    }
  const CellGrid grid(cart, kDmax * 1.02 + 0.05);

  std::vector<std::array<float, kMaxBonds>> dists(static_cast<size_t>(n));
  std::vector<int32_t> cand;
  // Entries with ordinary partners beyond the table's slots (the first
  // entry of each atom) and how many they have: the extra partners are
  // counted, not stored, for the warning that says WRIT DIST, WRIT ANGL
  // and the CIF leave their bonds out.
  std::vector<std::pair<int, int>> cut;
  auto apart = [&](size_t p, size_t q) {
    const Vec3& x = pos[p];
    const Vec3& y = pos[q];
    return zgeom::normeg(gm.G, {x[0] - y[0], x[1] - y[1], x[2] - y[2]});
  };
  for (int i = 1; i <= n; ++i) {
    const size_t ii = static_cast<size_t>(i - 1);
    const EntryAtom& ai = info[static_cast<size_t>(holder[static_cast<size_t>(atom[ii])])];
    int k = 0;
    grid.neighbours(cart[ii], cand);
    for (int32_t j0 : cand) {
      const int j = j0 + 1;
      if (j == i) continue;
      const size_t jj = static_cast<size_t>(j0);
      const int h = holder[static_cast<size_t>(atom[jj])];
      const EntryAtom& aj = info[static_cast<size_t>(atom[jj])];
      const float d = apart(ii, jj);
      if (!partners(ai, info[static_cast<size_t>(h)], d, n)) continue;
      // An atom of a shared site is no partner where its holder stands
      // beside it: the site is one partner, through the holder. The H and
      // D of one site stay partners of their carrier each: each rides on
      // it under its own constraints.
      if (h != atom[jj] && !zlib::is_hydrogen_isotope(aj.el) && std::any_of(cand.begin(), cand.end(), [&](int32_t e) {
            return atom[static_cast<size_t>(e)] == h && apart(static_cast<size_t>(e), jj) <= zlib::kSharedSite;
          }))
        continue;
      // A virtual partner goes to its own list while the table has room.
      if (aj.el == "Q " || aj.el == "Lp") {
        if (k <= kMaxBonds && c.nbond_q[ii] < kMaxBonds) c.bonq_vir[ii][static_cast<size_t>(c.nbond_q[ii]++)] = j;
        continue;
      }
      if (k >= kMaxBonds) {
        ++k;
        // A crowded atom (a metal of an ionic crystal, its cations beside its
        // anions) keeps its nearest partners, not the first found.
        const auto far = std::max_element(dists[ii].begin(), dists[ii].begin() + kMaxBonds);
        if (d >= *far) continue;
        const size_t slot = static_cast<size_t>(far - dists[ii].begin());
        count_element(c, ii, info[static_cast<size_t>(atom[static_cast<size_t>(c.bond[ii][slot] - 1)])].el, -1);
        count_element(c, ii, aj.el, +1);
        c.bond[ii][slot] = j;
        *far = d;
        continue;
      }
      ++k;
      c.bond[ii][static_cast<size_t>(k - 1)] = j;
      dists[ii][static_cast<size_t>(k - 1)] = d;
      count_element(c, ii, aj.el, +1);
    }
    c.nbonds[ii] = std::min(k, kMaxBonds);
    if (k > kMaxBonds) {
      const bool seen = std::any_of(cut.begin(), cut.end(), [&](const std::pair<int, int>& e) {
        return c.equiv[static_cast<size_t>(e.first - 1)] == c.equiv[ii];
      });
      if (!seen) cut.emplace_back(i, k);
    }
  }
  bondsort(st, c, dists);
  list_table(st, c);
  for (const auto& [entry, found] : cut)
    warning(st, UNIT_LISTING, "",
            ptext::rtrim(fullatomwithsymmetry(st, entry)) + " has " + std::to_string(found) +
                " bond partners: the bond table keeps " + std::to_string(kMaxBonds),
            "the bonds to the others are left out of WRIT DIST, WRIT ANGL and the CIF");
  modif_bonds(st, bm.molec_nodis);
  bonds_modif_virt(st, 0, bm.molec_nodis);
}

bool bonded_atoms(ZernaState& st, int a, int b, float d) {
  const int natoms = st.params.NATOM;
  if (a < 1 || b < 1 || a > natoms || b > natoms) return false;
  const int n = molec(st).natoms_ext;
  const EntryAtom ea = atom_info(st, site_holder(st, a)), eb = atom_info(st, site_holder(st, b));
  // A virtual partner goes to the other list of its owner, not to the bonds.
  auto bond = [n, d](const EntryAtom& i, const EntryAtom& j) { return j.el != "Q " && j.el != "Lp" && partners(i, j, d, n); };
  return bond(ea, eb) || bond(eb, ea);
}

bool entries_share_site(ZernaState& st, int e1, int e2) {
  const Connectivity& c = molec(st);
  if (e1 < 1 || e2 < 1 || e1 > c.natoms_ext || e2 > c.natoms_ext) return false;
  return dist_nowarn(st, e1, e2) < kDmin;
}

std::vector<int32_t> site_holders(ZernaState& st) {
  const int natoms = st.params.NATOM;
  std::vector<zlib::SiteAtom> atoms(static_cast<size_t>(std::max(natoms, 0)));
  for (int a = 1; a <= natoms; ++a) {
    const AtomRec& r = st.params.ATOME[static_cast<size_t>(a - 1)];
    const EntryAtom e = atom_info(st, a);
    zlib::SiteAtom& s = atoms[static_cast<size_t>(a - 1)];
    for (size_t k = 0; k < 3; ++k) s.xyz[k] = r.XYZ[k];
    s.occ = r.OCC;
    s.part = e.dis == ' ' ? 0 : static_cast<unsigned char>(e.dis);
    s.counted = e.z >= 1 && !e.core;
  }
  std::vector<zlib::SiteOp> ops;
  if (natoms > 1)
    for (const SymCode& c : symmetry_codes(st, 0, 0, true)) {
      zlib::SiteOp g;
      for (size_t r = 0; r < 3; ++r) {
        g.t[r] = c.t[r];
        for (size_t k = 0; k < 3; ++k) g.R[r][k] = c.R[r][k];
      }
      ops.push_back(g);
    }
  std::array<std::array<double, 3>, 3> G{};
  for (size_t r = 0; r < 3; ++r)
    for (size_t k = 0; k < 3; ++k) G[r][k] = st.cellmodule.GDIRECT[r][k];
  const std::vector<int> best = zlib::shared_site_holders(atoms, ops, G);
  std::vector<int32_t> out(best.size());
  for (size_t a = 0; a < best.size(); ++a) out[a] = best[a] + 1;
  return out;
}

int32_t site_holder(ZernaState& st, int a) {
  molec(st);
  const auto& h = st.bondsmol.site_holder;
  return a >= 1 && static_cast<size_t>(a) <= h.size() ? h[static_cast<size_t>(a - 1)] : a;
}

bool entry_lists(const Connectivity& c, int e, int f) {
  if (e < 1 || e > c.natoms_ext) return false;
  const BondSlots& b = c.bond[static_cast<size_t>(e - 1)];
  const int n = std::min(c.nbonds[static_cast<size_t>(e - 1)], kMaxBonds);
  return std::find(b.begin(), b.begin() + n, f) != b.begin() + n;
}

const Connectivity& molec(ZernaState& st) {
  if (st.bondsmol.bonds_built == 0) bonds(st);
  return st.bondsmol.molec;
}

int32_t unique_atom(ZernaState& st, int i) {
  const Connectivity& c = molec(st);
  return i >= 1 && i <= c.natoms_ext ? c.equiv[static_cast<size_t>(i - 1)] : 0;
}

std::string ibcent_sym(ZernaState& st, int i) {
  const Connectivity& c = molec(st);
  return i >= 1 && i <= c.natoms_ext ? c.ibcent[static_cast<size_t>(i - 1)] : std::string(8, ' ');
}

int32_t nbonds_uniq(ZernaState& st, int i) {
  const Connectivity& c = molec(st);
  if (i < 1 || i > c.natoms_ext) return 0;
  int32_t n = 0;
  for (int k = 0; k < c.nbonds[static_cast<size_t>(i - 1)]; ++k) {
    const int e = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
    const std::string code = e >= 1 && e <= c.natoms_ext ? c.ibcent[static_cast<size_t>(e - 1)] : std::string(8, ' ');
    if (code == "        " || code == "55501   ") ++n;
  }
  return n;
}

std::vector<int32_t> fragments(ZernaState& st) {
  const Connectivity& c = molec(st);
  const size_t n = static_cast<size_t>(std::max(st.params.NATOM, 0));
  std::vector<int32_t> frag(n, 0);
  auto atom_of = [&](int e) { return e >= 1 && e <= c.natoms_ext ? c.equiv[static_cast<size_t>(e - 1)] : 0; };
  // An EQUIV copy bonds the atoms of the entries' asymmetric-unit atoms.
  std::vector<std::vector<int>> partners(n);
  for (int e = 1; e <= c.natoms_ext; ++e) {
    const int a = atom_of(e);
    if (a < 1 || static_cast<size_t>(a) > n) continue;
    for (int k = 0; k < c.nbonds[static_cast<size_t>(e - 1)]; ++k) {
      const int b = atom_of(c.bond[static_cast<size_t>(e - 1)][static_cast<size_t>(k)]);
      if (b < 1 || static_cast<size_t>(b) > n || b == a) continue;
      partners[static_cast<size_t>(a - 1)].push_back(b);
      partners[static_cast<size_t>(b - 1)].push_back(a);
    }
  }
  int32_t next = 0;
  std::vector<int> reached, depth;
  for (size_t a = 0; a < n; ++a) {
    if (frag[a] != 0) continue;
    ++next;
    zlib::bfs_std(static_cast<int>(a + 1), static_cast<int>(n), partners, reached, depth);
    for (int x : reached) frag[static_cast<size_t>(x - 1)] = next;
  }
  return frag;
}

int32_t bondsecond(ZernaState& st, int i) {
  const Connectivity& c = molec(st);
  if (i < 1 || i > c.natoms_ext) return 0;
  if (c.nbonds[static_cast<size_t>(i - 1)] != 1) return 0;
  const int b = c.bond[static_cast<size_t>(i - 1)][0];
  if (b < 1 || b > c.natoms_ext || c.nbonds[static_cast<size_t>(b - 1)] != 2) return 0;
  const BondSlots& s = c.bond[static_cast<size_t>(b - 1)];
  return s[0] == i ? s[1] : s[0];
}

// ---- disorder-free and virtual-atom variants

namespace {

// Count of the partner's element dropped when it leaves a list; the type
// must read exactly "H" (or "D"), "C", "N" or "O".
void drop_count(ZernaState& st, Connectivity& c, size_t owner, int partner_atom) {
  const std::string t = ptext::rtrim(st.params.ATOME[static_cast<size_t>(partner_atom - 1)].CHEM);
  if (zlib::is_hydrogen_isotope(t)) --c.nbond_h[owner];
  else if (t == "C") --c.nbond_c[owner];
  else if (t == "N") --c.nbond_n[owner];
  else if (t == "O") --c.nbond_o[owner];
}

void remove_slot(BondSlots& b, BondSlots* z, size_t l) {
  for (size_t m = l; m + 1 < b.size(); ++m) {
    b[m] = b[m + 1];
    if (z) (*z)[m] = (*z)[m + 1];
  }
  b.back() = 0;
  if (z) z->back() = 0;
}

}  // namespace

void modif_bonds(ZernaState& st, Connectivity& conn) {
  const Connectivity& m = molec(st);
  conn = m;
  conn.envatom.clear();
  const Params& p = st.params;
  const Disorder& dis = st.disorder;
  auto label = [&](int atom) {
    return static_cast<size_t>(atom) <= dis.DISOR.size() ? dis.DISOR[static_cast<size_t>(atom - 1)] : ' ';
  };
  auto base = [&](int atom) {
    return static_cast<size_t>(atom) <= dis.ATONOD.size() ? ptext::rtrim(dis.ATONOD[static_cast<size_t>(atom - 1)])
                                                          : ptext::rtrim(p.ATOME[static_cast<size_t>(atom - 1)].NAME);
  };
  auto atom_of = [&](int entry) { return entry >= 1 && entry <= conn.natoms_ext ? conn.equiv[static_cast<size_t>(entry - 1)] : 0; };
  for (int i = 0; i < conn.natoms_ext; ++i) {
    const size_t ii = static_cast<size_t>(i);
    if (label(conn.equiv[ii]) != ' ') continue;
    BondSlots& b = conn.bond[ii];
    for (size_t k = 0; k < b.size(); ++k) {
      const int ak = atom_of(b[k]);
      if (ak == 0) break;
      for (size_t l = k + 1; l < b.size();) {
        const int al = atom_of(b[l]);
        if (al == 0) break;
        const AtomRec& rk = p.ATOME[static_cast<size_t>(ak - 1)];
        const AtomRec& rl = p.ATOME[static_cast<size_t>(al - 1)];
        if (ak != al && rk.NRES == rl.NRES && base(ak) == base(al)) {
          remove_slot(b, &conn.bondchemz[ii], l);
          --conn.nbonds[ii];
          drop_count(st, conn, ii, al);
          continue;  // slot l now holds the next partner
        }
        ++l;
      }
    }
  }
}

void bonds_modif_virt(ZernaState& st, int iat, const Connectivity&) {
  BondsMol& bm = st.bondsmol;
  Connectivity& v = bm.molec_virt;
  const Connectivity& nd = bm.molec_nodis;
  const Params& p = st.params;
  auto is_q = [&](int atom) {
    return atom >= 1 && atom <= p.NATOM && ptext::rtrim(p.ATOME[static_cast<size_t>(atom - 1)].CHEM.substr(0, 4)) == "Q";
  };
  if (v.natoms_ext != nd.natoms_ext || v.bond.size() != nd.bond.size()) return;
  if (iat > 1 && is_q(iat - 1)) {
    v.bond = nd.bond;
    v.nbonds = nd.nbonds;
    v.nbond_h = nd.nbond_h;
    v.nbond_c = nd.nbond_c;
    v.nbond_n = nd.nbond_n;
    v.nbond_o = nd.nbond_o;
  }
  if (!is_q(iat) || iat > v.natoms_ext || v.nbonds[static_cast<size_t>(iat - 1)] != 2) return;
  const int a = v.bond[static_cast<size_t>(iat - 1)][0];
  const int b = v.bond[static_cast<size_t>(iat - 1)][1];
  auto unlink = [&](int owner, int gone) {
    if (owner < 1 || owner > v.natoms_ext) return;
    BondSlots& s = v.bond[static_cast<size_t>(owner - 1)];
    for (size_t l = 0; l < s.size(); ++l)
      if (s[l] == gone) {
        remove_slot(s, nullptr, l);
        --v.nbonds[static_cast<size_t>(owner - 1)];
        drop_count(st, v, static_cast<size_t>(owner - 1), v.equiv[static_cast<size_t>(gone - 1)]);
        return;
      }
  };
  unlink(a, b);
  unlink(b, a);
}

void connectivity_clone(Connectivity& dest, const Connectivity& src) { dest = src; }

}  // namespace zerna
