// WRIT CIF and CIFM: the crystallographic information file of the refined
// model (audit and chemistry, cell and symmetry, experiment and reflection
// statistics, refinement, atom sites, geometry and, for CIFM, the
// multipole model), and the same text at the head of the summary file.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/spacegroups.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/cif_atoms.h"
#include "exports/cif_numbers.h"
#include "exports/cif_parts.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "exports/symmetry_cards.h"
#include "geometry/connectivity.h"
#include "geometry/covariance.h"
#include "geometry/geom_primitives.h"
#include "geometry/geom_state.h"
#include "geometry/symmetry_search.h"
#include "model/model_services.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "reflections/reflections.h"
#include "scattering/atomic_tables.h"
#include "scattering/neutron_lengths.h"
#include "scattering/wavefunctions.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

std::string cif_file_name(const ZernaState& st, const std::string& line, const std::string& keyword) {
  const std::string u = upper(line);
  const size_t c = u.find("CIF");
  const size_t p = c == std::string::npos ? line.size() : std::min(c + 4, line.size());
  // The SYM option may follow CIF directly ("WRIT CIF SYM 65501"): it ends
  // the name wherever it starts after the keyword.
  const size_t q = u.find(" SYM", c == std::string::npos ? 0 : c + 3);
  std::string given = q == std::string::npos ? trim(line.substr(p)) : q <= p ? std::string() : trim(line.substr(p, q - p));
  std::string name;
  if (given.empty()) {
    const std::string par = current_par(st);
    if (par.size() >= 4 && par.compare(par.size() - 4, 4, ".par") == 0)
      name = par.substr(0, par.size() - 4) + (keyword == "CIFM" ? "_M.CIF" : ".CIF");
    else
      name = par + ".CIF";
  } else {
    name = in_workdir(st, given);
  }
  if (name.size() > 299) name.resize(299);
  return name;
}

// Crystal system, a value of coreCIF's list: from the space-group number n
// when the model has one, else from the orders of the operators'
// rotations (the cell metric alone cannot tell a trigonal cell from a
// hexagonal one, nor a tetragonal cell of a = b by chance).
std::string crystal_system(const SymmModule& sy, int n) {
  if (n >= 1 && n <= zlib::SpaceGroups::nspg) {
    if (n <= 2) return "triclinic";
    if (n <= 15) return "monoclinic";
    if (n <= 74) return "orthorhombic";
    if (n <= 142) return "tetragonal";
    if (n <= 167) return "trigonal";
    if (n <= 194) return "hexagonal";
    return "cubic";
  }
  if (sy.NSYM < 1) return "?";
  // Distinct proper rotations (an improper operator times -1), so that the
  // inversion and centring cards listed as operators count nothing more;
  // the trace of each gives its order.
  std::set<std::array<long, 9>> proper;
  for (int k = 0; k < sy.NSYM && k < SymmModule::kMaxCards; ++k) {
    const Mat3f& r = sy.ROT_SYM[static_cast<size_t>(k)];
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    std::array<long, 9> m{};
    for (size_t i = 0; i < 9; ++i) m[i] = std::lround((det < 0.0 ? -1.0 : 1.0) * r[i / 3][i % 3]);
    proper.insert(m);
  }
  int n2 = 0, n3 = 0, n4 = 0, n6 = 0;
  for (const auto& m : proper) {
    const long t = m[0] + m[4] + m[8];
    if (t == -1) ++n2;
    else if (t == 0) ++n3;
    else if (t == 1) ++n4;
    else if (t == 2) ++n6;
  }
  if (n3 >= 8) return "cubic";
  if (n6 > 0) return "hexagonal";
  if (n3 > 0) return "trigonal";
  if (n4 > 0) return "tetragonal";
  if (n2 >= 3) return "orthorhombic";
  if (n2 >= 1) return "monoclinic";
  return "triclinic";
}

// The formula unit of the CIF: the asymmetric unit's content times the
// smallest divisor m of the group order that makes whole atoms of the atoms
// on special positions (urea, a quarter molecule on its site, gives
// C H4 N2 O with m = 4) and whole molecules of those that symmetry
// completes (1,4-dichlorobenzene on an inversion centre, C3 H2 Cl in the
// asymmetric unit, gives C6 H4 Cl2 with m = 2), so that Z times the formula
// is the cell content. Partly occupied atoms and molecules, a solvent's
// share, count as they are (0.375 CO2 a formula unit) and set no m.
struct CifFormula {
  std::string text;  // Hill order: C, H, then alphabetical (all alphabetical without C)
  double weight = 0.0;
  int z = 0;
};

// One fragment of the asymmetric unit (atoms joined by bonds, also through
// EQUIV copies) and the molecule that the copies bonded to it complete.
struct FragmentMolecule {
  std::map<std::string, int> content;  // sites of the whole molecule by element
  int sites = 0;                       // their sum
  double share = 0.0;                  // sites in the asymmetric unit (1/site order each)
  bool partial = false;                // an atom of it partly occupied
};

