// The selection dialogue and its criteria: residue range, residue name,
// chemical type, single atom (with the atom-specification decoder),
// disorder, main chain and peptide units.
#include "properties/core/selection.h"

#include <algorithm>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/potential/moments.h"

namespace vzerna {

namespace {

// All criteria work on this one molecule, so the mask vectors passed to them must have its natm
// and ndum entries.
Molecule& model(VZernaState& st) { return st.params.dens_molecul; }

// The text is put directly before "select" or "selected": sign 0 gives "DEselected", sign 1 two
// blanks. The same sign is the value the criteria store in the masks.
std::string prefix(int sign) { return sign == 0 ? "DE" : "  "; }

// Adds the entries instead of testing them, so the result is a number of atoms only while the mask
// holds nothing but 0 and 1.
int count(const std::vector<int>& m) {
  int n = 0;
  for (int v : m) n += v;
  return n;
}

// Callers go on as if the read had succeeded once this is passed, so the errorw call must end the
// run. Returning would leave them working on an empty line.
[[noreturn]] void end_of_input(VZernaState& st, const std::string& where) {
  errorw(st, 0, " end of the input inside an atom selection (" + where + ")",
         " the selection must be closed by  END  FINI  or  EXIT", " check the command file");
}

// One value line of a criterion: the rest of the selection line when it
// holds a value (then blanked), else the next dialogue line. Written to the
// listing; "STOP" stops.
std::string value_line(VZernaState& st, std::string& line, size_t from_char, const char* where) {
  // For "ZONE 5 12" the value is "5 12" and no line is read; for "ZONE" alone the next dialogue
  // line is the value. Clearing the selection line matters when the value is refused: the next
  // call then sees no words and reads a new line, where it would otherwise get the same refused
  // value for ever.
  std::string v;
  if (zlib::nbwords(line) >= 2) {
    v = vt::trim(vt::from(line, from_char));
    line.clear();
  } else {
    if (!read_dialogue(st, v, 80)) end_of_input(st, where);
  }
  lst(st, v);
  if (vt::head(vt::ltrim(v), 4) == "STOP") plain_stop(st);
  return v;
}

// A refused answer in a command file: asked again, the next lines would be
// read as answers to this question and the rest of the file out of step.
[[noreturn]] void refused_in_file(VZernaState& st, const std::string& what, const std::string& v,
                                  const std::string& question, const std::string& expecting) {
  errorw(st, 0, " INVALID " + what + " \"" + vt::trim(v) + "\" IN " + command_place(st), " question: " + question,
         " expecting " + expecting);
}

std::string residue_numbers(const VZernaState& st, const char* how_many) {
  return std::string(how_many) + " residue numbers from 1 to " + std::to_string(st.params.nresmax);
}

bool read_two(const std::string& v, int& a, int& b) { return fio::read_list(v, a, b); }

// A residue range of MACH, PEPT and ZONE: one or two numbers in 1..nresmax.
bool range_of(const std::string& v, int nresmax, bool single_ok, int& first, int& last) {
  // Two numbers are tried first, and a pair out of range is refused at once, without falling back
  // to its first number. With nresmax 120, "5 12" gives 5 and 12, "5 200" is refused, and "7"
  // gives 7 and 7 if single_ok. A reversed pair such as "12 5" passes, and the callers put it in
  // order. The outputs change only on success.
  int a = 0, b = 0;
  if (read_two(v, a, b)) {
    if (a < 1 || a > nresmax || b < 1 || b > nresmax) return false;
    first = a;
    last = b;
    return true;
  }
  if (!single_ok || !fio::read_list(v, a) || a < 1 || a > nresmax) return false;
  first = last = a;
  return true;
}

}  // namespace

int nbm(const std::string& text) { return zlib::nbwords(vt::rtrim(text)); }

// Turns the last letter of an atom name into a disorder group, but only for a partly occupied
// atom: "Cb" gives 2 at occupancy 0.6 and 0 at occupancy 1. The letters are lower case, so "CB"
// gives 0. The limit is the float 0.99f, slightly above the double 0.99, so an occupancy of
// exactly 0.99 still counts as disordered.
int calc_disorder(const std::string& name, double occ) {
  const std::string n = vt::trim(name);
  if (occ > 0.99f || n.empty()) return 0;
  switch (n.back()) {
    case 'a': return 1;
    case 'b': return 2;
    case 'c': return 3;
    case 'd': return 4;
    default: return 0;
  }
}

void menuselect(VZernaState& st, int nsel) {
  const int natm = model(st).natm;
  std::string cur = "  ======> Current selection =   ";
  if (nsel == natm)
    cur += " [all atoms]";
  else if (nsel == 0)
    cur += " [none]  ";
  else
    cur += fio::fmt_i(nsel, 7) + "  Atoms/" + fio::fmt_i(natm, 5);
  con(st, "");
  con(st, cur);
  con(st, "");
  for (const char* l : {"  Selection : Possible keywords  >  ", "  ZONE   :  residues numbers ZONE  ( proteins )    ",
                        "  RESI   : RESIdue with  the given name ", "  ATOM   : specific ATOMs (one ATOM per command) ",
                        "  CHEM   : CHEMical type  ", "  DISO   : DISOrdered atoms   ", "  ALL    : ALL atoms        ",
                        "  PEPT  :  peptide units O=C-N-H ", "  MACH  :  protein main chain atoms  ",
                        "  NEUT  :  neutralize selection  "})
    con(st, l);
  con_free(st, {" +  add    atoms  to  selection (default): ", "  ZONE  +ZONE ... "});
  con_free(st, {" -  remove atoms from selection: ", " -ZONE -RESI -ATOM -ALL ... "});
  con(st, "  SAVE   : save the selection in a new parameter file ");
  con(st, "  STOP   : stop VZerna program        ");
  con(st, "  FINI  EXIT  END : finish selection  & return to main menu  ");
  con(st, "");
  chk_free(st, {"  menuselect.f "});
}

// Runs the dialogue until FINI, EXIT or END and returns the masks with their counts. The masks are
// input as well, since an earlier selection may be kept and extended. Each criterion stores sign,
// 1 or 0, in the entries it matches and leaves the rest, so commands act in the order given: ZONE
// followed by -CHEM removes atoms from the zone.
void selection(VZernaState& st, int& nsel, int& ndsel, std::vector<int>& maskatom, std::vector<int>& maskdum) {
  Molecule& m = model(st);
  const bool interactive = !st.filemodule.inpexist;
  nsel = count(maskatom);
  ndsel = count(maskdum);
  // An empty or complete selection is cleared without a question. Only a partial one is worth
  // keeping, and only then is the question asked; a command file must therefore hold its answer in
  // that case and not in the others.
  if (nsel < 1 || nsel >= m.natm) {
    std::fill(maskatom.begin(), maskatom.end(), 0);
    std::fill(maskdum.begin(), maskdum.end(), 0);
  } else {
    std::string ans;
    askanswer_char(st, ans, 1, "Y", true, "  CLEAR PREVIOUS SELECTION  ? [Y]/N ", "  Your choice : ", 1, {"Y", "N"});
    if (vt::trim(ans) != "N") {
      std::fill(maskatom.begin(), maskatom.end(), 0);
      std::fill(maskdum.begin(), maskdum.end(), 0);
    }
  }
  nsel = count(maskatom);
  ndsel = count(maskdum);
  if (interactive) menuselect(st, nsel);

  int blanks = 0;
  for (;;) {
    std::string line;
    if (!read_dialogue(st, line, 40)) end_of_input(st, "SELE");
    chk(st, "read atom_selection: " + vt::trim(line));
    if (vt::blank(line)) {
      // Five blank lines in a row show the menu again in an interactive run. In a command file
      // blank lines are skipped, and the end of the file is caught by the read above, so the loop
      // cannot spin on empty input.
      if (interactive && ++blanks >= 5) {
        menuselect(st, nsel);
        blanks = 0;
      }
      continue;
    }
    blanks = 0;
    line = vt::clean(line);
    int sign = 1;
    if (!line.empty() && (line[0] == '-' || line[0] == '+')) {
      sign = line[0] == '-' ? 0 : 1;
      // The sign is blanked and the line cleaned again, so that the keyword comes first as in an
      // unsigned command: "-ZONE 5 12" is handled as "ZONE 5 12" with sign 0. Without a sign the
      // command adds.
      line[0] = ' ';
      line = vt::clean(line);
    }
    const std::string signch = sign == 0 ? "-" : "+";
    // The word is compared at four characters, blank included, which is why three-letter keywords
    // and abbreviations are written "END ", "ALL " or "ZON " in the tests below.
    const std::string w = vt::word4(line);
    auto is = [&w](const char* full, const char* abbrev) { return w == full || (abbrev && w == abbrev); };

    if (vt::blank(w)) {
      // A sign alone: only the bookkeeping below.
    } else if (is("STOP", nullptr)) {
      lst(st, " You choose to stop the program");
      plain_stop(st);
    } else if (is("FINI", nullptr) || is("EXIT", nullptr) || is("END ", nullptr)) {
      lst(st, " End Selection ");
      record(st, vt::trim(w));
      nsel = count(maskatom);
      ndsel = count(maskdum);
      // Only atoms are counted in this test, so a selection made of dummies alone is also replaced
      // by everything. The counts are set again by hand because the function returns before the
      // recount at the end of the loop.
      if (nsel == 0) {
        std::fill(maskatom.begin(), maskatom.end(), 1);
        std::fill(maskdum.begin(), maskdum.end(), 1);
        dlg(st, "  Warning ! no atom selected.  ");
        dlg(st, "  selection  was reset to  [ALL ATOMS] ");
        nsel = m.natm;
        ndsel = m.ndum;
      }
      return;
    } else if (is("DISO", "DIS ")) {
      lst(st, " DISOrder selection ");
      record(st, signch + "DISO");
      seledisor(st, maskatom, sign);
    } else if (is("ZONE", "ZON ")) {
      lst(st, " ZONE selection ");
      // The signed keyword is recorded before the criterion asks for its value, and the value is
      // recorded by the criterion. The recorded file then has the keyword and its value on
      // separate lines, in the order in which a replay asks for them.
      record(st, signch + "ZONE");
      selezone(st, maskatom, sign, line);
    } else if (is("CHEM", nullptr)) {
      lst(st, " CHEMical selection ");
      record(st, signch + "CHEM");
      selechem(st, maskatom, sign, line);
    } else if (is("RESI", "RES ")) {
      lst(st, " RESIDU selection ");
      record(st, signch + "RESI");
      seleresi(st, maskatom, sign, line);
    } else if (is("ATOM", nullptr)) {
      lst(st, " ATOM selection");
      record(st, signch + "ATOM");
      seleatom(st, maskatom, sign, line, maskdum);
    } else if (is("ALL ", nullptr)) {
      const std::string l = "  " + prefix(sign) + "select ALL atoms ";
      lst(st, l);
      con(st, l);
      record(st, signch + "ALL");
      // The dummies follow the atoms here, so -ALL empties both masks. The range, residue, type
      // and disorder criteria change the atom mask only.
      std::fill(maskatom.begin(), maskatom.end(), sign);
      std::fill(maskdum.begin(), maskdum.end(), sign);
    } else if (is("PEPT", nullptr)) {
      lst(st, " PEPTide unit selection");
      record(st, signch + "PEPT");
      sele_pept(st, maskatom, sign);
    } else if (is("MACH", nullptr)) {
      lst(st, " MAinChain selection");
      record(st, signch + "MACH");
      sele_mainchain(st, maskatom, sign);
    } else if (is("SAVE", "SAV ") || is("NEUT", "NEU ")) {
      const bool save = w[0] == 'S';
      if (save) {
        lst(st, " Atoms Selection Saving ");
        record(st, "SAVE");
      } else {
        lst(st, " neutralization of atoms selection");
        lst(st, " Neutralize current atom selection");
        record(st, "NEUT");
      }
      nsel = count(maskatom);
      // As at the end of the dialogue, nothing selected means everything. The working masks
      // themselves are filled, so the selection stays complete for the commands that follow.
      if (nsel == 0) {
        std::fill(maskatom.begin(), maskatom.end(), 1);
        std::fill(maskdum.begin(), maskdum.end(), 1);
        dlg(st, "  Warning ! no atom selected.  ");
        dlg(st, "  selection  was reset to [ALL ATOMS]");
        nsel = m.natm;
      }
      chk(st, std::string(save ? " selected atoms number to save : " : " selected atoms number to neutralize : ") +
                  fio::fmt_i(nsel, 8));
      // saveselection and neut read the selection from the molecule and not from these vectors, so
      // the masks are copied into it just before the call.
      for (int i = 0; i < m.natm; ++i) m.maskatom[static_cast<size_t>(i)] = maskatom[static_cast<size_t>(i)] == 1;
      for (int i = 0; i < m.ndum; ++i) m.maskdum[static_cast<size_t>(i)] = maskdum[static_cast<size_t>(i)] == 1;
      if (save)
        saveselection(st, m);
      else
        neut(st, m);
    } else {
      dlg(st, "  command not known : " + vt::trim(line));
      // A command file holding a word of no selection is out of step.
      if (!interactive)
        errorw(st, 0, " INVALID ANSWER \"" + vt::trim(st.run.answer_line) + "\" IN " + command_place(st),
               " question: atom selection", " expecting a selection word (ZONE RESI CHEM ATOM ALL DISO PEPT MACH"
               " SAVE NEUT) or END");
    }

    nsel = count(maskatom);
    ndsel = count(maskdum);
    lst(st, " nb of selected atoms:" + fio::fmt_i(nsel, 8) + "/" + fio::fmt_i(m.natm, 8));
    lst(st, " nb of selected dummy atoms:" + fio::fmt_i(ndsel, 8) + "/" + fio::fmt_i(m.ndum, 8));
    if (interactive) menuselect(st, nsel);
  }
}

// Sets the mask to sign for every atom whose residue number lies in the range, ends included. A
// blank answer leaves the mask as it was. A refused range is asked again in an interactive run and
// ends a command-file run.
void selezone(VZernaState& st, std::vector<int>& mask, int sign, std::string& line) {
  const bool interactive = !st.filemodule.inpexist;
  const int nresmax = st.params.nresmax;
  int nr1 = 0, nr2 = 0;
  for (;;) {
    if (interactive) {
      con(st, "");
      con(st, "  Range of residues numbers : ( 1," + fio::fmt_i(nresmax, 4) + ")");
      con_open(st, "  1st and last residues     :  ");
    }
    const std::string v = value_line(st, line, 5, "ZONE");
    if (vt::blank(v)) return;
    if (range_of(v, nresmax, true, nr1, nr2)) break;
    if (!interactive)
      refused_in_file(st, "RESIDUE RANGE", v, "residue numbers of ZONE", residue_numbers(st, "one or two"));
  }
  // The order is fixed after the check, so "12 5" selects residues 5 to 12, and the recorded line
  // holds the ordered pair. Left reversed, the test in the loop below would match no atom.
  if (nr2 < nr1) std::swap(nr1, nr2);
  lst(st, " residue zones " + prefix(sign) + "selected nr1 to nr2: " + fio::fmt_i(nr1, 5) + fio::fmt_i(nr2, 5));
  if (interactive) {
    record(st, fio::fmt_i(nr1, 5) + fio::fmt_i(nr2, 5));
    if (nr1 == nr2)
      con(st, "  You have  " + prefix(sign) + "selected the residue number : " + fio::fmt_i(nr1, 5));
    else
      con(st, "  You have  " + prefix(sign) + "selected the residue numbers " + fio::fmt_i(nr1, 5) + "   to" +
                  fio::fmt_i(nr2, 5));
  }
  const Molecule& m = model(st);
  for (int i = 0; i < m.natm; ++i) {
    const int r = m.atom[static_cast<size_t>(i)].nres;
    if (r >= nr1 && r <= nr2) mask[static_cast<size_t>(i)] = sign;
  }
  chk(st, " end selezone.f ");
}

void seleresi(VZernaState& st, std::vector<int>& mask, int sign, std::string& line) {
  const bool interactive = !st.filemodule.inpexist;
  const Molecule& m = model(st);
  for (;;) {
    if (interactive) {
      con(st, "");
      con_open(st, "  Give a residue name :  ");
    }
    const std::string v = value_line(st, line, 5, "RESI");
    if (vt::blank(v)) return;
    // At most three characters of the first word are kept, and the comparison respects case. A
    // longer answer is therefore matched by its first three letters.
    const std::string name = vt::head(vt::first_word(v), 3);
    bool found = false;
    for (const AtomType& a : m.atom) found = found || vt::trim(a.amino) == name;
    if (found) {
      record(st, name);
      for (int i = 0; i < m.natm; ++i)
        if (vt::trim(m.atom[static_cast<size_t>(i)].amino) == name) mask[static_cast<size_t>(i)] = sign;
      const std::string l = "  The residue " + name + " is " + prefix(sign) + " selected.";
      if (interactive) con(st, l);
      lst(st, l);
      return;
    }
    const std::string l = "  residue " + name + " not found";
    if (interactive) con(st, l);
    lst(st, l);
    if (!interactive)
      refused_in_file(st, "RESIDUE NAME", v, "residue name of RESI", "a residue name of the model (case-sensitive)");
  }
}

// Checks that at least one atom has the type before anything is recorded or changed. The mask is
// set only after the loop, so a refused type leaves no trace in the selection.
void selechem(VZernaState& st, std::vector<int>& mask, int sign, std::string& line) {
  const bool interactive = !st.filemodule.inpexist;
  const Molecule& m = model(st);
  auto matches = [&](const std::string& type, int i) {
    // Both sides are padded to four characters, which makes this a comparison of whole types: "C"
    // does not match "CL".
    return vt::pad(m.atom[static_cast<size_t>(i)].chemat, 4) == vt::pad(type, 4);
  };
  std::string type;
  for (;;) {
    if (interactive) con_open(st, " chemical type :  ");
    const std::string v = value_line(st, line, 6, "CHEM");
    if (vt::blank(v)) return;
    type = vt::head(vt::first_word(v), 2);
    if (type.empty()) continue;
    bool found = false;
    for (int i = 0; i < m.natm && !found; ++i) found = matches(type, i);
    if (found) break;
    // A type of no atom would leave the selection as it was, and the
    // command after it would run on atoms nobody chose.
    const std::string l = "  chemical type " + type + " not found";
    if (interactive) con(st, l);
    lst(st, l);
    if (!interactive)
      refused_in_file(st, "CHEMICAL TYPE", v, "chemical type of CHEM",
                      "the chemical type of atoms of the model (one or two characters, case-sensitive)");
  }
  lst(st, " chemical type " + prefix(sign) + "selected: " + type);
  record(st, type);
  con(st, "  You have  " + prefix(sign) + "selected the chemical type: " + type);
  for (int i = 0; i < m.natm; ++i)
    if (matches(type, i)) mask[static_cast<size_t>(i)] = sign;
  chk(st, " end selechem.f ");
}

// Tries the text as three coordinates, then as a number, then as a name with an optional residue
// number. A positive result is the common number, atoms first and dummies after them; -1 means
// coordinates of no stored position, and 0 means nothing found. For result 0 the caller should not
// use xyz, which may be unchanged.
void decodebuff(VZernaState& st, const std::string& text, Vec3& xyz, int& natom, std::string& name, int& nres,
                int& result) {
  const Molecule& m = model(st);
  result = 0;
  nres = 0;
  natom = 0;
  name.clear();
  if (vt::blank(text)) return;
  // A text with an F or D in either case goes straight to the name lookup. "CD1" is thus not tried
  // as a number, but coordinates written with a D exponent are not read as coordinates either.
  const bool letters = text.find_first_of("FfDd") != std::string::npos;
  if (!letters) {
    double x = 0, y = 0, z = 0;
    if (fio::read_list(text, x, y, z)) {
      // The result is set to -1 first and overwritten if a position matches. The match is exact
      // equality of all three values, so rounded coordinates from a listing may miss their atom.
      // The first match wins, and atoms come before dummies.
      result = -1;
      xyz = {x, y, z};
      for (int i = 0; i < m.natm + m.ndum; ++i) {
        const Vec3& p = i < m.natm ? m.atom[static_cast<size_t>(i)].xyz : m.dummy[static_cast<size_t>(i - m.natm)].xyz;
        if (p[0] == x && p[1] == y && p[2] == z) {
          result = natom = i + 1;
          return;
        }
      }
      return;
    }
    int k = 0;
    if (fio::read_list(text, k)) {
      // A number out of range ends the search with result 0 and is not looked up as a name. With
      // 20 atoms and 3 dummies, 22 is the second dummy and 24 is refused.
      if (k >= 1 && k <= m.natm + m.ndum) {
        result = natom = k;
        xyz = k <= m.natm ? m.atom[static_cast<size_t>(k - 1)].xyz : m.dummy[static_cast<size_t>(k - m.natm - 1)].xyz;
      }
      return;
    }
  }
  fio::ListReader r(text);
  std::string w;
  r >> w;
  name = vt::head(w, 5);
  int rn = 0;
  // Without a readable second word the residue number is 0, and the name alone is passed on to
  // findat.
  if (!(r >> rn)) rn = 0;
  nres = rn;
  const int k = findat(st, name, nres);
  if (k > 0) {
    result = natom = k;
    xyz = k <= m.natm ? m.atom[static_cast<size_t>(k - 1)].xyz : m.dummy[static_cast<size_t>(k - m.natm - 1)].xyz;
  }
}

void seleatom(VZernaState& st, std::vector<int>& mask, int sign, std::string& line, std::vector<int>& maskdum) {
  const bool interactive = !st.filemodule.inpexist;
  const Molecule& m = model(st);
  dlg(st, "");
  dlg(st, " the atom is defined as  : ");
  dlg(st, "  N            : specifies atom_number ");
  dlg(st, "  ATOM         : specifies first atom_name encountered in file");
  dlg(st, "  ATOM  NRES   : specifies atom_name & residue_number");
  dlg(st, "");
  bool first = true;
  for (;;) {
    std::string spec;
    // "ATOM C1" names the atom on its own line, in a command file too.
    if (first && zlib::nbwords(line) >= 2) {
      spec = vt::trim(vt::from(line, 5));
    } else {
      if (!read_dialogue(st, spec, 80)) end_of_input(st, "ATOM");
      if (!interactive) chk(st, "read atom selected: " + vt::trim(spec));
    }
    first = false;
    if (vt::head(spec, 4) == "STOP" || vt::head(spec, 4) == "stop") plain_stop(st);
    if (vt::blank(spec)) return;
    lst_free(st, {spec});
    Vec3 xyz{};
    int natom = 0, nres = 0, result = 0;
    std::string name;
    decodebuff(st, spec, xyz, natom, name, nres, result);
    if (result > 0) {
      const int k = result;
      if (interactive) {
        if (k <= m.natm)
          record(st, fio::fmt("(A5,2X,I5)", {vt::pad(m.atom[static_cast<size_t>(k - 1)].atom, 5),
                                             m.atom[static_cast<size_t>(k - 1)].nres}));
        else
          record(st, vt::pad(m.dummy[static_cast<size_t>(k - m.natm - 1)].name, 5));
        con(st, "-----> Atom  = " + fullatom(st, k));
      }
      lst(st, "-----> Atom  = " + fullatom(st, k));
      lst(st, fio::fmt("(3F9.5/)", {xyz[0], xyz[1], xyz[2]}));
      // The common number is split here between the two masks: with natm 20, number 22 sets entry
      // 1 of the dummy mask. This is the one criterion besides ALL that can change the dummies.
      if (k <= m.natm)
        mask[static_cast<size_t>(k - 1)] = sign;
      else
        maskdum[static_cast<size_t>(k - m.natm - 1)] = sign;
      return;
    }
    if (result == -1) {
      lst(st, fio::fmt("(3F9.5/)", {xyz[0], xyz[1], xyz[2]}));
      // Coordinates of no stored position select nothing: in a command
      // file the command after the selection would run on other atoms.
      if (!interactive)
        errorw(st, 0, " ----Atom not found! ----", "atom specification: " + vt::trim(spec),
               "no atom or dummy atom has exactly these fractional coordinates");
      record(st, fio::fmt("(3F9.5)", {xyz[0], xyz[1], xyz[2]}));
      return;
    }
    dlg(st, fio::free_line({" ----Atom not found! ----"}));
    // In a command file the next lines are meant for other questions:
    // the run cannot go on, and the viewer must learn why.
    if (!interactive)
      errorw(st, 0, " ----Atom not found! ----", "atom specification: " + vt::trim(spec),
             "check the atom names and residue numbers of the selection");
  }
}

void seledisor(VZernaState& st, std::vector<int>& mask, int sign) {
  chk(st, " end seledisor.f ");
  const Molecule& m = model(st);
  int n = 0;
  for (int i = 0; i < m.natm; ++i) {
    // Uses the same limit as calc_disorder but ignores the letter at the end of the name, so a
    // partly occupied atom without a suffix is taken too. The number reported counts the atoms
    // matched, including those that already had this mask value.
    if (m.atom[static_cast<size_t>(i)].occ <= static_cast<double>(0.99f)) {
      mask[static_cast<size_t>(i)] = sign;
      ++n;
    }
  }
  const std::string l = " " + prefix(sign) + "select  disordered atoms. Number=" + fio::fmt_i(n, 5);
  if (st.filemodule.inpexist)
    chk(st, l);
  else
    con(st, l);
  chk(st, " end seledisor.f ");
}

namespace {

// Padding both names to five characters makes the match exact and keeps case: "C" does not match
// "CA", and "Ca" and "CA" are different names. Each suffixed form therefore has to be listed by
// the callers.
bool in_list(const std::string& name, std::initializer_list<const char*> names) {
  const std::string n = vt::pad(name, 5);
  for (const char* x : names)
    if (n == vt::pad(x, 5)) return true;
  return false;
}

// The shared dialogue of MACH and PEPT; false when the answer was blank.
bool chain_range(VZernaState& st, bool pept, int& first, int& last) {
  const bool interactive = !st.filemodule.inpexist;
  const int nresmax = st.params.nresmax;
  if (interactive) {
    con(st, "");
    con(st, vt::pad(pept ? "  Range of peptide unit residues numbers :" : "  Range of residue numbers :", 59) + "( 1," +
                fio::fmt_i(nresmax, 4) + ")");
    con_open(st, "  1st and last residues     :  ");
  }
  for (;;) {
    std::string v;
    if (!read_dialogue(st, v, 80)) end_of_input(st, pept ? "PEPT" : "MACH");
    lst(st, v);
    if (vt::blank(v)) return false;
    if (vt::head(v, 4) == "STOP") plain_stop(st);
    int a = 0, b = 0;
    // A peptide unit spans two residues, so PEPT needs two numbers and a single one gets the
    // warning. An interactive run then reads another line, while a command-file run goes on to the
    // refusal below.
    if (pept && !read_two(v, a, b)) {
      con_free(st, {"WARNING: You entered only one residue number"});
      con_free(st, {"Enter at least 2 residues in order to get 1 peptide unit"});
    } else if (range_of(v, nresmax, !pept, first, last)) {
      break;
    }
    if (!interactive)
      refused_in_file(st, "RESIDUE RANGE", v, pept ? "residue numbers of PEPT" : "residue numbers of MACH",
                      residue_numbers(st, pept ? "two" : "one or two"));
  }
  if (last < first) std::swap(first, last);
  return true;
}

// The listing gets the range in both kinds of run; the console message and the recorded line
// belong to the interactive run. It expects the ordered range from chain_range.
void chain_confirm(VZernaState& st, bool pept, int sign, int first, int last) {
  const bool interactive = !st.filemodule.inpexist;
  lst(st, std::string(pept ? " peptide unit residue zones " : " mainchain atoms from residues") + prefix(sign) +
              "selected nr1 to nr2: " + fio::fmt_i(first, 5) + fio::fmt_i(last, 5));
  if (!interactive) return;
  record(st, fio::fmt_i(first, 5) + fio::fmt_i(last, 5));
  if (first == last)
    con(st, "  You have  " + prefix(sign) +
                (pept ? "selected the peptide unit residue number : " : "selected the mainchain atoms from residue : ") +
                fio::fmt_i(first, 5));
  else
    con(st, "  You have  " + prefix(sign) +
                (pept ? "selected the peptide unit residue numbers " : "selected the mainchain atoms from residue ") +
                fio::fmt_i(first, 5) + "  to" + fio::fmt_i(last, 5));
}

}  // namespace

// Combines a residue range with a fixed list of atom names, each also with the suffixes a, b and c
// so that disordered copies are taken. An atom whose name is not in the list is left alone,
// whatever its element.
void sele_mainchain(VZernaState& st, std::vector<int>& mask, int sign) {
  int first = 0, last = 0;
  if (!chain_range(st, false, first, last)) return;
  chain_confirm(st, false, sign, first, last);
  const Molecule& m = model(st);
  for (int i = 0; i < m.natm; ++i) {
    const AtomType& a = m.atom[static_cast<size_t>(i)];
    if (a.nres < first || a.nres > last) continue;
    if (in_list(a.atom, {"C", "Ca", "Cb", "Cc", "O", "Oa", "Ob", "Oc", "H0", "H0a", "H0b", "H0c", "N", "Na", "Nb",
                         "Nc", "CA", "CAa", "CAb", "CAc", "HA", "HAa", "HAb", "HAc", "HA1", "HA1a", "HA1b", "HA1c"}))
      mask[static_cast<size_t>(i)] = sign;
  }
  chk(st, " end sele_mainchain ");
}

void sele_pept(VZernaState& st, std::vector<int>& mask, int sign) {
  int first = 0, last = 0;
  if (!chain_range(st, true, first, last)) return;
  chain_confirm(st, true, sign, first, last);
  const Molecule& m = model(st);
  for (int i = 0; i < m.natm; ++i) {
    const AtomType& a = m.atom[static_cast<size_t>(i)];
    // A unit takes C and O from one residue and N and H0 from the next, so the two ranges are
    // shifted by one. For residues 5 to 7 the carbonyl part covers 5 and 6 and the amide part 6
    // and 7, which is two units. Equal numbers give two empty ranges and select nothing.
    const bool carbonyl = a.nres >= first && a.nres <= last - 1 &&
                          in_list(a.atom, {"C", "Ca", "Cb", "Cc", "O", "Oa", "Ob", "Oc"});
    const bool amide = a.nres >= first + 1 && a.nres <= last &&
                       in_list(a.atom, {"H0", "H0a", "H0b", "H0c", "N", "Na", "Nb", "Nc"});
    if (carbonyl || amide) mask[static_cast<size_t>(i)] = sign;
  }
  chk(st, " end sele_pept ");
}

// Runs the dialogue from empty masks, so the question about a previous selection does not come up.
// The sizes natm and ndum must be those of the model that selection works on, because it indexes
// the masks by that model's counts.
void select_mask_sym(VZernaState& st, KeptSet& set, int natm, int ndum, std::vector<char>& masksel,
                     std::vector<char>& maskdum) {
  std::vector<int> ma(static_cast<size_t>(natm), 0), md(static_cast<size_t>(ndum), 0);
  int nsel = 0, ndsel = 0;
  selection(st, nsel, ndsel, ma, md);
  masksel.assign(static_cast<size_t>(natm), 0);
  maskdum.assign(static_cast<size_t>(ndum), 0);
  for (int i = 0; i < natm; ++i) masksel[static_cast<size_t>(i)] = ma[static_cast<size_t>(i)] == 1;
  for (int i = 0; i < ndum; ++i) maskdum[static_cast<size_t>(i)] = md[static_cast<size_t>(i)] == 1;
  // The symmetry step needs the finished atom mask, so it comes after the copy. Its result is
  // taken from the shared state, and set receives a copy that later calls cannot change through
  // st.
  symtokeep(st, &masksel);
  set = st.symmmodule.keep;
}

}  // namespace vzerna
