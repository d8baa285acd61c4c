// The operators kept for a calculation: the symmetry question and its menu,
// the given-codes entry, and the texts of operators (cards and ORTEP codes).
#include <algorithm>
#include <cmath>
#include <map>

#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grid_records.h"
#include "properties/grids/grids.h"
#include "properties/model/contrib.h"
#include "properties/model/molecule.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// The width of an answer line of the symmetry question.
constexpr size_t kAnswerWidth = 999;

// Independent-operator count used by the partner rule of the question.
int nind_of(const Molecule& m) {
  int n = m.nsym;
  if (m.centro) n /= 2;
  if (m.cell_mode == 'A' || m.cell_mode == 'B' || m.cell_mode == 'C' || m.cell_mode == 'I') n /= 2;
  if (m.cell_mode == 'F') n /= 4;
  return n;
}

std::string two_digits(int k) { return k < 10 ? "0" + std::to_string(k) : std::to_string(k); }

// The suffix whose translation is the centring vector cv ("" for none,
// "+R1" ...); "?" when no suffix has it.
std::string centring_suffix(const Vec3& cv) {
  for (const char* sfx : {"", "+A", "+B", "+C", "+I", "+R1", "+R2"}) {
    const Vec3 v = suffix_translation(sfx);
    if (std::fabs(v[0] - cv[0]) < 1e-6 && std::fabs(v[1] - cv[1]) < 1e-6 && std::fabs(v[2] - cv[2]) < 1e-6) return sfx;
  }
  return "?";
}

// The code of operator k of the list under the cell-shift digits. From 51 on
// two digits would name an inverted operator: there the code names the
// operator's block of the first centring (inverted ones from 51) and its
// centring suffix, which decodes to the same operator; with no such code,
// "#" and the operator number, which no decoder takes for another operator.
std::string keyword_code(const Molecule& m, const std::string& shift, int k) {
  if (k <= 50) return shift + two_digits(k);
  const int L = lattice_translations(m.cell_mode);
  const std::string fallback = shift + "#" + std::to_string(k);
  if (L < 1) return fallback;
  const int block = m.nsym / L;
  if (block < 1 || block * L != m.nsym) return fallback;
  const int b = (k - 1) % block + 1;
  const bool inverted = m.centro && b > block / 2;
  const int base = inverted ? b - block / 2 : b;
  const int digits = inverted ? 50 + base : base;
  if (digits > 99 || (!inverted && base > 50)) return fallback;
  const Mat3& r = m.rot_sym[static_cast<size_t>(k - 1)];
  const Mat3& rb = m.rot_sym[static_cast<size_t>(base - 1)];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (r[i][j] != (inverted ? -rb[i][j] : rb[i][j])) return fallback;
  Vec3 cv{};
  for (int i = 0; i < 3; ++i) cv[i] = m.tran_sym[static_cast<size_t>(k - 1)][i] - m.tran_sym[static_cast<size_t>(base - 1)][i];
  const std::string sfx = centring_suffix(cv);
  return sfx == "?" ? fallback : shift + two_digits(digits) + sfx;
}


void log_code(VZernaState& st, const std::string& code, int isym, const std::array<int, 3>& itr, const Vec3& cv) {
  chk(st, "(SYM Nsy Tr Latr)" + code + fio::fmt_i(isym, 3) + "   " + fio::fmt_i(itr[0], 3) + fio::fmt_i(itr[1], 3) +
              fio::fmt_i(itr[2], 3) + fio::fmt_f(cv[0], 6, 1) + fio::fmt_f(cv[1], 6, 1) + fio::fmt_f(cv[2], 6, 1));
}

// The operator a decoded code names: card m of the list, negated for
// sign -1, under the code's cell shift and centring vector.
void code_operator(const Molecule& mol, const std::array<int, 3>& itr, int m, double sign, const Vec3& cv, Mat3& r,
                   Vec3& t) {
  r = mol.rot_sym[static_cast<size_t>(m - 1)];
  for (auto& row : r)
    for (double& x : row) x *= sign;
  for (int c = 0; c < 3; ++c) t[c] = (itr[c] - 5) + mol.tran_sym[static_cast<size_t>(m - 1)][c] + cv[c];
}

// Card and sign of a code's operator number: from 51 on the inverted card,
// which is a card of the list itself when the list holds the inverted ones.
// False when the list has no such operator.
bool code_card(const Molecule& mol, int isym, int& m, double& sign, bool& renamed) {
  m = isym;
  sign = 1.0;
  renamed = false;
  if (m > 50) {
    sign = -1.0;
    m -= 50;
    if (2 * m > mol.nsym) return false;
  }
  if (m < 1 || m > mol.nsym) return false;
  const int nind = nind_of(mol);
  if (sign < 0 && m > nind) {
    m += 2 * nind;
    sign = 1.0;
    renamed = true;
  }
  return true;
}