// The rotations hold whole numbers, exact in float.
bool same_op(const SymOp& a, const SymOp& b) {
  for (size_t i = 0; i < 3; ++i)
    if (a.R[i] != b.R[i] || std::fabs(a.t[i] - b.t[i]) > 1e-3f) return false;
  return true;
}

bool pure_translation(const SymOp& a) {
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      if (a.R[i][j] != (i == j ? 1 : 0)) return false;
  return std::fabs(a.t[0]) > 1e-3f || std::fabs(a.t[1]) > 1e-3f || std::fabs(a.t[2]) > 1e-3f;
}

SymOp op_of_code(ZernaState& st, const std::string& code) {
  SymOp op;
  const std::string c = trim(code);
  if (c.empty() || c == "55501") return op;
  Mat3f R{};
  std::array<float, 3> t{};
  int status = 0;
  decodesym(st, c, R, t, status);
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) op.R[i][j] = std::round(R[i][j]);
    // Cards hold thirds and sixths as rounded decimals; other shifts of a
    // non-standard origin stay as they are.
    const double v = t[i], r = std::round(v * 24.0) / 24.0;
    op.t[i] = static_cast<float>(std::fabs(v - r) < 1e-4 ? r : v);
  }
  return op;
}

// The molecules that symmetry completes: atoms joined by the bonds of the
// table (also to its EQUIV copies) and by the bonds to any other image
// within three cells, which a model without its EQUIV line still has. Each
// atom gets the operator that places it in its molecule; the operators that
// bond the placed molecule to its copies generate the molecule's own
// symmetry, finite for a molecule; a chain or network (a translation among
// them) is no molecule and is left to the atoms' rule.
std::vector<FragmentMolecule> fragment_molecules(ZernaState& st, int group_order) {
  std::vector<FragmentMolecule> out;
  const int natom = std::min(st.params.NATOM, static_cast<int>(std::min(st.chem.FORMUAT.size(), st.params.ATOME.size())));
  if (natom <= 0) return out;
  std::map<std::string, SymOp> decoded;
  auto op = [&](const std::string& code) -> const SymOp& {
    auto it = decoded.find(code);
    if (it == decoded.end()) it = decoded.emplace(code, op_of_code(st, code)).first;
    return it->second;
  };
  // Atom a bonded to the image of atom b under op, both ways.
  struct Link {
    int b;
    SymOp op;
  };
  std::vector<std::vector<Link>> links(static_cast<size_t>(natom) + 1);
  auto link = [&](int a, int b, const SymOp& h) {
    links[static_cast<size_t>(a)].push_back({b, h});
    links[static_cast<size_t>(b)].push_back({a, inverse_op(h)});
  };
  const Connectivity& c = molec(st);
  for (int e = 1; e <= c.natoms_ext; ++e) {
    const int a = c.equiv[static_cast<size_t>(e - 1)];
    if (a < 1 || a > natom) continue;
    for (int k = 0; k < c.nbonds[static_cast<size_t>(e - 1)] && k < kMaxBonds; ++k) {
      const int e2 = c.bond[static_cast<size_t>(e - 1)][static_cast<size_t>(k)];
      if (e2 < 1 || e2 > c.natoms_ext) continue;
      const int b = c.equiv[static_cast<size_t>(e2 - 1)];
      if (b < 1 || b > natom) continue;
      // Copy c1 of atom a bonded to copy c2 of atom b: a is bonded to the
      // image of b under c1^-1 c2.
      const std::string c1 = trim(c.ibcent[static_cast<size_t>(e - 1)]), c2 = trim(c.ibcent[static_cast<size_t>(e2 - 1)]);
      link(a, b, c1 == c2 ? op("") : compose_ops(inverse_op(op(c1)), op(c2)));
    }
  }
  const zgeom::GeomModel gm = geom_model(st);
  {
    std::vector<int> all;
    for (int a = 1; a <= natom; ++a) all.push_back(a);
    const ImagePairs pairs(st, all, all, 3.0f);
    std::vector<std::pair<int, int>> cand;
    for (const SymCode& sc : symmetry_codes(st, 3, 7)) {
      pairs.find(sc.R, sc.t, cand);
      for (const auto& [a, b] : cand) {
        Vec3 v{};
        float d = 0.0f;
        zgeom::distsym(gm, a, b, sc.code, v, d);
        if (bonded_atoms(st, a, b, d)) link(a, b, op(sc.code));
      }
    }
  }
  std::vector<int> frag(static_cast<size_t>(natom) + 1, 0);
  std::vector<SymOp> place(static_cast<size_t>(natom) + 1);
  for (int root = 1; root <= natom; ++root) {
    if (frag[static_cast<size_t>(root)] != 0) continue;
    // The atoms of root's molecule, each placed next to its bonded partner.
    std::vector<int> members = {root};
    frag[static_cast<size_t>(root)] = root;
    place[static_cast<size_t>(root)] = op("");
    for (size_t i = 0; i < members.size(); ++i) {
      const int a = members[i];
      for (const Link& l : links[static_cast<size_t>(a)]) {
        if (frag[static_cast<size_t>(l.b)] != 0) continue;
        frag[static_cast<size_t>(l.b)] = root;
        place[static_cast<size_t>(l.b)] = compose_ops(place[static_cast<size_t>(a)], l.op);
        members.push_back(l.b);
      }
    }
    std::vector<SymOp> gens;
    for (int a : members)
      for (const Link& l : links[static_cast<size_t>(a)]) {
        const SymOp& pa = place[static_cast<size_t>(a)];
        const SymOp s = compose_ops(compose_ops(pa, l.op), inverse_op(place[static_cast<size_t>(l.b)]));
        if (same_op(s, op(""))) continue;
        bool known = false;
        for (const SymOp& g : gens) known = known || same_op(g, s);
        if (!known) gens.push_back(s);
      }
    if (gens.empty()) continue;
    std::vector<SymOp> group(1, op(""));
    bool finite = true;
    for (size_t i = 0; i < group.size() && finite; ++i)
      for (const SymOp& h : gens) {
        const SymOp p = compose_ops(group[i], h);
        if (pure_translation(p) || static_cast<int>(group.size()) > group_order) {
          finite = false;
          break;
        }
        bool known = false;
        for (const SymOp& o : group) known = known || same_op(o, p);
        if (!known) group.push_back(p);
      }
    if (!finite || group.size() < 2) continue;
    std::sort(members.begin(), members.end());
    FragmentMolecule m;
    for (int a : members) {
      const FormulaAtom& fa = st.chem.FORMUAT[static_cast<size_t>(a - 1)];
      if (fa.Z <= 0) continue;
      const float mult = st.params.ATOME[static_cast<size_t>(a - 1)].MULT > 0.0f ? st.params.ATOME[static_cast<size_t>(a - 1)].MULT : 1.0f;
      m.share += 1.0 / mult;
      m.partial = m.partial || exportx::site_occupancy(st, a) < 0.995;
      // The atom's distinct images in the molecule: one on a site of the
      // molecule's symmetry is its own image.
      const zgeom::Vec3 x = apply_op(place[static_cast<size_t>(a)], gm.position(a));
      std::vector<zgeom::Vec3> images;
      for (const SymOp& h : group) {
        const zgeom::Vec3 y = apply_op(h, x);
        bool seen = false;
        for (const zgeom::Vec3& z : images)
          seen = seen || zgeom::normeg(gm.G, {y[0] - z[0], y[1] - z[1], y[2] - z[2]}) < 0.1f;
        if (!seen) images.push_back(y);
      }
      m.content[trim(fa.SYMBOL)] += static_cast<int>(images.size());
      m.sites += static_cast<int>(images.size());
    }
    if (m.sites > 0) out.push_back(m);
  }
  return out;
}

