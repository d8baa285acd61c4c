// Fatal-error reports and the warning catalogue.
#include "core/errors.h"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "Lib/fortran_io.h"
#include "core/run_paths.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Fatal errors are reported and end in an exception, while warnings are counted, explained and
// written to one chosen stream before control returns to the caller. A fatal routine first writes
// the banner to the check file and the listing, then its own text to the listing, then hands the
// message to console_report, which repeats it in the check file and on the console, and last
// throws ZernaError. That order matters, because nothing after the throw runs. The warning path
// shares only the small text helpers with the fatal one: it picks a stream, keeps a tally of
// distinct warnings in the state, and looks up extra lines in a fixed catalogue.
std::string rtrim(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// True for the empty string too. Only the space character counts as blank, so a tab makes a text
// non-blank.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string free_text(const std::string& s) { return fio::free_line({s}); }

const std::string kBang(45, '!');
const std::string kDash(45, '-');

// Head shared by the three fatal routines.
void fatal_head(ZernaState& st) {
  st.options.KEEPCHECK = 1;
  st.io.to_check("");
  st.io.to_check(" ###########   ERROR  ########### ");
  st.io.to_check("");
  st.io.to_listing("");
  st.io.to_listing("");
  st.io.to_listing(kBang);
}

// The file name is appended directly to the trimmed directory text, so a separator has to come
// with that text.
std::string listing_path(ZernaState& st) { return rtrim(working_directory(st)) + "zerna.out"; }

void flush_all(ZernaState& st) {
  if (st.io.listing.is_open()) st.io.listing.flush();
  if (st.io.check.is_open()) st.io.check.flush();
}

// f(line) for each line of a text of lines joined by '\n'.
template <class F>
void each_line(const std::string& text, F f) {
  // The test is <= so that an empty text still gives one empty line, and a text ending in '\n'
  // gives a last empty one. With "a\nb" (size 3) the passes take b = 0, e = 1 for "a", then b = 2,
  // e = 3 for "b", and b = 4 ends the loop.
  for (size_t b = 0; b <= text.size();) {
    size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    f(text.substr(b, e - b));
    b = e + 1;
  }
}

// The console line of a fatal error points to the listing; when the listing
// could not be written (not open, disk full) the message itself goes to the
// console instead, or it would be lost.
void console_report(ZernaState& st, const std::string& pointer, const std::string& message) {
  // The check file holds the message too, under its banner.
  each_line(message, [&](const std::string& l) { st.io.to_check(" " + l); });
  // Flushing has to come before the good() test below: buffered text may meet a full disk only
  // when it is really written, and the stream state shows the failure only then.
  flush_all(st);
  // The message goes to the console too, so that a batch log shows what to
  // fix without opening the listing.
  if (st.io.listing.is_open() && st.io.listing.good())
    st.io.to_console(pointer);
  else if (!st.io.listing.is_open())
    st.io.to_console(" ERROR  Zerna:");  // stopped before its listing was opened
  else
    st.io.to_console(" ERROR  Zerna (the listing " + listing_path(st) + " could not be written):");
  each_line(message, [&](const std::string& l) { st.io.to_console(" " + l); });
}

// Catalogue of warning explanations: code -> lines; a line flagged free is
// written as a free-format line.
struct CatLine {
  bool free;
  const char* text;
};
// An entry may have no lines; its code then prints just as a code absent from the catalogue does.
struct CatEntry {
  const char* code;
  std::vector<CatLine> lines;
};

// Built on the first call and kept for the rest of the run, so the reference stays valid. Codes
// are compared whole and case-sensitively, and the search in warning() stops at the first match,
// so a second entry with the same code would not be reached.
const std::vector<CatEntry>& catalogue() {
  static const std::vector<CatEntry> cat = {
      {"KAPPA1>3", {{true, "KAPPA1 > 3, reset to 3 "}}},
      {"KAPPA1<0.3", {{true, "KAPPA1 < 0.3, reset to 0.3 "}}},
      {"KAPPA2>3", {{true, "KAPPA2 > 3, reset to 3 "}}},
      {"KAPPA2<0.3", {{true, "KAPPA2 < 0.3, reset to 0.3 "}}},
      {"KAPPA1 RANGE",
       {{false, "kappa of a light atom follows its net charge and stays near 1: check the model,"},
        {false, "share the set with chemically equal atoms (CONKAP) or fix it (FIXKAP)"}}},
      {"KAPPA2 RANGE",
       {{false, "kappa' outside this range takes up noise, displacements or missing features:"},
        {false, "share it (CONKAP), fix it at a databank value (FIXKAP) and open the orders step by step"}}},
      {"KAPPA2 MOVES",
       {{false, "a kappa' still shifting at the end of unconverged cycles is no result yet:"},
        {false, "refine on to convergence (REFI ... CONV) or fix it (FIXKAP)"}}},
      {"SD=0", {{true, "zero standard deviation for parameter"}}},
      {"Ksolv",
       {{true, "new solvent parameter Ksolv may be unrealistic"},
        {true, "GRID SOLV   search on a grid might give better results"}}},
      {"Bsolv",
       {{true, "new solvent parameter Bsolv may be unrealistic"},
        {true, "GRID SOLV   search on a grid might give better results"}}},
      {"DET3=0", {{true, "WARNING  DET=0 IN 3x3 MATRIX INVERSION "}}},
      {"ZERO",
       {{true, "UNKNOWN KEYWORD FOR ZERO COMMAND: "},
        {true, "USE KEYWORDS: VAL PLM KAP KP1 KP2 SWA UIJ ANH DIP QUA OCT HEX"}}},
      {"SOLVT FILE",
       {{true, " FILE SOLV  command found in zerna.inp"},
        {true, " applying F = Fmol + Fsolv   Solvent Envelope correction"},
        {true, " => use: 'SOLVT FILE'   instead of  'SOLVT'    in molecular parameters file"}}},
      {"SOLVT", {{true, " DUPLICATE \"SOLVT\" INSTRUCTION IN MOLECULAR PARAMETERS FILE"}}},
      {"refKP2 & Plm=0", {{true, ""}}},
      {"asf_Kissel", {{true, ""}}},
      {"Nval<>Npops",
       {{false, "Nval & sum of valence populations   do not correspond in TABL file "}}},
      {"SAME ATOM NAME", {{false, "Two atoms have same NAME & RESIDUE_NUMBER"}}},
      {"KAP1>2", {{false, " Large Kappa1 > 2. ! "}}},
      {"ATOMNB", {{false, " Zero Atom Number ! "}}},
      {"DIST0A", {{false, "Distance between atoms : zero  atom number "}}},
      {"NATPLA", {{false, " number of atoms must precede atoms  in plane specification "}}},
      {"RKP1=0", {{false, "KAPPA1 number=0  RES_K1 RESTRAIN IGNORED "}}},
      {"HKLYSY", {{false, "cannot read Y sigY in reflection file"}, {false, ""}}},
      {"FREEPB", {{false, "cannot read FreeFlag=(0/1)  in reflection file"}}},
      {"FREE>2", {{false, "cannot read Free (0/1) or wrong HKLI FORMAT in zerna.inp"}}},
      {"SIGRES", {{false, "cannot read sigma in RESTRAIN file "}}},
      {"RDRESO",
       {{true, "expecting   RESO   res1  res2  "},
        {true, "cannot read Resolution range in zerna.inp "}}},
      {"RDSINT",
       {{true, "expecting   SINT   sint1   sint2  "},
        {true, "cannot read Reciprocal Resolution range in zerna.inp "}}},
      {"RDSYMM",
       {{true, "cannot read Symmetry code : "}, {true, "expecting e.g.   SYMM  55602 "}}},
      {"ZEROAT", {{true, "wrong atom name "}}},
      {"WRIT", {{true, "command unknown , ignored "}}},
      {"DIFF", {{true, "expecting keyword : FO-FC FC-FC PH-PH  or FO1P1-FC2P2"}}},
      {"Nhkl1 /= Nhkl2", {}},
      {"HKL1 /= HKL2", {}},
      {"SPH_CENTRO", {}},
      {"UIJ NPD",
       {{false, "brought to the nearest positive-definite tensor that keeps the relations of its site"},
        {false, "(smallest principal value 0.0005 A^2) after every shift of this refinement;"},
        {false, "no component the site leaves free is set to 0: restraints (ISOTRO) may serve better"}}},
  };
  return cat;
}

}  // namespace

