// The atomic table "zerna.tab" as the properties program reads it: the
// Slater functions of the multipole levels, the orbital populations and
// their core, valence and monopole attribution, the built-in Slater
// functions of six light elements, and the species listing.
#include <cmath>
#include <fstream>
#include <ostream>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/init_settings.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/model/library.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// The index k in this table is also the slot of the level in nl_slater and alpha_slater, so the
// order of the names may not change.
const char* const kLevelKw[7] = {"MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO", "64PO"};

// Width of a table line: the refinement program reads lines this wide, and
// the core of a heavy atom ("CORE WAVE 1s2 2s2 ... 6p6") runs past 72.
constexpr size_t kTableWidth = 200;

// Keywords are compared on the first four characters of a line, so each line read from the table
// goes through here before it is tested.
std::string table_line(std::string l) {
  zlib::charemoveleft(l);
  return vt::rtrim(l);
}

// The text after the first occurrence of a token (upper-case search), or "".
std::string after_token(const std::string& line, const std::string& token) {
  // The token must be given in upper case, since only the line is raised. The text returned is cut
  // from the line itself and keeps its case, which the orbital search needs because it looks for
  // lower-case letters.
  const size_t p = vt::upper(line).find(token);
  return p == std::string::npos ? std::string() : line.substr(p + token.size());
}

// The SLAT lines of the levels above the model's, which this run does not
// use: their numbers are checked all the same, so that the table the
// refinement program refuses is refused here too.
void check_unused_levels(VZernaState& st, const std::string& chem, int nlev) {
  // This moves the read position of the shared table. Nothing has to restore it, because
  // get_pos_kwd rewinds before each search.
  TextFile& tf = st.tabfile;
  tf.rewind();
  std::string l;
  bool inside = false;
  while (tf.next(l, kTableWidth)) {
    l = table_line(l);
    const std::string w = vt::head(l, 4);
    if (w == "CHEM") {
      // A second CHEM line ends the section, so only the first section of the species is checked,
      // the same one that get_pos_kwd picks.
      if (inside) break;
      // Both names are padded to four characters before they are compared, so that "C" becomes "C
      // " and cannot match "CL  ".
      inside = vt::pad(vt::head(vt::first_word(vt::from(l, 5)), 4), 4) == vt::pad(chem, 4);
      continue;
    }
    if (!inside) continue;
    if (w == "STOP") break;
    // The loop starts where the one in readatomtype stops: with nlev = 5 it looks at k = 5 and 6,
    // the 32PO and 64PO lines.
    for (int k = nlev; k < 7; ++k) {
      if (w != kLevelKw[k] || vt::upper(l).find("SLAT") == std::string::npos) continue;
      int n = 0;
      double z = 0.0;
      // Numbers that cannot be read are passed over here, whereas readatomtype stops the run when
      // that happens on a level the model uses.
      if (!fio::read_list(after_token(l, "SLAT"), n, z)) continue;
      const zlib::NumberSource src = source_of(tf, l);
      check_number(st, n, 0.0, zlib::kHighestSlaterPower, src, chem + " " + kLevelKw[k] + " SLATER POWER n");
      check_positive(st, z, zlib::kLargestExponent, src, chem + " " + kLevelKw[k] + " SLATER EXPONENT zeta");
    }
  }
}

// Orbitals of an occupation text ("2s2 2p3"): the MONO orbitals of the P00
// function, read whatever the valence line already set.
std::vector<MonoOrbital> occupations(const std::string& text) {
  // The text is searched label by label, so the result is ordered by l and then n, whatever the
  // order in the line. "2s2 2p3" gives {0, 2, 2.0} and {1, 2, 3.0}; an empty text gives an empty
  // list.
  std::vector<MonoOrbital> out;
  // n starts at l + 1 because no shell below that has the orbital: s runs from 1s, p from 2p, d
  // from 3d and f from 4f.
  for (int l = 0; l < 4; ++l)
    for (int n = l + 1; n <= 7; ++n) {
      const std::string label = orbital_spdf(l, n);
      const size_t p = text.find(label);
      if (p == std::string::npos) continue;
      int v = 0;
      // The count is read from the four characters that follow the two-character label. An orbital
      // with a zero or unreadable count is dropped without a message; get_orb_pop is the one that
      // refuses a label without a number.
      if (fio::read_list(vt::head(text.substr(p + 2), 4), v) && v > 0) out.push_back({l, n, static_cast<double>(v)});
    }
  return out;
}

}  // namespace

