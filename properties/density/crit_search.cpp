// The critical-point search: its dialogue (file, kind, hydrogen-bond mode,
// atoms, iterations), the plan of passes over the pairs of contributing
// atoms with their start points, the judging and storing of every
// candidate with its bond path, and the reports: listing, check file, the
// critical-point file the viewer reads and the energy-density file.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/graph.h"
#include "Lib/inifile.h"
#include "Lib/thread_team.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/critical.h"
#include "properties/density/local_axes.h"
#include "properties/grids/grids.h"
#include "properties/integration/lebedev.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

constexpr double kBohr3 = 0.14818458259105682;      // bohr^3 in A^3
constexpr double kBohr5 = 0.14818458259105682 * 0.280028373003006;
constexpr double kThomasFermi = 2.871234;           // (3/10)(3 pi^2)^(2/3)
const char* const kPassLabel[6] = {"", "Intramolecular", "Intermolecular", "Atom Nucleus", "Long Distance Intra", "Seeded"};

// A copy's code in its 7-character column; a longer one (55508+R2) is
// written whole, the files' readers splitting on blanks.
std::string copy_code(const std::string& id) {
  const std::string c = vt::trim(id);
  return vt::pad(c, std::max<size_t>(c.size(), 7));
}

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

std::string cp_label(int n) {
  std::string num = vt::trim(fio::fmt_i(n, 5));
  std::string l;
  if (n <= 999)
    l = "cp" + num;
  else if (n <= 9998)
    l = "c" + num;
  else if (n <= 99998)
    l = num;
  else
    l = "CP***";
  return vt::pad(l, 5);
}

int signature(const std::array<double, 3>& e) {
  int s = 0;
  for (double v : e) s += v >= 0 ? 1 : -1;
  return s;
}

// Slot of a signature in the counts by kind: (3,-3), (3,-1), (3,+1), (3,+3).
size_t signature_slot(int sig) { return static_cast<size_t>(sig == -3 ? 0 : sig == -1 ? 1 : sig == 1 ? 2 : 3); }

// n - b + r - c of counts by slot.
double alternating_sum(const std::array<double, 4>& w) { return w[0] - w[1] + w[2] - w[3]; }

std::string type_text(int sig) {
  if (sig >= 0) return "(3,+" + std::to_string(sig) + ")";
  return "(3," + std::to_string(sig) + ")";
}

std::string ellip_text(double e) {
  return e > static_cast<double>(9999.99f) ? fio::fmt_f(e, 7, 0) : fio::fmt_f(e, 7, 2);
}

// A bond-path branch traced ahead: its points with the field's value and
// Laplacian at each, and at its start.
struct PathAhead {
  std::vector<Vec3> pts;
  std::vector<std::array<double, 2>> vl;
  std::array<double, 2> start_vl{};
};
// Keyed by the start and the two atoms' positions.
using PathKey = std::array<double, 9>;
using PathAheadEntry = std::pair<PathKey, PathAhead>;

PathKey path_key(const Vec3& start, const Vec3& a1, const Vec3& a2) {
  return {start[0], start[1], start[2], a1[0], a1[1], a1[2], a2[0], a2[1], a2[2]};
}

// The state of one search.
struct Search {
  VZernaState& st;
  const PointField& f;
  std::string crityp, denpot;
  const ContribList& list;
  int natlist = 0;
  bool plane = false;
  char kind = 'B';
  std::string hmode;            // NORM or ALPH (kind F)
  std::string selection = "ALL";
  std::string selname = "ALL";
  int selres = -1;
  bool zone = false;
  int maxit = 300;
  int capacity = 0;
  std::vector<Vec3> cps;        // critpointuv
  int pass = 0, pass_count = 0, redundant = 0;
  std::vector<std::string> pass_labels;
  bool energy = false;
  std::string rowfmt;
  std::vector<std::string> plane_names;
  int nuclei = 0;               // atoms of the reference molecule (nuclear maxima)
  std::array<int, 4> by_sig{};  // unique CPs by signature -3, -1, 1, 3
  // The reference molecule: the copies of the kept operator 55501.
  int ref_sym = 1;
  // Operators (fractional) that take the structure onto itself: the
  // crystal's space group (`crystal`: each up to lattice translations), or
  // those of the kept operators that take the set of kept copies onto
  // itself; `whole` when that is all of them (a molecule made whole by
  // its own symmetry). Points found again as an image are left out.
  struct Op {
    Mat3 R{};
    Vec3 t{};
  };
  std::vector<Op> group;
  bool crystal = false, whole = false;
  std::vector<Vec3> fracs;          // fractional positions of the stored points
  std::array<double, 4> weight{};   // points by signature, each orbit by its share of the asymmetric unit or molecule
  double nuclei_weight = 0.0;
  // Zeros of the gradient where the density is below 1e-4 e/A^3 (a model
  // density may dip below zero in a void): not listed, but points of the
  // field all the same, which the count of the points must hold.
  std::vector<Vec3> faint, faint_frac;
  std::array<double, 4> faint_weight{};
  int faint_negative = 0;
  double faint_least = 0.0;
  // Saddles whose bond path joins two alternative sites of a disordered
  // group: points of the averaged density, no bonds, so not listed.
  std::array<double, 4> apart_weight{};
  std::vector<std::string> apart_points;
  // The model's own density or potential (not a Fourier synthesis): its
  // maxima at the nuclei are the nuclei, counted apart.
  bool model_field = true;
  int images = 0;                   // points found again as images
  // Bonded pairs whose search ended without converging: they get no row.
  std::vector<std::string> unconverged_bonds;
  // The molecule of every list entry: the atoms joined by covalent bonds
  // (metal-ligand bonds among them), over the copies of the list.
  std::vector<int> molecule;
  std::vector<std::vector<int>> bonded;  // the entries bonded to each
  // The two atoms of every bond path found (working frame).
  std::vector<std::array<Vec3, 2>> bond_edges;
  // The threads of the search (none: one), and the branches traced ahead.
  zlib::ThreadTeam* team = nullptr;
  // The threads of the seeded pass: the Laplacian's too, whose values
  // threads share though its stencils run on one thread.
  zlib::ThreadTeam* seed_team = nullptr;
  std::map<PathKey, PathAhead> paths_ahead;

  Search(VZernaState& s, const PointField& fld, const ContribList& l) : st(s), f(fld), list(l) {}
  const Molecule& mol() const { return st.params.dens_molecul; }
  const AtomType& atom_of(const AtomContrib& e) const { return mol().atom[static_cast<size_t>(e.id_nato - 1)]; }
  bool reference(const AtomContrib& e) const { return e.id_nsym == ref_sym && e.id_itrans == constantes::nul_trans; }
  size_t index(const AtomContrib& e) const { return static_cast<size_t>(&e - list.data()); }
  bool same_molecule(const AtomContrib& a, const AtomContrib& b) const {
    return molecule.empty() || molecule[index(a)] == molecule[index(b)];
  }
  // Two copies of one molecule completed by symmetry (an inversion centre,
  // an axis, a mirror): one finite set joined by bonds. A network joined
  // through the whole crystal is no molecule: its copies stay apart.
  std::vector<char> finite;  // per molecule root
  bool one_molecule(const AtomContrib& a, const AtomContrib& b) const {
    if (molecule.empty()) return false;
    const int m = molecule[index(a)];
    return m == molecule[index(b)] && finite[static_cast<size_t>(m)];
  }
  // Two atoms bonded across copies of a network in the crystal: an
  // extended solid has no separate molecules, so such a pair is a bond to
  // search like one. A set of copies named by the user keeps its own.
  bool network_bond(const AtomContrib& a, const AtomContrib& b) const {
    if (!crystal || molecule.empty() || bonded.empty()) return false;
    const size_t ia = index(a);
    if (finite[static_cast<size_t>(molecule[ia])]) return false;
    const std::vector<int>& nb = bonded[ia];
    return std::find(nb.begin(), nb.end(), static_cast<int>(index(b))) != nb.end();
  }
  // A pair of another pass searched as a bond (kind I in a network).
  bool as_bond = false;
  // Whether the atoms around a point with no bond path (a ring or a cage)
  // are all of one molecule: the ring's atoms, not the pair whose search
  // reached it, tell whether it lies within a molecule or between two.
  bool around_one_molecule(const Vec3& p) const {
    // The nearest atom (the lower entry of equal distances) names the
    // molecule; every atom within the ring's shell must be of it.
    std::vector<double> dist(list.size());
    size_t k0 = list.size();
    for (size_t k = 0; k < list.size(); ++k) {
      if (pseudo_site[k]) continue;
      const Vec3& a = list[k].atomuv;
      dist[k] = norme(Vec3{a[0] - p[0], a[1] - p[1], a[2] - p[2]});
      if (k0 == list.size() || dist[k] < dist[k0]) k0 = k;
    }
    if (k0 == list.size()) return true;
    // The ring's atoms lie at about the same distance from its point.
    const double shell = dist[k0] + 0.8;
    const int m = molecule[k0];
    for (size_t k = 0; k < list.size(); ++k)
      if (!pseudo_site[k] && dist[k] <= shell && molecule[k] != m) return false;
    return true;
  }
  // Entries that are no nucleus (dummy atoms Q, lone pairs LP).
  std::vector<char> pseudo_site;
};

// ---- symmetry of the points --------------------------------------------------

// Fractional coordinates of a working-frame position.
Vec3 frac_of(const VZernaState& st, const Vec3& R) {
  const PlanModule& pm = st.planmodule;
  const Vec3 o = mat_vec(pm.vecpl, pm.tvx);
  return mat_vec(pm.vx, {R[0] + o[0], R[1] + o[1], R[2] + o[2]});
}


Vec3 apply_op(const Search::Op& g, const Vec3& x) {
  const Vec3 y = mat_vec(g.R, x);
  return {y[0] + g.t[0], y[1] + g.t[1], y[2] + g.t[2]};
}

// The distance (A) between fractional x and y, up to a lattice translation
// in the crystal.
double frac_distance(const Search& s, const Vec3& x, const Vec3& y) {
  Vec3 d{x[0] - y[0], x[1] - y[1], x[2] - y[2]};
  if (s.crystal)
    for (double& v : d) v -= std::round(v);
  return norme(mat_vec(s.mol().fract2orth, d));
}

constexpr double kSameSite = 0.003;  // A

// The first operator of the group that takes x onto y, -1 when none.
int image_of(const Search& s, const Vec3& x, const Vec3& y) {
  for (size_t k = 0; k < s.group.size(); ++k)
    if (frac_distance(s, apply_op(s.group[k], x), y) < kSameSite) return static_cast<int>(k);
  return -1;
}

// Operators of the group that leave x in place.
int site_order(const Search& s, const Vec3& x) {
  int n = 0;
  for (const Search::Op& g : s.group) n += frac_distance(s, apply_op(g, x), x) < kSameSite ? 1 : 0;
  return std::max(n, 1);
}

// The share of one point of the orbit of x: of the asymmetric unit in the
// crystal (1 / order of its site), of the molecule (size of its orbit).
double orbit_weight(const Search& s, const Vec3& x) {
  const double n = site_order(s, x);
  return s.crystal ? 1.0 / n : static_cast<double>(s.group.size()) / n;
}

void symmetry_of_points(Search& s) {
  const KeptSet& K = s.st.symmmodule.keep;
  const std::string kw = vt::trim(s.st.symmmodule.kwdsym);
  s.ref_sym = K.nsym >= 120 ? 63 : 1;
  for (int k = 0; k < K.nsym; ++k)
    if (vt::trim(vt::head(K.ortep[static_cast<size_t>(k)], 5)) == "55501" && K.itrans[static_cast<size_t>(k)] == constantes::nul_trans) {
      s.ref_sym = k + 1;
      break;
    }
  // The crystal less its reference molecule (XTAL) has no symmetry to use.
  s.crystal = !s.plane && kw == "AUTO";
  const Search::Op identity{Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, Vec3{}};
  if (kw == "XTAL" || kw == "CELL") {
    s.group = {identity};
    s.whole = false;
    return;
  }
  auto same = [](const Search::Op& a, const Search::Op& b, bool mod) {
    for (int i = 0; i < 3; ++i) {
      double d = a.t[i] - b.t[i];
      if (mod) d -= std::round(d);
      if (std::fabs(d) > 1e-6) return false;
      for (int j = 0; j < 3; ++j)
        if (std::fabs(a.R[i][j] - b.R[i][j]) > 1e-6) return false;
    }
    return true;
  };
  std::vector<Search::Op> ops;
  for (int k = 0; k < K.nsym; ++k) ops.push_back({K.rot[static_cast<size_t>(k)], K.trans[static_cast<size_t>(k)]});
  s.group.clear();
  if (s.crystal) {
    for (const Search::Op& g : ops) {
      bool seen = false;
      for (const Search::Op& h : s.group) seen = seen || same(g, h, true);
      if (!seen) s.group.push_back(g);
    }
    return;
  }
  // Those g with g K = K: a group, all of K when K is one. The kept
  // operators by rotation and translation cells of 1e-5 (a match lies in a
  // neighbouring cell): a crystal's thousands of operators would make the
  // test of each product a scan.
  using Cell = std::array<long long, 4>;
  auto cell_of = [](const Search::Op& g) {
    long long r = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r = r * 7 + std::clamp<long long>(std::llround(g.R[i][j]), -3, 3) + 3;
    return Cell{r, std::llround(std::floor(g.t[0] * 1e5)), std::llround(std::floor(g.t[1] * 1e5)),
                std::llround(std::floor(g.t[2] * 1e5))};
  };
  std::map<Cell, std::vector<size_t>> cells;
  for (size_t q = 0; q < ops.size(); ++q) cells[cell_of(ops[q])].push_back(q);
  auto kept = [&](const Search::Op& gh) {
    const Cell c = cell_of(gh);
    auto in_cell = [&](int n) {
      const auto it = cells.find(Cell{c[0], c[1] + n % 3 - 1, c[2] + n / 3 % 3 - 1, c[3] + n / 9 - 1});
      if (it == cells.end()) return false;
      for (const size_t q : it->second)
        if (same(gh, ops[q], false)) return true;
      return false;
    };
    // The cell itself first, where a match nearly always lies.
    if (in_cell(13)) return true;
    for (int n = 0; n < 27; ++n)
      if (n != 13 && in_cell(n)) return true;
    return false;
  };
  for (const Search::Op& g : ops) {
    bool keeps = true;
    for (size_t h = 0; h < ops.size() && keeps; ++h) keeps = kept({mat_mul(g.R, ops[h].R), apply_op(g, ops[h].t)});
    if (keeps) s.group.push_back(g);
  }
  if (s.group.empty()) s.group.push_back(identity);
  s.whole = s.group.size() == ops.size();
}

// The molecules of the list: the suite's bond rule on the copies, each
// set of atoms joined by bonds one molecule; copies of one atom on a
// special position are one atom.
void find_molecules(Search& s) {
  const VZernaState& st = s.st;
  const Molecule& m = s.mol();
  const size_t n = s.list.size();
  std::vector<std::string> types;
  std::vector<int> parts;
  std::vector<float> x, y, z;
  for (const AtomContrib& e : s.list) {
    const Vec3 f = frac_of(st, e.atomuv);
    types.push_back(vt::pad(s.atom_of(e).chemat, 4));
    parts.push_back(disorder_part(s.atom_of(e)));
    x.push_back(static_cast<float>(f[0]));
    y.push_back(static_cast<float>(f[1]));
    z.push_back(static_cast<float>(f[2]));
  }
  const zlib::BondClusters bc = bonds_of_positions(m, types, x, y, z, parts);
  std::vector<int> root(n);
  for (size_t i = 0; i < n; ++i) root[i] = static_cast<int>(i);
  auto find = [&](int i) {
    while (root[static_cast<size_t>(i)] != i) i = root[static_cast<size_t>(i)] = root[static_cast<size_t>(root[static_cast<size_t>(i)])];
    return i;
  };
  auto join = [&](int a, int b) {
    a = find(a);
    b = find(b);
    if (a != b) root[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
  };
  s.bonded.assign(n, {});
  for (size_t i = 0; i < n && !bc.nbonds.empty(); ++i)
    for (int k = 1; k <= bc.nbonds[i]; ++k) {
      join(static_cast<int>(i), bc.bonded(static_cast<int>(i) + 1, k) - 1);
      s.bonded[i].push_back(bc.bonded(static_cast<int>(i) + 1, k) - 1);
    }
  std::map<std::array<long long, 3>, int> at;
  for (size_t i = 0; i < n; ++i) {
    const Vec3& p = s.list[i].atomuv;
    const auto it = at.emplace(std::array<long long, 3>{std::llround(p[0] * 1e2), std::llround(p[1] * 1e2), std::llround(p[2] * 1e2)},
                               static_cast<int>(i));
    if (!it.second) join(static_cast<int>(i), it.first->second);
  }
  s.molecule.resize(n);
  for (size_t i = 0; i < n; ++i) s.molecule[i] = find(static_cast<int>(i));
  // A set that holds an atom and a lattice translate of it runs through
  // the crystal. Only copies of one atom in one set can be such
  // translates: the entries by set and atom, each group compared within
  // itself.
  s.finite.assign(n, 1);
  std::vector<Vec3> f(n);
  for (size_t i = 0; i < n; ++i) f[i] = frac_of(st, s.list[i].atomuv);
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  auto group = [&](size_t i) { return std::make_pair(s.molecule[i], s.list[i].id_nato); };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return std::make_pair(group(a), a) < std::make_pair(group(b), b); });
  for (size_t g0 = 0, g1 = 0; g0 < n; g0 = g1) {
    while (g1 < n && group(order[g1]) == group(order[g0])) ++g1;
    for (size_t u = g0; u < g1; ++u)
      for (size_t v = u + 1; v < g1; ++v) {
        const size_t i = order[u], j = order[v];
        bool lattice = true, same = true;
        for (int k = 0; k < 3; ++k) {
          const double d = f[j][k] - f[i][k];
          lattice = lattice && std::fabs(d - std::round(d)) < 1e-3;
          same = same && std::fabs(d) < 1e-3;
        }
        if (lattice && !same) s.finite[static_cast<size_t>(s.molecule[i])] = 0;
      }
  }
}

