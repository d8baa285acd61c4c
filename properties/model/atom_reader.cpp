// The atom block of the parameter file: ATOM, axes, displacement and
// population lines of every atom, the resolution of the axis atoms into
// atom numbers, and the chemical species of the model.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/model/param_reader.h"
#include "properties/model/species.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

struct AtomBlockReader {
  VZernaState& st;
  TextFile& in;
  int& nline;
  int atom_no = 0;
  std::string context;

  [[noreturn]] void eof() {
    errorw(st, atom_no, vt::pad("line# " + std::to_string(nline), 20) + vt::pad(context, 40),
           "check if there are enough lines for multipoles", "check if number of declared atoms is correct ");
  }
  // The next line, cleaned without moving it, counted.
  std::string next(bool echo) {
    std::string l;
    if (!in.next(l, 150)) eof();
    zlib::charemovenoleft(l);
    l = vt::rtrim(l);
    if (echo) chk(st, vt::trim(l));
    ++nline;
    return l;
  }
};

int level_of(const std::string& word) {
  const std::string w = vt::upper(vt::trim(word));
  // SPH as the refinement program reads it.
  if (w == "MON" || w == "COR" || w == "SPH") return 1;
  if (w == "DIP") return 2;
  if (w == "QUA") return 3;
  if (w == "OCT") return 4;
  if (w == "HEX") return 5;
  if (w == "32P") return 6;
  if (w == "64P") return 7;
  return 0;
}

bool three_atom_type(const AtomType& a) {
  const std::string t = vt::upper(std::string(1, a.axsgn) + a.atax1 + a.atax2);
  return t == "3ZB" || t == "3ZX" || t == "3BZ";
}

// Reads pa(from..to) of one population line; a shorter line leaves the
// rest at zero. False when a field the line holds cannot be read.
bool read_pops(AtomType& a, const std::string& line, int from, int to) {
  std::string c = line;
  const size_t bang = c.find('!');
  if (bang != std::string::npos) c.resize(bang);
  const int n = std::min(zlib::nbwords(c), to - from + 1);
  fio::ListReader r(c);
  for (int k = from; k < from + n; ++k) r >> a.pa[static_cast<size_t>(k - 1)];
  return static_cast<bool>(r);
}

// The values a population line holds, its comment aside.
int values_held(const std::string& line) {
  return zlib::nbwords(line.substr(0, line.find('!')));
}

// A line of fewer values than needed leaves the rest 0, as written; a file
// cut short reads the same way, so the user is told.
void warn_short(VZernaState& st, const TextFile& in, const std::string& line, const std::string& atom, int needed) {
  const int held = values_held(line);
  if (held >= needed) return;
  const zlib::ShortLine s = zlib::short_population_line(in.path, static_cast<int>(in.pos), atom, held, needed);
  for (const std::string& t : {" WARNING: " + s.what, " " + s.where}) {
    con(st, t);
    lst(st, t);
  }
}

// Every population read so far must be finite and of a size an atom has.
void check_pops(VZernaState& st, const AtomType& a, const zlib::NumberSource& src, int atom) {
  for (double p : a.pa)
    check_number(st, p, -zlib::kLargestPopulation, zlib::kLargestPopulation, src,
                 "POPULATION OF ATOM " + std::to_string(atom));
}

// The atoms by name and residue number and the dummies by name (first of
// each), so that resolving the axis atoms stays linear in the atom count.
struct AxisIndex {
  std::unordered_map<std::string, int> atoms, dummies;
  explicit AxisIndex(const Molecule& m) {
    for (int i = 0; i < m.natm; ++i) {
      const AtomType& a = m.atom[static_cast<size_t>(i)];
      atoms.emplace(key(vt::rtrim(a.atom), a.nres), i + 1);
    }
    for (int j = 0; j < m.ndum; ++j) dummies.emplace(vt::rtrim(m.dummy[static_cast<size_t>(j)].name), m.natm + j + 1);
  }
  static std::string key(const std::string& name, int nres) { return name + '\x01' + std::to_string(nres); }
  int atom(const std::string& name, int nres) const {
    auto it = atoms.find(key(name, nres));
    return it == atoms.end() ? 0 : it->second;
  }
  int dummy(const std::string& name) const {
    auto it = dummies.find(name);
    return it == dummies.end() ? 0 : it->second;
  }
};