bool same_place(const Vec3& p, const Vec3& q) {
  return std::fabs(p[0] - q[0]) < 1e-4 && std::fabs(p[1] - q[1]) < 1e-4 && std::fabs(p[2] - q[2]) < 1e-4;
}

// r x + t, fractional.
Vec3 image_of(const Mat3& r, const Vec3& t, const Vec3& x) {
  Vec3 p = mat_vec(r, x);
  for (int a = 0; a < 3; ++a) p[a] += t[a];
  return p;
}

using Places = std::vector<std::pair<Vec3, int>>;  // an atom's places, with the copies each holds
using Operators = std::vector<std::pair<Mat3, Vec3>>;

// Vectors found again within same_place's 1e-4, each under a tag: cells
// of 1e-3 searched with their neighbours, the first entry in order that
// matches, as a scan would find it. A crystal's thousands of copies would
// make scans quadratic.
class VecIndex {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);
  size_t find(long long tag, const Vec3& v) const {
    const Cell c = cell(tag, v);
    size_t best = npos;
    for (int n = 0; n < 27; ++n) {
      const Cell k{c[0], c[1] + n % 3 - 1, c[2] + n / 3 % 3 - 1, c[3] + n / 9 - 1};
      const auto it = cells_.find(k);
      if (it == cells_.end()) continue;
      for (const size_t e : it->second)
        if (e < best && same_place(at_[e], v)) best = e;
    }
    return best;
  }
  void add(long long tag, const Vec3& v) {
    cells_[cell(tag, v)].push_back(at_.size());
    at_.push_back(v);
  }

 private:
  using Cell = std::array<long long, 4>;
  static Cell cell(long long tag, const Vec3& v) {
    return {tag, std::llround(std::floor(v[0] * 1e3)), std::llround(std::floor(v[1] * 1e3)),
            std::llround(std::floor(v[2] * 1e3))};
  }
  std::map<Cell, std::vector<size_t>> cells_;
  std::vector<Vec3> at_;
};

// A rotation's elements (integers of a crystal's operators) as one tag.
long long rotation_tag(const Mat3& r) {
  long long k = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) k = k * 7 + std::clamp<long long>(std::llround(r[a][b]), -3, 3) + 3;
  return k;
}

// Each atom's places with the copies each holds, and the operators kept.
struct Placement {
  std::vector<Places> places;
  std::vector<VecIndex> where;
  Operators kept;
  VecIndex kept_at;
  explicit Placement(size_t na) : places(na), where(na) {}
  // The place of atom i at p, or places[i].end().
  Places::iterator place_of(size_t i, const Vec3& p) {
    const size_t e = where[i].find(0, p);
    return e == VecIndex::npos ? places[i].end() : places[i].begin() + static_cast<std::ptrdiff_t>(e);
  }
  void put(size_t i, const Vec3& p) {
    const auto it = place_of(i, p);
    if (it != places[i].end()) {
      ++it->second;
      return;
    }
    places[i].push_back({p, 1});
    where[i].add(0, p);
  }
  bool holds(const Mat3& r, const Vec3& t) const { return kept_at.find(rotation_tag(r), t) != VecIndex::npos; }
  void keep(const Mat3& r, const Vec3& t) {
    kept.push_back({r, t});
    kept_at.add(rotation_tag(r), t);
  }
};