// Does not return: control leaves by the exception, which carries the trimmed message and the
// number for whoever catches it.
[[noreturn]] void errw(ZernaState& st, int number, const std::string& text) {
  fatal_head(st);
  st.io.to_listing("");
  st.io.to_listing("");
  // Zero means that there is no number to show. Otherwise the text keeps its trailing blanks and
  // the number follows in the field made by fmt_i with width 12.
  std::string line = number == 0 ? rtrim(text) : text + fio::fmt_i(number, 12);
  st.io.to_listing(line);
  st.io.to_listing("");
  st.io.to_listing("");
  st.io.to_listing("");
  st.io.to_listing(kDash);
  st.io.to_listing("##  ERROR DETECTED !! PROGRAM RUN ABORTED  ##");
  st.io.to_listing(kDash);
  st.io.to_listing("");
  console_report(st, free_text("ERROR  Zerna, check :  " + listing_path(st)), rtrim(line));
  throw ZernaError(rtrim(line), number);
}

// Tells which earlier command is missing. "FILENV" is matched whole and tested first; the others
// match on their first four characters, so "SOLVT" takes the "SOLV" text. A keyword shorter than
// four characters is harmless, since substr stops at its end.
[[noreturn]] void errkwd(ZernaState& st, const std::string& keyword) {
  fatal_head(st);
  std::string w = rtrim(keyword);
  std::string w4 = w.substr(0, 4);
  std::vector<std::string> lines;
  if (w == "FILENV") {
    lines = {" 'SOLVT FILE  in molecular parameters file  ",
             " 'FILE SOLV   command not yet found in zerna.inp !",
             "Define Bulk Solvent Envelope  (H K L Fcal PHIcal) file"};
  } else if (w4 == "PARA") {
    lines = {" CANNOT APPLY COMMAND  ", " MOLECULAR PARAMETERS FILE IS NOT YET DEFINED !! ",
             " FILE  PARA     should appear before in Zerna input file"};
  } else if (w4 == "DATA") {
    lines = {" CANNOT APPLY COMMAND  ", " REFLECTIONS FILE IS NOT YET DEFINED !! "};
  } else if (w4 == "SOLV") {
    lines = {" CANNOT APPLY COMMAND  ", " SOLVENT REFLECTIONS FILE IS NOT DEFINED YET !"};
  } else if (w4 == "REFI") {
    lines = {" CANNOT APPLY COMMAND  ", " NO REFINEMENT CYCLE WAS PERFORMED  "};
  } else if (w4 == "SELE") {
    lines = {" CANNOT APPLY COMMAND  ", " SELE instruction is not defined yet !!"};
  }
  std::string message;
  for (const auto& l : lines) {
    st.io.to_listing(free_text(l));
    // The newline goes between lines only, so that each_line later gives back exactly these lines
    // with no empty one at the end.
    if (!message.empty()) message += '\n';
    message += rtrim(l);
  }
  st.io.to_listing("");
  st.io.to_listing(kDash);
  st.io.to_listing("#### ERROR DETECTED !! PROGRAM RUN ABORTED ####");
  st.io.to_listing(kDash);
  st.io.to_listing("");
  // A keyword without a text of its own leaves the message empty; this gives the check file, the
  // console and the exception something that names it.
  if (message.empty()) message = "missing prerequisite " + w;
  console_report(st, free_text("ERROR  Zerna, check:  " + listing_path(st)), message);
  throw ZernaError(message, 0);
}