// Past the last line this returns false and empties the line, so a caller cannot go on working
// with the text of the call before.
bool TextFile::next(std::string& line, size_t width) {
  if (pos >= lines.size()) {
    line.clear();
    return false;
  }
  line = lines[pos++];
  // Longer lines are cut, but shorter ones are not padded, so callers cannot count on a fixed
  // length.
  if (line.size() > width) line.resize(width);
  return true;
}

bool open_text_file(VZernaState& st, TextFile& tf, const std::string& path, const std::string& what) {
  // The reset comes first, so that a failed opening leaves an empty, closed table and not the
  // lines of the file opened before.
  tf = TextFile();
  refuse_special_input(st, path, what);
  // On some platforms a directory can be opened as an input stream and only fails when it is read,
  // so it is turned away before the stream is made.
  if (zlib::is_directory(path)) return false;
  std::ifstream in(path);
  if (!in) return false;
  tf.path = path;
  // The whole file is held in memory: the stream closes on return, and the many searches from the
  // top of the table cost no further disk access.
  tf.lines = zlib::text_file_lines(in);
  tf.open = true;
  return true;
}

// The name is tried as it stands and then behind the directory of the run. A missing table is not
// an error: notab is set, and readatomtype then takes the built-in functions for every species.
void opentablfil(VZernaState& st) {
  FileModule& fm = st.filemodule;
  chk(st, "OPENING TABL FILE: " + vt::trim(fm.tablfil));
  std::string name = unquoted(fm.tablfil);
  const std::string dir = unquoted(fm.dirfile);
  bool ok = !name.empty() && open_text_file(st, st.tabfile, name, "atomic table file");
  // The two parts are joined with no separator added between them.
  if (!ok && !name.empty() && open_text_file(st, st.tabfile, dir + name, "atomic table file")) {
    ok = true;
    name = dir + name;
  }
  if (!ok) {
    fm.notab = true;
    con(st, "");
    con(st, "------> WARNING !!!!!! -------");
    con(st, "TABL FILE not found : " + name);
    con(st, "check 'FILE TABL' declaration in vzerna initialization file:" + vt::trim(fm.zerna_fil_ini));
    con(st, "");
    con(st, std::string("Taking default TABL values available ") + " for the most common chemicals");
  } else {
    chk(st, "OPENED TABL FILE :  " + name);
    note_run_input(st, name);
    fm.notab = false;
    // This test has to come before the next statement, which takes the first line of the table
    // without checking that there is one.
    if (st.tabfile.lines.empty()) errorw(st, 0, name, " cannot read in TABL FILE", "file is empty or protected");
    chk(st, "tabl file, 1st line : " + st.tabfile.lines[0]);
    st.tabfile.rewind();
    // The path that opened replaces the declared name, so set_zernatab_parameter_1 can reopen the
    // table later without repeating the directory search.
    fm.tablfil = name;
  }
  chk_free(st, {" opentabfil done.  TABL FILE FOUND ? :", ok});
}