CifFormula cif_formula(ZernaState& st) {
  const SymmModule& sy = st.symmmodule;
  const int g = std::max(sy.NSYM, 1) * std::max(sy.NCENT, 1) * std::max(sy.NLAT, 1);
  std::map<std::string, double> count, sites;  // with and without the occupancies
  const size_t n = std::min(st.chem.FORMUAT.size(), static_cast<size_t>(std::max(st.params.NATOM, 0)));
  for (size_t i = 0; i < n; ++i) {
    const FormulaAtom& fa = st.chem.FORMUAT[i];
    if (fa.Z <= 0) continue;  // lone pairs and the like
    const std::string sym = trim(fa.SYMBOL);
    const float mult = st.params.ATOME[i].MULT > 0.0f ? st.params.ATOME[i].MULT : 1.0f;
    count[sym] += fa.W;
    // A partly occupied atom (a solvent's share) counts as it is and sets
    // no formula unit.
    if (exportx::site_occupancy(st, static_cast<int>(i) + 1) >= 0.995) sites[sym] += 1.0 / mult;
  }
  // Molecules of one content counted together: two half molecules on two
  // inversion centres make one molecule of the formula.
  std::map<std::map<std::string, int>, double> molecules;  // molecules per asymmetric unit
  for (const FragmentMolecule& fm : fragment_molecules(st, g))
    if (!fm.partial) molecules[fm.content] += fm.share / fm.sites;
  auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-3; };
  int m = 0;
  for (int pass = 0; pass < 2 && m == 0; ++pass)
    for (int d = 1; d <= g; ++d) {
      if (g % d != 0) continue;
      bool ok = true;
      for (const auto& [sym, v] : sites) ok = ok && whole(d * v);
      // Without a divisor for both (multiplicities that do not fit the
      // group), the atoms' rule alone.
      if (pass == 0)
        for (const auto& [content, v] : molecules) ok = ok && whole(d * v);
      if (ok) {
        m = d;
        break;
      }
    }
  if (m == 0) m = 1;
  std::vector<std::string> order;
  const bool carbon = count.count("C") != 0;
  if (carbon) order.push_back("C");
  if (carbon && count.count("H")) order.push_back("H");
  for (const auto& [sym, v] : count)
    if (!(carbon && (sym == "C" || sym == "H"))) order.push_back(sym);
  CifFormula out;
  for (const std::string& sym : order) {
    const double v = m * count[sym];
    if (v < 5e-4) continue;  // every atom of the element empty
    std::string num;
    if (std::fabs(v - std::round(v)) < 5e-4) {
      if (std::lround(v) != 1) num = std::to_string(std::lround(v));
    } else {
      num = trim(fio::fmt_f(v, 12, 3));
      while (num.back() == '0') num.pop_back();
    }
    out.text += (out.text.empty() ? "" : " ") + sym + num;
  }
  out.weight = m * static_cast<double>(st.chem.FORMULA_WEIGHT);
  out.z = g / m;
  return out;
}