// The default answer of the symmetry question: 55501 and the EQUIV codes,
// which place the molecule's atoms. An atom on a special position counts
// with occupancy / multiplicity in each copy, so the operators of its site
// that make no new atom (the mirror a planar molecule lies in) must be kept
// too, or its density is a part of itself. Such operators are added where
// they map every atom onto a copy the codes already place and no place gets
// more copies than its atom's multiplicity.
std::string symmetry_default(const Molecule& m) {
  std::vector<std::string> codes{"55501"};
  for (int k = 0; k < m.neqsym; ++k) codes.push_back(vt::trim(m.equiv_ortep_sym[static_cast<size_t>(k)]));
  auto answer = [&] {
    if (codes.size() == 1) return std::string("55501");
    std::string a;
    for (size_t k = 0; k < codes.size(); ++k) a += k == 0 ? " 55501" : " " + vt::pad(codes[k], 10);
    return a;
  };
  const size_t na = static_cast<size_t>(std::max(0, std::min<int>(m.natm, static_cast<int>(m.atom.size()))));
  bool special = false;
  for (size_t i = 0; i < na; ++i) special = special || site_multiplicity(m.atom[i]) > 1.0 + 1e-6;
  if (!special || m.nsym < 2) return answer();

  Placement pl(na);
  std::vector<Places>& places = pl.places;
  const Operators& kept = pl.kept;
  for (const std::string& code : codes) {
    std::array<int, 3> itr{};
    int isym = 0, card = 0;
    double sign = 1.0;
    bool renamed = false;
    if (!read_code(code, itr, isym) || !code_card(m, isym, card, sign, renamed)) return answer();
    Mat3 r{};
    Vec3 t{};
    code_operator(m, itr, card, sign, suffix_translation(vt::from(vt::pad(code, 8), 6)), r, t);
    pl.keep(r, t);
    for (size_t i = 0; i < na; ++i) pl.put(i, image_of(r, t, m.atom[i].xyz));
  }
  // The molecule's atoms (Cartesian, A).
  std::vector<Vec3> molecule_at;
  for (const Places& p : places)
    for (const auto& e : p) molecule_at.push_back(mat_vec(m.fract2orth, e.first));

  // An operator completes copies the codes place when it maps every atom
  // onto one of them: the site operators of the stored atoms, and those of
  // their copies (an EQUIV code times a site operator, which moves the
  // stored atom itself). The cell shift is the one that takes the first
  // atom onto one of its places.
  for (int k = 1; k <= m.nsym; ++k) {
    const Mat3& r = m.rot_sym[static_cast<size_t>(k - 1)];
    const Vec3& t0 = m.tran_sym[static_cast<size_t>(k - 1)];
    const Vec3 p0 = image_of(r, t0, m.atom[0].xyz);
    std::vector<std::array<int, 3>> shifts;
    for (const auto& e : places[0]) {
      std::array<int, 3> shift{};
      bool whole = true;
      for (int a = 0; a < 3; ++a) {
        const double d = e.first[a] - p0[a];
        shift[a] = static_cast<int>(std::lround(d));
        whole = whole && std::fabs(d - shift[a]) < 1e-4 && std::abs(shift[a]) <= 4;
      }
      if (whole && std::find(shifts.begin(), shifts.end(), shift) == shifts.end()) shifts.push_back(shift);
    }
    for (const std::array<int, 3>& shift : shifts) {
      Vec3 t{};
      for (int a = 0; a < 3; ++a) t[a] = t0[a] + shift[a];
      if (pl.holds(r, t)) continue;
      std::vector<size_t> slot(na);
      bool fits = true;
      for (size_t i = 0; i < na && fits; ++i) {
        const auto it = pl.place_of(i, image_of(r, t, m.atom[i].xyz));
        fits = it != places[i].end() && it->second + 1 <= site_multiplicity(m.atom[i]) + 1e-6;
        if (fits) slot[i] = static_cast<size_t>(it - places[i].begin());
      }
      if (!fits) continue;
      for (size_t i = 0; i < na; ++i) ++places[i][slot[i]].second;
      pl.keep(r, t);
      const std::string digits =
          std::to_string(5 + shift[0]) + std::to_string(5 + shift[1]) + std::to_string(5 + shift[2]);
      codes.push_back(keyword_code(m, digits, k));
    }
  }

  // A chain or a network: the EQUIV copy of a special atom away from the
  // asymmetric unit (the metal at x-1 of a chain through inversion centres)
  // has no site operator that maps every atom onto a placed copy, and would
  // count at a part of itself. The operator that takes the atom onto that
  // copy through one of its site operators fills the place; its other atoms
  // are new copies, as long as no place gets more than its multiplicity.
  std::vector<Operators> site_ops(na);
  for (size_t i = 0; i < na; ++i) {
    if (site_multiplicity(m.atom[i]) <= 1.0 + 1e-6) continue;
    for (int k = 2; k <= m.nsym; ++k) {
      const Mat3& r = m.rot_sym[static_cast<size_t>(k - 1)];
      const Vec3 p = image_of(r, m.tran_sym[static_cast<size_t>(k - 1)], m.atom[i].xyz);
      Vec3 t = m.tran_sym[static_cast<size_t>(k - 1)];
      bool whole = true;
      for (int a = 0; a < 3; ++a) {
        const double d = m.atom[i].xyz[a] - p[a];
        whole = whole && std::fabs(d - std::round(d)) < 1e-4;
        t[a] += std::round(d);
      }
      if (whole) site_ops[i].push_back({r, t});
    }
  }
  // The operators of the list by rotation.
  std::map<long long, std::vector<int>> with_rotation;
  for (int k = 1; k <= m.nsym; ++k) with_rotation[rotation_tag(m.rot_sym[static_cast<size_t>(k - 1)])].push_back(k);
  // The code of r x + t: its operator and the cell shift, within the
  // codes' digits. A centred lattice has an operator of that rotation in
  // each centring block: the one whose translation differs by whole cells.
  auto code_of = [&](const Mat3& r, const Vec3& t, std::string& code) {
    const auto ks = with_rotation.find(rotation_tag(r));
    if (ks == with_rotation.end()) return false;
    for (const int k : ks->second) {
      const Mat3& rk = m.rot_sym[static_cast<size_t>(k - 1)];
      bool same = true;
      for (int a = 0; a < 3; ++a) same = same && same_place(rk[a], r[a]);
      if (!same) continue;
      std::string digits;
      bool whole = true;
      for (int a = 0; a < 3; ++a) {
        const double d = t[a] - m.tran_sym[static_cast<size_t>(k - 1)][a];
        const long s = std::lround(d);
        whole = whole && std::fabs(d - static_cast<double>(s)) <= 1e-4 && std::labs(s) <= 4;
        digits += std::to_string(5 + s);
      }
      if (!whole) continue;
      code = keyword_code(m, digits, k);
      return code.find('#') == std::string::npos;
    }
    return false;
  };
  // In a network (an ionic solid, whose molecule is a cluster of the
  // crystal) each place completed makes new short ones without end: the
  // places beyond an atom's reach of density from every atom of the
  // molecule are left as they are.
  constexpr double reach2 = AtomContribModule::lim_dist * AtomContribModule::lim_dist;
  auto near_molecule = [&](const Vec3& p) {
    const Vec3 c = mat_vec(m.fract2orth, p);
    for (const Vec3& q : molecule_at)
      if ((c[0] - q[0]) * (c[0] - q[0]) + (c[1] - q[1]) * (c[1] - q[1]) + (c[2] - q[2]) * (c[2] - q[2]) <= reach2)
        return true;
    return false;
  };
  for (size_t c = 0; c < kept.size(); ++c) {
    for (size_t i = 0; i < na; ++i) {
      if (site_ops[i].empty()) continue;
      // Every kept operator has placed every atom.
      const Vec3 pc = image_of(kept[c].first, kept[c].second, m.atom[i].xyz);
      {
        const auto at = pl.place_of(i, pc);
        if (at == places[i].end() || at->second + 1e-6 >= site_multiplicity(m.atom[i]) || !near_molecule(pc)) continue;
      }
      for (const auto& s : site_ops[i]) {
        // The operator is copied: keeping one may move the list.
        const Mat3 rc = kept[c].first;
        const Vec3 tc = kept[c].second;
        const auto at = pl.place_of(i, pc);
        if (at == places[i].end() || at->second + 1e-6 >= site_multiplicity(m.atom[i])) break;
        const Mat3 r = mat_mul(rc, s.first);
        const Vec3 t = image_of(rc, tc, s.second);
        if (pl.holds(r, t)) continue;
        bool fits = true;
        for (size_t j = 0; j < na && fits; ++j) {
          const auto it = pl.place_of(j, image_of(r, t, m.atom[j].xyz));
          fits = (it == places[j].end() ? 1 : it->second + 1) <= site_multiplicity(m.atom[j]) + 1e-6;
        }
        std::string code;
        if (!fits || !code_of(r, t, code)) continue;
        for (size_t j = 0; j < na; ++j) pl.put(j, image_of(r, t, m.atom[j].xyz));
        pl.keep(r, t);
        codes.push_back(code);
      }
    }
  }
  return answer();
}