// There are three outcomes. A species absent from the table gives found = false and an empty line.
// A keyword that is present gives its line. A section without the keyword still gives found =
// true, with the CHEM or STOP line that ended it, so found speaks of the species only and callers
// must look at the line itself.
void get_pos_kwd(VZernaState& st, const std::string& kwd_in, const std::string& chem, std::string& line, bool& found) {
  TextFile& tf = st.tabfile;
  const std::string kwd = vt::pad(kwd_in, 4);
  tf.rewind();
  found = true;
  std::string l;
  for (;;) {
    if (!tf.next(l, kTableWidth)) {
      lst(st, "unexpected end of zerna.tab chemical type : " + vt::trim(chem) + " not found in zerna.tab");
      found = false;
      line.clear();
      return;
    }
    l = table_line(l);
    if (vt::head(l, 4) != "CHEM") continue;
    if (vt::pad(vt::head(vt::first_word(vt::from(l, 5)), 4), 4) == vt::pad(chem, 4)) break;
  }
  // The first pass tests the CHEM line that ended the loop above. The search then stays inside
  // this section, so a keyword of the next species is never taken for this one.
  for (;;) {
    if (vt::head(l, 4) == kwd) {
      line = l;
      return;
    }
    if (!tf.next(l, kTableWidth))
      errorw(st, 0, "unexpected end of zerna.tab", "  chemical type : " + vt::trim(chem), "not found in zerna.tab");
    l = table_line(l);
    if (vt::head(l, 4) == "CHEM" || vt::head(l, 4) == "STOP") {
      con(st, " Entry " + kwd + " Not found for atom " + vt::trim(chem));
      line = l;
      return;
    }
  }
}

// The values are given as tabulated: readatomtype scales them afterwards, together with those read
// from a file. The species is looked up by its whole name, so "Cl" does not match "C".
void default_slaters(VZernaState& st, const std::string& name, std::array<double, 7>& alpha_slater,
                     std::array<int, 7>& nl_slater, double& sig_alpha) {
  lst(st, "");
  lst(st, "Searching Default Slater Radial Function for Atom: " + name);
  sig_alpha = 0.0;
  // 3.0 and 4.5 are exact in binary and need no cast, while 3.8f widens to about 3.79999995, which
  // is not the double 3.8.
  struct Def {
    const char* name;
    double alpha;
    std::array<int, 7> nl;
  };
  // Exponents as the 32-bit reals of the tables they come from.
  static const Def kDefs[] = {{"C", 3.0, {2, 2, 2, 3, 4, 4, 4}},
                              {"N", static_cast<double>(3.8f), {2, 2, 2, 3, 4, 4, 4}},
                              {"O", 4.5, {2, 2, 2, 3, 4, 4, 4}},
                              {"H", static_cast<double>(2.26f), {1, 1, 2, 0, 0, 0, 0}},
                              {"S", static_cast<double>(4.1f), {4, 4, 4, 6, 8, 8, 8}},
                              {"P", static_cast<double>(3.6f), {4, 6, 6, 6, 6, 6, 6}}};
  const Def* d = nullptr;
  for (const Def& x : kDefs)
    if (vt::rtrim(name) == x.name) d = &x;
  // The statements below dereference d, so they rely on errorw not returning.
  if (!d)
    errorw(st, 0, "", "", "no default Slater functions are available for atomic species " + vt::rtrim(name));
  // One exponent serves all seven levels of a species; only the powers differ from level to level.
  alpha_slater.fill(d->alpha);
  nl_slater = d->nl;
  lst_free(st, {" Found atom type '" + vt::rtrim(name) + "' in default list"});
  std::vector<fio::Value> v{" Nl="};
  for (int n : nl_slater) v.emplace_back(n);
  v.emplace_back("  zeta=");
  for (double a : alpha_slater) v.emplace_back(a);
  lst(st, fio::fmt("(A,7I5,A,7F5.2)", v));
}