// Resolves one axis-atom word of an atom of residue nres. The local frames
// of both programs must be those of one model, so the words are resolved as
// the refinement program resolves them: a number is the atom number; a bare
// name is looked up in the atom's residue, then among the atoms of residue 0
// and the dummies; "residue_name" (or "name_residue") by its residue, then
// among the dummies. A leading "-" reverses the axis.
int resolve_axis(const AxisIndex& ix, const std::string& word_in, int nres, std::string& code) {
  std::string w = vt::trim(word_in);
  sym_cut(w, code);
  if (w.empty()) return 0;
  int sign = 1;
  if (w.find('_') == std::string::npos) {
    int k = 0;
    if (w[0] != 'F' && w[0] != 'f' && fio::read_list(w, k)) return k;
    if (w[0] == '-') {
      sign = -1;
      w.erase(0, 1);
    }
    const std::string name = vt::rtrim(vt::head(w, 5));
    int n = ix.atom(name, nres);
    if (n == 0) n = ix.atom(name, 0);
    if (n == 0) n = ix.dummy(name);
    return sign * n;
  }
  if (w[0] == '-') {
    sign = -1;
    w.erase(0, 1);
  }
  const size_t us = w.find('_');
  const std::string before = w.substr(0, us), after = w.substr(us + 1);
  int r = 0;
  std::string name;
  if (!before.empty() && before[0] != 'F' && fio::read_list(before, r)) {
    name = after;
  } else {
    if (!fio::read_list(after, r)) return 0;
    name = before;
  }
  if (r < 0) {
    sign = -sign;
    r = -r;
  }
  if (!name.empty() && name[0] == '-') {
    sign = -sign;
    name.erase(0, 1);
  }
  name = vt::rtrim(vt::head(name, 5));
  int n = ix.atom(name, r);
  if (n == 0) n = ix.dummy(name);
  return sign * n;
}

}  // namespace

void sym_cut(std::string& word, std::string& code) {
  code.clear();
  size_t p = word.find("_sym");
  if (p == std::string::npos) p = word.find("_SYM");
  if (p == std::string::npos) return;
  std::string c = word.substr(p + 4);
  // "_SYMM55501" is accepted as the refinement program accepts it; codes
  // are up to eight characters ("55501+R1").
  if (!c.empty() && (c[0] == 'M' || c[0] == 'm')) c.erase(0, 1);
  // One spelling per copy ("05501" is 55501), as the refinement program
  // keeps it: the codes are compared as texts.
  code = zlib::canonical_ortep_code(vt::head(vt::trim(c), 8));
  word = word.substr(0, p);
}