// Fills entry k of the set from a decoded code.
void fill_entry(const Molecule& mol, KeptSet& s, const std::string& code, const std::string& suffix_of,
                const std::array<int, 3>& itr, int m, double sign, const Vec3& cv) {
  Mat3 r{};
  Vec3 t{};
  code_operator(mol, itr, m, sign, cv, r, t);
  s.ortep.push_back(code);
  s.rot.push_back(r);
  s.trans.push_back(t);
  s.itrans.push_back(translation_index(itr[0] - 5, itr[1] - 5, itr[2] - 5));
  s.itrans_abci.push_back(vt::trim(vt::from(vt::pad(suffix_of, 8), 6)));
  s.nsym = static_cast<int>(s.ortep.size());
}

// The codes of an answer line; false when a word cannot be read.
bool read_codes(const std::string& line, std::vector<std::string>& codes) {
  codes.clear();
  fio::ListReader r(line);
  const int n = zlib::nbwords(line);
  for (int k = 0; k < n; ++k) {
    std::string w;
    if (!(r >> w)) return false;
    codes.push_back(vt::head(w, 8));
  }
  return true;
}

}  // namespace

void list_kept_operators(VZernaState& st) {
  const bool interactive = !st.filemodule.inpexist;
  const SymmModule& sm = st.symmmodule;
  lst(st, "");
  lst(st, " The following symmetry operators are kept : ");
  if (interactive) {
    con(st, "");
    con(st, " Now, the following symmetry operators are kept : ");
    if (sm.kwdsym == "AUTO") con(st, "(in addition to abc translations -2 -1 0 +1 +2 )");
  }
  for (int k = 0; k < sm.keep.nsym; ++k) {
    const std::string card = printsymop(sm.keep.trans[static_cast<size_t>(k)], sm.keep.rot[static_cast<size_t>(k)], "");
    const std::string& code = sm.keep.ortep[static_cast<size_t>(k)];
    const std::string tail = std::string(7, ' ') + vt::pad(code, std::max<size_t>(7, code.size())) + std::string(7, ' ') + card;
    lst(st, " Symmetry Operator: " + tail);
    if (interactive && sm.kwdsym != "AUTO" && sm.kwdsym != "XTAL") con(st, " Symmetry operator: " + tail);
  }
}