// Acceptors of a hydrogen bond: N, O, F and the heavier atoms of their
// groups.
bool acceptor(const std::string& chem) {
  switch (zlib::zatomic(vt::pad(chem, 4))) {
    case 7: case 8: case 9: case 15: case 16: case 17: case 33: case 34: case 35: case 52: case 53:
      return true;
    default:
      return false;
  }
}

bool hydrogen(const std::string& chem) { return zlib::zatomic(vt::pad(chem, 4)) == 1; }

// Dummy atoms (Q) and lone pairs (LP), by the atom's name: no nucleus.
bool no_nucleus(const std::string& atom) {
  const std::string n = vt::ltrim(atom);
  return vt::head(n, 1) == "Q" || vt::head(n, 2) == "LP" || vt::head(n, 2) == "Lp";
}

// ---- reports ------------------------------------------------------------------

void listing_legend(Search& s) {
  VZernaState& st = s.st;
  lst(st, fio::fmt("(/2A)", {"Critical Points on : ", "  bonds, H-bonds  &  main van der Waals contacts"}));
  lst(st, " distances in Angstrom ");
  // A Fourier map of neutron data is a nuclear density, in fm.
  if (s.f.nuclear) {
    lst(st, " RHOtot total nuclear density at CP: fm/A3");
    lst(st, " Laplacian of nuclear density at CP: fm/A5");
  } else {
    lst(st, " RHOtot total electron density at CP: e/A3");
    lst(st, " Laplacian of electron density at CP: e/A5");
  }
  lst(st, fio::fmt("(/2A)", {" Ellipticity is dimensionless:    ", " Ellip = |Lmax|/|Lmin| - 1.  "}));
  lst(st, fio::fmt("(2A)", {" where |Lmin| < |Lmax|   and ", " Lmax and Lmin are of same sign  "}));
}

void open_energy_file(Search& s) {
  VZernaState& st = s.st;
  CritFiles& cf = st.critfiles;
  const FileModule& fm = st.filemodule;
  if (!cf.gcp.is_open()) {
    cf.gcp_name = vt::trim(fm.dirfile) + "Gcp_Vcp.dat";
    if (!open_output(st, cf.gcp, cf.gcp_name, false, true))
      errorw(st, 0, "vzerna program cannot create the file: ", cf.gcp_name, output_refusal(st));
    std::ostream& o = cf.gcp;
    o << '\n' << "Date & Time   :     " << zlib::printdatim() << '\n';
    o << '\n' << "Molecular file:     " << vt::trim(fm.paramfil) << '\n';
    o << "Atom Table  file:   " << vt::trim(fm.tablfil) << '\n';
    o << "Wavefunctions file: " << vt::trim(fm.wavefil) << '\n';
    o << '\n' << " The kinetic energy Gcp and the potential energy Vcp " << '\n';
    o << " kinetic energy density: D. A. Kirzhnits (1957); local virial theorem: R. F. W. Bader" << '\n';
    o << " Gcp = (3/10)*(3*Pi^2)^(2/3)*rho_tot^(5/3) " << '\n';
    o << "      + (1/6)*Laplacian(rho_tot)" << '\n';
    o << " rho  atomic unit : e/bohr^3  " << '\n';
    o << " Lapl atomic unit : e/bohr^5 " << '\n';
    o << " Gcp  atomic unit : hartree/bohr^3 " << '\n';
    o << "Vcp = LAPL_At(rho_tot)/4 - 2*Gcp " << '\n';
    o << fio::free_line({"or (1/4)*Laplacian(rho_tot) = 2*Gcp + Vcp"}) << '\n';
    o << fio::free_line({"Only intermolecular saddle (3,-1) CPs are printed"}) << '\n';
  }
  std::ostream& o = cf.gcp;
  o << '\n' << "Critical points property: " << s.denpot << '\n';
  std::string codes = "Contributing symmetries (ortep): ";
  for (const std::string& c : st.symmmodule.keep.ortep) codes += vt::pad(c, 7);
  o << vt::head(codes, 199) << '\n';
  o << "CPs around atom(s): " << vt::trim(s.selection) << '\n';
  o << '\n' << std::string(35, ' ') << "Hartree/Bohr3" << std::string(7, ' ') << "kJ/mol/Bohr^3" << '\n';
  o << "Atom1     Atom2     CP    sym2     Gcp  " << "    Vcp        Gcp     Vcp  DISTIJ DCPI   DCPJ      RHO   "
    << "LAPL   3-EIGEN-VALUES  ELLIP  TYPE" << '\n';
  lst(st, "");
  lst(st, " The kinetic energy Gcp and the potential energy Vcp ");
  lst(st, " kinetic energy density: D. A. Kirzhnits (1957); local virial theorem: R. F. W. Bader");
  lst_free(st, {" see results in file: ", cf.gcp_name});
  con_free(st, {" energy densities at the critical points: see file ", cf.gcp_name});
}

void method_headers(Search& s) {
  VZernaState& st = s.st;
  const std::string tag = s.denpot == "DEN" ? "RHO" : s.denpot == "POT" ? "PHI" : "LAP";
  const std::string vtitle = s.denpot == "DEN" ? "Value      Lapl    " : s.denpot == "POT" ? "Potential   Rho    " : "Lapl(Rho)  Lap(lap)";
  if (s.kind == 'P') {
    lst(st, fio::fmt("(/2A)", {"D1cp      RHOtot   Lapl  3_Hessian_Eigenvalues  Ellip."}));
  } else if (s.pass == 3) {
    const std::string l = std::string(" cp#    atom     D(a,cp)  ") + vt::pad(vtitle, 20) + "    3_Hessian_Eigenvalues      Ellip. Type";
    lst(st, l);
    con(st, "");
    con(st, l);
  } else if (s.pass == 2 || s.pass == 5) {
    const std::string l = std::string("       atom1       atom2    ") + "D12    D1cp    D2cp   RHOtot   Lapl " + " 3_Hessian_Eigenvalues Ellip.";
    lst(st, "");
    lst(st, l);
    con(st, "");
    con(st, l);
  } else if (s.denpot != "LAP") {
    const std::string l = std::string("         atom1      atom2    D12    D1cp") + "   D2cp    " + tag + "tot Laplac " +
                          "3_Hessian_Eigenvalues Ellipt type";
    lst(st, "");
    lst(st, l);
    con(st, "");
    con(st, l);
  } else {
    lst(st, "");
    lst(st, std::string("       atom1       atom2     D12    D1cp") + "   D2cp    " + tag + "tot     Laplac   " +
                "     3_Hessian_Eigenvalues         Ellipt type");
    con(st, "");
    con(st, std::string("       atom1       atom2     D12    D1cp") + "   D2cp    " + tag + "tot     Laplac(Lapl) " +
                " 3_Hessian_Eigenvalues         Ellipt type");
  }
  chk_free(st, {"CRITICAL number of atoms in list:", s.natlist});
}

// The Cartesian triple written beside a fractional one.
Vec3 cartesian(const Search& s, const Vec3& frac, const Vec3& work) {
  return s.plane ? mat_vec(s.st.planmodule.vec3d, frac) : work;
}

// The field's value and Laplacian at a point: from its analytic
// derivatives when it has them.
std::array<double, 2> value_and_laplacian(const PointField& f, const Vec3& p) {
  double v = 0.0;
  const double l = value_and_laplacian_of(f, p, v);
  return {v, l};
}

// One bond-path record of the critical-point file (vl: the value and
// Laplacian there when known).
void path_record(Search& s, const std::string& tag, const Vec3& frac, const Vec3& work, int index,
                 const std::array<double, 2>* vl = nullptr) {
  VZernaState& st = s.st;
  const Vec3 c = cartesian(s, frac, work);
  std::string dens(10, ' ');
  const std::array<double, 2> v = vl ? *vl : value_and_laplacian(s.f, work);
  refuse_nonfinite(st, {frac[0], frac[1], frac[2], c[0], c[1], c[2], v[0], v[1]}, "BOND PATH POINT " + tag,
                   st.critfiles.cp_name);
  if (s.denpot == "LAP") dens = fio::fmt_f(density(st, work), 10, 5);
  st.critfiles.cp << fio::fmt("(A,3F8.4,2X,3F10.4,I9,F10.4,1PE14.5,A)",
                              {tag, frac[0], frac[1], frac[2], c[0], c[1], c[2], index, v[0], v[1], dens})
                  << '\n';
}

// One branch traced ahead (a field with derivatives).
PathAhead trace_ahead(const Search& s, const Vec3& start, const Vec3& a1, const Vec3& a2) {
  PathAhead p;
  trace_bond_path(s.f, s.denpot, s.kind, 300, a1, a2, start, p.pts);
  p.start_vl = value_and_laplacian(s.f, start);
  for (const Vec3& q : p.pts) p.vl.push_back(value_and_laplacian(s.f, q));
  return p;
}

// The two branches of the bond path of the point X the search may store
// (its handling traces them when it is a saddle), from the same starts
// along the first eigenvector.
void paths_of_point(const Search& s, const Vec3& X, double gn, const Vec3& a1, const Vec3& a2, std::vector<PathAheadEntry>& out) {
  if (!(gn < static_cast<double>(0.0099999998f))) return;
  Hessian H{}, E{};
  std::array<double, 3> eig{};
  get_hessian(s.f, X, H);
  eigenval(H, E, eig);
  if (signature(eig) != -1) return;
  const double ne = std::max(norme(E[0]), 0.001);
  for (const double sg : {1.0, -1.0}) {
    const Vec3 p0{X[0] + sg * 0.04 * E[0][0] / ne, X[1] + sg * 0.04 * E[0][1] / ne, X[2] + sg * 0.04 * E[0][2] / ne};
    out.emplace_back(path_key(p0, a1, a2), trace_ahead(s, p0, a1, a2));
  }
}

void keep_paths(Search& s, std::vector<std::vector<PathAheadEntry>>& made) {
  for (auto& v : made)
    for (auto& e : v) s.paths_ahead.emplace(e.first, std::move(e.second));
}

// Whether p is one of the points (working frame, with their fractional
// positions) or an image of one by the structure's operators.
bool known_point(const Search& s, const Vec3& p, const std::vector<Vec3>& cps, const std::vector<Vec3>& fracs) {
  const Vec3 f = frac_of(s.st, p);
  for (size_t q = 0; q < cps.size(); ++q)
    if (norme(sub(cps[q], p)) <= 0.0316 || image_of(s, fracs[q], f) >= 0) return true;
  return false;
}

// ---- one candidate ------------------------------------------------------------

// The two atoms of the list nearest to p (dummies and lone pairs aside),
// the nearer first, two different nuclei.
void nearest_atoms(const Search& s, const Vec3& p, const AtomContrib*& a, const AtomContrib*& b) {
  const AtomContrib* a0 = a;
  a = b = nullptr;
  double da = 1e300, db = 1e300;
  for (size_t q = 0; q < s.list.size(); ++q) {
    if (s.pseudo_site[q]) continue;
    const AtomContrib& e = s.list[q];
    const double d = norme(sub(e.atomuv, p));
    if (d < da) {
      if (a && !same_site(a->atomuv, e.atomuv)) {
        b = a;
        db = da;
      }
      a = &e;
      da = d;
    } else if (d < db && !same_site(a->atomuv, e.atomuv)) {
      b = &e;
      db = d;
    }
  }
  if (!a) a = a0;
  if (!b) b = a;
}

// The record of a bond path that ends on other atoms than its pair: the
// copies of both atoms as the head line gives them ("sym" + the second's
// code, "sym1 " + the first's), after the names, where readers that split
// at blanks find the names and residue numbers as before.
std::string end_line(const Search& s, const std::string& label, const AtomContrib& e1, const AtomContrib& e2) {
  const AtomType& b1 = s.atom_of(e1);
  const AtomType& b2 = s.atom_of(e2);
  const std::string l = fio::fmt("(3A,I5,1X,2A,I5,1X,A)", {"! ", label, "  bond path is actually between atoms: ", b1.nres,
                                                         b1.atom, " &", b2.nres, b2.atom}) +
                        "  sym" + copy_code(e2.id_ortep) + "  sym1 " + vt::trim(e1.id_ortep);
  return vt::pad(l, std::max<size_t>(l.size(), 120));
}

// A converged seed point of the crystal whose density is too low to list
// it, each orbit once. Not for a molecule: its tail runs out to where the
// density is cut to nothing, and flat zeros there (the Hessian vanishing
// too) are no points of the field.
void note_faint(Search& s, const CritCandidate& c) {
  if (!s.crystal) return;
  for (double e : c.eig)
    if (std::fabs(e) < 1e-6) return;
  if (known_point(s, c.pos, s.faint, s.faint_frac)) return;
  s.faint.push_back(c.pos);
  s.faint_frac.push_back(c.frac);
  s.faint_weight[signature_slot(signature(c.eig))] += orbit_weight(s, c.frac);
  if (c.value < 0.0) {
    s.faint_least = s.faint_negative == 0 ? c.value : std::min(s.faint_least, c.value);
    ++s.faint_negative;
  }
}