// chemicallist must already hold the species. Each one gets its functions from the table or from
// the built-in list, then all exponents are scaled together and atotypread is set as the last
// step.
void readatomtype(VZernaState& st) {
  FileModule& fm = st.filemodule;
  auto& chem = st.atomtypemodule.chemicallist;
  const int nchem = static_cast<int>(chem.size());
  chk(st, " Entering readatomtype ! " + fio::fmt_i(nchem, 4));
  if (nchem < 1) errorw(st, nchem, " No. of chemical species is invalid in readatomtype:");
  opentablfil(st);
  std::array<double, 7> zeta;
  std::array<int, 7> nl;
  zeta.fill(1.0);
  nl.fill(1);
  // At least the MONO level is read even when the model asks for none, and a value above 7 is cut
  // to the size of the arrays. Slots from nlev upwards are not read and keep n = 1 and zeta = 1.
  const int nlev = std::clamp(st.plm_max_lvl, 1, 7);
  if (!fm.notab) {
    for (ChemicalType& c : chem) {
      chk(st, "In TABL File, reading chemtype: " + c.name);
      c.mono_wave = false;
      bool last_found = true;
      for (int k = 0; k < nlev; ++k) {
        std::string line;
        bool found = false;
        get_pos_kwd(st, kLevelKw[k], c.name, line, found);
        // found depends on whether the species has a section, not on the keyword, so the answer
        // for the last level holds for all of them.
        last_found = found;
        if (!found) continue;
        const std::string up = vt::upper(line);
        if (up.find("SLAT") != std::string::npos) {
          // "DIPO SLAT 2 3.5" puts 2 in nl[1] and 3.5 in zeta[1].
          if (!fio::read_list(after_token(line, "SLAT"), nl[static_cast<size_t>(k)], zeta[static_cast<size_t>(k)])) {
            con(st, "Each multipole level is described");
            con(st, " by a SLATer radial function");
            errorw(st, 0, "Could not find line:  " + std::string(kLevelKw[k]) + " SLAT  N_l  ZETA_l",
                   " for chemical type:  " + c.name + "   check TABL file : " + vt::trim(fm.tablfil),
                   "last line read is:   " + line);
          }
          // The source is taken right after the line is read, so that a refused number can be
          // reported with its place in the table.
          const zlib::NumberSource src = source_of(st.tabfile, line);
          check_number(st, nl[static_cast<size_t>(k)], 0.0, zlib::kHighestSlaterPower, src,
                       c.name + " " + kLevelKw[k] + " SLATER POWER n");
          // r^n exp(-zeta r) has a norm only for zeta > 0.
          check_positive(st, zeta[static_cast<size_t>(k)], zlib::kLargestExponent, src,
                         c.name + " " + kLevelKw[k] + " SLATER EXPONENT zeta");
        } else if (k == 0) {
          // The P00 function is the MONO row of the table, as the refinement
          // program uses it: the normalised density of the MONO orbitals
          // (built with the radial tables). A section without MONO gives
          // no P00 function at all, which the refinement program refuses too.
          if (vt::head(line, 4) != "MONO" || up.find("WAVE") == std::string::npos)
            errorw(st, 0, "missing keyword MONO for chemical type " + c.name,
                   "in TABL file : " + vt::trim(fm.tablfil), "expecting   MONO  N00  SLAT  Nl  zeta   or   MONO  N00  WAVE  2p2 ...");
          // With mono_wave set, the P00 function comes from the orbitals stored here and no power
          // or exponent is read for level 0.
          c.mono_wave = true;
          c.mono_orbitals = occupations(after_token(line, "WAVE"));
        } else if (k <= 4) {
          // DIPO to HEXA must have a SLAT function. For 32PO and 64PO (k = 5 and 6) no branch
          // applies and the run goes on.
          con(st, "expecting SLAT functions ");
          con(st, "describing multipole radial functions");
          errorw(st, 0, "looking for SLAT keyword for chemical found!!", line, "  atom " + c.name);
        }
      }
      // For a species absent from the table this finds no section and checks nothing.
      check_unused_levels(st, c.name, nlev);
      if (last_found) {
        c.alpha_slater = zeta;
        c.nl_slater = nl;
      } else {
        // The fallback covers only the species of the built-in list; default_slaters stops the run
        // for any other.
        lst(st, " Warning : chemical " + c.name + " not present in TABL FILE " + vt::trim(fm.tablfil));
        lst(st, "  " + c.name + " :  assigning default values");
        default_slaters(st, c.name, c.alpha_slater, c.nl_slater, c.sig_alpha);
      }
    }
    // The listing is written before the scaling below, so its exponents can be compared directly
    // with those in the table.
    chk(st, "Slater coefficients read in TABL FILE: ");
    chk(st, " P00 DIP QUA OCT HEX ... ");
    for (size_t i = 0; i < chem.size(); ++i) {
      const ChemicalType& c = chem[i];
      chk(st, "");
      chk(st, "In TABL FILE, atom : " + fio::fmt_i(static_cast<long long>(i + 1), 3) + "   " + c.name);
      std::string l = "zeta = ";
      for (double z : c.alpha_slater) l += fio::fmt_f(z, 7, 3);
      l += "     nl=";
      for (int n : c.nl_slater) l += fio::fmt_i(n, 4);
      chk(st, l);
    }
  } else {
    for (ChemicalType& c : chem) {
      c.mono_wave = false;
      default_slaters(st, c.name, c.alpha_slater, c.nl_slater, c.sig_alpha);
    }
  }
  st.tabfile.close();
  // The scaling stands after both branches so that table and built-in exponents are each
  // multiplied exactly once. Moving it into one branch would leave the other in different units.
  for (ChemicalType& c : chem) {
    for (double& a : c.alpha_slater) a *= constantes::bohr_inv;
    c.sig_alpha *= constantes::bohr_inv;
  }
  chk(st, (fm.notab ? " there is NO TABL file : " : " there is a TABL  file : ") + vt::trim(fm.tablfil));
  st.atomtypemodule.atotypread = true;
}