std::string printsymop(const Vec3& trans, const Mat3& rot, const std::string& suffix) {
  Vec3 t = trans;
  const Vec3 cv = suffix_translation(suffix);
  for (int i = 0; i < 3; ++i) t[i] += cv[i];
  const double tol = static_cast<double>(0.001f);
  const double f13 = static_cast<double>(0.33333334f), f23 = static_cast<double>(0.6666667f);
  const double f16 = static_cast<double>(0.16666667f), f56 = static_cast<double>(0.8333333f);
  static const char kXYZ[3] = {'X', 'Y', 'Z'};
  std::string card;
  for (int i = 0; i < 3; ++i) {
    std::string comp;
    for (int j = 0; j < 3; ++j) {
      const int e = static_cast<int>(rot[i][j]);
      if (e > 0) {
        if (!comp.empty()) comp += "+";
        comp += kXYZ[j];
      } else if (e < 0) {
        comp += "-";
        comp += kXYZ[j];
      }
    }
    const double v = t[i];
    if (v != 0.0) {
      comp += v > 0 ? "+" : "-";
      const double a = std::fabs(v);
      const int p = static_cast<int>(a);
      const double fr = a - p;
      auto num = [](int k) { return std::to_string(k); };
      if (fr == 0.0)
        comp += num(p);
      else if (std::fabs(fr - 0.5) < tol)
        comp += num(2 * p + 1) + "/2";
      else if (std::fabs(fr - 0.25) < tol)
        comp += num(4 * p + 1) + "/4";
      else if (std::fabs(fr - 0.75) < tol)
        comp += num(4 * p + 3) + "/4";
      else if (std::fabs(fr - f13) < tol)
        comp += num(3 * p + 1) + "/3";
      else if (std::fabs(fr - f23) < tol)
        comp += num(3 * p + 2) + "/3";
      else if (std::fabs(fr - f16) < tol)
        comp += num(6 * p + 1) + "/6";
      else if (std::fabs(fr - f56) < tol)
        comp += num(6 * p + 5) + "/6";
    }
    if (i > 0) card += " ; ";
    card += comp;
  }
  return vt::head(card, 25);
}

std::string print_ortep(const Vec3& trans, int isym, bool inverted, const std::string& mode) {
  std::string code;
  for (int i = 0; i < 3; ++i) code += std::to_string(static_cast<int>(trans[i]) + 5).substr(0, 1);
  code += two_digits(isym + (inverted ? 50 : 0));
  const std::string m = vt::trim(mode);
  if (m.size() == 2)
    code += m;
  else if (m.size() == 1 && m != "P")
    code += "+" + m;
  return code;
}

void symmenu(VZernaState& st, std::string& answer) {
  const Molecule& m = st.params.dens_molecul;
  const CalculOption& co = st.calcul_option;
  const std::string calctyp = vt::trim(co.calctyp), prop = vt::trim(co.cal_typ_prop), grd = vt::trim(co.grdmode);
  chk(st, " start symmenu ");
  answer = symmetry_default(m);
  chk_free(st, {"# internal symmetries:", m.neqsym});
  if (m.neqsym > 0) chk_free(st, {"internal symmetries:", answer});
  chk_free(st, {"calctyp =  ", co.calctyp, " & ", co.cal_typ_prop});
  if (calctyp == "F") {
    con(st, "");
    con(st, " > SYMMETRY APPLICATION FOR ATOMS :");
    con(st, " (used to define XYZ min & max of grid) ");
  } else {
    con(st, "");
    con(st, " > SYMMETRY APPLICATION For CONTRIBUTING ATOMS: (ORTEP code)");
  }
  if (m.neqsym == 1) {
    con(st, " Notice: there is an equivalent symmetry internal to the molecule:  " + m.equiv_ortep_sym[0]);
  } else if (m.neqsym > 1) {
    std::string l = " Notice:  there are equivalent symmetries internal to the molecule:";
    for (int k = 0; k < m.neqsym; ++k) l += " " + vt::pad(m.equiv_ortep_sym[static_cast<size_t>(k)], 10);
    con(st, l);
  }
  double amu_max = 0.0;
  for (const AtomType& a : m.atom) amu_max = std::max(amu_max, a.amu);
  if (static_cast<int>(amu_max) > 1 && m.neqsym == 0) {
    con(st, " There are atoms with multiplicity > 1:  ");
    con(st, "  internal molecular symmetries may need to be specified");
  }
  if (grd != "PL" && prop != "C" && calctyp != "E") con(st, " CELL : all (selected) atoms contributing to unit cell");
  if (prop == "I" || prop == "C") {
    con(st, "");
    con(st, " Notice: symmetry operators for surrounding molecules can be obtained: ");
    if (prop == "I") {
      con(st, " from Zerna  (WRIT CONT 4.)  ");
      con(st, "");
    } else {
      con(st, " from Zerna  (WRIT CONT 4.)  or from ZernaVieWer (3D-properties Crit)");
      con(st, "");
    }
  } else if (calctyp == "V") {
    con(st, " AUTO : all atoms & symmetric atoms inside the specified box");
  } else if (calctyp != "E") {
    con(st, " AUTO : all atoms & symmetric atoms contributing to specified box");
  }
  con_free(st, {calctyp == "E" ? "55502 : apply the specified symmetry operation"
                               : "55501 55402 65403 : example of symmetry operations to apply"});
  con(st, "");
  con(st, " In the Zerna molecular file you have : ");
  // Every operator of the list, block by block of the centring vectors
  // (A, B, C and I one, R two, F three): the number's code, and the code of
  // its card (inverted from 51) with the block's centring suffix.
  const int n = get_independant_nsym(st, m);
  const int mm = m.centro ? 2 : 1;
  const int blocks = lattice_translations(m.cell_mode);
  int c = 0;
  for (int j = 1; j <= blocks; ++j) {
    Vec3 cv{};
    const size_t first = static_cast<size_t>((j - 1) * mm * n);
    for (int q = 0; q < 3; ++q) cv[q] = m.tran_sym[first][q] - m.tran_sym[0][q];
    const std::string sfx = centring_suffix(cv);
    // With more than one centring vector the header names the block's.
    std::string mode_text = j == 1 ? std::string() : std::string(1, m.cell_mode) + " ";
    if (j > 1 && blocks > 2) mode_text += sfx;
    for (int k = 1; k <= mm; ++k) {
      if (k == 2 && j == 1) con(st, std::string(13, ' ') + "+ CENTRO ");
      if (j > 1 && k == 2) con(st, std::string(13, ' ') + "+ CENTRO + Lattice Mode " + mode_text);
      if (j > 1 && k == 1) con(st, std::string(13, ' ') + "+ Lattice Mode " + mode_text);
      for (int i = 1; i <= n; ++i) {
        ++c;
        const size_t o = static_cast<size_t>(c - 1);
        const std::string text = printsymop(m.tran_sym[o], m.rot_sym[o], "");
        std::string fld(16, ' ');
        if ((j > 1 || k == 2) && sfx != "?") {
          const std::string alt = "  or     " + print_ortep(Vec3{}, i, k == 2, "") + sfx;
          fld = vt::pad(alt, std::max<size_t>(16, alt.size()));
        }
        con(st, " Sym. Op. no :" + fio::fmt_i(c, 3) + std::string(5, ' ') + "  " + keyword_code(m, "555", c) + fld +
                    std::string(5, ' ') + text);
      }
    }
  }
  con_free(st, {" <default symmetry= ", vt::rtrim(answer), "> :   "});
  chk(st, " end symmenu ");
}

