// Atom blocks: ATOM line, local-axes line with kappa and constraint words,
// displacement line, population lines; internal displacement form.
#include "model/atoms.h"

#include <cmath>

#include "Lib/axis_atoms.h"
#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/param_reader.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::upper;

namespace {

// Reads the atom blocks of the parameter file into st.params and brings them into internal form.
// readparatom3 goes through the section atom by atom: ATOM line, axes line, displacement line,
// population lines. It then scales the populations by occupancy over multiplicity and calls
// atomaxes and atomconstr, which need the complete table because a word may name a later atom.
// reoccupy_populations and populations_per_atom rely on that scaling and on POPUNIT, which keeps
// the values of atoms with zero occupancy. convertb switches displacements between the file form
// and the one bequiv expects.
constexpr float k8pi2 = 78.956833f;
constexpr size_t kWidth = 199;
// Bounds of what an atom line may hold: far beyond any real model, well
// inside what the float arithmetic and the integer conversions survive.
using zlib::kLargestCoordinate;
using zlib::kLargestOccupancy;
using zlib::kLargestDisplacement;

// These types take three axis atoms instead of two, which shifts the words after them by one. The
// comparison is with capitals, so the caller passes the type in upper case.
bool three_atom_type(const std::string& type_upper) {
  const std::string t = rtrim(type_upper);
  return t == "3ZX" || t == "3ZB" || t == "3BZ";
}

// MON and SPH are both level 1. An unknown word gives -1, which read_axes_line reports as an
// error.
int level_of(const std::string& word) {
  static const char* kWords[] = {"COR", "MON", "SPH", "DIP", "QUA", "OCT", "HEX", "32P"};
  static const int kLevel[] = {0, 1, 1, 2, 3, 4, 5, 6};
  const std::string w = upper(rtrim(word));
  for (int i = 0; i < 8; ++i)
    if (w == kWords[i]) return kLevel[i];
  return -1;
}

// The local-axes line of atom i (1-based).
void read_axes_line(ZernaState& st, int i, int& nline) {
  AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
  std::string raw;
  if (!par_getline(st, raw, kWidth))
    errorw(st, i, "", "CANNOT READ AXES & CONSTRAINTS", "ATOM " + fullatom(st, i));
  ++nline;
  const std::string line = ptext::clean_left(raw);
  std::array<std::string, 4> more;  // blanked before every line

  std::string type;
  {
    // The type is read on its own first, because it decides how many axis words stand before the
    // level word.
    fio::ListReader r(line);
    r >> type;
  }
  type = ptext::field(type, 4);
  const std::string type_up = upper(type);
  const int naxes = three_atom_type(type_up) ? 3 : 2;
  std::string level;
  {
    fio::ListReader r(line);
    std::string w;
    bool ok = static_cast<bool>(r >> w);
    // The line holds the type, two or three axis words, the level and up to four constraint words.
    // In "ZX C1 C2 HEX K3", C1 and C2 go to AXSPEC, HEX to level and K3 to more[0]. Reading stops
    // at the first missing word; the gap shows up below as a missing kappa number or level.
    for (int j = 0; ok && j < naxes; ++j) {
      ok = static_cast<bool>(r >> w);
      if (ok) a.AXSPEC[static_cast<size_t>(j)] = ptext::field(w, 24);
    }
    if (ok && (r >> w)) level = ptext::field(w, 3); else ok = false;
    for (int j = 0; ok && j < 4; ++j) {
      ok = static_cast<bool>(r >> w);
      if (ok) more[static_cast<size_t>(j)] = ptext::field(w, 12);
    }
  }
  st.io.to_check(line);
  {
    std::vector<fio::Value> v{"AXES= ", type, "   atomX= ", a.AXSPEC[0], "   atomY= ", a.AXSPEC[1]};
    if (naxes == 3) {
      v.emplace_back("   atomZ= ");
      v.emplace_back(a.AXSPEC[2]);
    }
    v.emplace_back("   multipol= ");
    v.emplace_back(level);
    st.io.to_check(fio::free_line(v));
  }
  std::string kapword;
  std::string& cocc = st.params.CONOCC[static_cast<size_t>(i - 1)];
  std::string& cpva = st.params.CONPVA[static_cast<size_t>(i - 1)];
  std::string& cmul = st.params.CONMUL[static_cast<size_t>(i - 1)];
  for (const auto& w : more) att_constr(w, kapword, cpva, cmul, cocc);
  if (kapword.empty()) {
    // If the third axis atom is left out of such a line, the level word is read as an atom and the
    // kappa word as the level, so the kappa number seems to be missing. The warning points to that
    // cause.
    if (!type_up.empty() && type_up[0] == '3')
      warning(st, UNIT_LISTING, line, "axes system: " + type_up, "requires 3 atoms to define axes");
    errorw(st, 7, "NOKAPP", line, " NO KAPPA NUMBER FOUND IN MOLECULAR FILE FOR ATOM:  " + fullatom(st, i));
  }
  {
    // The type is right-aligned in four columns and the last three are kept: "3ZX" stays "3ZX",
    // while "ZX" becomes " ZX" with its leading blank.
    const std::string t4 = std::string(4 - std::min<size_t>(4, type.size()), ' ') + type;
    a.AXTYPE = rtrim(t4.substr(1, 3));
  }
  st.io.to_check(fio::fmt("(6(A,3X))", {"CONSTRAINts  Occ: ", rtrim(cocc), "Kapnum=", kapword}));
  int kset = 0;
  // The number is what follows the K, up to five characters: "K12" gives 12.
  const std::string knum = kapword.size() > 1 ? kapword.substr(1, 5) : std::string();
  if (!fio::read_list(knum, kset))
    errorw(st, i, "CANNOT  READ  KAPPA NUMBER FOR ATOM #", fullatom(st, i), line);
  if (kset < 1) errorw(st, i, "INVALID KAPPA NUMBER FOR ATOM #", line, "atom: " + fullatom(st, i));
  a.KAPSET = kset;
  const int lev = level_of(level);
  if (lev < 0) {
    if (!type_up.empty() && type_up[0] == '3')
      warning(st, UNIT_LISTING, line, "Axes System: " + type_up, "requires 3 atoms to define Axes");
    errorw(st, i, "ERROR READING MULTIPOLE LEVEL of ATOM #", fullatom(st, i) + "  : " + level, line);
  }
  a.MLEVEL = lev;
}

// Reads a population line of `count` values into dst.
void read_population_line(ZernaState& st, int i, int count, float* dst, int& nline,
                          const std::string& label, const char* what, const char* echo_fmt) {
  std::string raw;
  if (!par_getline(st, raw, kWidth))
    errorw(st, i, "Premature end of parameters file", "", std::string(what) + fullatom(st, i));
  ++nline;
  readnumbers(st, raw, i, count, label, dst);
  std::vector<fio::Value> v;
  for (int k = 0; k < count; ++k) v.emplace_back(dst[k]);
  st.io.to_check(fio::fmt(echo_fmt, v));
}

}  // namespace