// Only lower-case letters count. get_all_pops uses this to pass over a WAVE line that names no
// orbital.
bool checkorbs(const std::string& text) { return text.find_first_of("spdf") != std::string::npos; }

// An orbital belongs to the first line that gives it electrons, so the order of the calls decides
// whether it counts as core, valence or monopole.
void get_orb_pop(VZernaState& st, ChemicalType& c, const std::string& text, const std::string& kind) {
  for (int l = 0; l < 4; ++l) {
    for (int n = l + 1; n <= 7; ++n) {
      // The first index is l and the second n - 1: 2p is pop[1][1].
      double& pop = c.pop[static_cast<size_t>(l)][static_cast<size_t>(n - 1)];
      const std::string label = orbital_spdf(l, n);
      const size_t p = text.find(label);
      // Stored populations are whole numbers, so anything above 0.1 means an earlier line has
      // filled this orbital. Its population and its flag are then both left alone.
      if (pop > static_cast<double>(0.1f) || p == std::string::npos) continue;
      auto warn = [&](const char* head) {
        con(st, std::string(head) + " orbital " + label + "  in Table file, line: " + text + "    chem: " + c.name);
      };
      int v = 0;
      // An orbital label followed by no number is a damaged table.
      if (!fio::read_list(vt::head(text.substr(p + 2), 4), v))
        errorw(st, 0, " CANNOT READ THE POPULATION OF ORBITAL " + label + " OF " + c.name,
               zlib::place_text(source_of(st.tabfile, text)), " expecting for instance  2s2 2p4");
      if (v == 0) {
        const size_t q = text.find(label, p + 1);
        if (q != std::string::npos) {
          const std::string rest = q + 3 < text.size() ? text.substr(q + 3) : std::string();
          if (!fio::read_list(rest, v)) {
            v = 0;
            warn("warning: wannot read population of");
          }
        }
      }
      // An orbital left at zero gets no flag, so a later line may still fill it.
      if (v == 0) continue;
      // An orbital holds at most 2(2l+1) electrons.
      check_number(st, v, 0.0, 2.0 * (2 * l + 1), source_of(st.tabfile, text),
                   c.name + " POPULATION OF ORBITAL " + label);
      pop = v;
      // Every kind other than "core" and "mono" counts as valence, and get_all_pops passes "vale"
      // for the DIPO to 64PO lines too.
      auto& flag = kind == "core" ? c.pop_cor : kind == "mono" ? c.pop_mon : c.pop_val;
      flag[static_cast<size_t>(l)][static_cast<size_t>(n - 1)] = true;
    }
  }
}