// s.u. of the volume by first-order propagation of the six cell errors,
// those the lattice's symmetry ties (a = b of a tetragonal cell) as one.
double volume_su(const CellModule& c, const SymmModule& sm) {
  const double V = c.VOLUME;
  // d ln V / d p for the lengths (A) and the angles (radians).
  double g[6] = {}, sig[6] = {};
  for (int i = 0; i < 3; ++i) {
    g[i] = c.CELLPAR[static_cast<size_t>(i)] != 0.0f ? 1.0 / c.CELLPAR[static_cast<size_t>(i)] : 0.0;
    sig[i] = c.CELLSIG[static_cast<size_t>(i)];
  }
  const double ca = std::cos(c.CELLPAR[3] * kRad), cb = std::cos(c.CELLPAR[4] * kRad), cg = std::cos(c.CELLPAR[5] * kRad);
  const double D = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  if (D > 0.0) {
    g[3] = std::sin(c.CELLPAR[3] * kRad) * (ca - cb * cg) / D;
    g[4] = std::sin(c.CELLPAR[4] * kRad) * (cb - ca * cg) / D;
    g[5] = std::sin(c.CELLPAR[5] * kRad) * (cg - ca * cb) / D;
  }
  for (int i = 3; i < 6; ++i) sig[i] = c.CELLSIG[static_cast<size_t>(i)] * kRad;
  int tie[6];
  cell_parameter_ties(sm, tie);
  double sum[6] = {}, s[6] = {};
  for (int k = 0; k < 6; ++k) {
    sum[tie[k]] += g[k];
    s[tie[k]] = std::max(s[tie[k]], sig[k]);
  }
  double S = 0.0;
  for (int k = 0; k < 6; ++k)
    if (tie[k] == k) S += sum[k] * sum[k] * s[k] * s[k];
  return V * std::sqrt(S);
}

// The suite's wave functions of Cs to Lr come from a later paper than those
// of He to Xe and of the cations up to Cs+.
const char* const kKoga1999 = "'Koga et al., Int. J. Quantum Chem. 71, 491 (1999)'";
const char* const kKoga2000 = "'Koga et al., Theor. Chem. Acc. 104, 411 (2000)'";

// The source line of an element's row: `neutral_heavy` when the row is
// that of a neutral atom beyond xenon.
std::string scattering_source(ZernaState& st, bool neutral_heavy) {
  const std::string def = neutral_heavy ? kKoga2000 : kKoga1999;
  const std::string wave = trim(st.runfiles.WAVEFILE);
  if (wave.empty() || !std::ifstream(wave)) return cmdtext::pad(def, 70);
  if (choose_wavef(st, WaveFile{wave, st.filenames.DIR}) == 0) return cmdtext::pad(def, 70);
  std::string bare = wave;
  const size_t sl = cmdtext::last_slash(bare);
  if (sl != std::string::npos) bare = bare.substr(sl + 1);
  if (bare.size() > 68) bare.resize(68);  // the quotes stay inside the 70 characters
  return cmdtext::pad("'" + bare + "'", 70);
}