// Besides throwing, this routine sets ERRORSWITCH, which the other two fatal routines leave alone.
// The listing gets a line for t2 and t3 even when they are blank, while the message on the console
// and in the exception leaves blank ones out.
[[noreturn]] void errorw(ZernaState& st, int number, const std::string& t1,
                         const std::string& t2, const std::string& t3) {
  st.run.ERRORSWITCH = 1;
  fatal_head(st);
  std::string first = rtrim(t1);
  if (number != 0) {
    std::string n = fio::fmt_i(number, 12);
    // The padding of the 12-wide field is cut off, so number 7 is shown three spaces after the
    // text. A 32-bit integer needs at most 11 characters and fits the field.
    first += "   " + n.substr(n.find_first_not_of(' '));
  }
  st.io.to_listing("");
  st.io.to_listing(first);
  st.io.to_listing("");
  st.io.to_listing(rtrim(t2));
  st.io.to_listing(rtrim(t3));
  st.io.to_listing("");
  st.io.to_listing(kDash);
  st.io.to_listing("### ERROR DETECTED !! PROGRAM RUN ABORTED ###");
  st.io.to_listing("");
  st.io.to_listing("");
  st.io.to_listing(kDash);
  std::string message = first;
  if (!blank(t2)) message += '\n' + rtrim(t2);
  if (!blank(t3)) message += '\n' + rtrim(t3);
  console_report(st, free_text(" Zerna error , check:  " + listing_path(st)), message);
  throw ZernaError(message, number);
}

