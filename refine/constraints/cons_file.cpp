// The constraints file for the reading passes, and the constraints log.
#include "constraints/cons_file.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "Lib/fortran_io.h"
#include "Lib/whole_file.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/model_services.h"
#include "restraints/atom_lists.h"
#include "restraints/line_values.h"
#include "restraints/reader_support.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

// Cuts at the last slash of either kind, for use in messages: "/data/run1/cons.txt" gives
// "cons.txt". A name without a slash is returned whole.
std::string consfile_short(const ZernaState& st) {
  const std::string name = rtrim(st.filenames.CONSFILE);
  const size_t p = name.find_last_of("/\\");
  return p == std::string::npos ? name : name.substr(p + 1);
}

// Opens nothing itself: it tests that a file is declared and exists, leaves the answer in
// cons_found and returns it. A missing file is a warning, and the pass then simply reads no lines.
bool opencons(ZernaState& st, const std::string& caller) {
  ConsState& cs = st.cons;
  // Every pass over the file opens it: its check-file lines are built only
  // where they are written.
  const bool checking = st.io.check.is_open();
  if (checking) st.io.to_check(fio::free_line({caller + " : opening constraints file : " + consfile_short(st)}));
  if (st.runstatus.NCONSFILE == 0) {
    const std::string text = "CONSTRAINts file  is  NOT  declared yet ";
    if (cs.cons_undeclared_count < 2) st.io.to_listing(fio::free_line({text}));
    // The step of 3 takes a count of 0 past the limit of 2 at once, so the listing is told a
    // single time, while the check file gets the text on every call.
    cs.cons_undeclared_count += 3;
    st.io.to_check(fio::free_line({text}));
    cs.cons_found = 0;
    return false;
  }
  if (!input_exists(st, rtrim(st.filenames.CONSFILE))) {
    cs.cons_found = 0;
    warning(st, UNIT_LISTING, "## INPUT CONSTRAINts FILE NOT FOUND: ", consfile_short(st),
            "#### " + rtrim(caller) + "  PROCEDURE ABORTED");
  } else {
    cs.cons_found = 1;
  }
  if (checking)
    st.io.to_check(fio::free_line({consfile_short(st) + "  constraints file exists : " + " 0=F 1=T ", cs.cons_found}));
  return cs.cons_found == 1;
}

void openconslog(ZernaState& st) {
  if (st.logs.constraints.is_open()) return;
  std::string name = rtrim(st.filenames.CONSLOG);
  if (name.empty()) name = rtrim(st.filenames.DIR) + "CONSTRAIN.log";
  // The name is claimed and checked before the open below, because opening with trunc empties
  // whatever file has that name.
  claim_run_file(st, name);
  std::string refused;
  if (!zlib::own_running_name(name, refused))
    errorw(st, 0, "Cannot open  \"CONSTRAIN.log\" file : " + name, refused, zlib::left_unchanged_text(name));
  st.logs.constraints.open(name, std::ios::out | std::ios::trunc);
  st.io.to_check("Opening File : " + name);
  if (!st.logs.constraints.is_open()) errw(st, 0, "Cannot open  \"CONSTRAIN.log\" file");
}

// Lines are dropped silently while the log is not open, so callers need no test of their own.
void clog(ZernaState& st, const std::string& line) {
  if (st.logs.constraints.is_open()) st.logs.constraints << line << '\n';
}

namespace {

// The claims hold for one version of one file: a new FILE CONS or a
// generator writing the file starts them again.
void forget_claims_of_other_file(ZernaState& st, const std::string& file) {
  namespace fs = std::filesystem;
  // The error_code forms do not throw: if size or time cannot be read, that part is left out of
  // the identity.
  std::error_code ec;
  std::string id = file;
  const auto size = fs::file_size(file, ec);
  if (!ec) id += "|" + std::to_string(size);
  const auto when = fs::last_write_time(file, ec);
  if (!ec) id += "|" + std::to_string(when.time_since_epoch().count());
  ConsState& cs = st.cons;
  // Same name, size and time: the claims of earlier passes stay, which lets a conflict between two
  // passes over one file be found.
  if (cs.claims_of == id) return;
  cs.claims.clear();
  cs.claims_of = id;
}

std::string line_place(const ZernaState& st, int line, const std::string& text) {
  return zlib::place_text(NumberSource{consfile_short(st), line, text});
}

}  // namespace

std::string cons_label(const ZernaState& st, int atom) { return ptext::trim(fullatom(st, atom)); }

// This text is both the key of the claim and the wording of the message. Claims and look-ups have
// to build it through the same function, or they would miss each other.
std::string cons_pval_equiv(const ZernaState& st, int atom) {
  return "the valence equivalence of " + cons_label(st, atom);
}

std::string cons_plm_equiv(const ZernaState& st, int atom) {
  return "the multipole equivalence of " + cons_label(st, atom);
}