void handle(Search& s, CritCandidate& c, const AtomContrib& e1in, const AtomContrib& e2in) {
  VZernaState& st = s.st;
  const Molecule& mol = s.mol();
  const AtomContrib* e1 = &e1in;
  const AtomContrib* e2 = &e2in;
  if ((s.kind == 'P' || s.pass == 5) && c.status >= 1) {
    // A point of no pair: the two atoms nearest to it.
    nearest_atoms(s, c.pos, e1, e2);
    c.d1cp = s.kind == 'P' ? c.d1cp : norme(sub(e1->atomuv, c.pos));
    c.d2cp = norme(sub(e2->atomuv, c.pos));
    c.d12 = norme(sub(e1->atomuv, e2->atomuv));
    const Vec3 mid{0.5 * (e1->atomuv[0] + e2->atomuv[0]), 0.5 * (e1->atomuv[1] + e2->atomuv[1]), 0.5 * (e1->atomuv[2] + e2->atomuv[2])};
    c.dmid = norme(sub(mid, c.pos));
  }
  const std::string n1 = vt::pad(s.atom_of(*e1).atom, 5), n2 = vt::pad(s.atom_of(*e2).atom, 5);
  if (c.status == 0) return;
  if (s.denpot == "DEN" && c.value < static_cast<double>(0.0001f)) {
    chk_free(st, {"CP between ", n1, " & ", n2, "sym ", e2->id_ortep, " eliminated due to low density:", " rho=", c.value,
                  " <0.0001 "});
    if (s.pass == 5 && c.status == -2) note_faint(s, c);
    return;
  }
  if (c.status == -1) {
    chk(st, fio::fmt("(7A,F9.4,/A)", {"searched CP between : ", n1, " & ", n2, "  sym ", copy_code(e2->id_ortep),
                                      " distance=", c.d12, " search was not converged (high gradient_norm)"}));
    if (s.denpot == "DEN" && s.kind != 'H' && s.kind != 'F' && (s.pass == 1 || s.as_bond))
      s.unconverged_bonds.push_back(vt::trim(n1) + " & " + vt::trim(n2) + "  sym " + vt::trim(copy_code(e2->id_ortep)) +
                                    fio::fmt("(A,F7.4)", {"  distance=", c.d12}));
  }
  if (c.status < 1) return;
  // A point found holds only finite numbers before any of them is printed.
  refuse_nonfinite(st, {c.frac[0], c.frac[1], c.frac[2], c.value, c.lapl, c.eig[0], c.eig[1], c.eig[2]},
                   "CRITICAL POINT BETWEEN " + vt::trim(n1) + " AND " + vt::trim(n2), st.critfiles.cp_name);
  // A point of the Laplacian that met the |grad| limit may lie 1e-3 A off
  // along a soft direction (eigenvalues near 1 e/A^7): Newton steps bring it
  // to the zero of the gradient, so that points related by symmetry are
  // found at images of one another.
  if (s.denpot == "LAP" && !s.f.derivs && !c.resolved) {
    Vec3 X = c.pos;
    double gn = 0.0;
    if (converge_by_differences(s.f, s.denpot, X, gn) && norme(sub(X, c.pos)) < 0.01) {
      CritCandidate at;
      crit_candidate_at(st, s.f, s.denpot, X, gn, at);
      const bool d1 = std::fabs(c.d1cp - norme(sub(e1->atomuv, c.pos))) < 1e-6;
      const bool d2 = std::fabs(c.d2cp - norme(sub(e2->atomuv, c.pos))) < 1e-6;
      c.pos = at.pos;
      c.frac = at.frac;
      c.value = at.value;
      c.hess = at.hess;
      c.lapl = at.lapl;
      c.eig = at.eig;
      c.vec = at.vec;
      c.ellip = at.ellip;
      if (d1) c.d1cp = norme(sub(e1->atomuv, c.pos));
      if (d2) c.d2cp = norme(sub(e2->atomuv, c.pos));
    }
  }
  const std::string etext = ellip_text(c.ellip);
  // A search that ends on a nucleus (one started between two atoms with a
  // third midway, as Ni ... Ni across the F of a perovskite) found the
  // nucleus itself: it is no point of its own.
  if (s.model_field && signature(c.eig) == -3)
    for (const AtomContrib& e : s.list)
      if (norme(sub(e.atomuv, c.pos)) <= 0.02) {
        chk(st, "searched CP between : " + n1 + " & " + n2 + " is the nucleus of atom " + std::to_string(e.id_nato) + " " +
                    vt::trim(e.id_ortep));
        return;
      }
  // Found before?
  int found = -1;
  for (size_t k = 0; k < s.cps.size(); ++k) {
    const Vec3 d = sub(s.cps[k], c.pos);
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= 0.001) {
      found = static_cast<int>(k);
      break;
    }
  }
  std::string tag(10, ' ');
  const bool redundant = found >= 0;
  if (redundant) {
    chk(st, fio::fmt("(2A)", {" This point was already found ", st.critpoint.labcrit[static_cast<size_t>(found)]}));
    chk(st, fio::fmt("(3(A,F7.4))", {" D12 = ", c.d12, " D1cp = ", c.d1cp, " D2cp = ", c.d2cp}));
    chk(st, fio::fmt("(A,F10.4,2(A,F9.2),2F9.2, 2A)",
                     {"RhoTot = ", c.value, "Lapl = ", c.lapl, "EIG_SWP = ", c.eig[2], c.eig[1], c.eig[0], "Ellip = ", etext}));
    tag = " Redundant";
    chk_free(st, {"redundant CP already found between atoms :", " ", n1, " ", n2});
    // The hydrogen-bond kinds list each point once.
    if (s.kind == 'H' || s.kind == 'F') return;
    if (s.crityp != "CRIT") {
      ++s.redundant;
      return;
    }
  } else if (s.crystal || s.group.size() > 1) {
    // An image of a stored point by an operator of the structure: the
    // orbit is listed once.
    for (size_t k = 0; k < s.fracs.size(); ++k) {
      const int g = image_of(s, s.fracs[k], c.frac);
      if (g < 0) continue;
      chk(st, fio::fmt("(4A,I4)", {" This point is an image of ", st.critpoint.labcrit[k], " found between ", n1 + " & " + n2,
                                  g + 1}));
      ++s.images;
      return;
    }
  }
  // The bound counts distinct points: the repeats that the searches about
  // the nuclei of the Laplacian meet by the hundred would fill it.
  const int distinct = s.by_sig[0] + s.by_sig[1] + s.by_sig[2] + s.by_sig[3];
  if (!redundant && distinct >= s.capacity) {
    con_free(st, {"There are more CPs than max dimension: exit", distinct + 1, " /", s.capacity});
    return;
  }
  const int sig = signature(c.eig);
  s.cps.push_back(c.pos);
  s.fracs.push_back(c.frac);
  const int n = static_cast<int>(s.cps.size());
  const std::string label = cp_label(n);
  st.critpoint.labcrit.push_back(label);
  st.critpoint.crit_sign.push_back(sig);
  s.pass_labels.push_back(label);
  st.atom_contrib.nbcrit = n;
  if (!redundant) {
    const size_t kind = signature_slot(sig);
    ++s.by_sig[kind];
    s.weight[kind] += orbit_weight(s, c.frac);
  }
  if ((s.kind == 'H' || s.kind == 'F') && sig != -1) return;

  // The bond path first: kinds H and F keep a point only when its path
  // joins a hydrogen to an acceptor, and write nothing of the others.
  const bool written = !redundant && (c.gnorm < static_cast<double>(0.001f) || c.resolved);
  const AtomContrib* p1 = e1;  // the pair of the record
  const AtomContrib* p2 = e2;
  double pathlen = 0.0;
  const bool traced = s.kind != 'P' && (c.gnorm < static_cast<double>(0.0099999998f) || c.resolved) &&
                      ((s.pass != 3 && sig == -1) || (s.denpot == "LAP" && sig == 1));
  bool searched_ends = false;
  std::string endline;
  std::array<std::vector<Vec3>, 2> paths;
  std::array<Vec3, 2> eign{}, eign_frac{};
  std::array<const AtomContrib*, 2> end_atom{nullptr, nullptr};
  std::array<const PathAhead*, 2> ahead{nullptr, nullptr};
  std::array<PathAhead, 2> own;  // the branches traced here
  auto d = [](const Vec3& a, const Vec3& b) { return norme(sub(a, b)); };
  if (traced) {
    const double ne = std::max(norme(c.vec[0]), 0.001);
    const Vec3 step{0.04 * c.vec[0][0] / ne, 0.04 * c.vec[0][1] / ne, 0.04 * c.vec[0][2] / ne};
    const Vec3 fstep = mat_vec(st.planmodule.vx, step);
    std::array<Vec3, 2> ends{};
    // The branches not traced ahead are traced here, both at once.
    std::vector<size_t> untraced;
    for (int side = 0; side < 2; ++side) {
      const double sg = side == 0 ? 1.0 : -1.0;
      const size_t k = static_cast<size_t>(side);
      eign[k] = {c.pos[0] + sg * step[0], c.pos[1] + sg * step[1], c.pos[2] + sg * step[2]};
      eign_frac[k] = {c.frac[0] + sg * fstep[0], c.frac[1] + sg * fstep[1], c.frac[2] + sg * fstep[2]};
      const auto made = s.paths_ahead.find(path_key(eign[k], e1->atomuv, e2->atomuv));
      if (made != s.paths_ahead.end()) {
        ahead[k] = &made->second;
      } else {
        ahead[k] = &own[k];
        untraced.push_back(k);
      }
    }
    zlib::run_tasks(s.team, static_cast<int>(untraced.size()), [&](int q, int) {
      const size_t k = untraced[static_cast<size_t>(q)];
      own[k] = trace_ahead(s, eign[k], e1->atomuv, e2->atomuv);
    });
    for (int side = 0; side < 2; ++side) {
      const size_t k = static_cast<size_t>(side);
      paths[k] = ahead[k]->pts;
      chk_free(st, {"#bond path points=", static_cast<int>(paths[k].size()), " /", 300});
      pathlen += 0.04;
      Vec3 prev = eign[k];
      for (const Vec3& q : paths[k]) {
        pathlen += norme(sub(q, prev));
        prev = q;
      }
      ends[k] = paths[k].empty() ? eign[k] : paths[k].back();
      for (const AtomContrib& a : s.list)
        if (d(a.atomuv, ends[k]) < 0.1) {
          end_atom[k] = &a;
          break;
        }
      // The trace stops short of the nucleus: the path runs on to it.
      if (end_atom[k]) pathlen += d(end_atom[k]->atomuv, ends[k]);
    }
    // Which atoms the two branches end on.
    const double near = static_cast<double>(0.1f);
    bool A1 = false, A2 = false;
    const AtomContrib* O1 = nullptr;
    const AtomContrib* O2 = nullptr;
    auto search_other = [&](const Vec3& E) -> const AtomContrib* {
      for (const AtomContrib& a : s.list)
        if (d(a.atomuv, E) < 0.1) return &a;
      return nullptr;
    };
    {
      const Vec3& E = ends[0];
      const double da = d(e1->atomuv, E), db = d(e2->atomuv, E);
      chk(st, fio::fmt("(3(A,2X),2F8.4)", {"distance from bond path extremity #1 to atoms:", n1, n2, da, db}));
      if (da < near)
        A1 = true;
      else if (db < near)
        A2 = true;
      else if (std::min(da, db) > 0.5) {
        searched_ends = true;
        O1 = search_other(E);
        if (O1) chk(st, fio::fmt("(2A,F7.4)", {s.atom_of(*O1).atom, " path+ extremity distance=", d(O1->atomuv, E)}));
      }
    }
    {
      const Vec3& E = ends[1];
      const double da = d(e1->atomuv, E), db = d(e2->atomuv, E);
      chk(st, fio::fmt("(3(A,2X),2F8.4)", {"distance from bond path extremity #2 to atoms:", n1, n2, da, db}));
      if (da < near)
        A1 = true;
      else if (db < near)
        A2 = true;
      else {
        searched_ends = true;
        O2 = search_other(E);
        if (O2) chk(st, fio::fmt("(2A,F7.4)", {s.atom_of(*O2).atom, " path- extremity distance=", d(O2->atomuv, E)}));
      }
    }
    if (searched_ends) {
      if (!A1 && A2 && O1 && !O2) {
        e1 = O1;
      } else if (!A1 && A2 && !O1 && O2) {
        e1 = O2;
      } else if (A1 && !A2 && O1 && !O2) {
        e2 = O1;
      } else if (A1 && !A2 && !O1 && O2) {
        e2 = O2;
      } else if (O1 && O2 && !A1 && !A2) {
        chk_free(st, {"symmetries: ", O1->id_ortep, O2->id_ortep});
        if (vt::trim(O1->id_ortep) == "55501") {
          e1 = O1;
          e2 = O2;
        } else if (vt::trim(O2->id_ortep) != "55501") {
          chk(st, fio::fmt("(2A,/5(A,1X))", {"Warning CP bond path", " does not lead to reference molecule 55501", n1,
                                             O1->id_ortep, n2, O2->id_ortep}));
          e1 = O1;
          e2 = O2;
        } else {
          e1 = O2;
          e2 = O1;
        }
      } else {
        chk_free(st, {A1 ? 1 : 0, O1 ? 1 : 0, A2 ? 1 : 0, O2 ? 1 : 0, "problem in determining atoms on bond path extremity!"});
      }
      endline = end_line(s, label, *e1, *e2);
    }
  }
  if (traced && !redundant && sig == -1 && end_atom[0] && end_atom[1] && end_atom[0] != end_atom[1])
    s.bond_edges.push_back({end_atom[0]->atomuv, end_atom[1]->atomuv});
  // A path between two alternative sites of a disordered group is a saddle
  // of the density averaged over the parts: the two never meet, so no bond.
  if (traced && sig == -1 && end_atom[0] && end_atom[1]) {
    const AtomType& a = s.atom_of(*end_atom[0]);
    const AtomType& b = s.atom_of(*end_atom[1]);
    if (!parts_coexist(disorder_part(a), disorder_part(b))) {
      chk(st, " " + label + " is no bond: its bond path joins " + vt::trim(a.atom) + " and " + vt::trim(b.atom) +
                  ", alternative sites of two disorder parts");
      if (!redundant) {
        const size_t kind = signature_slot(sig);
        const double w = orbit_weight(s, c.frac);
        s.weight[kind] -= w;
        s.apart_weight[kind] += w;
        s.apart_points.push_back(vt::trim(label) + " between " + vt::trim(a.atom) + " and " + vt::trim(b.atom) +
                                 fio::fmt("(A,F10.4)", {"  rho =", c.value}));
      }
      return;
    }
  }
  if ((s.kind == 'H' || s.kind == 'F') && s.denpot != "LAP") {
    // A hydrogen bond: a path from a hydrogen to an acceptor, between two
    // molecules for kind H, within one for kind F (the Laplacian's paths
    // join no nuclei: its points are kept as searched).
    const AtomContrib* a = end_atom[0];
    const AtomContrib* b = end_atom[1];
    bool hbond = traced && a && b && a != b;
    if (hbond) {
      const std::string ca = s.atom_of(*a).chemat, cb = s.atom_of(*b).chemat;
      hbond = (hydrogen(ca) && acceptor(cb)) || (hydrogen(cb) && acceptor(ca));
      hbond = hbond && (s.kind == 'H') != s.same_molecule(*a, *b);
      // Not the covalent bond of the hydrogen.
      if (hbond && !s.bonded.empty()) {
        const std::vector<int>& nb = s.bonded[s.index(*a)];
        hbond = std::find(nb.begin(), nb.end(), static_cast<int>(s.index(*b))) == nb.end();
      }
    }
    if (!hbond) {
      chk(st, fio::fmt("(3A)", {" ", label, " is no hydrogen bond of this kind: its bond path does not join a hydrogen to an acceptor"
                                           + std::string(s.kind == 'H' ? " of another molecule" : " of its molecule")}));
      return;
    }
    if (!((a == e1 && b == e2) || (a == e2 && b == e1))) {
      e1 = a;
      e2 = b;
      endline = end_line(s, label, *e1, *e2);
      searched_ends = true;
    }
  }

  // Critical-point file block.
  const bool intermolecular = s.kind == 'P' && !s.same_molecule(*p1, *p2);
  // A ring or cage point found by the pair of an intramolecular pass may
  // lie between molecules (the ring of a hydrogen-bonded dimer), and one
  // found by an intermolecular pair within a molecule.
  int heading = s.as_bond ? 1 : s.pass;
  bool between = intermolecular;
  if (s.kind != 'P' && s.denpot != "LAP" && (sig == 1 || sig == 3) && !s.molecule.empty() &&
      (s.pass == 1 || s.pass == 2 || s.pass == 4)) {
    const bool one = s.around_one_molecule(c.pos);
    if (!one && s.pass != 2) between = true;
    if (one && s.pass == 2) heading = 4;
  }
  // So does a bond path by the atoms it ends on: a contact's pair may reach
  // a bond of a molecule (kind I has no bond pass), a pair of one molecule
  // a path to another molecule, and a seed any of them.
  if (s.kind != 'P' && s.kind != 'H' && s.kind != 'F' && s.denpot != "LAP" && sig == -1 && traced && !s.molecule.empty() &&
      end_atom[0] && end_atom[1] && end_atom[0] != end_atom[1] && s.pass != 3) {
    const AtomContrib& a = *end_atom[0];
    const AtomContrib& b = *end_atom[1];
    const std::vector<int>& nb = s.bonded[s.index(a)];
    if (std::find(nb.begin(), nb.end(), static_cast<int>(s.index(b))) != nb.end()) {
      heading = 1;
      between = false;
    } else if (!s.same_molecule(a, b)) {
      between = true;
    } else if ((s.crystal || s.one_molecule(a, b)) && (s.pass == 2 || s.pass == 5) && !s.as_bond) {
      // In the crystal a network joined through the cell has no separate
      // molecules: a contact of two of its atoms lies within it.
      heading = 4;
      between = false;
    }
  }
  const std::string bondlabel = s.kind == 'H'              ? "H-BOND"
                                : s.kind == 'F'            ? "I-HBON"
                                : heading == 1 && !between && sig == -1 ? "BOND  "
                                                           : "      ";
  const std::string passlabel = between ? kPassLabel[2] : kPassLabel[heading];
  const std::string ttext = type_text(sig);
  std::ostream& cpf = st.critfiles.cp;
  if (written) {
    const Vec3 cc = cartesian(s, c.frac, c.pos);
    cpf << '\n'
        << '\n'
        << fio::fmt("(A,3F8.4,2X,3F10.4,2(I5,1X,A),5(2X,A))",
                    {label, c.frac[0], c.frac[1], c.frac[2], cc[0], cc[1], cc[2], s.atom_of(*p1).nres, n1,
                     s.atom_of(*p2).nres, n2, "sym" + copy_code(p2->id_ortep), ttext, passlabel, bondlabel,
                     "sym1 " + vt::trim(p1->id_ortep)})
        << '\n';
    cpf << fio::fmt("(A,3(2X,3A,1PE11.3),2(1PE11.3), 2A)",
                    {label, " ", s.denpot, "=", c.value, "lapl(", s.denpot, ")=", c.lapl, " ", " ", "lambda123=", c.eig[0],
                     c.eig[1], c.eig[2], "  ellip.= ", etext})
        << '\n';
    std::string ev = label + "  Eigen_Vectors_abc(fractional):";
    for (int k = 0; k < 3; ++k) {
      const double nk = std::max(norme(c.vec[k]), 0.001);
      const Vec3 w = mat_vec(st.planmodule.vx, {c.vec[k][0] / nk, c.vec[k][1] / nk, c.vec[k][2] / nk});
      ev += fio::fmt("(2X,3F8.4)", {w[0], w[1], w[2]});
    }
    cpf << ev << "   " << '\n';
    if (s.denpot != "LAP" && sig == 1)
      cpf << "! cycle CP  (no bond path) " << '\n';
    else if (sig == 3)
      cpf << "! CP at minimum (no bond path) " << '\n';
    else if (sig == -3)
      cpf << "! CP at maximum (no bond path) " << '\n';
    else if (s.denpot == "LAP")
      cpf << fio::fmt("(A,8X,A,28X,4A)", {"! Saddle CP: bond path XYZ", "XYZ_ortho", "Laplacian  Lapl(Lapl)  Density  ", "",
                                          "", ""})
          << '\n';
    else
      cpf << fio::fmt("(A,8X,A,30X,4A)", {"! Saddle CP: bond path XYZ", "XYZ_orth   ", s.denpot, "    Lapl(", s.denpot, ")"})
          << '\n';
    if (traced) {
      for (int side = 0; side < 2; ++side) {
        const size_t k = static_cast<size_t>(side);
        path_record(s, side == 0 ? "eign+" : "eign-", eign_frac[k], eign[k], side == 0 ? 1 : -1,
                    ahead[k] ? &ahead[k]->start_vl : nullptr);
        for (size_t q = 0; q < paths[k].size(); ++q) {
          const Vec3 fr = mat_vec(st.planmodule.vx, paths[k][q]);
          const Vec3 frac{fr[0] + st.planmodule.tvx[0], fr[1] + st.planmodule.tvx[1], fr[2] + st.planmodule.tvx[2]};
          path_record(s, side == 0 ? "path+" : "path-", frac, paths[k][q], (side == 0 ? 1 : -1) * static_cast<int>(q + 2),
                      ahead[k] ? &ahead[k]->vl[q] : nullptr);
        }
        if (side == 0) cpf.flush();
      }
      if (searched_ends) cpf << endline << '\n';
    }
  }
  if (searched_ends) {
    chk(st, endline);
    c.d1cp = d(e1->atomuv, c.pos);
    c.d2cp = d(e2->atomuv, c.pos);
    c.d12 = d(e1->atomuv, e2->atomuv);
    if (c.d12 > 6.0) {
      chk_free(st, {s.atom_of(*e1).atom, s.atom_of(*e2).atom, "atoms are very distant", ":  CP should be eliminated   6<d=",
                    c.d12});
      return;
    }
  }
  if (traced && s.kind == 'L' && s.pass == 4) {
    const std::string m1 = vt::trim(s.atom_of(*e1).atom), m2 = vt::trim(s.atom_of(*e2).atom);
    if (c.d1cp + c.d2cp > 1.5 * c.d12 + 0.5) {
      chk_free(st, {m1, "  ", m2, "  CP eliminated: DCPI+DCPJ > DISTIJ*1.5 + 0.5"});
      return;
    }
    const int z1 = zlib::zatomic(vt::pad(s.atom_of(*e1).chemat, 4)), z2 = zlib::zatomic(vt::pad(s.atom_of(*e2).chemat, 4));
    if (z1 >= 0 && z2 >= 0 && z1 <= zlib::MendelModule::nchem && z2 <= zlib::MendelModule::nchem) {
      const float r = zlib::mendelmodule.coval_radii[static_cast<size_t>(z1)] + zlib::mendelmodule.coval_radii[static_cast<size_t>(z2)];
      if (static_cast<double>(r) + static_cast<double>(0.4f) > c.d1cp + c.d2cp) {
        chk_free(st, {m1, "  ", m2, "  CP eliminated: DCPI+DCPJ ~ bond_distance"});
        return;
      }
    }
  }
  cpf.flush();

  // The pass counts what it lists.
  ++s.pass_count;
  if (redundant) ++s.redundant;

  // Check-file block.
  const AtomType& b1 = s.atom_of(*e1);
  const AtomType& b2 = s.atom_of(*e2);
  const std::string m1 = vt::pad(b1.atom, 5), m2 = vt::pad(b2.atom, 5);
  chk(st, fio::fmt("(/A,2(I5,1X,2A), F8.5,A,2I4,A)", {label, b1.nres, m1, " -- ", b2.nres, m2, "  distance (A): ", c.d12,
                                                      "  sym#(ato1 & ato2)", e1->id_nsym, e2->id_nsym, vt::trim(tag)}));
  chk(st, fio::fmt("(3(A,3X),A,3F9.5)", {m1, m2, label, "XYZ in plane axes:", c.pos[0], c.pos[1], c.pos[2]}));
  chk(st, fio::fmt("(3(A,3X),A,3F9.5)", {m1, m2, label, "XYZ in frac coord :", c.frac[0], c.frac[1], c.frac[2]}));
  const Vec3 orth = mat_vec(mol.fract2orth, c.frac);
  chk(st, fio::fmt("(3(A,3X),A,3F10.5)", {m1, m2, label, "XYZ in orth coord :", orth[0], orth[1], orth[2]}));
  chk(st, fio::fmt("(4(A,3X),3F7.4,A)", {m1, m2, label, "Distances D12 D1cp D2cp", c.d12, c.d1cp, c.d2cp, " (A)"}));
  chk(st, fio::fmt("(4(A,3X),F7.4)", {m1, m2, label, "Distance  CP to middle ", c.dmid}));
  chk(st, fio::fmt("(4(A,3X),F7.4,A)", {m1, m2, label, "Bond Path length ", pathlen, " (A)"}));
  chk(st, fio::fmt("(3(A,3X),A,3F10.2,A)", {m1, m2, label, "HESSIAN Eigenvalues:", c.eig[2], c.eig[1], c.eig[0],
                                          s.f.nuclear ? " fm/A5" : " e/A5"}));
  chk(st, fio::fmt("(3(A,3X), A,F9.4,F9.2, A)", {n1, n2, label, "RHOtot Laplacian & Ellipticity ", c.value, c.lapl, etext}));
  chk(st, fio::fmt("(A,3F14.2)", {"Hessian Matrix H1", c.hess[0][0], c.hess[0][1], c.hess[0][2]}));
  chk(st, fio::fmt("(A,3F14.2)", {"Hessian Matrix H2", c.hess[1][0], c.hess[1][1], c.hess[1][2]}));
  chk(st, fio::fmt("(A,3F14.2/)", {"Hessian Matrix H3", c.hess[2][0], c.hess[2][1], c.hess[2][2]}));

  // Energy densities.
  double gcp = 0.0, vcp = 0.0;
  {
    const double rho = s.denpot == "LAP" ? density(st, c.pos) : c.value;
    const double L = s.denpot == "LAP" ? c.value : c.lapl;
    const double ra = rho * kBohr3, la = L * kBohr5;
    gcp = kThomasFermi * std::pow(std::max(ra, 0.0), 5.0 / 3.0) + la / 6.0;
    vcp = la / 4.0 - 2.0 * gcp;
  }

  // Listing rows.
  const std::string rtag = vt::trim(tag);
  auto row = [&]() {
    if (s.denpot == "LAP")
      return vt::rtrim(fio::fmt("(1X,A,2(I5,1X,A), 3F7.4, 5(1PE11.3), A,1X,A,1X,A)",
                                {label, b1.nres, m1, b2.nres, m2, c.d12, c.d1cp, c.d2cp, c.value, c.lapl, c.eig[2], c.eig[1],
                                 c.eig[0], etext, ttext, rtag}));
    return vt::rtrim(fio::fmt("(1X,A,2(I5,1X,A), 3F7.4,F8.4,F7.2,3F7.2, A,1X,A,1X,A)",
                              {label, b1.nres, m1, b2.nres, m2, c.d12, c.d1cp, c.d2cp, c.value, c.lapl, c.eig[2], c.eig[1],
                               c.eig[0], etext, ttext, rtag}));
  };
  if (s.kind == 'P') {
    con(st, "");
    con(st, fio::fmt("(2A)", {" cp#    D(P,cp)  Value      Lapl ", "        3_Hessian_Eigenvalues      Ellip. Type"}));
    con(st, fio::fmt("(39X,A)", {"L1         L2          L3"}));
    const std::string r = vt::rtrim(fio::fmt("(A, F8.4,5(1PE11.3), A,1X,A,1X,A)",
                                             {" cp1 ", c.d1cp, c.value, c.lapl, c.eig[2], c.eig[1], c.eig[0], etext, ttext, rtag}));
    lst(st, r);
    con(st, "");
    con(st, r);
    con(st, fio::fmt("(1X,A,2(A,3F10.5))", {"cp1", " coordinates fractional=", c.frac[0], c.frac[1], c.frac[2],
                                            " orthogonal=", c.pos[0], c.pos[1], c.pos[2]}));
    // The two nearest atoms, each with its copy.
    const std::string l = fio::fmt("(6X,2(I5,1X,A),5A)", {b1.nres, m1, b2.nres, m2, " Sym1 ", vt::pad(e1->id_ortep, 8), " Sym2 ",
                                                           vt::pad(e2->id_ortep, 8), intermolecular ? "intermolecular" : "intramolecular"});
    lst(st, l);
    con(st, l);
  } else if (s.pass == 3) {
    const int idx = static_cast<int>(e1 - s.list.data()) + 1;
    const std::string r = vt::rtrim(fio::fmt("(1X,A,1X,A,I4,F8.4,5(1PE11.3), A,1X,A,1X,A)",
                                             {label, m1, idx, c.d1cp, c.value, c.lapl, c.eig[2], c.eig[1], c.eig[0], etext, ttext,
                                              rtag}));
    lst(st, r);
    if (!redundant) {
      con(st, "");
      con(st, r);
      con(st, fio::fmt("(1X,A,2(A,3F10.5))", {label, " coordinates fractional=", c.frac[0], c.frac[1], c.frac[2],
                                              " orthogonal=", c.pos[0], c.pos[1], c.pos[2]}));
    }
  } else if (s.denpot == "LAP") {
    lst(st, row());
    con(st, "");
    con(st, row());
    if (!redundant)
      con(st, fio::fmt("(A,2(A,3F10.5))", {label, " coordinates fractional=", c.frac[0], c.frac[1], c.frac[2], " orthogonal=",
                                           c.pos[0], c.pos[1], c.pos[2]}));
  } else if (s.pass == 2 || s.pass == 5) {
    con(st, "");
    con(st, row());
    lst(st, row());
    const std::string l =
        fio::fmt("(6X,2(I5,1X,A),4A)", {b1.nres, m1, b2.nres, m2, " sym(atom1)= ", vt::pad(e1->id_ortep, 8), " sym(atom2)= ", e2->id_ortep});
    con(st, l);
    lst(st, l);
  } else {
    con(st, row());
    lst(st, row());
    if (vt::trim(e2->id_ortep) != "55501") con(st, fio::fmt("(6X,2(I5,1X,A),2A)", {b1.nres, m1, b2.nres, m2, " sym(atom2)= ", e2->id_ortep}));
    if (s.hmode == "ALPH") {
      // The row's columns are the oxygen's distance, then the hydrogen's,
      // in whichever order the pair came.
      const bool o_second = vt::trim(m2) == "O";
      helix_criticalpoint(st, m1, m2, e1->id_nato, e2->id_nato, o_second ? c.d2cp : c.d1cp, o_second ? c.d1cp : c.d2cp,
                          c.frac, c.value, c.lapl, c.eig, gcp * 2625.5, vcp * 2625.5, c.d12, "    ", !s.f.nuclear);
    }
    if (!s.reference(*e1) || !s.reference(*e2)) {
      const std::string l = fio::fmt("(6X,2(I5,1X,A),4A)", {b1.nres, m1, b2.nres, m2, " Sym1 ", vt::pad(e1->id_ortep, 8), " Sym2 ",
                                                             e2->id_ortep});
      con(st, "");
      con(st, l);
      lst(st, l);
    }
  }
  if (s.denpot == "LAP" && !redundant) {
    Hessian HL{};
    get_hessian(s.f, c.pos, HL);
    con(st, fio::fmt("(A,F10.0)", {"lapl(lapl) at Laplacian CP:", HL[0][0] + HL[1][1] + HL[2][2]}));
    con(st, fio::fmt("(1X,A, 7X,A,F10.4)", {label, "Density at laplacian_CP:", density(st, c.pos)}));
  }
  // The densities come from the gradient expansion, which holds where the
  // Laplacian is positive (closed-shell contacts, the file's points): at a
  // shared bond it can give a negative kinetic energy density.
  if (s.energy && !redundant && sig == -1 && c.lapl > 0.0 && gcp * 2625.5 < 200.0 && st.critfiles.gcp.is_open()) {
    refuse_nonfinite(st, {gcp, vcp}, "KINETIC AND POTENTIAL ENERGY DENSITY AT " + vt::trim(label),
                     st.critfiles.gcp_name);
    st.critfiles.gcp << fio::fmt("(2(A5,I3,2X), A,1X,A, F8.5,F9.5,1X,2F8.2, 3F7.4,F8.4, 4F6.2, A,1X,A )",
                                 {m1, b1.nres, m2, b2.nres, label, copy_code(e2->id_ortep), gcp, vcp, gcp * 2625.5,
                                  vcp * 2625.5, c.d12, c.d1cp, c.d2cp, c.value, c.lapl, c.eig[2], c.eig[1], c.eig[0], etext,
                                  ttext})
                         << '\n';
    st.critfiles.gcp.flush();
  }
}