// Atom types with their anomalous terms, carbon first, then by atomic number.
// A neutron refinement records the scattering length each type took instead
// of naming the X-ray wave functions it never used.
void atom_types(ZernaState& st, ExportFile& f) {
  const bool neutron = st.options.NEUTRON != 0;
  f.line("");
  f.lines({"loop_", "_atom_type_symbol                      ", "_atom_type_description                 ",
           "_atom_type_scat_dispersion_real        ", "_atom_type_scat_dispersion_imag        "});
  if (neutron) f.line("_atom_type_scat_length_neutron         ");
  f.line("_atom_type_scat_source                 ");
  const int nz = zlib::MendelModule::nchem;
  // Deuterium has a row of its own after the elements: its neutron length
  // is not hydrogen's, and its sites are typed D.
  const int kD = nz + 1;
  std::vector<bool> filled(static_cast<size_t>(kD) + 1, false);
  std::vector<float> fp(static_cast<size_t>(kD) + 1, 0.0f), fpp(static_cast<size_t>(kD) + 1, 0.0f);
  std::vector<float> blen(static_cast<size_t>(kD) + 1, 0.0f);
  std::vector<bool> ion(static_cast<size_t>(kD) + 1, false);
  const ChemTypes& ct = st.chemtypes;
  const ScaFacts& sf = st.scafacts;
  auto take = [&](int t, int z, const std::string& name) {
    filled[static_cast<size_t>(z)] = true;
    ion[static_cast<size_t>(z)] = z != kD && trim(name) != trim(std::string(zlib::mendelmodule.mendel[static_cast<size_t>(z)]));
    const bool anom = t < sf.ntab && sf.fdifanom.size() >= static_cast<size_t>(sf.ntab) * 2;
    fp[static_cast<size_t>(z)] = anom ? sf.fprime(t, 0) : 0.0f;
    fpp[static_cast<size_t>(z)] = anom ? sf.fsecond(t, 0) : 0.0f;
    if (neutron) get_scat_neutron(st, name, blen[static_cast<size_t>(z)]);
  };
  const int ntypes = std::min(ct.NCHEMTYP, ChemTypes::kMaxChem);
  for (int t = 0; t < ntypes; ++t) {
    const std::string name = cmdtext::pad(ct.CHEMTYP[static_cast<size_t>(t)], 4);
    if (name == "D   " && !filled[static_cast<size_t>(kD)]) take(t, kD, name);
    for (int z = 1; z <= nz; ++z)
      if (cmdtext::pad(std::string(zlib::mendelmodule.mendel[static_cast<size_t>(z)]), 4) == name) take(t, z, name);
  }
  // A type named after its element (Cs+, Cl-, O2-), as the atom sites name
  // it, stands for the element when no type is the bare symbol: a model of
  // ions had a loop without rows, which is no CIF, and lost the lengths and
  // f', f'' the refinement took.
  for (int t = 0; t < ntypes; ++t) {
    const std::string name = cmdtext::pad(ct.CHEMTYP[static_cast<size_t>(t)], 4);
    const int z = atomic_number(name);
    if (name != "D   " && z > 0 && z <= nz && !filled[static_cast<size_t>(z)]) take(t, z, name);
  }
  const std::string light =
      neutron ? cmdtext::pad("'neutron scattering lengths (fm) built into Zerna'", 70) : scattering_source(st, false);
  const std::string heavy = neutron ? light : scattering_source(st, true);
  auto row = [&](int z) {
    const std::string& source = z > 54 && z != kD && !ion[static_cast<size_t>(z)] ? heavy : light;
    const std::string s = z == kD ? std::string("D") : trim(std::string(zlib::mendelmodule.mendel[static_cast<size_t>(z)]));
    f.line(" '" + s + "' '" + s + "' " + f.F(fp[static_cast<size_t>(z)], 9, 4, "dispersion_real") +
           f.F(fpp[static_cast<size_t>(z)], 9, 4, "dispersion_imag") +
           (neutron ? f.F(blen[static_cast<size_t>(z)], 9, 4, "scat_length_neutron") : std::string()));
    f.line(source);
  };
  if (filled[6]) row(6);
  for (int z = 1; z <= nz; ++z) {
    if (z != 6 && filled[static_cast<size_t>(z)]) row(z);
    if (z == 1 && filled[static_cast<size_t>(kD)]) row(kD);
  }
}

// The data-collection temperature in kelvin, "?" when the model has none.
std::string temperature_value(const ZernaState& st) {
  const float t = st.cellmodule.TEMPERATURE;
  if (!(t > 0.0f)) return "?";
  std::string v = trim(fio::fmt_f(t, 12, 2));
  while (v.back() == '0') v.pop_back();
  if (v.back() == '.') v.pop_back();
  return v;
}

void cell_items(ZernaState& st, ExportFile& f, int z) {
  const CellModule& c = st.cellmodule;
  auto nn2_of = [](float su, int extra) { return extra - static_cast<int>(std::log10(su + 0.001f)); };
  static const char* lengths[3] = {"_cell_length_a", "_cell_length_b", "_cell_length_c"};
  for (int i = 0; i < 3; ++i) {
    int nn2 = nn2_of(c.CELLSIG[static_cast<size_t>(i)], 1);
    f.line(std::string(lengths[i]) + std::string(16, ' ') +
           cmdtext::pad(sig_cif_nn12(c.CELLPAR[static_cast<size_t>(i)], c.CELLSIG[static_cast<size_t>(i)], 5, nn2), 20));
  }
  static const char* angles[3] = {"_cell_angle_alpha", "_cell_angle_beta ", "_cell_angle_gamma"};
  for (int i = 0; i < 3; ++i) {
    int nn2 = nn2_of(c.CELLSIG[static_cast<size_t>(3 + i)], i == 0 ? 0 : 1);
    f.line(std::string(angles[i]) + std::string(13, ' ') +
           cmdtext::pad(sig_cif_nn12(c.CELLPAR[static_cast<size_t>(3 + i)], c.CELLSIG[static_cast<size_t>(3 + i)], 5, nn2), 20));
  }
  const double V = c.VOLUME, sv = volume_su(c, st.symmmodule);
  int nn2 = -static_cast<int>(std::ceil(std::log10(sv + 0.001)));
  const int nn1 = static_cast<int>(std::log10(V + 0.01)) + 2;
  f.line("_cell_volume" + std::string(19, ' ') + cmdtext::pad(sig_cif_nn12(static_cast<float>(V), static_cast<float>(sv), nn1, nn2), 20));
  st.io.to_listing(fio::fmt("(A,F12.4,A,F12.4)", {"cell_volume:  ", V, " +/-", sv}));
  f.line("_cell_formula_units_Z" + std::string(12, ' ') + f.I(z, 5, "Z"));
  f.line("_cell_measurement_temperature        " + temperature_value(st));
  f.lines({"_cell_measurement_reflns_used        ?", "_cell_measurement_theta_min          ?",
           "_cell_measurement_theta_max          ?"});
}