// The table must be open. If the species has no section, found comes back false and the
// populations, flags and counts are left cleared.
void get_all_pops(VZernaState& st, ChemicalType& c, bool& found) {
  const std::string tab = vt::trim(st.filemodule.tablfil);
  // The clearing is needed for a second reading: get_orb_pop skips an orbital that already has a
  // population, so old values would block the new ones.
  for (auto& row : c.pop) row.fill(0.0);
  for (auto* t : {&c.pop_cor, &c.pop_val, &c.pop_mon})
    for (auto& row : *t) row.fill(false);
  c.nval = 0.0;
  c.n00 = 0.0;
  c.wavetype.clear();
  // The order is a priority: an orbital given in both CORE and VALE stays core, and one given in
  // both VALE and MONO stays valence.
  static const char* const kKw[9] = {"CORE", "VALE", "MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO", "64PO"};
  // The 2 stands for CORE and VALE, which come before the levels: one level reads CORE, VALE and
  // MONO, seven levels read all nine.
  const int nkw = std::min(std::clamp(st.plm_max_lvl, 1, 7) + 2, 9);
  found = true;
  // Until a VALE line with orbitals is met, an electron count refused at the end is reported
  // against the table file as a whole.
  zlib::NumberSource vale_line{tab, 0, ""};
  for (int m = 0; m < nkw; ++m) {
    const std::string kw = kKw[m];
    std::string line;
    get_pos_kwd(st, kw, c.name, line, found);
    if (!found) return;
    const std::string up = vt::upper(line);
    const bool wave = up.find("WAVE") != std::string::npos, slat = up.find("SLAT") != std::string::npos,
               form = up.find("FORM") != std::string::npos;
    if (kw == "CORE" && form)
      errorw(st, 0, line, "CORE FORM   (form factors)  not yet implemented in VZerna ", "please modify file: " + tab);
    if (kw == "VALE" && form)
      errorw(st, 0, line, "VALE FORM   (form factors)  not yet implemented in VZerna ", "please modify file:  " + tab);
    // A section without a CORE line is caught here as well, because get_pos_kwd then hands back
    // the CHEM or STOP line that closed it.
    if (kw == "CORE" && !wave) errorw(st, 0, line, "expecting   CORE  WAVE    1s2  etc..", "Wrong format in " + tab);
    if (kw == "VALE" && !wave) errorw(st, 0, line, "expecting   VALE nval  WAVE   2p3  etc... ", "Wrong format in " + tab);
    if (kw == "MONO" && !wave && !slat)
      errorw(st, 0, vt::trim(line) + " =>  Wrong format in " + tab + "  Expecting:", "      MONO  nval  WAVE   2p3 etc...  ",
             "or    MONO        SLAT   Nl   zetal ");
    // Lines with a SLAT function carry no populations. readatomtype has dealt with those.
    if (!wave) continue;
    const std::string text = after_token(line, "WAVE");
    if (!checkorbs(text)) continue;
    // The shells of a species have one basis each: its lines cannot borrow
    // the wave functions of two types.
    const std::string borrowed = zlib::bracket_word(text);
    const std::string wtype = borrowed.empty() ? vt::trim(c.name) : borrowed;
    // The first WAVE line fixes the type and the later ones must agree with it. A line with no
    // bracketed word counts as the species' own name, so mixing lines with and without a borrowed
    // type is refused too.
    if (c.wavetype.empty())
      c.wavetype = wtype;
    else if (wtype != c.wavetype)
      errorw(st, 0, " WAVE FUNCTIONS OF TWO TYPES (" + c.wavetype + ", " + wtype + ") FOR " + vt::trim(c.name),
             zlib::place_text(source_of(st.tabfile, line)), " expecting one [w] word on every WAVE line of the type");
    get_orb_pop(st, c, text, kw == "CORE" ? "core" : kw == "MONO" ? "mono" : "vale");
    const size_t pw = up.find("WAVE");
    // This is the text between the four-letter keyword and WAVE. In "VALE 5 WAVE 2s2 2p3" WAVE
    // starts at 7, so three characters from position 4 are taken and give nval = 5.
    const std::string between = line.substr(4, pw > 4 ? pw - 4 : 0);
    const zlib::NumberSource src = source_of(st.tabfile, line);
    if (kw == "VALE") {
      fio::read_list(between, c.nval);
      check_number(st, c.nval, 0.0, zlib::kLargestTablePopulation, src, c.name + " VALE POPULATION");
      vale_line = src;
    }
    if (kw == "MONO") {
      fio::read_list(between, c.n00);
      // The monopole count may be negative, unlike the valence count above.
      check_number(st, c.n00, -zlib::kLargestTablePopulation, zlib::kLargestTablePopulation, src,
                   c.name + " MONO POPULATION");
    }
  }
  // No element holds more electrons than its Z and an anion's few more.
  double core = 0.0;
  // The core is summed from the orbitals, but the valence part is the number written on the VALE
  // line. For nitrogen, 1s2 and "VALE 5" give 2 + 5 = 7, to be held against Z = 7.
  for (size_t l = 0; l < 4; ++l)
    for (size_t n = 0; n < 7; ++n)
      if (c.pop_cor[l][n]) core += c.pop[l][n];
  // (N00 is the monopole's reference population, not electrons of its own.)
  if (auto r = zlib::electrons_refusal(core + c.nval, zlib::type_atomic_number(vt::trim(c.name)), vale_line,
                                       "CORE + VALE ELECTRONS OF " + vt::trim(c.name)))
    errorw(st, 0, r->what, r->where, r->expected);
}