void pass_summary(Search& s, const std::string& title) {
  VZernaState& st = s.st;
  lst(st, fio::fmt("(/A/)", {"=========================================="}));
  const std::string l = fio::fmt("(/3A)", {std::string(1, s.kind), " ", std::string(kPassLabel[s.pass])});
  lst(st, l);
  chk(st, l);
  lst(st, "CP   atom1 ortep_sym1   atom2 ortep_sym2");
  chk(st, "CP   atom1 ortep_sym1   atom2 ortep_sym2");
  flush_all(st);
  lst(st, "");
  chk(st, "");
  if (s.kind != 'P') {
    lst(st, fio::fmt("(/3A,I5,A)", {" For ", vt::pad(title, 25), " : ", s.pass_count, " CPs "}));
    con(st, fio::fmt("(3A,I5,A)", {" For ", vt::pad(title, 25), " : ", s.pass_count, " CPs "}));
  }
  const int unique = s.pass_count - s.redundant;
  const std::string u = fio::fmt("(/I6,A)", {unique, " real Critical Points Found."});
  lst(st, u);
  con(st, u);
  if (!st.filemodule.inpexist) chk(st, u);
  if (s.redundant > 0) {
    const std::string r = fio::fmt("(/I6,A,I6)", {s.redundant, " Critical Points are Redundant    => number unique CPs =", unique});
    lst(st, r);
    con(st, r);
    chk(st, r);
  }
}

// x before y in the order that picks one point of each orbit.
bool lex_before(const Vec3& x, const Vec3& y) {
  for (int k = 0; k < 3; ++k) {
    if (x[k] < y[k] - 1e-9) return true;
    if (x[k] > y[k] + 1e-9) return false;
  }
  return false;
}

// Working-frame position of fractional coordinates.
Vec3 work_of(const VZernaState& st, const Vec3& f) {
  const PlanModule& pm = st.planmodule;
  return mat_vec(pm.vecpl, {f[0] - pm.tvx[0], f[1] - pm.tvx[1], f[2] - pm.tvx[2]});
}