// The distinct wavelengths of the reflections in memory in file order; the
// cell's when there are none.
std::vector<float> data_wavelengths(const ZernaState& st) {
  std::vector<float> lams;
  std::vector<char> seen;
  for (const Reflection& r : st.data.refl) {
    const size_t k = static_cast<size_t>(std::max(r.iwavl, 1));
    if (k >= seen.size()) seen.resize(k + 1, 0);
    if (seen[k]) continue;
    seen[k] = 1;
    const float lam = reflection_wavelength(st, r.iwavl);
    if (std::find(lams.begin(), lams.end(), lam) == lams.end()) lams.push_back(lam);
  }
  if (lams.empty()) lams.push_back(st.cellmodule.WAVELENGTH);
  return lams;
}

void experiment_items(ZernaState& st, ExportFile& f) {
  f.lines({"_exptl_crystal_description           ? ", "_exptl_crystal_colour                ? ",
           "_exptl_crystal_size_max              ? ", "_exptl_crystal_size_mid              ? ",
           "_exptl_crystal_size_min              ? ", "_exptl_crystal_density_meas          ? "});
  f.line("_exptl_crystal_density_diffrn" + f.F(st.chem.DENSITY, 12, 3, "density_diffrn"));
  f.line("_exptl_crystal_density_method       'not measured' ");
  // Neutrons: the cell's sum of scattering lengths, as FOUR and FCAL write it.
  const float F000 = f000_of_radiation(st);
  f.line("_exptl_crystal_F_000" + (F000 == std::trunc(F000) ? f.I(static_cast<long long>(F000), 20, "F_000") : f.F(F000, 23, 2, "F_000")));
  f.lines({"_exptl_absorpt_process_details       ?  ", "_exptl_absorpt_coefficient_mu        ?  ",
           "_exptl_absorpt_correction_type       ?  ", "_exptl_absorpt_correction_T_min      ?  ",
           "_exptl_absorpt_correction_T_max      ?  "});
  f.lines({"_exptl_special_details               ", ";", "?", ";"});
  f.line("_diffrn_ambient_temperature          " + temperature_value(st));
  // The wavelengths the reflections were measured at (WAVL blocks), one
  // item for one wavelength, a loop for several.
  const std::vector<float> lams = data_wavelengths(st);
  const float lambda = lams.front();
  if (lams.size() == 1) {
    f.line("_diffrn_radiation_wavelength" + f.F(lambda, 15, 5, "wavelength"));
  } else {
    f.lines({"loop_", "_diffrn_radiation_wavelength_id", "_diffrn_radiation_wavelength"});
    for (size_t k = 0; k < lams.size(); ++k)
      f.line(f.I(static_cast<long long>(k + 1), 3, "wavelength_id") + f.F(lams[k], 15, 5, "wavelength"));
  }
  const struct {
    double l;
    const char* close;
    const char* ref;
  } lines[2] = {{0.71073, " is close to Mo Ka radiation but different", " lambda(Mo_Ka) = 0.71073"},
                {0.56086, " is close to Ag Ka radiation but different", " lambda(Ag_Ka) = 0.56086"}};
  for (const float lam : lams)
    for (const auto& k : lines) {
      const double d = std::fabs(lam - k.l);
      if (d < 0.01 && d > 0.00001) warning(st, UNIT_LISTING, "wavelength=" + fio::fmt_f(lam, 10, 5) + k.close, k.ref);
    }
  const std::string head = "_diffrn_radiation_type" + std::string(14, ' ');
  if (st.options.NEUTRON != 0) {
    f.line(head + "  neutron ");
    // The item readers and validators take the radiation from (x-ray when absent).
    f.line("_diffrn_radiation_probe               neutron ");
    f.line("_diffrn_radiation_source             ? ");
  } else if (std::fabs(lambda - 0.71073) < 0.01) {
    f.line(head + "MoK\\a ");
    f.line("_diffrn_radiation_source          'fine-focus sealed tube' ");
  } else if (std::fabs(lambda - 0.56086) < 0.01) {
    f.line(head + "AgK\\a ");
    f.line("_diffrn_radiation_source          'fine-focus sealed tube' ");
  } else {
    f.line(head + "  ? ");
    f.line("##" + std::string(26, ' ') + "synchrotron? ## ");
    f.line("");
    f.line("_diffrn_radiation_source             ? ");
  }
  f.lines({"_diffrn_radiation_monochromator      ? ", "_diffrn_measurement_device_type      ? ",
           "_diffrn_measurement_method           ? ", "_diffrn_detector_area_resol_mean     ? ",
           "_diffrn_standards_number             ? ", "_diffrn_standards_interval_count     ? ",
           "_diffrn_standards_interval_time      ? ", "_diffrn_standards_decay_%            ? ",
           "_diffrn_reflns_number                ? ", "_diffrn_reflns_av_R_equivalents      ? "});
}