void cons_tied_conflict(ZernaState& st, const std::string& what, const std::string& tie, int ref, const char* kind) {
  // If the tie has a claim on record, the message can name the line that made it. The error below
  // has just the current line and the reference atom to show.
  if (const ConsState::Claim* c = cons_claim_of(st, tie)) cons_conflict(st, what, *c);
  // A link read with the parameter file, or made by an ALL form.
  const NumberSource& src = line_source(st);
  errorw(st, 0,
         "CONFLICTING CONSTRAINTS on " + what + ", already tied by a " + kind + " equivalence to " + cons_label(st, ref),
         line_place(st, src.line, src.text));
}

// The first line to claim `what` is recorded. A later claim with the same `how` is accepted and
// the first line stays on record; a different `how` is a conflict. The line comes from
// line_source, so the call belongs inside a pass, while its line is being handled.
void cons_claim(ZernaState& st, const std::string& what, const std::string& how) {
  const NumberSource& src = line_source(st);
  auto [it, fresh] = st.cons.claims.try_emplace(what);
  ConsState::Claim& c = it->second;
  if (fresh) {
    c.line = src.line;
    c.text = src.text;
    c.how = how;
    return;
  }
  if (c.how != how) cons_conflict(st, what, c);
}

namespace {

// The suffix keeps "used as a reference" apart from "set by a constraint" for the same quantity,
// so the two claims can stand side by side.
std::string reference_key(const std::string& what) { return what + " (reference)"; }

}  // namespace

void cons_claim_reference(ZernaState& st, const std::string& what) { cons_claim(st, reference_key(what), "reference"); }

void cons_claim_rider(ZernaState& st, const std::string& what, const std::string& how) {
  const NumberSource& src = line_source(st);
  const ConsState::Claim* ref = cons_claim_of(st, reference_key(what));
  if (ref != nullptr && ref->line < src.line)
    errorw(st, 0,
           "CONFLICTING CONSTRAINTS on " + what + ", taken as a reference by line " + std::to_string(ref->line) +
               " before this line sets it",
           line_place(st, ref->line, ref->text), line_place(st, src.line, src.text));
  cons_claim(st, what, how);
}

// Null means no claim. The pointer leads into the claims table and is good only until the table is
// cleared, which happens when a pass opens another version of the file.
const ConsState::Claim* cons_claim_of(const ZernaState& st, const std::string& what) {
  const auto it = st.cons.claims.find(what);
  return it == st.cons.claims.end() ? nullptr : &it->second;
}

void cons_conflict(ZernaState& st, const std::string& what, const ConsState::Claim& earlier) {
  const NumberSource& src = line_source(st);
  errorw(st, 0, "CONFLICTING CONSTRAINTS on " + what + ", already constrained by line " + std::to_string(earlier.line),
         line_place(st, earlier.line, earlier.text), line_place(st, src.line, src.text));
}

// If the file cannot be used, found_ is not set and next() returns no line, so a caller may loop
// without testing found() first.
ConsPass::ConsPass(ZernaState& st, const std::string& caller, End ends, size_t width)
    : st_(st), ends_(ends), width_(width) {
  if (!opencons(st, caller)) return;
  // The atom index is shared by passes that overlap. Only the pass that created it sets
  // own_index_, and the destructor drops it for that pass alone; an inner pass leaves it to the
  // outer one.
  if (!st.atomread.run_index) {
    st.atomread.run_index = std::make_shared<AtomListIndex>(st);
    own_index_ = true;
  }
  file_ = rtrim(st.filenames.CONSFILE);
  forget_claims_of_other_file(st, file_);
  if (const std::shared_ptr<ConsLines>& whole = st.cons.whole_file) {
    // Each line cleaned once for all the passes of the file.
    PackedLines& lines = whole->cleaned[width_];
    // Cleaned lines are kept per width, since the cut comes before the cleaning. Blank lines are
    // stored as well, so that position k stays line k + 1 of the file.
    if (lines.empty() && !whole->raw.empty()) {
      lines.reserve(whole->raw.size(), whole->raw.chars());  // cleaning never lengthens a line
      for (size_t k = 0; k < whole->raw.size(); ++k) {
        ptext::clean_left_into(whole->raw[k].substr(0, width_), raw_);
        lines.add(raw_);
      }
    }
    // Points into st.cons.whole_file without sharing its ownership, so that object has to stay in
    // place while the pass is reading.
    held_ = &lines;
    found_ = true;
    return;
  }
  in_ = open_input(st, file_);
  found_ = static_cast<bool>(*in_);
  // The file was there when tested but did not open; cons_found is corrected for code that looks
  // at it later.
  if (!found_) st.cons.cons_found = 0;
}