// Fractional points every `step` A over the structure, one of each orbit:
// over the cell for the crystal (in the cell, each point the first of its
// images), over the box of the copies with 1 A around them for a molecule.
std::vector<Vec3> structure_grid(const Search& s, double step) {
  const VZernaState& st = s.st;
  const Molecule& m = s.mol();
  std::vector<Vec3> fr;
  if (s.crystal) {
    std::array<int, 3> n{};
    for (int k = 0; k < 3; ++k) {
      const Vec3 row{m.orth2fract[k][0], m.orth2fract[k][1], m.orth2fract[k][2]};
      n[static_cast<size_t>(k)] = std::max(1, static_cast<int>(std::ceil(1.0 / (step * norme(row)))));
    }
    for (int i = 0; i < n[0]; ++i)
      for (int j = 0; j < n[1]; ++j)
        for (int k = 0; k < n[2]; ++k) {
          const Vec3 f{(i + 0.5) / n[0], (j + 0.5) / n[1], (k + 0.5) / n[2]};
          bool first = true;
          for (const Search::Op& g : s.group) {
            Vec3 y = apply_op(g, f);
            for (double& v : y) v -= std::floor(v);
            first = first && !lex_before(y, f);
          }
          if (first) fr.push_back(f);
        }
  } else {
    Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const AtomContrib& e : s.list)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], e.atomuv[k] - 1.0);
        hi[k] = std::max(hi[k], e.atomuv[k] + 1.0);
      }
    for (double x = lo[0]; x <= hi[0]; x += step)
      for (double y = lo[1]; y <= hi[1]; y += step)
        for (double z = lo[2]; z <= hi[2]; z += step) {
          const Vec3 f = frac_of(st, {x, y, z});
          bool first = true;
          for (const Search::Op& g : s.group) first = first && !lex_before(apply_op(g, f), f);
          if (first) fr.push_back(f);
        }
  }
  return fr;
}

// The nuclei of the list in cubes of 1 A, for the nearest to a point.
struct NucleusCubes {
  std::map<std::array<long long, 3>, std::vector<Vec3>> cubes;
  static std::array<long long, 3> cube_of(const Vec3& p) {
    return {static_cast<long long>(std::floor(p[0])), static_cast<long long>(std::floor(p[1])),
            static_cast<long long>(std::floor(p[2]))};
  }
  explicit NucleusCubes(const ContribList& list) {
    for (const AtomContrib& e : list) cubes[cube_of(e.atomuv)].push_back(e.atomuv);
  }
  // True when no nucleus lies within r (at most 1 A) of p.
  bool clear(const Vec3& p, double r) const {
    const std::array<long long, 3> c = cube_of(p);
    for (long long i = -1; i <= 1; ++i)
      for (long long j = -1; j <= 1; ++j)
        for (long long k = -1; k <= 1; ++k) {
          const auto it = cubes.find({c[0] + i, c[1] + j, c[2] + k});
          if (it == cubes.end()) continue;
          for (const Vec3& q : it->second)
            if (norme(sub(q, p)) <= r) return false;
        }
    return true;
  }
};

// The seeds among working-frame points: none within 0.3 A of a nucleus or
// where the density is below 1e-4 e/A^3, but for a crystal's pockets of
// negative density (a model's deformation terms in a void), each of which
// holds a minimum of the field.
std::vector<Vec3> usable_seeds(const Search& s, zlib::ThreadTeam* team, const NucleusCubes& nuclei,
                               const std::vector<Vec3>& pts) {
  std::vector<char> keep(pts.size(), 0);
  zlib::run_tasks(team, static_cast<int>(pts.size()), [&](int k, int) {
    const Vec3& w = pts[static_cast<size_t>(k)];
    if (!nuclei.clear(w, 0.3)) return;
    double rho = 0.0;
    if (s.f.derivs) {
      DensityDerivs d;
      s.f.derivs(w, d);
      rho = d.rho;
    } else {
      rho = eval_density_value(s.st.densitymodule.model, w);
    }
    keep[static_cast<size_t>(k)] = rho >= 1e-4 || (s.crystal && rho < 0.0);
  });
  std::vector<Vec3> out;
  for (size_t k = 0; k < pts.size(); ++k)
    if (keep[k]) out.push_back(pts[k]);
  return out;
}

// Entries of the reference copy that are atoms, each position once.
std::vector<size_t> reference_atoms(const Search& s) {
  std::vector<size_t> out;
  for (size_t q = 0; q < s.list.size(); ++q) {
    const AtomContrib& e = s.list[q];
    if (!s.reference(e) || s.pseudo_site[q]) continue;
    bool again = false;
    for (size_t p : out) again = again || same_site(s.list[p].atomuv, e.atomuv);
    if (!again) out.push_back(q);
  }
  return out;
}

double grad2(const PointField& f, const Vec3& p) {
  DensityDerivs d;
  f.derivs(p, d);
  return d.grad[0] * d.grad[0] + d.grad[1] * d.grad[1] + d.grad[2] * d.grad[2];
}

// Seeds about each nucleus of the reference copy, where a contracted
// deformation density (a large kappa') puts critical points close to it:
// the local minima of |grad rho| over a cubic lattice of 0.15 A within
// 1.05 A of the nucleus.
std::vector<Vec3> nucleus_seeds(const Search& s, zlib::ThreadTeam* team) {
  constexpr double h = 0.15, rmin = 0.12, rmax = 1.05;
  constexpr int m = 7;  // lattice points -m .. m along each axis
  const std::vector<size_t> atoms = reference_atoms(s);
  std::vector<std::vector<Vec3>> found(atoms.size());
  zlib::run_tasks(team, static_cast<int>(atoms.size()), [&](int a, int) {
    const Vec3& c = s.list[atoms[static_cast<size_t>(a)]].atomuv;
    constexpr int w = 2 * m + 1;
    std::vector<double> g(static_cast<size_t>(w * w * w), -1.0);  // -1 outside the shell
    auto at = [&](int i, int j, int k) -> double& { return g[static_cast<size_t>(((i + m) * w + (j + m)) * w + (k + m))]; };
    auto point = [&](int i, int j, int k) { return Vec3{c[0] + h * i, c[1] + h * j, c[2] + h * k}; };
    for (int i = -m; i <= m; ++i)
      for (int j = -m; j <= m; ++j)
        for (int k = -m; k <= m; ++k) {
          const double r = h * std::sqrt(static_cast<double>(i * i + j * j + k * k));
          if (r >= rmin && r <= rmax) at(i, j, k) = grad2(s.f, point(i, j, k));
        }
    for (int i = -m; i <= m; ++i)
      for (int j = -m; j <= m; ++j)
        for (int k = -m; k <= m; ++k) {
          const double v = at(i, j, k);
          if (v < 0.0) continue;
          bool lowest = true;
          for (int di = -1; di <= 1 && lowest; ++di)
            for (int dj = -1; dj <= 1 && lowest; ++dj)
              for (int dk = -1; dk <= 1 && lowest; ++dk) {
                const int a2 = i + di, b2 = j + dj, c2 = k + dk;
                if ((di == 0 && dj == 0 && dk == 0) || std::abs(a2) > m || std::abs(b2) > m || std::abs(c2) > m) continue;
                const double u = at(a2, b2, c2);
                lowest = u < 0.0 || v <= u;
              }
          if (lowest) found[static_cast<size_t>(a)].push_back(point(i, j, k));
        }
  });
  std::vector<Vec3> out;
  for (const auto& v : found) out.insert(out.end(), v.begin(), v.end());
  return out;
}

// The reference atoms whose density may hold critical points close to the
// nucleus that the lattice above misses: those with multipoles of a
// contracted radial function (kappa' above 1.5, the deformation peaking
// within about 0.3 A of the nucleus), and those near which a ring, cage
// or non-nuclear maximum has been found within 0.6 A.
std::vector<size_t> contracted_atoms(const Search& s) {
  const Molecule& m = s.mol();
  std::vector<size_t> out;
  for (size_t q : reference_atoms(s)) {
    const AtomType& a = s.atom_of(s.list[q]);
    bool contracted = false;
    if (a.nfk >= 1 && a.nfk <= static_cast<int>(m.kappa.size())) {
      const KappaType& k = m.kappa[static_cast<size_t>(a.nfk - 1)];
      size_t first = 2;
      for (int l = 1; l <= 6 && l < a.npol; ++l) {
        double pop = 0.0;
        for (size_t i = first; i < first + static_cast<size_t>(2 * l + 1) && i < a.pa.size(); ++i) pop = std::max(pop, std::fabs(a.pa[i]));
        first += static_cast<size_t>(2 * l + 1);
        contracted = contracted || (pop > 0.01 && k.kap2[static_cast<size_t>(l)] > 1.5);
      }
    }
    for (size_t k = 0; k < s.cps.size() && !contracted; ++k)
      contracted = s.st.critpoint.crit_sign[k] != -1 && norme(sub(s.cps[k], s.list[q].atomuv)) < 0.6;
    if (contracted) out.push_back(q);
  }
  return out;
}

// Dense seeds about those atoms: every point of a cubic lattice of 0.1 A
// between 0.05 and 0.9 A of the nucleus (a search from each: the basins of
// points so close to a nucleus are too narrow for the minima of |grad rho|
// on a coarser lattice to find them all).
std::vector<Vec3> dense_nucleus_seeds(const Search& s, const std::vector<size_t>& atoms) {
  constexpr double h = 0.1, rmin = 0.05, rmax = 0.9;
  constexpr int m = 9;
  std::vector<Vec3> out;
  for (size_t q : atoms) {
    const Vec3& c = s.list[q].atomuv;
    for (int i = -m; i <= m; ++i)
      for (int j = -m; j <= m; ++j)
        for (int k = -m; k <= m; ++k) {
          const Vec3 d{h * (i + 0.5), h * (j + 0.5), h * (k + 0.5)};
          const double r = norme(d);
          if (r >= rmin && r <= rmax) out.push_back({c[0] + d[0], c[1] + d[1], c[2] + d[2]});
        }
  }
  return out;
}

// Seeds between every pair of a reference atom and an atom within 4.5 A:
// the points of lowest |grad rho| along the segment (fractions 0.1 to 0.9).
std::vector<Vec3> pair_seeds(const Search& s, zlib::ThreadTeam* team) {
  const std::vector<size_t> atoms = reference_atoms(s);
  std::vector<std::vector<Vec3>> found(atoms.size());
  zlib::run_tasks(team, static_cast<int>(atoms.size()), [&](int a, int) {
    const size_t ia = atoms[static_cast<size_t>(a)];
    const Vec3& A = s.list[ia].atomuv;
    std::vector<Vec3> done;
    for (size_t q = 0; q < s.list.size(); ++q) {
      const Vec3& B = s.list[q].atomuv;
      const double dab = norme(sub(A, B));
      if (dab < 0.4 || dab > 4.5) continue;
      if (s.pseudo_site[q]) continue;
      // Each pair of the reference copy once, each position once.
      if (s.reference(s.list[q]) && q < ia) continue;
      bool again = false;
      for (const Vec3& p : done) again = again || norme(sub(p, B)) < 1e-3;
      if (again) continue;
      done.push_back(B);
      std::array<double, 9> g{};
      std::array<Vec3, 9> p{};
      for (int k = 0; k < 9; ++k) {
        const double t = 0.1 * (k + 1);
        p[static_cast<size_t>(k)] = {A[0] + t * (B[0] - A[0]), A[1] + t * (B[1] - A[1]), A[2] + t * (B[2] - A[2])};
        g[static_cast<size_t>(k)] = grad2(s.f, p[static_cast<size_t>(k)]);
      }
      for (size_t k = 0; k < 9; ++k)
        if ((k == 0 || g[k] <= g[k - 1]) && (k == 8 || g[k] <= g[k + 1])) found[static_cast<size_t>(a)].push_back(p[k]);
    }
  });
  std::vector<Vec3> out;
  for (const auto& v : found) out.insert(out.end(), v.begin(), v.end());
  return out;
}

// Seeds on the symmetry elements (axes, planes, centres) of the structure:
// the fractional points `fr` projected onto the fixed points of every
// operator that has them (lattice translations added in the crystal),
// each place once. A search started there stays on the element.
std::vector<Vec3> symmetry_seeds(const Search& s, const std::vector<Vec3>& fr) {
  const Molecule& m = s.mol();
  std::vector<Vec3> out;
  std::set<std::array<long long, 3>> seen;
  const int span = s.crystal ? 1 : 0;
  for (const Search::Op& g : s.group) {
    bool identity = true;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) identity = identity && std::fabs(g.R[i][j] - (i == j ? 1.0 : 0.0)) < 1e-9;
    if (identity) continue;
    // The order k of the rotation (R^k = 1).
    int order = 0;
    Mat3 P{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int k = 1; k <= 6 && order == 0; ++k) {
      P = mat_mul(g.R, P);
      bool one = true;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) one = one && std::fabs(P[i][j] - (i == j ? 1.0 : 0.0)) < 1e-9;
      if (one) order = k;
    }
    if (order == 0) continue;
    for (int a = -span; a <= span; ++a)
      for (int b = -span; b <= span; ++b)
        for (int c = -span; c <= span; ++c) {
          const Search::Op h{g.R, {g.t[0] + a, g.t[1] + b, g.t[2] + c}};
          // Fixed points exist when h^order is the identity itself.
          Vec3 x0{}, x = x0;
          for (int k = 0; k < order; ++k) x = apply_op(h, x);
          if (norme(x) > 1e-9) continue;
          for (const Vec3& f : fr) {
            Vec3 sum{}, y = f;
            for (int k = 0; k < order; ++k) {
              for (int i = 0; i < 3; ++i) sum[i] += y[i];
              y = apply_op(h, y);
            }
            Vec3 q{sum[0] / order, sum[1] / order, sum[2] / order};
            if (s.crystal)
              for (double& v : q) v -= std::floor(v);
            const Vec3 o = mat_vec(m.fract2orth, q);
            if (!seen.insert({std::llround(o[0] * 20), std::llround(o[1] * 20), std::llround(o[2] * 20)}).second) continue;
            out.push_back(work_of(s.st, q));
          }
        }
  }
  return out;
}

// Seeds at the ring and cage centres of the bond graph: the atoms joined
// by the bond paths found so far, with their images near the reference
// copy. A ring is the shortest cycle through a bond (up to 8 atoms), its
// seed the centre of its atoms; two rings sharing a bond give the centre
// of their atoms, where a cage point lies.
std::vector<Vec3> ring_seeds(const Search& s) {
  const Molecule& m = s.mol();
  const std::vector<size_t> ref = reference_atoms(s);
  auto near_reference = [&](const Vec3& p) {
    for (size_t q : ref)
      if (norme(sub(s.list[q].atomuv, p)) < 5.0) return true;
    return false;
  };
  // Nodes by position (0.01 A), edges of every image of each bond.
  std::map<std::array<long long, 3>, int> node_of;
  std::vector<Vec3> nodes;
  std::vector<std::set<int>> adj;
  auto node = [&](const Vec3& p) {
    const std::array<long long, 3> key{std::llround(p[0] * 100), std::llround(p[1] * 100), std::llround(p[2] * 100)};
    const auto it = node_of.emplace(key, static_cast<int>(nodes.size()));
    if (it.second) {
      nodes.push_back(p);
      adj.emplace_back();
    }
    return it.first->second;
  };
  const int span = s.crystal ? 1 : 0;
  for (const auto& bnd : s.bond_edges) {
    const Vec3 fa = frac_of(s.st, bnd[0]), fb = frac_of(s.st, bnd[1]);
    for (const Search::Op& g : s.group)
      for (int a = -span - 1; a <= span + 1; ++a)
        for (int b = -span - 1; b <= span + 1; ++b)
          for (int c = -span - 1; c <= span + 1; ++c) {
            Vec3 ga = apply_op(g, fa), gb = apply_op(g, fb);
            // The image whose middle lies nearest the cell, then shifted.
            if (s.crystal) {
              const Vec3 mid{0.5 * (ga[0] + gb[0]), 0.5 * (ga[1] + gb[1]), 0.5 * (ga[2] + gb[2])};
              for (int i = 0; i < 3; ++i) {
                const double sh = std::floor(mid[i]) - (i == 0 ? a : i == 1 ? b : c);
                ga[i] -= sh;
                gb[i] -= sh;
              }
            } else if (a != 0 || b != 0 || c != 0) {
              continue;
            }
            const Vec3 pa = work_of(s.st, ga), pb = work_of(s.st, gb);
            if (!near_reference(pa) && !near_reference(pb)) continue;
            const int u = node(pa), v = node(pb);
            if (u == v) continue;
            adj[static_cast<size_t>(u)].insert(v);
            adj[static_cast<size_t>(v)].insert(u);
          }
  }
  (void)m;
  // The shortest cycle through each edge (u, v): a path from u to v
  // without that edge, breadth first.
  std::set<std::vector<int>> rings;
  for (size_t u = 0; u < nodes.size(); ++u)
    for (int v : adj[u]) {
      if (v < static_cast<int>(u)) continue;
      std::map<int, int> from{{static_cast<int>(u), -1}};
      std::vector<int> layer{static_cast<int>(u)};
      bool reached = false;
      for (int depth = 0; depth < 7 && !reached && !layer.empty(); ++depth) {
        std::vector<int> next;
        for (int x : layer)
          for (int y : adj[static_cast<size_t>(x)]) {
            if ((x == static_cast<int>(u) && y == v) || from.count(y)) continue;
            from[y] = x;
            if (y == v) reached = true;
            next.push_back(y);
          }
        layer = next;
      }
      if (!reached) continue;
      std::vector<int> ring;
      for (int x = v; x != -1; x = from[x]) ring.push_back(x);
      std::sort(ring.begin(), ring.end());
      rings.insert(ring);
    }
  auto centre = [&](const std::vector<int>& atoms) {
    Vec3 c{};
    for (int x : atoms)
      for (int i = 0; i < 3; ++i) c[i] += nodes[static_cast<size_t>(x)][i] / static_cast<double>(atoms.size());
    return c;
  };
  std::vector<Vec3> out;
  const std::vector<std::vector<int>> list(rings.begin(), rings.end());
  for (const auto& r : list) out.push_back(centre(r));
  for (size_t a = 0; a < list.size(); ++a)
    for (size_t b = a + 1; b < list.size(); ++b) {
      std::vector<int> both;
      std::set_intersection(list[a].begin(), list[a].end(), list[b].begin(), list[b].end(), std::back_inserter(both));
      if (both.size() < 2) continue;
      std::vector<int> all;
      std::set_union(list[a].begin(), list[a].end(), list[b].begin(), list[b].end(), std::back_inserter(all));
      out.push_back(centre(all));
    }
  std::vector<Vec3> kept;
  for (const Vec3& p : out)
    if (near_reference(p)) kept.push_back(p);
  return kept;
}