void publication_items(ExportFile& f) {
  f.line("");
  f.lines({"loop_", "_publ_author_name      ", "_publ_author_address   ", ",'?'  ", "; ? ", ";  "});
  f.line("");
  f.lines({"_publ_requested_journal          '?' ", "_publ_contact_author                ? ",
           "_publ_contact_author_phone        '?' ", "_publ_contact_author_fax          '?' ",
           "_publ_contact_author_email        '?' "});
  f.lines({"_publ_section_title ", ";  ", " ?  ", ";  ", "_publ_section_comment  ", ";  ", " ?  ", ";  ",
           "_publ_section_references ", ";  ", " ?  ", ";  "});
}

int refined_count(const ZernaState& st, const std::vector<int32_t>& positions) {
  int n = 0;
  for (int p : positions)
    if (p >= 1 && static_cast<size_t>(p) <= st.refinement.KIREF.size() && st.refinement.KIREF[static_cast<size_t>(p - 1)] != 0) ++n;
  return n;
}

}  // namespace

namespace exportx {
int formula_units(ZernaState& st) { return cif_formula(st).z; }
}  // namespace exportx

void writecif(ZernaState& st, const std::string& line, const std::string& keyword) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITECIF"}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  const bool list = keyword == "LIST";
  const std::string name = list ? trim(line) : cif_file_name(st, line, keyword);
  Mat3f R{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::array<float, 3> t{0, 0, 0};
  std::string sym_text;
  if (!list) {
    const std::string u = upper(line);
    const size_t s = u.find(" SYM");
    if (s != std::string::npos) {
      std::string code = item(line.substr(s + 1), 2).substr(0, 9);
      if (code.empty() || code.find_first_not_of("0123456789+-ABCIR ") != std::string::npos) code = "55501";
      int status = 0;
      decodesym(st, code, R, t, status);
      sym_text = printop(t, R, 24);
      st.io.to_listing(fio::free_line({"CIF  APPLYING TRANFORMATION SYMMETRY ", code, " : ", sym_text}));
    }
  }
  // The summary writer names its own file: the CIF text is only its head.
  if (!list) st.io.to_listing(fio::free_line({"Writing CIF file : ", name}));
  const bool data = st.runstatus.NDATAFILE > 0;
  if (st.currentstatus.NTABREAD == 0) {
    st.io.to_listing(fio::free_line({"Preparing atomic tables before writing CIF"}));
    readtab(st);
  }
  if (data && st.runstatus.LOOPMODE < 3) {
    st.io.to_listing(fio::free_line({"Computing R-factors before writing CIF"}));
    current_structure_factors(st, "WRIT " + keyword);
  }
  // An empty working set (every reflection free, or rejected by DELF) would
  // have its R factors written as 0.
  if (data && st.data.nref == 0) {
    if (st.data.nfree > 0) errorw(st, 0, "WRIT " + keyword + ": no reflections outside the free set", "check  FREE HKL");
    errorw(st, 0, "WRIT " + keyword + ": no reflections left for the R factors", "check  DELF ; RESO SINT limits");
  }
  const int nxyz = refined_count(st, st.indices.xyz), nuij = refined_count(st, st.indices.uij);
  auto out = std::make_shared<ExportFile>(st, name);
  ExportFile& f = *out;
  if (nuij == 0) warning(st, UNIT_LISTING, "", "in order to have sigmas for CIF ", "Uij thermal parameters should be refined");
  if (nxyz == 0) warning(st, UNIT_LISTING, " ", "in order to have sigmas for CIF", "XYZ coordinates  should be refined");
  if (st.options.METHOD == "CG") {
    warning(st, UNIT_LISTING, "", "for CIF use LS refinement, not CG");
    // Comments, so that the file stays readable before "data_I".
    f.line("# for CIF use LS refinement, not CG");
    f.line("# Conjugate Gradient: sigmas are underestimated");
  }
  cif_labels(st);
  const CifAtomSu su = cif_atom_su(st);
  const std::string htreat = hydrogen_treatment(st, cif_site_states(st));
  const SymmModule& sy = st.symmmodule;
  const std::string lat = sy.LATTICE.empty() ? "P" : sy.LATTICE.substr(0, 1);

  f.line("data_I  ");
  f.line("_audit_creation_method             'Zerna12'" + (sym_text.empty() ? std::string() : "     # " + rtrim(sym_text)));
  f.line("_chemical_name_systematic            ? ");
  f.line("_chemical_name_common                ? ");
  // The formula, its weight and the density follow the occupancies of now,
  // not those of the read (CONS OCC, a refinement of OCC).
  zerna::formula(st);
  const CifFormula formula = cif_formula(st);
  f.line("_chemical_formula_moiety   '" + formula.text + "'");
  f.line("_chemical_formula_sum      '" + formula.text + "'");
  f.line("_chemical_formula_weight  " + std::string(9, ' ') + f.F(formula.weight, 9, 3, "formula_weight"));
  f.line(sy.CENTRO != 0 ? "_chemical_absolute_configuration     '-'" : "_chemical_absolute_configuration     ?  ");
  f.line("");
  // The setting the operators are in: the group the CIF names, with its
  // number and Hall symbol, whether or not the table has that setting.
  const zlib::SettingName setting = zlib::setting_name(full_operators(sy));
  std::string sg = rtrim(sy.SGSYMBOL);
  // "C ?", the comment the parameter writer leaves for an unnamed group,
  // names none.
  if (sg.find('?') != std::string::npos) sg.clear();
  int num = sy.SGNUMBER >= 1 && sy.SGNUMBER <= zlib::SpaceGroups::nspg ? sy.SGNUMBER : 0;
  if (num > 0 && setting.number > 0 && setting.number != num) {
    // A comment of another group than the operators make (a hand-edited
    // file): the operators are the model.
    sg.clear();
    num = 0;
  }
  if (num == 0) {
    // No group number from the "SPACE GROUP" comment (a hand-made file, a
    // setting the table lacks, or another route): the operators' setting.
    num = setting.number;
    if (num > 0 && trim(sg).empty()) sg = setting.hm;
  } else if (!setting.standard && setting.number == num && zlib::spacegroup_number(trim(sg)) == num &&
             trim(setting.hm.substr(0, setting.hm.find(':'))) != trim(sg)) {
    // The table's symbol alone is read as its standard setting, not the
    // one of the operators ("P 21/c" over those of P 1 21/n 1).
    sg = setting.hm;
  }
  // The current coreCIF names (the import reads the older _symmetry_ ones too).
  f.line("_space_group_crystal_system" + std::string(10, ' ') + cmdtext::pad(crystal_system(sy, num), 13));
  // The table's Hall symbol names its setting: operators of another one
  // (origin choice 1 under "I 41/a") must not be contradicted by it.
  const bool table_setting = setting.standard && setting.number == num;
  // The H-M symbol alone is read as origin choice 1 of a group with two and
  // as hexagonal axes of an R group: the operators' setting is said when it
  // is the other one.
  std::string choice;
  if (num >= 1 && zlib::spacegroup_number(trim(sg)) == num) {
    if (table_setting && zlib::has_two_origins(num)) choice = " :2";
    if (!table_setting && zlib::is_rhombohedral(num) && lat != "R") choice = " :R";
  }
  // A group of no setting known is unknown by name ("?"): a quoted "P ?"
  // is read as a Hall symbol, and refused.
  f.line("_space_group_name_H-M_alt" + std::string(12, ' ') + (trim(sg).empty() ? std::string("?") : "'" + trim(sg) + choice + "'"));
  const std::string hall = setting.number > 0 && setting.number == num ? setting.hall : std::string();
  f.line("_space_group_name_Hall" + std::string(15, ' ') + (hall.empty() ? std::string("?") : "'" + trim(hall) + "'"));
  f.line("_space_group_IT_number" + std::string(15, ' ') + (num > 0 ? std::to_string(num) : std::string("?")));
  atom_types(st, f);
  f.line("");
  f.line("loop_");
  f.line("_space_group_symop_operation_xyz     ");
  writesym(sy, f, "'");
  cell_items(st, f, formula.z);
  experiment_items(st, f);
  float r_gt = 0.0f;
  if (!data) {
    warning(st, UNIT_LISTING, "", " NO REFLECTION FILE DEFINED YET !");
  } else {
    r_gt = cif_reflection_stats(st, f);
    cif_refinement_section(st, f, r_gt, htreat);
    cif_completeness(st, f);
    f.lines({"_refine_diff_density_max                ?", "_refine_diff_density_min                ?",
             "_refine_diff_density_rms                ?", "###  to get diff_density_max min & rms : ",
             "###  run Zerna  : WRIT FOUR   to create FOURier file ", "### run VZerna : FOUR  FastFourierTransform  ",
             "### to get a 3D grid (Xplor format) on whole unit-cell", "###  To get max min rms statistics",
             "###  run VZerna: GRID STAT   or ", "###  open 3D xplor grid with ZernaViewer "});
  }
  cif_atom_loops(st, f, su, R, t, keyword == "CIFM");
  st.io.to_listing("");
  st.io.to_listing(std::string(72, '*'));
  cif_geometry_loops(st, f);
  if (keyword == "CIFM") write_plm_cif(st, f, st.exports.cifparam.single_residue);
  else if (keyword == "CIF") warn_anharmonic_left_out(st, "WRIT CIF", "the CIF of WRIT CIF has no anharmonic loops (WRIT CIFM has)");
  publication_items(f);
  st.exports.cifparam.atom_names.clear();
  st.exports.cifparam.dummy_names.clear();
  if (!list) st.io.to_listing(fio::free_line({"CIF file written :  ", name}));
  f.stream().flush();
  st.io.listing.flush();
  st.io.check.flush();
  if (list) {
    st.exports.stream = out;  // the summary writer appends to it
  } else {
    st.exports.stream.reset();
    f.close();
  }
  st.io.to_check(fio::free_line({"done   Subroutine WRITECIF"}));
}

}  // namespace zerna