void readparatom3(ZernaState& st, int& niso, int& naniso, int& nline) {
  Params& p = st.params;
  niso = 0;
  naniso = 0;
  st.io.to_check(fio::free_line({"Starting Subroutine READPARATOM3 ", p.NATOM}));
  for (const char* s : {"", "Notice: M V charge density equivalence constraints",
                        " in molecular file are given for information only",
                        "They are not applied by the Zerna program",
                        "They are applied by CONPLM CONVAL CONPVM  in the CONSTRAINts file",
                        "V & M equivalence constraints are however", " read by ZernaViewer"})
    st.io.to_check(s);
  const std::string label = (ptext::field(par_name(st), 199) + " ;  MULTIPOLE #").substr(0, 199);
  // Line number of each atom's axes line, kept because the symmetry codes are checked only after
  // the whole section has been read.
  std::vector<int> axes_line(static_cast<size_t>(p.NATOM), 0);

  for (int i = 1; i <= p.NATOM; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    std::string raw, line;
    // Lines before the next ATOM line are echoed and passed over. The padding lets a bare "ATOM"
    // match too, so that it fails at the word count below with a message of its own.
    for (;;) {
      if (!par_getline(st, raw, kWidth))
        errorw(st, i, "Reading in molecular parameters file   atom #",
               "Premature end of parameters file" + fullatom(st, i), "Check number of atoms declared ");
      ++nline;
      st.io.to_check(raw);
      line = ptext::clean_left(raw);
      if (upper(ptext::pad(line, 5)) == "ATOM ") break;
    }
    if (ptext::nbwords(line) < 11)
      errorw(st, i, " MISSING DATA FOR ATOM : ", line,
             " expecting 11 words:'ATOM' No. ATOM RES NRES X Y Z Q MUL CHEM ");
    {
      std::string kw, name, res, chem;
      int num = 0, nres = 0, mult = 0;
      float x = 0, y = 0, z = 0, occ = 0;
      if (!fio::read_list(line, kw, num, name, res, nres, x, y, z, occ, mult, chem))
        errorw(st, i, "ERROR IN DATA FOR ATOM :", line, "EXPECTING e.g.:  ATOM  1 NT  ALA  1  x y z q 1 N");
      // The atom's number is its place in the section; the number written in the file is read but
      // not used.
      a.NUMAT = i;
      a.NAME = ptext::field(name, 5);
      a.RESNAM = ptext::field(res, 3);
      if (nres > 9999)
        errorw(st, nres, "ERROR:  USE RESIDUE NUMBERS < 9999 !!", line, "file: " + par_name(st));
      a.NRES = nres;
      const NumberSource src = par_source(st, line);
      const std::string who = " OF ATOM " + fullatom(st, i);
      check_number(st, x, -kLargestCoordinate, kLargestCoordinate, src, "X" + who);
      check_number(st, y, -kLargestCoordinate, kLargestCoordinate, src, "Y" + who);
      check_number(st, z, -kLargestCoordinate, kLargestCoordinate, src, "Z" + who);
      check_number(st, occ, zlib::kSmallestOccupancy, kLargestOccupancy, src, "OCCUPANCY" + who);
      a.XYZ = {x, y, z};
      a.OCC = occ;
      a.MULT = static_cast<float>(mult);
      std::string c = ptext::pad(chem, 4);
      // The symbol gets a capital first and a small second letter: "CL" and "cl" both become "Cl".
      if (c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<char>(c[0] - 'a' + 'A');
      if (c[1] >= 'A' && c[1] <= 'Z') c[1] = static_cast<char>(c[1] - 'A' + 'a');
      a.CHEM = ptext::clean_left(c);
      st.io.to_check(fio::fmt("(A4,I7,2X,A5,2X,A3,I5,3F10.5,F8.3,I3,3X,A4)",
                              {"ATOM", a.NUMAT, a.NAME, a.RESNAM, a.NRES, x, y, z, occ, mult, a.CHEM}));
    }

    axes_line[static_cast<size_t>(i - 1)] = nline + 1;
    read_axes_line(st, i, nline);

    // Displacement line.
    if (!par_getline(st, raw, kWidth))
      errorw(st, i, "Premature end of parameters file", "",
             " while reading Uij's of atom  " + fullatom(st, i));
    ++nline;
    line = ptext::clean_left(raw);
    {
      std::vector<std::string> w = ptext::words(line);
      const std::string tag = w.empty() ? std::string() : w[0];
      // A tag starting with UANI in capitals calls for six values; any other tag is taken as
      // isotropic with one, and the other five stay 0.
      const bool aniso = tag.compare(0, 4, "UANI") == 0;
      a.UTYPE = aniso ? 2 : 1;
      const int nval = aniso ? 6 : 1;
      a.UIJ.fill(0.0f);
      const size_t avail = std::min<size_t>(w.size() > 0 ? w.size() - 1 : 0, 20);
      for (int k = 0; k < nval; ++k) {
        // A missing value is as fatal as an unreadable one.
        float v = 0.0f;
        bool ok = static_cast<size_t>(k) < avail;
        if (ok) {
          // The reader keeps a view: the text it reads must outlive it.
          const std::string item = w[static_cast<size_t>(k + 1)].substr(0, 10);
          fio::ListReader r(item);
          r >> v;
          // A slash ends list-directed input and leaves the variable as it was, so without this
          // test "/" would pass as a value of 0.
          ok = static_cast<bool>(r) && !r.ended_by_slash();
        }
        if (!ok) errorw(st, k + 1, "ERROR IN PARAMETER FILE  READING UIJ #", line, fullatom(st, i));
        check_number(st, v, -kLargestDisplacement, kLargestDisplacement, par_source(st, line),
                     (aniso ? "UIJ #" + std::to_string(k + 1) : std::string("UISO")) + " OF ATOM " +
                         fullatom(st, i));
        a.UIJ[static_cast<size_t>(k)] = v;
      }
      st.io.to_check(fio::fmt("(A4,6F10.6)", {tag.substr(0, std::min<size_t>(4, tag.size())), a.UIJ[0],
                                              a.UIJ[1], a.UIJ[2], a.UIJ[3], a.UIJ[4], a.UIJ[5]}));
      if (aniso) ++naniso; else ++niso;
    }

    // Population lines.
    float vals[10] = {};
    // Level 1 has Pval and P00, level 2 three dipole values more, and from level 3 on five
    // quadrupole values are added: 2, 5, 10. Level 0 also takes 10.
    const int count = a.MLEVEL == 1 ? 2 : a.MLEVEL == 2 ? 5 : 10;
    if (!par_getline(st, raw, kWidth))
      errorw(st, i, "Premature end of parameters file", "",
             " while reading Pval P00 Plms of atom:" + fullatom(st, i));
    ++nline;
    readnumbers(st, raw, i, count, label, vals);
    {
      std::vector<fio::Value> v;
      for (int k = 0; k < count; ++k) v.emplace_back(vals[k]);
      st.io.to_check(fio::fmt("(10F7.3)", v));
    }
    a.PVAL = vals[0];
    // vals[0] went to PVAL, so PLM starts with P00 at 0, dipoles at 1..3 and quadrupoles at 4..8.
    // The lines below continue with octupoles at 9..15, hexadecapoles at 16..24 and 32-poles at
    // 25..35.
    for (int k = 1; k < count; ++k) a.PLM[static_cast<size_t>(k - 1)] = vals[k];
    if (a.PLM[0] != 0.0f)
      st.io.to_check(fio::fmt("(/2A,2F9.4/)", {fullatom(st, i), "  has P00 different from zero: ",
                                              a.PVAL, a.PLM[0]}));
    if (a.MLEVEL >= 4)
      read_population_line(st, i, 7, &a.PLM[9], nline, label, "while reading octapoles of atom: ",
                           "(7F7.3)");
    if (a.MLEVEL >= 5)
      read_population_line(st, i, 9, &a.PLM[16], nline, label,
                           "while reading hexadecapoles of atom: ", "(9F7.3,I9)");
    if (a.MLEVEL == 6) {
      st.io.to_listing(fio::free_line({a.NAME, a.NRES, " has 32-polar level"}));
      read_population_line(st, i, 11, &a.PLM[25], nline, label,
                           "while reading 32-poles of atom:  ", "(11F6.3)");
    }
  }
  st.io.to_check("finished reading atoms");

  for (int i = 0; i < p.NATOM; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    // A multiplicity of 0 or a negative one counts as 1, which keeps the divisions below defined.
    if (a.MULT < 0.01f) a.MULT = 1.0f;
    if (a.MULT < 1.0f) a.MULT = 1.0f / a.MULT;
    // Populations are held multiplied by OCC / MULT. With OCC 0.5, MULT 2 and a Pval of 4 in the
    // file, f is 0.25 and PVAL becomes 1.
    const float f = a.OCC / a.MULT;
    // At zero occupancy the product below would wipe out the populations, so the value per unit
    // occupancy, file value over MULT, is saved first.
    if (!occupancy_holds_populations(a.OCC) && static_cast<size_t>(i) < st.param_ref.POPUNIT.size()) {
      auto& keep = st.param_ref.POPUNIT[static_cast<size_t>(i)];
      keep[0] = a.PVAL / a.MULT;
      for (size_t k = 0; k < 36; ++k) keep[k + 1] = a.PLM[k] / a.MULT;
    }
    a.PVAL *= f;
    for (float& v : a.PLM) v *= f;
  }
  // Has to follow the reading loop, as an axis word may name a later atom, and precede the code
  // check, which looks at the AXSYM that atomaxes fills.
  atomaxes(st);
  // Symmetry codes of axis atoms must name an operator of the cards read.
  if (st.currentstatus.NSYMMREAD > 0) {
    for (int i = 0; i < p.NATOM; ++i) {
      const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
      for (const auto& code : a.AXSYM) {
        std::string why;
        if (!code.empty() && !ortep_code_valid(st, code, why))
          errorw(st, axes_line[static_cast<size_t>(i)],
                 "WRONG SYMMETRY CODE " + code + " FOR AXIS ATOM OF " + fullatom(st, i + 1) +
                     " IN MOLECULAR PARAMETERS FILE, LINE:",
                 why, "file: " + par_name(st));
      }
    }
  }
  atomconstr(st);
  if (st.io.check.is_open()) st.io.check.flush();
  st.io.to_check("done Subroutine READPARATOM3");
}

// A dir of 0 or more goes from U to the internal form, a negative one back. No flag records the
// present form, so two calls in the same direction would apply the factor twice. UTYPE selects the
// factor: an isotropic 0.05 becomes 0.05 * 78.956833 = 3.948.
void convertb(ZernaState& st, int dir) {
  st.io.to_check(fio::free_line({"Subroutine CONVERTB  UIJ ", " -> ", " BETA"}));
  const auto& f = st.cellmodule.UIJFAC;
  for (auto& a : st.params.ATOME) {
    if (a.NUMAT < 1 || a.NUMAT > st.params.NATOM) continue;
    if (a.UTYPE == 1) {
      a.UIJ[0] = dir >= 0 ? a.UIJ[0] * k8pi2 : a.UIJ[0] / k8pi2;
    } else if (a.UTYPE == 2) {
      for (size_t k = 0; k < 6; ++k) a.UIJ[k] = dir >= 0 ? a.UIJ[k] * f[k] : a.UIJ[k] / f[k];
    }
  }
  st.io.to_check(fio::free_line({"Done  CONVERTB  UIJ ", " -> ", " BETA"}));
}

float bequivbeta(const ZernaState& st, const std::array<float, 6>& b) {
  const auto& abc = st.cellmodule.ABC;
  const auto& cs = st.cellmodule.COSABG;
  const long double a = abc[0], bb = abc[1], c = abc[2];
  // b[3], b[4] and b[5] belong to the axis pairs ab, ac and bc, hence the cosines 2, 1 and 0; each
  // product enters once, without a factor 2. In a right-angled cell with edges of 10 and diagonal
  // terms of 0.01, s is 3 and the result 4.
  const long double s = a * a * b[0] + bb * bb * b[1] + c * c * b[2] + a * bb * cs[2] * b[3] +
                        a * c * cs[1] * b[4] + bb * c * cs[0] * b[5];
  return static_cast<float>(4.0L / 3.0L * s);
}

float bequiv(const ZernaState& st, int i) {
  if (i < 1 || i > st.params.NATOM) return 0.0f;
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
  // The displacements must have been through convertb: an isotropic value is returned as it
  // stands, without the factor k8pi2.
  return a.UTYPE == 1 ? a.UIJ[0] : bequivbeta(st, a.UIJ);
}

// Mode 0 takes a final a, b, c or d off the name: "C12a" becomes "C12" with letter 'a'; other
// names leave letter as it was. Mode 1 puts letter back at position pos, counted from 1, then
// blanks letter and zeroes pos, so a repeated call does nothing. Mode 0 does not set pos; that is
// up to the caller.
void atmultipl(int mode, std::string& name, char& letter, int& pos) {
  if (mode == 0) {
    const std::string n = rtrim(name);
    if (n.empty()) return;
    const char c = n.back();
    if (c == 'a' || c == 'b' || c == 'c' || c == 'd') {
      letter = c;
      name = n.substr(0, n.size() - 1);
    }
  } else if (mode == 1) {
    if (pos != 0) {
      std::string n = ptext::pad(name, static_cast<size_t>(std::max<int>(pos, static_cast<int>(name.size()))));
      n[static_cast<size_t>(pos - 1)] = letter;
      name = rtrim(n);
      letter = ' ';
      pos = 0;
    }
  }
}

// Sorts a constraint word by its first character: K for the kappa number, Q or 1 (as in "1-Q...")
// for the occupancy. Other words, V and M among them, are ignored, and a later word of the same
// kind replaces an earlier one.
void att_constr(const std::string& word_in, std::string& kapword, std::string&, std::string&,
                std::string& cocc) {
  const std::string word = ptext::field(word_in, 12);
  if (word.empty()) return;
  if (word[0] == 'K') {
    kapword = ptext::field(word, 6);
  } else if (word[0] == 'Q' || word[0] == '1') {
    cocc = word;
  }
}

void atomaxes(ZernaState& st) {
  Params& p = st.params;
  st.io.to_check(fio::fmt("(/,A,I6)", {"Starting Subroutine ATOMAXES   #atoms=", p.NATOM}));
  const AtomIndex index(st);
  const zlib::AtomByName by_name = [&index](std::string_view name, int nres) { return index.atom(name, nres); };
  const zlib::DummyByName by_dummy = [&index](std::string_view name) { return index.dummy(name); };
  for (int i = 0; i < p.NATOM; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    // An empty third text means two axis atoms; read_axes_line writes it only for the three-atom
    // types.
    const int naxes = a.AXSPEC[2].empty() ? 2 : 3;
    for (int j = 0; j < naxes; ++j) {
      // The whole text: a long atom reference followed by a code with a
      // centring suffix ("-12_C1_SYMM55501+R1") still keeps its code. The
      // viewer reads the texts through the same routine.
      std::string s;
      bool coded = false;
      const int n = zlib::axis_atom_number(a.AXSPEC[static_cast<size_t>(j)], a.NRES, by_name, by_dummy, s, coded);
      a.AXAT[static_cast<size_t>(j)] = n;
      if (coded) {
        a.AXSYM[static_cast<size_t>(j)] = s;
        st.io.to_check(fio::free_line({a.NAME, a.NRES, " axis #", j + 1,
                                       " requires symmetric atom.  SYM= ", s}));
      }
    }
  }
  st.io.to_check("Done     Subroutine ATOMAXES  ");
  if (st.io.check.is_open()) st.io.check.flush();
}

// Occupancies below 1e-20 in size count as zero: the populations are then taken from POPUNIT, not
// recovered by dividing by the occupancy.
bool occupancy_holds_populations(float occ) { return std::fabs(occ) >= 1e-20f; }

// Rescales the stored populations of atom i, counted from 1, for a change of occupancy; OCC itself
// is not written here. PVAL 2 at occupancy 0.5 going to 0 saves 4 in POPUNIT and becomes 0; a
// later step from 0 to 0.25 gives 4 * 0.25 = 1. The save must come before the multiplication.
void reoccupy_populations(ZernaState& st, int i, float from, float to) {
  AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
  auto& units = st.param_ref.POPUNIT;
  std::array<float, 37>* keep = static_cast<size_t>(i) <= units.size() ? &units[static_cast<size_t>(i - 1)] : nullptr;
  if (occupancy_holds_populations(from)) {
    if (keep && !occupancy_holds_populations(to)) {
      (*keep)[0] = a.PVAL / from;
      for (size_t k = 0; k < 36; ++k) (*keep)[k + 1] = a.PLM[k] / from;
    }
    const float f = to / from;
    a.PVAL *= f;
    for (float& v : a.PLM) v *= f;
  } else if (keep) {
    // The held products are lost: back from the values per unit occupancy.
    a.PVAL = (*keep)[0] * to;
    for (size_t k = 0; k < 36; ++k) a.PLM[k] = (*keep)[k + 1] * to;
  }
}

// The factor that undoes OCC / MULT: MULT 2 and OCC 0.5 give 4. floor stands in for an occupancy
// that counts as zero, so it must not be 0 itself.
float population_scale(float occ, float mult, float floor) {
  return mult / (occupancy_holds_populations(occ) ? occ : floor);
}

std::array<float, 37> populations_per_atom(const ZernaState& st, int i) {
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
  const auto& units = st.param_ref.POPUNIT;
  std::array<float, 37> pop{};
  if (!occupancy_holds_populations(a.OCC) && static_cast<size_t>(i) <= units.size()) {
    for (size_t k = 0; k < 37; ++k) pop[k] = units[static_cast<size_t>(i - 1)][k] * a.MULT;
    return pop;
  }
  const float f = population_scale(a.OCC, a.MULT, 0.001f);
  pop[0] = a.PVAL * f;
  for (size_t k = 0; k < 36; ++k) pop[k + 1] = a.PLM[k] * f;
  return pop;
}

void atomconstr(ZernaState& st) {
  Params& p = st.params;
  st.io.to_check(fio::fmt("(/,A)", {"ATOMCONSTR : constraining atoms "}));
  st.io.to_check(fio::fmt("(2A)", {"ATOM    Nat  NRes  ", "AXIS    ax1    ax2    ax3  NKap Npol Chem"}));
  const AtomIndex index(st);
  // A word with '_' carries its own residue, so 0 is passed; a plain name is looked for in the
  // residue of the constrained atom.
  auto link = [&](const std::string& atomword, int nres) {
    return atomword.find('_') == std::string::npos ? findnatom(st, atomword, nres, &index)
                                                   : findnatom(st, atomword, 0, &index);
  };
  for (int i = 0; i < p.NATOM; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    const size_t is = static_cast<size_t>(i);
    const int r = a.NRES;
    const std::string& cv = p.CONPVA[is];
    // An empty word or V0 means no link, likewise M0 and Q0 below. The leading letter is dropped:
    // "VC1" on an atom of residue 5 looks for C1 in residue 5.
    a.VLINK = (cv.empty() || cv == "V0") ? 0 : link(cv.substr(1, 13), r);
    const std::string& cm = p.CONMUL[is];
    a.MLINK = (cm.empty() || cm == "M0") ? 0 : link(cm.substr(1, 13), r);
    const std::string& co = p.CONOCC[is];
    std::string w;
    // In "1-QC1" the name starts at position 3, giving C1, and the link is stored with its sign
    // reversed, which tells it from a plain "QC1".
    const bool comp = co.compare(0, 3, "1-Q") == 0;
    if (!co.empty() && co[0] == 'Q') w = co.substr(1, 13);
    else if (comp) w = co.substr(3, 11);
    if (co.empty() || co == "Q0") {
      a.QLINK = 0;
    } else {
      a.QLINK = ptext::trim(w).empty() ? 0 : link(ptext::trim(w), r);
      if (comp) a.QLINK = -a.QLINK;
    }
    std::string ax = ptext::pad(a.AXTYPE, 3);
    st.io.to_check(fio::fmt("(A5,I6,I6,4X,3A1,3I7,2I4,5X,A)",
                            {a.NAME, i + 1, a.NRES, ax.substr(0, 1), ax.substr(1, 1), ax.substr(2, 1),
                             a.AXAT[0], a.AXAT[1], a.AXAT[2], a.KAPSET, a.MLEVEL, a.CHEM}));
  }
  st.io.to_check(fio::fmt("(/,2A)", {"ATOM  Nat    Nr   CON_VAL    ",
                                     " CON_MUL     CON_OCC          Nval  Nmul   Nocc "}));
  for (int i = 0; i < p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    const size_t is = static_cast<size_t>(i);
    st.io.to_check(fio::fmt("(A,I4,I6,3X,3A,I4,2I5)",
                            {a.NAME, i + 1, a.NRES, ptext::pad(p.CONPVA[is], 14), ptext::pad(p.CONMUL[is], 14),
                             ptext::pad(p.CONOCC[is], 14), a.VLINK, a.MLINK, a.QLINK}));
  }
  st.io.to_check("done ATOMCONSTR ");
  if (st.io.check.is_open()) st.io.check.flush();
}

}  // namespace zerna