namespace {

// Explicit codes keep only the copies they name: an atom on a special
// position counts with occupancy / multiplicity in each, so where the codes
// miss an operator of its site (the identity alone, or a molecule's EQUIV
// code without the site's own) its density there is a part of itself. The
// notice names each such atom and its places that hold fewer copies.
void missing_site_images_notice(VZernaState& st, const std::vector<char>* selected, bool by_default) {
  const SymmModule& sm = st.symmmodule;
  if (sm.kwdsym != "SELE" || sm.keep.nsym < 1) return;
  const size_t nk = static_cast<size_t>(sm.keep.nsym);
  bool identity = true;
  for (size_t i = 0; i < nk && identity; ++i) {
    const Mat3& r = sm.keep.rot[i];
    for (int a = 0; a < 3; ++a) {
      if (std::fabs(sm.keep.trans[i][a]) > 1e-6) identity = false;
      for (int b = 0; b < 3; ++b)
        if (std::fabs(r[a][b] - (a == b ? 1.0 : 0.0)) > 1e-6) identity = false;
    }
  }
  const Molecule& mol = st.params.dens_molecul;
  if (!selected) selected = vt::trim(st.calcul_option.calctyp) == "V" ? &mol.maskelec : &mol.maskatom;
  bool any = false;
  for (char c : *selected) any = any || c != 0;
  std::vector<int> atoms;
  std::vector<std::vector<std::string>> short_places;
  for (int n = 1; n <= mol.natm; ++n) {
    if (any && (static_cast<size_t>(n) > selected->size() || (*selected)[static_cast<size_t>(n - 1)] == 0)) continue;
    if (static_cast<size_t>(n) > mol.atom.size()) continue;
    const AtomType& at = mol.atom[static_cast<size_t>(n - 1)];
    const double mult = site_multiplicity(at);
    // The kept copies' places, and how many copies each holds: fewer than
    // the multiplicity leave that place short of the atom.
    Placement pl(1);
    for (size_t k = 0; k < nk; ++k) pl.put(0, image_of(sm.keep.rot[k], sm.keep.trans[k], at.xyz));
    std::vector<std::string> lines;
    for (const auto& e : pl.places[0]) {
      if (!(static_cast<double>(e.second) + 1e-6 < mult)) continue;
      lines.push_back(fio::fmt("(A,3F9.5,I5,A,F7.3,A,F8.4)", {"      at", e.first[0], e.first[1], e.first[2], e.second,
                                                              " copies of", mult, ", weight", e.second * at.occ / mult}));
    }
    if (lines.empty()) continue;
    atoms.push_back(n);
    short_places.push_back(std::move(lines));
  }
  if (identity) {
    site_weight_notice(st, atoms,
                       {" NOTICE: only the identity is applied: selected atoms on special positions count",
                        "         with occupancy / multiplicity and their symmetry images are not added",
                        "         (for a molecule on a symmetry element the field near them is that of",
                        "         a part of the molecule; give the codes of their site's operators too):"},
                       &short_places);
    return;
  }
  if (by_default) {
    site_weight_notice(st, atoms,
                       {" NOTICE: the default answer leaves places of atoms on special positions short of",
                        "         their site's operators (in a network, where each copy completed places",
                        "         new ones, those farther than " + vt::trim(fio::fmt_f(AtomContribModule::lim_dist, 4, 1)) +
                            " A from every atom of the molecule):",
                        "         each copy counts with occupancy / multiplicity, so that there the field",
                        "         is that of a part of the atom:"},
                       &short_places);
    return;
  }
  site_weight_notice(st, atoms,
                     {" NOTICE: the codes given miss operators of the sites of selected atoms on special",
                      "         positions: each copy counts with occupancy / multiplicity, so that where",
                      "         a site's operators are missing the field is that of a part of the atom",
                      "         (give the codes of their site's operators too):"},
                     &short_places);
}

}  // namespace