ConsPass::~ConsPass() {
  if (own_index_) st_.atomread.run_index.reset();
}

// The key has exactly six characters, cut or filled with blanks, so end words are compared as "END
// ". Only the letters a to z are raised. The caller's string is reused, which saves an allocation
// per line.
void cons_key_into(const std::string& line, bool upper, std::string& key) {
  key.assign(line, 0, 6);
  key.resize(6, ' ');
  if (upper)
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string cons_key(const std::string& line, bool upper) {
  std::string k;
  cons_key_into(line, upper, k);
  return k;
}

namespace {

// Every keyword a constraint pass reads, the end words, and the restraint
// keywords the passes warn about as misplaced. A line with any other keyword
// would be read by no pass.
constexpr const char* kConsKeywords[] = {
    "SYMPLM", "SYMANH", "CONANH", "CONKAP", "CONDIS", "CONANG", "CONURA", "CONPLA", "COLINR", "MIDUIJ",
    "POINTS", "CONOCC", "CONNOC", "OPPOCC", "SUMOCC", "SUMMOC", "CONVAL", "CONPLM", "CONPVM", "AVEVAL",
    "AVEPLM", "AVEPVM", "OPPVAL", "FIXVAL", "FIXPLM", "FIXPVM", "FIXKAP", "FIXUIJ", "DISTAN", "ANGLER",
    "STOP  ", "EXIT  ", "FINISH", "END   "};

bool cons_keyword_known(const std::string& key) {
  // Any keyword that begins with SIM is accepted, whatever its other three letters.
  if (key.compare(0, 3, "SIM") == 0) return true;
  for (const char* k : kConsKeywords)
    if (key == k) return true;
  return false;
}

// Once a run for each line whose keyword no pass reads.
void check_cons_keyword(ZernaState& st, const std::string& line) {
  const std::string key = cons_key(line);
  // The order of the two tests matters: cons_first_telling records the line as told. Called for a
  // known keyword, it would silence the later warning about atoms missing from that line.
  if (cons_keyword_known(key) || !cons_first_telling(st, line)) return;
  const std::string tl = ptext::trim(line);
  clog(st, "");
  clog(st, "unknown keyword " + rtrim(key) + ", line not applied: " + tl);
  warning(st, UNIT_LISTING, "", "CONSTRAINT LINE WITH AN UNKNOWN KEYWORD (misspelt?), not applied:", tl);
}

}  // namespace

bool ConsPass::next(std::string& line, std::string& key, bool as_written) {
  if (!found_) return false;
  for (;;) {
    if (held_) {
      if (static_cast<size_t>(lineno_) >= held_->size()) return false;
      // The number is raised after the fetch, so lineno_ is the 1-based number of the line just
      // read, as in the stream branch.
      line.assign((*held_)[static_cast<size_t>(lineno_++)]);
    } else {
      if (!in_ || !std::getline(*in_, raw_)) return false;
      ++lineno_;
      if (raw_.size() > width_) raw_.resize(width_);
      ptext::clean_left_into(raw_, line);
    }
    // Blank lines are skipped but have been counted, so messages give the true line number.
    if (line.empty()) continue;
    // Must precede the keyword check and the return: claims and conflict messages take file,
    // number and text from here.
    set_line_source(st_, file_, lineno_, line);
    cons_key_into(line, !as_written, key);
    if (key == "STOP  " || key == "EXIT  " || key == "FINISH") return false;
    // END closes only passes opened with with_end; for the others it is handed out like a keyword.
    // With as_written, end words in lower case do not match and do not stop the pass.
    if (ends_ == End::with_end && key == "END   ") return false;
    check_cons_keyword(st_, line);
    return true;
  }
}

void cons_not_found_notice(ZernaState& st) {
  if (st.runstatus.NCONSFILE > 0)
    st.io.to_listing(fio::free_line({"constraints file does not exist: " + consfile_short(st)}));
}

void cons_model_changed(ZernaState& st, bool write_file) {
  sbtoparm(st);
  // Lowered but not raised: 3 becomes 1, while 0 stays 0.
  if (st.runstatus.LOOPMODE > 1) st.runstatus.LOOPMODE = 1;
  if (write_file) cons_printpar(st);
}

void cons_equiv_summary(ZernaState& st, const EquivSummary& s, int ireport, bool to_listing, int nlines, int neff) {
  const std::string head = fio::free_line({s.reading});
  // ireport moves just the heading. The two counts go to the check file in either case, and to the
  // listing when to_listing is set.
  if (ireport == 1) {
    st.io.to_listing("");
    st.io.to_listing(head);
  } else {
    st.io.to_check("");
    st.io.to_check(head);
  }
  const char* t2 = " effective equivalencies were found   ";
  if (to_listing) {
    st.io.to_listing(fio::free_line({s.head1, s.head2}));
    st.io.to_listing(fio::fmt("(/,I5,A)", {nlines, s.lines_text}));
    st.io.to_listing(fio::fmt("(I5,2A)", {neff, t2, " see CONSTRAIN.log "}));
  }
  st.io.to_check(fio::fmt("(/,I5,A)", {nlines, s.lines_text}));
  st.io.to_check(fio::fmt("(I5,A)", {neff, t2}));
}

void cons_read_set(ZernaState& st, const std::string& line) {
  int count = 0;
  readatomscon(st, line, 1, count);
  // The second reader is tried only when the first finds no atom. Callers test nidlist afterwards,
  // as both may leave the list empty.
  if (st.atomread.nidlist <= 0) readatequiv(st, line, 1, count);
}

bool cons_first_telling(ZernaState& st, const std::string& line) {
  // insert().second is true the first time only. The key is file name plus trimmed text, not the
  // line number, so the same text on two lines of a file is told once.
  return st.cons.unmatched_told.insert(rtrim(st.filenames.CONSFILE) + '\n' + ptext::trim(line)).second;
}

void cons_no_atom(ZernaState& st, const std::string& line) {
  const std::string tl = ptext::trim(line);
  if (!cons_first_telling(st, line)) return;
  clog(st, "");
  clog(st, "an atom of this line is not in the model, line not applied: " + tl);
  warning(st, UNIT_LISTING, "", "CONSTRAINT LINE WITH AN ATOM NOT IN THE MODEL (misspelt name or residue?), not applied:",
          tl);
}

void cons_some_atoms(ZernaState& st, const std::string& line, bool ties) {
  // An empty list is left to cons_no_atom. Without the guard the line could be marked as told here
  // and that notice would stay silent.
  if (st.atomread.nidlist > 0) cons_missing_atoms(st, line, ties, st.atomread.nidlist);
}

// Returns true only if something was written: false means no atom is missing or the line was told
// before. `ties` is for lines that need two atoms; with fewer than two found they are reported as
// not applied, while other lines act on what was found.
bool cons_missing_atoms(ZernaState& st, const std::string& line, bool ties, int found) {
  const std::vector<std::string>& missing = st.atomread.missing;
  if (missing.empty() || !cons_first_telling(st, line)) return false;
  const std::string tl = ptext::trim(line);
  std::string names;
  for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
  const std::string said = "CONSTRAINT LINE WITH AN ATOM NOT IN THE MODEL (misspelt name or residue?), ";
  clog(st, "");
  if (ties && found < 2) {
    // One atom left: nothing to tie to it.
    clog(st, "not in the model: " + names + "; one atom left, nothing to tie to it, line not applied: " + tl);
    warning(st, UNIT_LISTING, "", said + "not applied (without " + names + " one atom is left, nothing to tie):", tl);
    return true;
  }
  clog(st, "not in the model: " + names + "; the line acts on the atoms found only: " + tl);
  warning(st, UNIT_LISTING, "", said + "acts without " + names + ":", tl);
  return true;
}

// Blanks and commas separate words, and a run of them counts as one: "CONVAL C1, C2" gives three
// words and no empty one. A tab is not a separator.
std::vector<std::string> cons_words(const std::string& line) {
  std::vector<std::string> w;
  size_t n = 0;  // counted first: one allocation for the list
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != ',' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == ',')) ++n;
  w.reserve(n);
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == ',') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) w.push_back(cur);
  return w;
}