// n - b + r - c of the points stored so far, each orbit by its share,
// those of too low a density among them.
double morse_sum(const Search& s) {
  return s.nuclei_weight + alternating_sum(s.weight) + alternating_sum(s.faint_weight) + alternating_sum(s.apart_weight);
}

// The zeros of the gradient reached from the seeds, those not found
// before handled in the order of the seeds.
void converge_seeds(Search& s, zlib::ThreadTeam* team, const std::vector<Vec3>& seeds, const std::string& what) {
  VZernaState& st = s.st;
  chk_free(st, {what, static_cast<int>(seeds.size())});
  std::vector<Vec3> x = seeds;
  std::vector<double> g(seeds.size(), 0.0);
  std::vector<char> ok(seeds.size(), 0), known(seeds.size(), 0);
  // Each search, and whether its end is a point stored before this batch.
  zlib::run_tasks(team, static_cast<int>(seeds.size()), [&](int k, int) {
    const size_t q = static_cast<size_t>(k);
    ok[q] = s.f.derivs ? converge_critical_point(s.f, x[q], s.maxit, g[q]) : converge_by_differences(s.f, s.denpot, x[q], g[q]);
    known[q] = ok[q] && known_point(s, x[q], s.cps, s.fracs);
  });
  const size_t before = s.cps.size();
  // Known, or one of the points stored since.
  auto found = [&](size_t k) {
    if (known[k]) return true;
    const Vec3 f = frac_of(st, x[k]);
    for (size_t q = before; q < s.cps.size(); ++q)
      if (norme(sub(s.cps[q], x[k])) <= 0.0316 || image_of(s, s.fracs[q], f) >= 0) return true;
    return false;
  };
  // The points likely new (not found before, each once), whose bond paths
  // are traced ahead.
  if (s.f.derivs) {
    std::vector<Vec3> fresh, fresh_frac;
    for (size_t k = 0; k < seeds.size(); ++k) {
      if (!ok[k] || known[k] || known_point(s, x[k], fresh, fresh_frac)) continue;
      fresh.push_back(x[k]);
      fresh_frac.push_back(frac_of(st, x[k]));
    }
    std::vector<std::vector<PathAheadEntry>> paths(fresh.size());
    zlib::run_tasks(team, static_cast<int>(fresh.size()), [&](int k, int) {
      const AtomContrib* a = &s.list.front();
      const AtomContrib* b = a;
      nearest_atoms(s, fresh[static_cast<size_t>(k)], a, b);
      paths_of_point(s, fresh[static_cast<size_t>(k)], 0.0, a->atomuv, b->atomuv, paths[static_cast<size_t>(k)]);
    });
    keep_paths(s, paths);
  }
  for (size_t k = 0; k < seeds.size(); ++k) {
    if (!ok[k] || found(k)) continue;
    CritCandidate c;
    crit_candidate_at(st, s.f, s.denpot, x[k], g[k], c);
    if (!s.f.derivs) {
      // Converged by its Newton step, the differences holding |grad| up.
      c.resolved = true;
      c.status = density(st, x[k]) >= 1e-4 ? 1 : -2;
    }
    handle(s, c, s.list.front(), s.list.front());
    flush_all(st);
    st.critfiles.cp.flush();
  }
  s.paths_ahead.clear();
}

// The last pass of a search of every kind of point of a density: the
// zeros of the gradient reached from seeds, those not found by the pairs
// listed here. Seeds over the whole structure, about every nucleus,
// between every pair of atoms within reach and on the symmetry elements;
// then at the ring and cage centres of the bond paths found. Seeds twice
// as dense follow when the count of the points found (n - b + r - c: 0 for
// a crystal, 1 for a molecule) does not hold.
void seed_pass(Search& s) {
  VZernaState& st = s.st;
  const double want = s.crystal ? 0.0 : 1.0;
  zlib::ThreadTeam* team = s.team;
  // A crystal's cages and rings lie closer together than a molecule's.
  const double coarse = s.crystal ? 0.5 : 0.7;
  const NucleusCubes nuclei(s.list);
  for (double step : {coarse, 0.5 * coarse}) {
    const std::vector<Vec3> fr = structure_grid(s, step);
    std::vector<Vec3> pts;
    for (const Vec3& f : fr) pts.push_back(work_of(st, f));
    chk_free(st, {"seed step over the structure (A):", step});
    converge_seeds(s, team, usable_seeds(s, team, nuclei, pts), "seeds over the structure:");
    if (step == coarse) {
      converge_seeds(s, team, nucleus_seeds(s, team), "seeds about the nuclei:");
      converge_seeds(s, team, usable_seeds(s, team, nuclei, pair_seeds(s, team)), "seeds between pairs of atoms:");
      converge_seeds(s, team, usable_seeds(s, team, nuclei, symmetry_seeds(s, fr)), "seeds on symmetry elements:");
      const std::vector<size_t> dense = contracted_atoms(s);
      if (!dense.empty()) {
        std::string names;
        for (size_t q : dense) names += " " + vt::trim(s.atom_of(s.list[q]).atom);
        chk(st, " dense seeds about the nuclei of" + names);
        converge_seeds(s, team, dense_nucleus_seeds(s, dense), "dense seeds about nuclei:");
      }
    }
    converge_seeds(s, team, usable_seeds(s, team, nuclei, ring_seeds(s)), "seeds at ring and cage centres:");
    if (std::fabs(morse_sum(s) - want) < 1e-6) break;
  }
}