void symtokeep(VZernaState& st, const std::vector<char>* selected, bool list_later) {
  const Molecule& mol = st.params.dens_molecul;
  SymmModule& sm = st.symmmodule;
  const bool interactive = !st.filemodule.inpexist;
  chk(st, "Start symtokeep");
  sm.keep.clear();

  std::string answer;
  bool asked = true, by_default = false;
  if (vt::trim(st.calcul_option.calctyp) == "V" && vt::trim(st.calcul_option.pottype) == "CRY") {
    answer = "XTAL";
    asked = false;
  } else {
    std::string def;
    if (interactive)
      symmenu(st, def);
    else
      def = symmetry_default(mol);
    std::string line;
    if (!read_dialogue(st, line, kAnswerWidth)) errorw(st, 0, line, "cannot read ortep symmetry code ");
    answer = vt::upper(vt::ltrim(vt::rtrim(line)));
    while (vt::trim(st.calcul_option.grdmode) == "PL" && vt::head(answer, 4) == "CELL") {
      con(st, " This choice does not exist in case of PLANE");
      if (interactive) symmenu(st, def);
      if (!read_dialogue(st, line, kAnswerWidth)) errorw(st, 0, line, "cannot read ortep symmetry code ");
      answer = vt::upper(vt::ltrim(vt::rtrim(line)));
    }
    if (answer.empty()) {
      answer = vt::trim(def);
      by_default = true;
    }
    if (vt::head(answer, 4) == "STOP") plain_stop(st);
  }

  std::vector<std::string> codes;
  const std::string w = vt::head(answer, 4);
  if (w == "CELL" || w == "AUTO" || w == "XTAL") {
    // The set is made from the operator numbers themselves: codes are two
    // digits wide, and from 51 on they name inverted operators.
    sm.kwdsym = w;
    auto keep_operator = [&](int ta, int tb, int tc, int k) {
      const std::string code = keyword_code(mol, std::to_string(ta) + std::to_string(tb) + std::to_string(tc), k);
      // The operator lines list AUTO's and XTAL's codes; CELL has no others.
      if (w == "CELL") lst_free(st, {"symmetry code applied on atom for local axis ", code});
      const std::array<int, 3> itr{ta, tb, tc};
      log_code(st, code, k, itr, Vec3{});
      fill_entry(mol, sm.keep, code, code, itr, k, 1.0, Vec3{});
    };
    keep_operator(5, 5, 5, 1);
    constexpr int lo = 5 - kAutoCellShifts, hi = 5 + kAutoCellShifts;
    for (int ta = lo; ta <= hi; ++ta)
      for (int tb = lo; tb <= hi; ++tb)
        for (int tc = lo; tc <= hi; ++tc)
          for (int k = 1; k <= mol.nsym; ++k)
            if (!(ta == 5 && tb == 5 && tc == 5 && k == 1)) keep_operator(ta, tb, tc, k);
  } else {
    sm.kwdsym = "SELE";
    for (;;) {
      chk_free(st, {"no. contributing symmetries:", zlib::nbwords(answer)});
      long long first = 0;
      const std::string h = vt::head(answer, 5);
      bool digits = !vt::blank(h);
      for (char ch : h) digits = digits && (vt::is_digit(ch) || ch == ' ');
      if (!digits || !fio::read_int_field(h, first))
        errorw(st, 0, h, "  : wrong ORTEP symmetry code, expecting 5 digits integer", " e.g.   55501  64502   45601+C ");
      if (read_codes(answer, codes)) break;
      con(st, " error reading ORTEP symmetry codes");
      std::string line;
      if (!read_dialogue(st, line, kAnswerWidth)) errorw(st, 0, line, "cannot read ortep symmetry code ");
      answer = vt::upper(vt::ltrim(vt::rtrim(line)));
    }
  }

  // Explicit codes: decode, drop duplicates and operator 0, build the set.
  std::vector<std::string> seen;
  for (std::string code : codes) {
    // One spelling per copy: "05501" is the reference copy 55501.
    code = zlib::canonical_ortep_code(code);
    std::array<int, 3> itr{};
    int isym = 0;
    Vec3 cv{};
    decodesymortep(st, itr, isym, code, cv, sm.kwdsym == "SELE" ? 1 : 0);
    log_code(st, code, isym, itr, cv);
    bool dup = false;
    for (const auto& s : seen) dup = dup || s == code;
    if (dup) {
      const std::string l1 = " This symmetry is already kept: " + code;
      if (interactive) {
        con(st, l1);
        con(st, " nb sym -> nb sym - 1 ");
      } else {
        lst(st, l1);
        lst(st, " nb sym -> nb sym - 1 ");
      }
      continue;
    }
    // Operator 0 is none: a code naming it is a mistake, not a choice.
    if (isym == 0) errorw(st, 0, "symmetry does not exist !!", code, " operator numbers start at 01 (55501)");
    seen.push_back(code);
    int m = 0;
    double s = 1.0;
    bool renamed = false;
    if (!code_card(mol, isym, m, s, renamed)) errorw(st, 0, "symmetry does not exist !!", code);
    std::string kept = code;
    if (renamed) {
      kept = vt::head(code, 3) + two_digits(m);
      con(st, code + "  <==equivalent=to==>  " + kept);
    }
    fill_entry(mol, sm.keep, kept, code, itr, m, s, cv);
  }

  if (interactive && asked) {
    if (sm.kwdsym == "SELE") {
      std::string l;
      for (const auto& c : sm.keep.ortep) l += (l.empty() ? "" : " ") + c;
      // A default longer than the answer line is read back as the default.
      record(st, by_default && l.size() > kAnswerWidth ? std::string() : l);
    } else {
      record(st, sm.kwdsym);
    }
  }
  if (sm.kwdsym == "SELE" || (sm.kwdsym != "CELL" && !list_later)) list_kept_operators(st);
  missing_site_images_notice(st, selected, by_default);
  chk_free(st, {"done symtokeep", sm.kwdsym});
}