void cons_printpar(ZernaState& st) {
  // While writing is deferred, the request is only noted; whoever set the deferral has to look at
  // printpar_pending and write the file.
  if (st.cons.printpar_deferred) {
    st.cons.printpar_pending = true;
    return;
  }
  st.currentstatus.IWRITTEN = 1;
  printpar(st);
  st.runfiles.CURPARFILE = st.filenames.PARNEXT;
}

void cons_flush(ZernaState& st) {
  if (st.io.listing.is_open()) st.io.listing.flush();
  if (st.io.check.is_open()) st.io.check.flush();
  if (st.logs.constraints.is_open()) st.logs.constraints.flush();
}

std::string cons_datetime() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
#if defined(_WIN32)
  // The Windows call takes the result first and the time second; the POSIX call below takes them
  // the other way round.
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  // tm_mon counts from 0 and tm_year from 1900, hence the additions. 5 March 2024 at 14:07:09
  // gives "05/03/2024 14:07:09".
  return fio::fmt("(I2.2,'/',I2.2,'/',I4.4,1X,I2.2,':',I2.2,':',I2.2,2X)",
                  {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

std::string cons_line57(const std::string& line) {
  const std::string t = rtrim(line);
  // A minimum width, not a cut: shorter text is filled to 57 characters, and text of 58 or more is
  // returned whole.
  return t.size() < 58 ? ptext::pad(t, 57) : t;
}


}  // namespace zerna