// nb counts from 1 and must lie within chem. opentablfil must have run before, since it sets notab
// and the path used here. Without a table, or without a section for the species, default
// parameters are set in place of the populations.
void set_zernatab_parameter_1(VZernaState& st, std::vector<ChemicalType>& chem, int nb, std::ostream& outfil) {
  FileModule& fm = st.filemodule;
  ChemicalType& c = chem[static_cast<size_t>(nb - 1)];
  c.wavetype.clear();
  outfil << "set_zernatab_parameter : Opening TABL FILE :  " << vt::pad(fm.tablfil, 300) << '\n';
  bool opened = false;
  if (!fm.notab) {
    opened = open_text_file(st, st.tabfile, unquoted(fm.tablfil), "atomic table file");
    if (!opened) {
      const std::string l = "Cannot open TABL FILE : " + vt::trim(fm.tablfil);
      outfil << l << '\n';
      con(st, l);
    }
  } else {
    outfil << " There is no zerna.tab file " << '\n';
  }
  if (opened) {
    outfil << "read orbital populations of : " << fio::fmt_i(nb, 3) << "  " << c.name << '\n';
    bool found = false;
    get_all_pops(st, c, found);
    if (!found) {
      outfil << " unexpected end of zerna.tab" << '\n' << " chemical type " << c.name << " not found in zerna.tab" << '\n';
      outfil << " WARNING : Atom " << c.name << " has default parameters !" << '\n';
      set_default_parameter_1(st, chem, nb, "TAB");
    } else {
      // Core orbitals stay out of these sums. A difference from the counts written on the VALE and
      // MONO lines only produces a warning.
      double sv = 0.0, sm = 0.0;
      for (int l = 0; l < 4; ++l)
        for (int n = 0; n < 7; ++n) {
          if (c.pop_val[static_cast<size_t>(l)][static_cast<size_t>(n)]) sv += c.pop[static_cast<size_t>(l)][static_cast<size_t>(n)];
          if (c.pop_mon[static_cast<size_t>(l)][static_cast<size_t>(n)]) sm += c.pop[static_cast<size_t>(l)][static_cast<size_t>(n)];
        }
      if (c.nval + c.n00 != sv + sm)
        outfil << "WARNING : For " << c.name << "Nval & sum of populations do not correspond !" << '\n'
               << " Nval = " << fio::fmt_f(c.nval + c.n00, 9, 3) << " Sum pop = " << fio::fmt_f(sv + sm, 9, 3) << '\n';
    }
  } else {
    outfil << " WARNING : Atom " << c.name << " has default parameters !" << '\n';
    set_default_parameter_1(st, chem, nb, "TAB");
  }
  // The table is closed on every path, and the next species opens it again from its first line.
  st.tabfile.close();
}

void set_zernatab_parameter_2(VZernaState& st, std::vector<ChemicalType>& chem, std::ostream& outfil) {
  for (int nb = 1; nb <= static_cast<int>(chem.size()); ++nb) set_zernatab_parameter_1(st, chem, nb, outfil);
}