void sym_to_keep_defined(VZernaState& st, const std::string& codes_in) {
  const Molecule& mol = st.params.dens_molecul;
  SymmModule& sm = st.symmmodule;
  const bool interactive = !st.filemodule.inpexist;
  chk(st, "Start sym_to_keep_defined");
  sm.keep.clear();
  const std::string text = vt::blank(codes_in) ? std::string("55501") : vt::trim(codes_in);
  sm.kwdsym = "SELE";
  chk_free(st, {"no. contributing symmetries:", zlib::nbwords(text)});
  std::vector<std::string> codes;
  read_codes(text, codes);
  for (std::string code : codes) {
    // One spelling per copy: "05501" is the reference copy 55501.
    code = zlib::canonical_ortep_code(code);
    std::array<int, 3> itr{};
    int isym = 0;
    Vec3 cv{};
    decodesymortep(st, itr, isym, code, cv, 1);
    log_code(st, code, isym, itr, cv);
    int m = isym;
    double s = 1.0;
    if (m > 50) {
      s = -1.0;
      m -= 50;
    }
    if (m < 1 || m > mol.nsym) {
      lst(st, " WARNING symmetry " + code + " does not exist!!");
      if (interactive) con(st, "WARNING: symmetry " + code + " does not exist!!");
      continue;
    }
    fill_entry(mol, sm.keep, code, code, itr, m, s, cv);
  }
  lst(st, "");
  lst(st, " The following symmetry operators are kept : ");
  lst(st, "");
  lst(st, text);
  if (interactive) {
    con(st, "");
    con(st, " the following symmetry operators are kept : " + text);
  }
  chk_free(st, {"done sym_to_keep_defined", sm.kwdsym});
}

void prepar_sym(VZernaState& st, const std::string& word_in, bool list_later) {
  const std::string word = vt::pad(word_in, 4);
  chk_free(st, {"start prepar_sym", word});
  CalculOption& co = st.calcul_option;
  if (word == "FOUR" && vt::trim(co.sftfft) == "F") {
    co.grdmode = "CU";
    return;
  }
  if (word == "INTE") {
    co.grdmode = "XP";
    sym_to_keep_defined(st, "55501");
    return;
  }
  if (word == "ENER" || word == "CRIT")
    co.grdmode = "XP";
  else if (word != "ELEC")
    menu_dimap(st, word);
  symtokeep(st, nullptr, list_later);
  chk_free(st, {" kwdsym = ", st.symmmodule.kwdsym});
  chk(st, " done prepar_sym");
}

}  // namespace vzerna