// The frame of a nucleus's rays: z towards its nearest atom, x towards the
// next one off that line (the working frame for a lone atom), so that the
// rays turn with the molecule.
Mat3 ray_frame(const Search& s, size_t q) {
  const Vec3& c = s.list[q].atomuv;
  std::vector<std::pair<double, size_t>> near;
  for (size_t p = 0; p < s.list.size(); ++p) {
    const double d = norme(sub(s.list[p].atomuv, c));
    if (p != q && !s.pseudo_site[p] && d > 0.4 && d < 4.0) near.push_back({d, p});
  }
  std::sort(near.begin(), near.end());
  Mat3 F{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  if (near.empty()) return F;
  const Vec3 dz = sub(s.list[near[0].second].atomuv, c);
  const Vec3 z{dz[0] / near[0].first, dz[1] / near[0].first, dz[2] / near[0].first};
  Vec3 x{};
  for (size_t k = 1; k < near.size() && norme(x) < 1e-3; ++k) {
    const Vec3 d = sub(s.list[near[k].second].atomuv, c);
    const double t = d[0] * z[0] + d[1] * z[1] + d[2] * z[2];
    const Vec3 perp{d[0] - t * z[0], d[1] - t * z[1], d[2] - t * z[2]};
    if (norme(perp) > 0.1 * norme(d)) x = perp;
  }
  if (norme(x) < 1e-3) x = std::fabs(z[0]) < 0.9 ? Vec3{1 - z[0] * z[0], -z[0] * z[1], -z[0] * z[2]} : Vec3{-z[1] * z[0], 1 - z[1] * z[1], -z[1] * z[2]};
  const double nx = norme(x);
  x = {x[0] / nx, x[1] / nx, x[2] / nx};
  const Vec3 y{z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  for (int i = 0; i < 3; ++i) {
    F[i][0] = x[i];
    F[i][1] = y[i];
    F[i][2] = z[i];
  }
  return F;
}

// Seeds about each nucleus of the reference copy for the Laplacian, whose
// points lie on its shells of charge concentration and depletion about
// the nuclei, thin along the radius and flat along the shell: along rays
// (a 194-point Lebedev grid in the atom's frame, and the axes to every
// atom within 3.5 A, both ways), the radii between 0.3 and 1.6 A where the
// field is extremal along the ray.
std::vector<Vec3> shell_seeds(const Search& s, zlib::ThreadTeam* team) {
  constexpr double r0 = 0.3, dr = 0.02;
  constexpr int nr = 66;
  std::vector<double> gx(194), gy(194), gz(194), gw(194);
  const int ng = lebedev_laikov(194, gx.data(), gy.data(), gz.data(), gw.data());
  const std::vector<size_t> atoms = reference_atoms(s);
  struct Ray {
    size_t atom;
    Vec3 u;
  };
  std::vector<Ray> rays;
  for (size_t q : atoms) {
    const Mat3 F = ray_frame(s, q);
    for (int k = 0; k < ng; ++k)
      rays.push_back({q, mat_vec(F, {gx[static_cast<size_t>(k)], gy[static_cast<size_t>(k)], gz[static_cast<size_t>(k)]})});
    const Vec3& c = s.list[q].atomuv;
    for (size_t p = 0; p < s.list.size(); ++p) {
      const Vec3 d = sub(s.list[p].atomuv, c);
      const double n = norme(d);
      if (p == q || s.pseudo_site[p] || n < 0.4 || n > 3.5) continue;
      rays.push_back({q, {d[0] / n, d[1] / n, d[2] / n}});
      rays.push_back({q, {-d[0] / n, -d[1] / n, -d[2] / n}});
    }
  }
  std::vector<std::vector<Vec3>> found(rays.size());
  zlib::run_tasks(team, static_cast<int>(rays.size()), [&](int k, int) {
    const Ray& ray = rays[static_cast<size_t>(k)];
    const Vec3& c = s.list[ray.atom].atomuv;
    std::array<Vec3, nr> pts;
    std::array<double, nr> v;
    for (int i = 0; i < nr; ++i) {
      const double r = r0 + dr * i;
      pts[static_cast<size_t>(i)] = {c[0] + r * ray.u[0], c[1] + r * ray.u[1], c[2] + r * ray.u[2]};
      v[static_cast<size_t>(i)] = s.f.value(pts[static_cast<size_t>(i)]);
    }
    for (size_t i = 1; i + 1 < nr; ++i) {
      const double a = v[i - 1], b = v[i], e = v[i + 1];
      if (!((b < a && b <= e) || (b > a && b >= e))) continue;
      // The vertex of the parabola through the three values.
      const double den = a - 2 * b + e;
      const double t = den != 0.0 ? std::clamp(0.5 * (a - e) / den, -0.5, 0.5) : 0.0;
      const double r = r0 + dr * (static_cast<double>(i) + t);
      found[static_cast<size_t>(k)].push_back({c[0] + r * ray.u[0], c[1] + r * ray.u[1], c[2] + r * ray.u[2]});
    }
  });
  std::vector<Vec3> out;
  for (const auto& v : found) out.insert(out.end(), v.begin(), v.end());
  return out;
}

// The seeded pass of the Laplacian: seeds over the structure, on the
// shells about the nuclei and at the ring and cage centres. No count
// closes it: the nuclei (where the Laplacian falls to minus infinity) and
// the points of the core shells within 0.3 A of them are not sought, so
// n - b + r - c of the points listed depends on each element's cores.
void lap_seed_pass(Search& s) {
  VZernaState& st = s.st;
  zlib::ThreadTeam* team = s.seed_team;
  const NucleusCubes nuclei(s.list);
  const double step = s.crystal ? 0.5 : 0.7;
  std::vector<Vec3> pts;
  for (const Vec3& f : structure_grid(s, step)) pts.push_back(work_of(st, f));
  chk_free(st, {"seed step over the structure (A):", step});
  converge_seeds(s, team, usable_seeds(s, team, nuclei, pts), "seeds over the structure:");
  converge_seeds(s, team, usable_seeds(s, team, nuclei, shell_seeds(s, team)), "seeds on the shells about the nuclei:");
  converge_seeds(s, team, usable_seeds(s, team, nuclei, ring_seeds(s)), "seeds at ring and cage centres:");
}

// A Fourier synthesis cut at smax holds no detail finer than d = 1/(2 smax),
// and its series-termination ripples (period 1/smax) put maxima about
// 1.8 d from each nucleus. The rule: a maximum farther than d/2 from every
// nucleus is no nucleus but a ripple, and the synthesis too coarse for the
// points found.
void resolution_warning(Search& s, double smax) {
  VZernaState& st = s.st;
  const double dmin = 0.5 / smax;
  int ripples = 0;
  double nearest = 0.0;
  for (size_t k = 0; k < s.cps.size(); ++k) {
    if (st.critpoint.crit_sign[k] != -3) continue;
    bool again = false;
    for (size_t q = 0; q < k && !again; ++q) again = norme(sub(s.cps[q], s.cps[k])) <= 0.0316;
    if (again) continue;
    double dn = 1e300;
    for (const AtomContrib& e : s.list) dn = std::min(dn, norme(sub(e.atomuv, s.cps[k])));
    if (dn <= 0.5 * dmin) continue;
    if (ripples == 0 || dn < nearest) nearest = dn;
    ++ripples;
  }
  chk(st, fio::fmt("(A,F7.3,A,F7.3,A)", {" Fourier synthesis to sin(theta)/lambda =", smax, " 1/A: no detail finer than",
                                        dmin, " A"}));
  if (ripples == 0) return;
  const std::vector<std::string> w{
      fio::fmt("(/A,I5,A,F6.3,A)", {" WARNING!", ripples, " (3,-3) points lie farther than", 0.5 * dmin,
                                    " A (half the resolution limit) from every nucleus"}),
      fio::fmt("(A,F6.3,A,F6.3,A)", {" (the nearest", nearest, " A): series-termination ripples of a synthesis cut at ",
                                     smax, " 1/A,"}),
      fio::fmt("(A,F6.3,A,F6.3,A)", {" whose resolution limit", dmin, " A is too coarse for these points (ripples peak about",
                                     0.92 / smax, " A from a nucleus):"}),
      " use reflections to a higher resolution, or the model density (STAT)"};
  for (const std::string& l : w) {
    lst(st, l);
    con(st, l);
    chk(st, l);
  }
}

// A count of points: whole, or with three decimals.
std::string count_text(double v) {
  if (std::fabs(v - std::round(v)) < 1e-6) return fio::fmt_i(static_cast<int>(std::lround(v)), 5);
  return fio::fmt_f(v, 8, 3);
}

}  // namespace

void criticalpoint(VZernaState& st, const std::string& crityp_in, const PointField& given, const std::string& denpot,
                   const ContribList& list_in, int natlist, double smax) {
  // The search stores its points as it goes; it works on its own copy of the
  // list so that those stores cannot move the list under it.
  const ContribList list = list_in;
  // Threads for a field with derivatives (whose evaluation threads may
  // share), or for one whose value they may share: the stencils of the
  // engines then evaluate their points on them, each point the same number
  // on any thread.
  std::unique_ptr<zlib::ThreadTeam> team;
  const bool lap = vt::trim(denpot) == "LAP" && !given.derivs && !given.values;
  if ((given.derivs || given.shared || lap) && run_threads(st) > 1) team = std::make_unique<zlib::ThreadTeam>(run_threads(st));
  PointField fonction = given;
  if (!given.derivs && given.shared && team) {
    zlib::ThreadTeam* t = team.get();
    const std::function<double(const Vec3&)> value = given.value;
    fonction.values = [t, value](const Vec3* x, double* out, int n) {
      zlib::run_tasks(t, n, [&](int k, int) { out[k] = value(x[k]); });
    };
  }
  Search s(st, fonction, list);
  s.crityp = vt::pad(crityp_in, 4);
  s.denpot = vt::trim(denpot);
  s.model_field = !(smax > 0.0);
  s.natlist = std::min<int>(natlist, static_cast<int>(list.size()));
  s.plane = s.crityp[3] == '2';
  const Molecule& mol = st.params.dens_molecul;
  chk(st, fio::fmt("(4A)", {"start criticalpoint: find CPs  ", s.crityp, " & ", s.denpot}));
  if (vt::pad(st.calcul_option.grdmode, 2) == "PL")
    chk(st, fio::fmt("(A,/A)", {"critical points are obtained from property computed in a PLane",
                                "eigenvectors are expressed in local plane coordinates system"}));
  else
    chk(st, fio::fmt("(A,/A)", {"critical points are obtained from  CRIT command ",
                                "eigenvectors are expressed in orthonormal system  a b* a^b* "}));
  if (s.plane) orth_3d_vec(st);
  lst(st, " eigenvectors at CP are written in zerna.check");

  // Question 1: the critical-point file.
  CritFiles& cf = st.critfiles;
  cf.cp_name = vt::ltrim(vt::trim(st.filemodule.dirfile) + "cp.dat");
  if (cf.cp.is_open()) cf.cp.close();
  // cp.dat of the working directory is replaced, as the plot's default is:
  // the tolerated name is compared with the name completed by the folder.
  const std::string cp_default = cf.cp_name;
  askopenfile(st, 23, cf.cp, cf.cp_name, "output CP (xyz & bond path) file ?", "new", true, cp_default);
  prt_free(st, {"CPs file: ", vt::trim(cf.cp_name), "   (can be opened with ZernaViever)"});
  cf.cp << fio::fmt("(4A)", {"!  CPs of molecular file:", vt::trim(st.filemodule.paramfil), "  ", zlib::printdatim()}) << '\n';
  cf.cp << "! CPs and Laplacian of function: " << s.denpot << '\n';
  cf.cp << fio::fmt("(3(A,9X),6X,A)", {"! CP", "XYZ fractional", "XYZ orthogonal", "bonded atoms"}) << '\n';
  cf.cp.flush();

  // Question 2: the kind of critical points.
  for (const char* l : {" Bonds critical points          : [B] ", " Intermolecular                 :  I  ",
                        " All                            :  A  "})
    con(st, l);
  if (s.denpot == "LAP") con(st, " Nuclei  (around)               :  N  ");
  for (const char* l : {" Hydrogen Bonds Intermolecular  :  H  ", " Hydrogen Bonds Intramolecular  :  F  ",
                        " Long_distance_intra (ring CPs) :  L  ", " Around a given Position xyz    :  P  ",
                        " None                           :  0  "})
    con(st, l);
  std::string k;
  askanswer_char(st, k, 1, "B", true, " which type of critical points do you want to compute ?  [B]", " Your choice : ", 1,
                 {"A", "B", "I", "N", "L", "0", "O", "F", "G", "H", "P"});
  s.kind = k.empty() ? 'B' : k[0];
  if (s.kind == 'O') s.kind = '0';
  if (s.kind == 'G') s.kind = 'A';
  con(st, " " + std::string(1, s.kind));
  const int nkeep = st.symmmodule.keep.nsym;
  if (std::string("BFNL0").find(s.kind) == std::string::npos) {
    con_free(st, {"number of symmetries contributing:", nkeep});
    if (nkeep > 100)
      con(st, fio::fmt("(/2A,/A)", {" Notice, a list of ", "symmetry neighbours can be obtained with Zerna command:",
                                    "  WRIT CONT  (Analysis, intermolecular contacts) "}));
    if (nkeep == 1 && s.kind != 'P') {
      con(st, " ");
      con(st, std::string("Warning :  ") + "INTERMOLECULAR CPs requires at least two symmetry operators!");
      con(st, std::string("notice: list of neighbors can be obtained  ") + "with Zerna by:  WRIT CONT  command");
      con(st, std::string("The list of symmetry operators should include ") + "the reference molecule 55501");
      con(st, " ");
    }
  }
  if (s.kind == 'N' && (s.denpot == "DEN" || s.denpot == "POT")) {
    con(st, std::string("CPs of  density or potential cannot") + " be searched around nuclei");
    s.kind = '0';
  }
  if (s.kind == 'F') con(st, std::string("printing intra-molecular") + " H...Acceptor interactions with d(H,A)<2.9A");

  // Question 3: hydrogen-bond mode.
  if (s.kind == 'F') {
    con(st, " Normal                         :  NORM");
    con(st, " Critical points in alpha helix :  ALPH");
    askanswer_char(st, s.hmode, 4, "NORM", true, "Which  type of intra H bond CPs do you want to compute? [NORM]",
                   " Your choice : ", 4, {"NORM", "ALPH"});
    if (s.hmode == "ALPH") {
      if (cf.helix.is_open()) cf.helix.close();
      if (!open_output(st, cf.helix, vt::trim(st.filemodule.dirfile) + "CP_search", false, true))
        errorw(st, 0, "vzerna program cannot create the file: ", vt::trim(st.filemodule.dirfile) + "CP_search",
               output_refusal(st));
      cf.helix << std::string("N  res H0 res O res  dN-H   dH-O   dN-O") + "\r" +
                      "          ang_NHO ang_HOC ang_NOC dHO-pl angOHpl angNHLP dH-LP dO-CP dH-CP" + "\r" +
                      " CP(1) CP(2) CP(3)  rho(CP)  LAPL   l1   l2   l3   Gcp" + "\r" +
                      "            Epot(CP)  Ediss(HB) GcpFIT angn1n2"
               << '\n';
    }
  }
  Molecule& wmol = st.params.dens_molecul;
  for (auto& b : wmol.bond) std::fill(b.begin(), b.end(), 0);
  std::fill(wmol.nbonds.begin(), wmol.nbonds.end(), 0);
  if (s.kind == '0') {
    con(st, " critical points are NOT searched ");
    return;
  }

  // Copies of an atom on a special position made by more than one
  // operator: only the first is paired, and counted.
  std::vector<char> dup(list.size(), 0);
  {
    std::map<std::array<long long, 4>, size_t> at;
    for (size_t q = 0; q < list.size(); ++q) {
      const Vec3& p = list[q].atomuv;
      const std::array<long long, 4> key{list[q].id_nato, std::llround(p[0] * 1e3), std::llround(p[1] * 1e3), std::llround(p[2] * 1e3)};
      dup[q] = !at.emplace(key, q).second;
    }
  }

  // Question 4: the atoms.
  if (s.kind != 'P') {
    con_free(st, {"To find CPs around specific atom(s), enter the atom name."});
    con_free(st, {"examples. 'O': search around all atoms with name 'O' "});
    con_free(st, {"        ", "'O 1': search around atom with name 'O' and residue number 1"});
    con_free(st, {"     ", "'ZONE 3': search around all atoms of residue number 3 "});
    std::string a;
    askanswer_char(st, a, 20, "ALL", false, " [ALL Atoms]", " looking for CPs around atom(s):  ");
    s.selection = vt::ltrim(a);
    if (s.kind != 'B' && s.kind != 'N' && vt::trim(s.selection) != "ALL")
      con_free(st, {"Notice: ", "CP's are searched around atom(s) ", s.selection, "  but the bond path can lead to other atoms!"});
    const int nw = zlib::nbwords(s.selection);
    if (nw == 2) {
      std::string w1, w2;
      fio::ListReader r(s.selection);
      r >> w1 >> w2;
      int res = 0;
      if (fio::read_list(w2, res)) {
        s.selname = vt::head(w1, 5);
        s.selres = res;
      } else if (fio::read_list(w1, res)) {
        s.selname = vt::head(w2, 5);
        s.selres = res;
      } else {
        con_free(st, {"warning: cannot read residue number"});
        s.selname = vt::head(w1, 5);
        s.selres = -1;
      }
      if (s.selres != -1) con_free(st, {"atom: ", s.selname, "residue_number:", s.selres});
    } else if (nw == 1) {
      s.selname = vt::head(vt::trim(s.selection), 5);
    } else {
      s.selname = "ALL";
    }
    s.zone = vt::upper(vt::head(s.selname, 3)) == "ZON";
    if (s.zone) con_free(st, {"select atoms in ZONE:", s.selres});
    if (vt::trim(s.selname) != "ALL") {
      int count = 0;
      for (int q = 0; q < s.natlist; ++q) {
        if (dup[static_cast<size_t>(q)]) continue;
        const AtomType& at = s.atom_of(list[static_cast<size_t>(q)]);
        const bool name = vt::trim(at.atom) == vt::trim(s.selname);
        if (s.zone ? at.nres == s.selres : s.selres == -1 ? name : (name && at.nres == s.selres)) ++count;
      }
      if (count == 0) {
        const std::string w = s.selres == -1 && !s.zone ? " WARNING!  atom does not exist: " : " WARNING!  ATOM  with residue_number does not exist: ";
        con(st, fio::fmt("(/2A/)", {w, s.selection}));
        lst(st, fio::fmt("(/2A/)", {w, s.selection}));
        if (!st.filemodule.inpexist) return;
        if (st.run.pause) st.run.pause(5);
        errorw(st, 0, vt::head(std::string("CP") + "\xA8" + "search around atom: " + s.selection, 43),
               s.selres == -1 && !s.zone ? "ATOM does not exist: " : "ATOM with residue_number does not exist:");
      }
      if (s.selres == -1)
        con_free(st, {"number of ", s.selname, " atoms found:", count});
      else
        chk_free(st, {s.selname, s.selres, " atom found:", count});
    }
    // Question 5: the iteration limit.
    const int def = s.denpot == "LAP" ? 3000 : s.kind == 'I' ? 900 : 300;
    const Bounds<int> b{{{0, 0}}, "MIN"};
    std::vector<int> it;
    askanswer_int(st, 1, it, "(I5)", {def},
                  " Max Number of iterations in 3D gradient_norm        minimization? " + fio::fmt("(A,I4,A)", {"[", def, "]"}),
                  " # iterations = ", &b);
    s.maxit = it[0];
    chk_free(st, {"max number of 3D iterations", s.maxit});
  }

  // Before the search.
  chk(st, fio::fmt("(/2A)", {" type of  critical points searched : ", std::string(1, s.kind)}));
  std::string titles[5] = {"", " Bond - intra-molecular", " inter-molecular", " CPs around atoms nuclei", " intra long distance"};
  if (s.kind == 'H') {
    titles[2] = " H-Bonds inter-molecular";
    con(st, " Critical Points of  Intermolecular Hydrogen Bonds ");
    lst(st, " Critical Points of  Intermolecular Hydrogen Bonds ");
  }
  if (s.kind == 'F') {
    titles[1] = " H-Bonds intra-molecular";
    con(st, " Critical Points of  Intramolecular Hydrogen Bonds ");
    lst(st, " Critical Points of  Intramolecular Hydrogen Bonds ");
  }
  double x0 = 0, y0 = 0;
  matricedimopt(st, x0, y0);
  chk(st, fio::fmt("(A,I8)", {" natlist in criticalpoint", s.natlist}));
  // The Laplacian has its shells' points about every nucleus besides.
  s.capacity = (s.denpot == "LAP" ? 40 : 20) * s.natlist + 90;
  symmetry_of_points(s);
  find_molecules(s);
  s.pseudo_site.resize(list.size());
  for (size_t q = 0; q < list.size(); ++q) s.pseudo_site[q] = no_nucleus(s.atom_of(list[q]).atom);
  // The passes' own tasks (a field with derivatives): a task of theirs
  // does not evaluate a stencil on the team it runs on.
  s.team = fonction.derivs ? team.get() : nullptr;
  s.seed_team = fonction.derivs || lap ? team.get() : nullptr;
  st.critpoint = CritPoint();
  st.atom_contrib.nbcrit = 0;
  listing_legend(s);
  s.energy = s.denpot == "DEN" && s.kind != 'B' && s.kind != 'N';
  // The kinetic-energy expression holds for electrons only.
  if (s.energy && fonction.nuclear) {
    s.energy = false;
    lst(st, " no kinetic and potential energy densities: the map is a nuclear density (neutron data)");
  }
  if (s.energy) open_energy_file(s);
  if (s.plane) {
    const GridModule& g = st.gridmodule;
    for (int q = 0; q < g.nbatomgrid && q < static_cast<int>(g.lab1.size()); ++q)
      s.plane_names.push_back(vt::trim(g.lab1[static_cast<size_t>(q)]));
    if (s.plane_names.size() < 25) {
      std::string l = " search CPs only for atoms around the drawn plane:";
      for (const auto& n : s.plane_names) l += " " + n;
      con(st, "");
      con(st, l);
    }
  }
  {
    // Atoms sharing one site (Mg and Fe of a mixed site) make one maximum.
    std::vector<Vec3> nuclei_at;
    for (int q = 0; q < s.natlist; ++q) {
      const AtomContrib& e = list[static_cast<size_t>(q)];
      if (!s.reference(e) || vt::head(s.atom_of(e).atom, 1) == "Q") continue;
      bool shared = false;
      for (const Vec3& p : nuclei_at)
        shared = shared || std::hypot(e.atomuv[0] - p[0], e.atomuv[1] - p[1], e.atomuv[2] - p[2]) < 1e-2;
      if (shared) continue;
      nuclei_at.push_back(e.atomuv);
      ++s.nuclei;
      s.nuclei_weight += orbit_weight(s, frac_of(st, e.atomuv));
    }
  }

  const bool selected = vt::trim(s.selname) != "ALL";
  // Copies whose code is one the user listed for the intramolecular
  // passes: the whole code, as a centring suffix (55454+R1) makes it
  // longer than the five digits.
  std::vector<char> listed_code(list.size(), 0);
  {
    std::vector<std::string> codes;
    for (size_t q = 0; q < mol.equiv_ortep_sym.size() && static_cast<int>(q) < mol.neqsym; ++q) codes.push_back(vt::trim(mol.equiv_ortep_sym[q]));
    if (!codes.empty())
      for (size_t q = 0; q < list.size(); ++q)
        listed_code[q] = std::find(codes.begin(), codes.end(), vt::trim(list[q].id_ortep)) != codes.end();
  }

  // Start points.
  std::vector<double> fractions{0.5};
  std::vector<Vec3> dirs{Vec3{0, 0, 0}};
  auto lap_starts = [&](bool nuclei) {
    if (!nuclei) {
      fractions = {0.3, 0.5, 0.7, -0.2, -0.4, 1.2, 1.4};
      dirs = {Vec3{0, 0, 0}};
      return;
    }
    fractions = {static_cast<double>(0.2f), static_cast<double>(0.4f), static_cast<double>(0.6f)};
    dirs.clear();
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b)
        for (int c = -1; c <= 1; ++c) {
          if (a == 0 && b == 0 && c == 0) continue;
          const double n = std::sqrt(static_cast<double>(a * a + b * b + c * c));
          dirs.push_back({a / n, b / n, c / n});
        }
  };
  if (s.denpot == "LAP" && s.kind == 'B') {
    lap_starts(false);
    std::vector<fio::Value> v{"search CP on bond starting from positions l="};
    for (double x : fractions) v.emplace_back(x);
    lst(st, fio::fmt("(A,7F4.1)", v));
  }

  struct PassPlan {
    int pass;
    std::string kinds;
  };
  const PassPlan plan[4] = {{1, "BFPA"}, {2, "IHA"}, {3, "NA"}, {4, "LA"}};
  bool stop_all = false;
  for (const PassPlan& pp : plan) {
    if (stop_all || pp.kinds.find(s.kind) == std::string::npos) continue;
    s.pass = pp.pass;
    s.pass_labels.clear();
    s.pass_count = 0;
    s.redundant = 0;
    if (s.kind != 'P') {
      con(st, "");
      con(st, titles[pp.pass]);
      lst(st, fio::fmt("(/A/)", {titles[pp.pass]}));
    }
    // The nuclei are the maxima of the density and the potential: their
    // searches start on the cusps and cannot converge there.
    if (pp.pass == 3 && s.denpot != "LAP") {
      lst(st, " (the nuclei are the (3,-3) points of this function: no search around them)");
      pass_summary(s, titles[pp.pass]);
      continue;
    }
    if (s.denpot == "LAP") {
      if (s.kind == 'N' || pp.pass == 3) {
        lap_starts(true);
      } else if (s.kind == 'B') {
        lap_starts(false);
      } else {
        // The other kinds have no start table of their own: the middle of
        // the pair, along the pair.
        fractions = {0.5};
        dirs = {Vec3{0, 0, 0}};
      }
    }
    for (int method = 1; method <= 2; ++method) {
      if (method == 1 && s.kind != 'N') continue;
      const std::string m1 = method == 1 ? " Searching (3,+3) Critical Points " : " Searching Critical Points ";
      const std::string m2 = method == 1 ? " by minimizing function" : " by minimizing Gradient_Norm";
      con(st, fio::fmt("(/2A)", {m1, m2}));
      chk(st, fio::fmt("(///2A/)", {m1, m2}));
      chk_free(st, {"number of searches per site: ", static_cast<int>(dirs.size())});
      lst(st, fio::fmt("(/A)", {" Searching Critical Points ...  "}));
      if (pp.pass == 4)
        lst(st, fio::fmt("(/A,/A)", {" testing longer dAB  intra-molecular  distances  ",
                                     " to find  => cycles  and  intramolecular H-bonds  CPs"}));
      method_headers(s);
      // The engine calls of the method, in order: atom 1, atom 2, start
      // fraction, direction.
      struct Call {
        size_t i, j;
        double r;
        size_t di;
        int pass;  // the engine's: 1 for a bond of a network met in pass 2
      };
      std::vector<Call> calls;
      const bool five_a_cut = method == 2 && s.kind != 'P' && s.denpot != "LAP";
      const bool alpha_helix = s.hmode == "ALPH";
      for (int i = 0; i < s.natlist; ++i) {
        const AtomContrib& e1 = list[static_cast<size_t>(i)];
        const AtomType& t1 = s.atom_of(e1);
        if (vt::head(vt::ltrim(t1.atom), 1) == "Q") continue;
        if (s.plane && std::find(s.plane_names.begin(), s.plane_names.end(), vt::trim(t1.atom)) == s.plane_names.end()) continue;
        if (!s.reference(e1)) continue;
        // Copies of atom 1's molecule are paired in the intramolecular
        // passes wherever the list holds them.
        int jfrom = pp.pass == 3 ? i : 0, jto = s.natlist;
        if (pp.pass == 3) jto = i + 1;
        for (int j = jfrom; j < jto; ++j) {
          const AtomContrib& e2 = list[static_cast<size_t>(j)];
          // The engine refuses a pair more than 5 A apart without a word:
          // such calls are left out (the Laplacian's calls write before).
          if (five_a_cut) {
            const Vec3 D = sub(e2.atomuv, e1.atomuv);
            if (D[0] * D[0] + D[1] * D[1] + D[2] * D[2] > 25.0) continue;
          }
          const bool intra_copy = !s.reference(e2) && s.one_molecule(e1, e2);
          // The model's own two atoms bonded in a network are a bond of it
          // as well (once): on general positions no copy represents it.
          const bool net_bond = (s.kind == 'B' || s.kind == 'I' || s.kind == 'A') && (!s.reference(e2) || j > i) &&
                                s.network_bond(e1, e2);
          if ((pp.pass == 1 || pp.pass == 4) && j <= i && !intra_copy && !(pp.pass == 1 && net_bond)) continue;
          if (dup[static_cast<size_t>(j)]) continue;
          if (s.pseudo_site[static_cast<size_t>(j)]) continue;  // dummies and lone pairs are no atom 2
          const AtomType& t2 = s.atom_of(e2);
          // Two alternative sites of a disordered group never meet.
          if (!parts_coexist(disorder_part(t1), disorder_part(t2))) continue;
          if (s.plane && std::find(s.plane_names.begin(), s.plane_names.end(), vt::trim(t2.atom)) == s.plane_names.end()) continue;
          if (s.kind != 'P' && selected) {
            auto match = [&](const AtomType& t) {
              const bool name = vt::trim(t.atom) == vt::trim(s.selname);
              if (s.zone) return t.nres == s.selres;
              return s.selres == -1 ? name : (name && t.nres == s.selres);
            };
            if (!match(t1) && !match(t2)) continue;
          }
          if (alpha_helix) {
            if (t1.nres == t2.nres) continue;
            const std::string a = vt::trim(t1.atom), b = vt::trim(t2.atom);
            if (!((a == "H0" && b == "O") || (a == "O" && b == "H0"))) continue;
            if (vt::trim(t2.amino) == "HOH" || vt::trim(t2.amino) == "WAT") continue;
          }
          if (pp.pass == 1 || pp.pass == 4) {
            const bool ok = s.reference(e2) || intra_copy || (pp.pass == 1 && net_bond) || listed_code[static_cast<size_t>(j)];
            if (!ok) continue;
          } else if (pp.pass == 2) {
            // Another copy, or another molecule of the reference copy (each
            // such pair once).
            const bool other = !s.reference(e2) && !(e2.id_nsym == e1.id_nsym && e2.id_itrans == e1.id_itrans);
            if (!other && !net_bond && !(s.reference(e2) && j > i && !s.same_molecule(e1, e2))) continue;
            if (intra_copy) continue;
            // Kind A has searched the network's bonds in pass 1.
            if (net_bond && s.kind == 'A') continue;
          }
          const int engine_pass = pp.pass == 2 && net_bond && s.kind == 'I' ? 1 : pp.pass;
          for (double r : fractions)
            for (size_t di = 0; di < dirs.size(); ++di) {
              if (method == 1 && di >= 14) break;
              calls.push_back({static_cast<size_t>(i), static_cast<size_t>(j), r, di, engine_pass});
            }
          // Kind P: one search, from the first pair.
          if (s.kind == 'P') break;
        }
        if (s.kind == 'P' && !calls.empty()) break;
      }
      if (s.kind == 'P' && calls.size() > 1) calls.erase(calls.begin() + 1, calls.end());
      // A network's bonds first, as kind A's pass 1 does: a contact's
      // search that reaches a bond point would otherwise head it.
      std::stable_partition(calls.begin(), calls.end(), [&](const Call& cl) { return cl.pass != pp.pass; });
      // A field with derivatives: the Newton searches of the gradient-norm
      // engine and the bond paths of the points they reach are made ahead
      // on the threads; the engine and the candidate's handling below take
      // what was made for exactly their input, so the points and files do
      // not depend on the thread count.
      std::vector<CritAhead> ahead(calls.size());
      if (method == 2 && s.kind != 'P' && fonction.derivs) {
        std::vector<std::vector<PathAheadEntry>> paths(calls.size());
        zlib::run_tasks(s.team, static_cast<int>(calls.size()), [&](int k, int) {
          const Call& cl = calls[static_cast<size_t>(k)];
          const AtomContrib& e1 = list[cl.i];
          const AtomContrib& e2 = list[cl.j];
          if (!critfind_searches(st, e1.id_nato, e2.id_nato, e1.atomuv, e2.atomuv, s.kind, cl.pass)) return;
          CritAhead& a = ahead[static_cast<size_t>(k)];
          a.made = true;
          a.starts = critfind_starts(fonction, s.denpot, e1.atomuv, e2.atomuv, cl.r, cl.pass);
          // Bonds take their first start almost always; contacts try two.
          const size_t n = cl.pass == 1 ? 1 : a.starts.size();
          for (size_t q = 0; q < n && q < a.starts.size(); ++q)
            a.trials.push_back(critfind_trial(fonction, e1.atomuv, e2.atomuv, a.starts[q], s.maxit));
        });
        // The bond paths of the points likely stored: the first reached by
        // each call that is no point (or image of a point) found before.
        std::vector<Vec3> seen = s.cps, seen_frac = s.fracs;
        std::vector<size_t> fresh;
        for (size_t k = 0; k < calls.size(); ++k)
          for (const CritTrial& t : ahead[k].trials) {
            if (!t.ok) continue;
            if (!known_point(s, t.X, seen, seen_frac)) {
              fresh.push_back(k);
              seen.push_back(t.X);
              seen_frac.push_back(frac_of(st, t.X));
            }
            break;
          }
        zlib::run_tasks(s.team, static_cast<int>(fresh.size()), [&](int q, int) {
          const size_t k = fresh[static_cast<size_t>(q)];
          const Call& cl = calls[k];
          for (const CritTrial& t : ahead[k].trials)
            if (t.ok) {
              paths_of_point(s, t.X, t.g, list[cl.i].atomuv, list[cl.j].atomuv, paths[k]);
              break;
            }
        });
        keep_paths(s, paths);
      }
      for (size_t k = 0; k < calls.size(); ++k) {
        const Call& cl = calls[k];
        const AtomContrib& e1 = list[cl.i];
        const AtomContrib& e2 = list[cl.j];
        const AtomType& t1 = s.atom_of(e1);
        const AtomType& t2 = s.atom_of(e2);
        const double r = cl.r;
        const size_t di = cl.di;
        const Vec3 A = e1.atomuv;
        Vec3 B = e2.atomuv;
        if (s.denpot == "LAP") {
          chk(st, fio::fmt("(/A,/A,I2,A,F6.2,4A)", {std::string(57, '='), "Search in direction #", static_cast<int>(di + 1),
                                                   "  at r=", r, " between atoms ", t1.atom, " ", t2.atom}));
          if (pp.pass == 3) {
            if (di == 0) chk(st, "search LAPl CPs around atom:  " + t1.atom);
            const int z = zlib::zatomic(vt::pad(t1.chemat, 4));
            const double rv = z >= 0 && z <= zlib::MendelModule::nchem ? zlib::mendelmodule.vdw_radii[static_cast<size_t>(z)] : 1.5;
            B = {A[0] + dirs[di][0] * rv, A[1] + dirs[di][1] * rv, A[2] + dirs[di][2] * rv};
          }
        }
        CritCandidate c;
        if (s.kind == 'P') {
          Vec3 start{};
          crit_around_position(st, fonction, s.denpot, start, c);
        } else if (method == 1) {
          crit_find_minima(st, fonction, s.denpot, e1.id_nato, e2.id_nato, A, A, B, r, s.kind, pp.pass, c, s.natlist,
                           e1.id_ortep, e2.id_ortep, s.maxit, true);
        } else {
          critfind(st, fonction, s.denpot, e1.id_nato, e2.id_nato, A, B, r, s.kind, cl.pass, c, s.natlist,
                   copy_code(e1.id_ortep), copy_code(e2.id_ortep), s.maxit, s.cps, &ahead[k]);
        }
        s.as_bond = cl.pass != pp.pass;
        handle(s, c, e1, e2);
        s.as_bond = false;
        flush_all(st);
        cf.cp.flush();
      }
      s.paths_ahead.clear();
    }
    pass_summary(s, titles[pp.pass]);
  }
  const bool seeded_density = s.denpot == "DEN" && fonction.derivs, seeded_lap = s.denpot == "LAP" && lap && !selected;
  if (!stop_all && s.kind == 'A' && (seeded_density || seeded_lap) && !s.plane && (s.crystal || s.whole)) {
    const std::string title = " CPs from seeds over the structure";
    s.pass = 5;
    s.pass_labels.clear();
    s.pass_count = 0;
    s.redundant = 0;
    con(st, "");
    con(st, title);
    lst(st, fio::fmt("(/A/)", {title}));
    lst(st, fio::fmt("(/A)", {" Searching Critical Points ...  "}));
    method_headers(s);
    if (seeded_lap)
      lap_seed_pass(s);
    else
      seed_pass(s);
    pass_summary(s, title);
  }

  // Closing. A bond whose search failed is otherwise missing from the
  // table without a word outside the check file.
  for (const std::string& pair : s.unconverged_bonds) {
    const std::string w = " WARNING! No critical point listed for the bond " + pair + ": its search did not converge";
    lst(st, w);
    con(st, w);
  }
  for (const std::string& p : s.apart_points) {
    const std::string w = " Not listed: " + p + ", a saddle between alternative sites of two disorder parts (no bond)";
    lst(st, w);
    con(st, w);
  }
  lst(st, fio::fmt("(2A)", {"please see more results on CP search ", "  in \"vzerna.check\" file"}));
  if ((s.kind == 'A') && !s.plane && s.denpot == "DEN" && (s.crystal || s.whole)) {
    // Nuclei and other maxima - bonds + rings - cages: 1 for a molecule
    // (Poincare-Hopf), 0 for a crystal (Morse), whose points count each by
    // its share of the asymmetric unit.
    const double n = s.nuclei_weight + s.weight[0], b = s.weight[1], r = s.weight[2], cg = s.weight[3];
    const std::string l = std::string(s.crystal ? " Morse sum of the crystal per asymmetric unit  n b r c :" : " Poincare-Hopf  n b r c :") +
                          count_text(n) + count_text(b) + count_text(r) + count_text(cg) + "   n - b + r - c =" +
                          count_text(n - b + r - cg);
    lst(st, "");
    lst(st, l);
    con(st, l);
    // The points left out for their density, or for joining alternative
    // sites, still count.
    auto tell = [&](const std::string& x) {
      lst(st, x);
      con(st, x);
      chk(st, x);
    };
    const std::array<double, 4>& fw = s.faint_weight;
    const std::array<double, 4>& aw = s.apart_weight;
    const double fsum = alternating_sum(fw), asum = alternating_sum(aw);
    if (!s.apart_points.empty()) {
      tell(" Points between alternative sites of two disorder parts, not listed  n b r c :" + count_text(aw[0]) +
           count_text(aw[1]) + count_text(aw[2]) + count_text(aw[3]) + "   n - b + r - c =" + count_text(asum));
      if (s.faint.empty()) tell(" All points found   n - b + r - c =" + count_text(n - b + r - cg + asum));
    }
    if (!s.faint.empty()) {
      tell(" Points of density below 1e-4 e/A^3, not listed  n b r c :" + count_text(fw[0]) + count_text(fw[1]) +
           count_text(fw[2]) + count_text(fw[3]) + "   n - b + r - c =" + count_text(fsum));
      tell(" All points found   n - b + r - c =" + count_text(n - b + r - cg + fsum + asum));
      if (s.faint_negative > 0)
        tell(fio::fmt("(A,I5,A,1PE11.3,A)", {" WARNING! The model's total density is negative at", s.faint_negative,
                                             " of these points (down to", s.faint_least, " e/A^3)"}));
    }
    const double want = s.crystal ? 0.0 : 1.0, sum = n - b + r - cg + fsum + asum;
    if (std::fabs(sum - want) > 1e-6) {
      // The missing points sum to want - sum: at least that many.
      const int missing = static_cast<int>(std::ceil(std::fabs(want - sum) - 1e-6));
      tell(" WARNING! The search is incomplete: n - b + r - c is" + count_text(sum) + " and must be" + count_text(want) +
           ": at least" + fio::fmt_i(missing, 5) + " critical points were not found");
    }
    if (s.crystal) {
      // A periodic density has in each cell at least one maximum, three
      // bonds, three rings and one cage (Morse, on the three-torus): with
      // fewer, a sum of 0 proves nothing. Cages lie where the density is
      // least: the points found, listed or not, count.
      const double z = static_cast<double>(std::max<size_t>(s.group.size(), 1));
      const double got[4] = {n + fw[0] + aw[0], b + fw[1] + aw[1], r + fw[2] + aw[2], cg + fw[3] + aw[3]};
      const double least[4] = {1.0, 3.0, 3.0, 1.0};
      const char* what[4] = {"maxima", "bonds", "rings", "cages"};
      std::string few;
      for (int k = 0; k < 4; ++k)
        if (got[k] * z < least[k] - 1e-6) few += std::string(few.empty() ? "" : ",") + " " + what[k] + count_text(got[k] * z);
      if (!few.empty())
        tell(" WARNING! The search is incomplete: per cell" + few +
             "; a periodic density has at least 1 maximum, 3 bonds, 3 rings and 1 cage per cell");
    }
  }
  if (smax > 0.0) resolution_warning(s, smax);
  AtomContribModule& ac = st.atom_contrib;
  create_atomcontrib(ac.contrib_crit, static_cast<int>(s.cps.size()));
  for (size_t q = 0; q < s.cps.size(); ++q) ac.contrib_crit[q].atomuv = s.cps[q];
  ac.nbcrit = static_cast<int>(s.cps.size());
  close_output(st, cf.cp, cf.cp_name);
  con_free(st, {"The file  '", vt::trim(cf.cp_name), "'  was written"});
  con_free(st, {"it contains bond paths ", " which can be displayed with ZernaViewer"});
  if (s.energy && cf.gcp.is_open()) {
    con_free(st, {"Gcp and Vcp data were written in file ", cf.gcp_name});
    con_free(st, {"it contains cinetic and potential energy density ", " (Abramov 1997, Espinosa 1998)"});
    cf.gcp.flush();
  }
  chk(st, "end subroutine criticalpoint");
  flush_all(st);
  con_free(st, {"finished CPs search "});
  if (st.run.pause) st.run.pause(1);
}

}  // namespace vzerna