// Counting and writing are separate steps: a warning for a closed listing or constraints log still
// enters the tallies.
void warning(ZernaState& st, int unit, const std::string& code, const std::string& text1,
             const std::string& text2) {
  // Stays null when the chosen stream is not open, which the test after the tally relies on.
  std::ostream* out = nullptr;
  switch (unit) {
    case UNIT_LISTING:
      if (st.io.listing.is_open()) out = &st.io.listing;
      ++st.warnmodule.listing;
      break;
    case UNIT_CHECK:
      if (st.io.check.is_open()) out = &st.io.check;
      break;
    case UNIT_CONSTRAINTS_LOG:
      if (st.logs.constraints.is_open()) out = &st.logs.constraints;
      ++st.warnmodule.constraints;
      break;
    case UNIT_RESTRAINTS_LOG:
      if (st.logs.restraints.is_open()) out = &st.logs.restraints;
      break;
    default:
      out = st.io.console;
      break;
  }
  // Only these two streams feed the tally of kinds; warnings to the check file, the restraints log
  // or the console are written without it.
  if (unit == UNIT_LISTING || unit == UNIT_CONSTRAINTS_LOG) {
    // Built once in place: a pass may warn on every line.
    auto trimmed_end = [](std::string_view s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
    // For a text of blanks only, npos + 1 wraps to 0 and the view is empty. The views point into
    // the arguments, so they may be used only within this call.
    const std::string_view c = trimmed_end(code), t1 = trimmed_end(text1);
    std::string kind;
    if (c.empty()) {
      // The min guards the empty text: find_first_not_of then gives npos, and substr from there
      // would throw.
      kind.assign(t1.substr(std::min(t1.find_first_not_of(' '), t1.size())));
    } else {
      kind.reserve(c.size() + 1 + t1.size());
      kind.append(c).append(" ").append(t1);
    }
    // The cut must precede the search, since the shortened text is the key. Warnings that agree in
    // their first 110 characters therefore count as one kind. If character 110 is a space it is
    // trimmed first, giving 109 characters plus the four of " ...".
    if (kind.size() > 110) {
      kind.resize(110);
      kind.resize(trimmed_end(kind).size());
      kind += " ...";
    }
    WarnModule& w = st.warnmodule;
    auto& kinds = w.kinds;
    // The two side vectors run parallel to kinds; bringing them to its length first makes index k
    // below valid in all three.
    w.kind_text2.resize(kinds.size());
    w.kind_text2_varies.resize(kinds.size(), false);
    const std::string_view t2 = trimmed_end(text2);
    const std::string second(t2.substr(std::min(t2.find_first_not_of(' '), t2.size())));
    auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; });
    if (it != kinds.end()) {
      ++it->second;
      const size_t k = static_cast<size_t>(it - kinds.begin());
      // The stored second text stays that of the first occurrence; the flag records that a later
      // one differed and is not cleared here.
      if (w.kind_text2[k] != second) w.kind_text2_varies[k] = true;
    } else if (kinds.size() < 200) {
      // Beyond 200 kinds a new one is not recorded, which bounds the linear search, but it is
      // still counted in the stream's total and written out. Kinds already recorded go on
      // counting.
      kinds.emplace_back(std::move(kind), 1);
      w.kind_text2.push_back(second);
      w.kind_text2_varies.push_back(false);
    }
  }
  if (!out) return;  // counted above; nowhere to write it
  std::vector<std::string> lines;
  lines.push_back("");
  lines.push_back("#### WARNING !!!!!!! " + code);
  if (!blank(text1)) lines.push_back(rtrim(text1));
  if (!blank(text2)) lines.push_back(rtrim(text2));
  // Trailing blanks are dropped so that a padded code still finds its entry; an empty code skips
  // the search.
  std::string key = rtrim(code);
  if (!key.empty()) {
    for (const auto& e : catalogue()) {
      if (key != e.code) continue;
      for (const auto& l : e.lines) lines.push_back(l.free ? free_text(l.text) : l.text);
      break;
    }
  }
  lines.push_back(free_text(""));
  for (const auto& l : lines) *out << l << '\n';
  // Only the console is flushed at once; the listing and the check file wait for their own buffers
  // or for flush_all on a fatal error.
  if (out == st.io.console) out->flush();
}


}  // namespace zerna