void readparatomv(VZernaState& st, TextFile& in, int& nline) {
  Molecule& m = st.params.dens_molecul;
  const int natm = m.natm;
  chk(st, " Start readparatomv  ");
  chk(st, " Number of atoms declared :" + fio::fmt_i(natm, 6));
  std::vector<std::array<std::string, 3>> words(static_cast<size_t>(natm));
  AtomBlockReader rd{st, in, nline, 0, std::string()};

  for (int i = 1; i <= natm; ++i) {
    AtomType& a = m.atomread[static_cast<size_t>(i - 1)];
    rd.atom_no = i;
    rd.context = " 1st Line for ATOM #";
    std::string line;
    for (;;) {
      if (!in.next(line, 150)) rd.eof();
      zlib::charemoveleft(line);
      line = vt::rtrim(line);
      chk(st, line);
      ++nline;
      if (vt::word4(line) == "ATOM") break;
    }
    con_free(st, {i, "  ", line});
    if (zlib::nbwords(line) < 11)
      errorw2(st, 0, "ERROR: MISSING DATA FOR ATOM, format is : ", "ATOM NUMAT ATNAME RES NRES  X Y Z Q  MUL CHEM",
              line, Stream::listing);
    {
      fio::ListReader r(line);
      std::string kw, name, res, chem;
      int num = 0, nres = 0, mul = 0;
      double x = 0, y = 0, z = 0, occ = 0;
      // The first field that cannot be read leaves the rest unread: named
      // in the message, as the chemical type then stays blank.
      std::string unread;
      auto field = [&](const char* what) {
        if (!r && unread.empty()) unread = what;
      };
      r >> kw;
      r >> num, field("NUMAT (an integer)");
      r >> name >> res;
      r >> nres, field("NRES (an integer)");
      r >> x, field("X (a real)");
      r >> y, field("Y (a real)");
      r >> z, field("Z (a real)");
      r >> occ, field("Q (a real)");
      r >> mul, field("MUL (an integer)");
      r >> chem;
      // Fields read before a bad one keep their values.
      a.atom = vt::head(name, 5);
      a.amino = vt::head(res, 3);
      a.nres = nres;
      const zlib::NumberSource src = source_of(in, line);
      const std::string who = " OF ATOM " + std::to_string(i);
      for (double v : {x, y, z})
        check_number(st, v, -zlib::kLargestCoordinate, zlib::kLargestCoordinate, src, "XYZ" + who);
      check_number(st, occ, zlib::kSmallestOccupancy, zlib::kLargestOccupancy, src, "OCCUPANCY" + who);
      a.xyz = {x, y, z};
      a.occ = occ;
      a.amu = mul;
      chem = vt::head(chem, 4);
      if (!chem.empty()) chem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(chem[0])));
      if (chem.size() > 1) chem[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(chem[1])));
      if (vt::blank(chem))
        errorw(st, i, " No chemical species read for the atom n\u00B0:", zlib::place_text(src),
               (unread.empty() ? std::string() : "the field " + unread + " cannot be read; ") +
                   "the format is : A4, I, A5, A3, I, 4 reals, I, A4 ");
      a.chemat = chem;
    }
    a.nato = i;
    if (a.nres > 9999) errorw2(st, a.nres, "ERROR:  USE RESIDUE NUMBERS < 9999 !!", line, "", Stream::listing);
    const std::string label = vt::pad(a.atom, 5) + " " + vt::trim(fio::fmt_i(a.nres, 5));
    const std::string who = vt::trim(a.atom) + " " + std::to_string(a.nres);

    rd.context = "2nd Line  " + vt::pad(label, 14) + " ATOM no. ";
    const std::string axes = rd.next(true);
    {
      fio::ListReader r(axes);
      std::string type, lev, kw;
      r >> type;
      type = vt::head(type, 4);
      const std::string up = vt::upper(type);
      auto& w = words[static_cast<size_t>(i - 1)];
      if (up == "3ZB" || up == "3ZX" || up == "3BZ")
        r >> w[0] >> w[1] >> w[2] >> lev >> kw;
      else
        r >> w[0] >> w[1] >> lev >> kw;
      for (auto& x : w) x = vt::head(x, 24);
      const size_t L = vt::rtrim(type).size();
      a.axsgn = ' ';
      if (L <= 1) errorw2(st, 1, "ERROR: MISSING AXES DEFINITION ON ATOM", axes, "", Stream::listing);
      if (L >= 3) a.axsgn = type[L - 3];
      a.atax1 = type[L - 2];
      a.atax2 = type[L - 1];
      int k = 0;
      if (kw.size() > 1) fio::read_list(kw.substr(1), k);
      if (k > m.nkap || k < 0)
        errorw(st, k, " kappa # is larger than number of kappas  ", "line: " + vt::trim(axes), "atom:  " + label);
      a.nfk = k;
      a.npol = level_of(lev);
      // An unknown word would leave the atom without any population read
      // (its density the core alone), as the refinement program refuses.
      if (a.npol == 0) errorw(st, i, "ERROR READING MULTIPOLE LEVEL of ATOM #", label + "  : " + lev, vt::trim(axes));
      a.core_only = vt::upper(vt::trim(lev)) == "COR";
    }

    rd.context = " 3nd Line " + vt::pad(label, 14) + " for ATOM #";
    const std::string disp = rd.next(true);
    {
      const std::string text = vt::from(disp, 2);
      fio::ListReader r(text);
      std::string w;
      r >> w;
      w = vt::head(w, 3);
      // A shorter line leaves the rest at zero; a field it holds must read.
      const int held = std::max(zlib::nbwords(text) - 1, 0);
      const int want = std::min(w == "ISO" ? 1 : 6, held);
      for (int k = 0; k < want; ++k) r >> a.beta[static_cast<size_t>(k)];
      if (!r) errorw(st, i, "cannot read the displacement parameters of atom #", disp);
      a.jtf = w == "ANI" ? 2 : 1;
      for (double b : a.beta)
        check_number(st, b, -zlib::kLargestDisplacement, zlib::kLargestDisplacement, source_of(in, disp),
                     "DISPLACEMENT OF ATOM " + std::to_string(i));
    }

    const std::string pop = rd.next(true);
    if (a.npol == 1) {
      double x = 0;
      if (!fio::read_list(pop, x)) errorw(st, i, "cannot read monopole Pval of atom #", pop);
      if (!read_pops(a, pop, 1, 2)) errorw(st, i, "cannot read the populations of atom #", pop);
    } else if (a.npol == 2) {
      if (!read_pops(a, pop, 1, 5)) errorw(st, i, "cannot read the populations of atom #", pop);
    } else if (a.npol >= 3) {
      if (!read_pops(a, pop, 1, 10)) errorw(st, i, "cannot read the populations of atom #", pop);
    }
    warn_short(st, in, pop, who, a.npol == 1 ? 2 : a.npol == 2 ? 5 : 10);
    check_pops(st, a, source_of(in, pop), i);
    struct Higher {
      int level, from, to;
      const char* message;
    };
    static const Higher kHigher[] = {{4, 11, 17, "cannot read octapoles of atom #"},
                                     {5, 18, 26, "cannot read hexadecapoles of atom #"},
                                     {6, 27, 37, "cannot read 32-poles of atom #"},
                                     {7, 38, 50, "cannot read 64-poles of atom #"}};
    for (const Higher& h : kHigher) {
      if (a.npol < h.level) break;
      if (h.level == 4) rd.context = vt::head(" multipoles reading " + label + " : 4th Line   for ATOM # ", 40);
      if (h.level == 5) rd.context = vt::head("9 hexadecapoles  5th Line " + label, 40);
      if (h.level == 6) {
        chk_free(st, {a.atom, a.nres, " has 32-polar level"});
        rd.context = " 6th Line   for ATOM #";
      }
      if (h.level == 7) {
        chk_free(st, {a.atom, a.nres, " has 64-polar level"});
        rd.context = " 7th Line   for ATOM #";
      }
      const std::string l = rd.next(false);
      double x = 0;
      if (!vt::blank(l) && !fio::read_list(l, x)) errorw(st, i, h.message, l);
      if (!read_pops(a, l, h.from, h.to)) errorw(st, i, h.message, l);
      warn_short(st, in, l, who, h.to - h.from + 1);
      check_pops(st, a, source_of(in, l), i);
    }
  }

  // Axis atoms, once every atom is known (the lookups search the working
  // copy, which holds the atoms as read so far).
  m.atom = m.atomread;
  const AxisIndex index(m);
  for (int i = 1; i <= natm; ++i) {
    AtomType& a = m.atomread[static_cast<size_t>(i - 1)];
    const auto& w = words[static_cast<size_t>(i - 1)];
    std::string code;
    a.nax = resolve_axis(index, w[0], a.nres, code);
    a.isymx = code;
    a.nay = resolve_axis(index, w[1], a.nres, code);
    a.isymy = code;
    if (three_atom_type(a)) {
      a.naz = resolve_axis(index, w[2], a.nres, code);
      if (a.naz != 0) a.isymz = code;
    }
  }

  // Chemical species in order of first appearance (as many as the model has).
  std::vector<std::string> types;
  for (const AtomType& a : m.atomread)
    if (std::find(types.begin(), types.end(), a.chemat) == types.end()) types.push_back(a.chemat);
  std::string list = " chemical types read in parameter file : ";
  for (const auto& t : types) list += vt::pad(t, 4);
  chk(st, list);
  if (types.empty()) errorw(st, 0, " Nb of chemical species is invalid in readparatomv:");
  create_chem_array(st, static_cast<int>(types.size()), st.atomtypemodule.chemicallist);
  st.atomtypemodule.nchemlist = static_cast<int>(types.size());
  std::string names = "chem list: ";
  for (size_t k = 0; k < types.size(); ++k) {
    st.atomtypemodule.chemicallist[k].name = types[k];
    names += " " + types[k];
  }
  chk_free(st, {names});
  for (AtomType& a : m.atomread)
    a.nsf = static_cast<int>(std::find(types.begin(), types.end(), a.chemat) - types.begin()) + 1;
  warn_shared_kappa_sets(st, m.atomread);

  chk(st, "finished reading atoms ");
  int mx = std::numeric_limits<int>::min();
  for (const AtomType& a : m.atomread) mx = std::max(mx, a.npol);
  st.plm_max_lvl = mx;
}

}  // namespace vzerna