// nb counts from 1. The three rows are built in one pass over the levels, so each column belongs
// to one level.
void write_specy_slater(const std::vector<ChemicalType>& chem, int nb, std::ostream& fil) {
  const ChemicalType& c = chem[static_cast<size_t>(nb - 1)];
  fil << " Slater part of : " << c.name << '\n';
  fil << "         Mono-    Dipo-   Quadru-   Octu-   Hexadeca-   32p-" << ' ' << "     64p-" << '\n';
  std::string a = " alpha ", n = " Nl    ", k = " Coef ";
  for (int q = 0; q < 7; ++q) {
    a += fio::fmt_f(c.alpha_slater[static_cast<size_t>(q)], 9, 3);
    n += fio::fmt_i(c.nl_slater[static_cast<size_t>(q)], 9);
    k += fio::fmt_f(c.coef_slater[static_cast<size_t>(q)], 9, 3);
  }
  fil << a << '\n' << n << '\n' << k << '\n';
}

void write_specy(const std::vector<ChemicalType>& chem, int nb, std::ostream& fil) {
  const ChemicalType& c = chem[static_cast<size_t>(nb - 1)];
  const std::string rule = " " + std::string(33, '-') + " ";
  fil << rule << '\n' << " Atom Type : " << c.name << '\n' << rule << '\n';
  fil << " Orbital type population  Core/Val " << '\n' << rule << '\n';
  for (int l = 0; l < 4; ++l)
    for (int n = l + 1; n <= 7; ++n) {
      const size_t L = static_cast<size_t>(l), N = static_cast<size_t>(n - 1);
      // The exact comparison is sound because empty orbitals are set to 0.0 and never computed.
      if (c.pop[L][N] == 0.0) continue;
      const std::string lab = orbital_spdf(l, n);
      // The order matters only if an orbital has more than one flag: valence is then named before
      // core, and core before monopole. A population with no flag gets the warning line instead.
      const char* kind = c.pop_val[L][N] ? "VAL" : c.pop_cor[L][N] ? "COR" : c.pop_mon[L][N] ? "MON" : nullptr;
      if (kind)
        fil << "    " << lab << " ----> " << fio::fmt_f(c.pop[L][N], 9, 1) << "    e" << std::string(8, ' ') << kind << '\n';
      else
        fil << " WARNING no attribution of COR/VAL for the population " << lab << '\n';
    }
  fil << '\n' << " Occupation : " << '\n';
  static const char* const kShell[4] = {" orbital s ", " orbital p ", " orbital d ", " orbital f "};
  for (int l = 0; l < 4; ++l) fil << fio::fmt_i(c.norb[static_cast<size_t>(l)], 3) << kShell[l];
  fil << '\n' << " Number of valence electron : " << fio::fmt_f(c.nval, 5, 1) << '\n';
  for (int l = 0; l < 4; ++l) {
    const int norb = c.norb[static_cast<size_t>(l)], nsto = c.nsto[static_cast<size_t>(l)];
    // A shell with no occupied orbital or no Slater function has no table to print.
    if (norb == 0 || nsto == 0) continue;
    fil << std::string(39, '-') << '\n';
    if (l > 0) fil << '\n';
    fil << " Orbitals " << "spdf"[l] << " " << '\n';
    fil << " N,  Zeta,  Coef * " << fio::fmt_i(norb, 3) << '\n';
    for (int k = 0; k < nsto; ++k) {
      fil << fio::fmt_i(c.n_l[static_cast<size_t>(l)][static_cast<size_t>(k)], 3)
          << fio::fmt_f(c.zeta_l[static_cast<size_t>(l)][static_cast<size_t>(k)], 9, 5);
      // Each row is one Slater function and each column one orbital, while coef_l stores the
      // coefficients orbital after orbital. With nsto = 3, function k = 2 of orbital j = 1 is at 1
      // * 3 + 2 = 5.
      for (int j = 0; j < norb; ++j)
        fil << fio::fmt_f(c.coef_l[static_cast<size_t>(l)][static_cast<size_t>(j * nsto + k)], 9, 5);
      fil << '\n';
    }
  }
  write_specy_slater(chem, nb, fil);
  fil << "end write species " << c.name << '\n';
}

}  // namespace vzerna
