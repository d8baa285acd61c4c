// The constraints file as the kind passes read it: the opening for one
// reading pass, the line grammar every pass shares (cleaning, the
// six-character keyword, the end words), the constraints log, and the small
// helpers of the passes' reports.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "constraints/cons_records.h"

namespace zerna {

struct ZernaState;
class PackedLines;

// Prepares one reading pass: true (and cons_found 1) when the declared file
// is readable. `caller` names the pass in the messages. A pass without a
// declared file writes its notice (on the listing once per run).
bool opencons(ZernaState& st, const std::string& caller);

// Opens the constraints log "CONSTRAIN.log" when it is not open yet (an
// existing log is written again from its start).
void openconslog(ZernaState& st);

// One line on the constraints log (nothing when the log is not open).
void clog(ZernaState& st, const std::string& line);

// One reading pass over the constraints file.
class ConsPass {
 public:
  // Which end words end this pass (STOP, EXIT and FINISH always do).
  enum class End { no_end, with_end };

  // Opens the file through opencons. `width`: characters of a line that
  // are seen (400; 132 for the FIX passes). The pass's readers share one
  // index of the atoms (no pass renames or adds one), unless a run already
  // holds one.
  ConsPass(ZernaState& st, const std::string& caller, End ends, size_t width = 400);
  ~ConsPass();
  ConsPass(const ConsPass&) = delete;
  ConsPass& operator=(const ConsPass&) = delete;
  bool found() const { return found_; }
  // The next line that is not blank: cleaned (tabs and the like blanked,
  // left-justified, the comment from "!" on removed, trailing blanks
  // removed) and its keyword (first six characters, blank-padded, upper
  // case unless `as_written`). False at the end of the file or at an end
  // word.
  bool next(std::string& line, std::string& key, bool as_written = false);
  void close() {
    in_.reset();
    held_ = nullptr;
  }

 private:
  ZernaState& st_;
  std::unique_ptr<std::istream> in_;
  std::string file_;  // the file's name, as the value checks quote it
  std::string raw_;   // the line as read (its buffer reused)
  const PackedLines* held_ = nullptr;  // cleaned lines of the file applied whole
  int lineno_ = 0;  // lines read so far (the value checks name the line)
  bool found_ = false;
  bool own_index_ = false;
  End ends_;
  size_t width_;
};

// The line just read by a pass sets `what` ("the Pval of 1 MOL C4") in the
// manner `how`. The first line of the file that sets it is kept; a later
// line setting it in another way stops the run, naming both lines. Lines
// that say the same are allowed.
void cons_claim(ZernaState& st, const std::string& what, const std::string& how);
// The line just read takes the value of `what` as the reference of what it
// sets (the carrier of an opposite Pval, the two atoms of a mean tensor).
void cons_claim_reference(ZernaState& st, const std::string& what);
// As cons_claim, for a parameter that follows a reference. An earlier line
// that took `what` as its reference used the value before this line sets
// it, so its own constraint is lost: the run stops, naming both lines.
void cons_claim_rider(ZernaState& st, const std::string& what, const std::string& how);
// The line that set `what` first (nullptr when none did).
const ConsState::Claim* cons_claim_of(const ZernaState& st, const std::string& what);
// Stops the run: `what` is set by `earlier` and by the line just read.
[[noreturn]] void cons_conflict(ZernaState& st, const std::string& what, const ConsState::Claim& earlier);
// What the valence equivalences of an atom claim: every such line agrees
// with the others (they merge groups).
std::string cons_pval_equiv(const ZernaState& st, int atom);
// The same for the multipole equivalences.
std::string cons_plm_equiv(const ZernaState& st, int atom);
// Stops the run: the line just read sets `what`, which an equivalence tie
// (`tie`, as cons_pval_equiv names it) makes follow atom `ref`. The line of
// the tie is named when one made it; `kind` is "valence" or "multipole".
[[noreturn]] void cons_tied_conflict(ZernaState& st, const std::string& what, const std::string& tie, int ref,
                                     const char* kind);
// An atom's label as the claims name it ("1 MOL C4").
std::string cons_label(const ZernaState& st, int atom);

// Keyword of a cleaned line: its first six characters, blank-padded.
std::string cons_key(const std::string& line, bool upper = true);
// The same into `key` (its buffer reused).
void cons_key_into(const std::string& line, bool upper, std::string& key);

// Short name of the constraints file (without folder), as the messages
// quote it.
std::string consfile_short(const ZernaState& st);

// "constraints file does not exist: " with the short name, on the listing,
// when a constraints file was declared.
void cons_not_found_notice(ZernaState& st);

// The model changed outside a refinement: marked as changed, copied into
// the parameter vector, the structure-factor state lowered and a new
// version of the parameter file written.
void cons_model_changed(ZernaState& st, bool write_file = true);

// Summary of an equivalence pass: the reading line (listing when ireport
// is 1, else check file), the heading pair and the two counts on the
// listing when `to_listing`, and the counts on the check file.
struct EquivSummary {
  const char* reading;
  const char* head1;
  const char* head2;
  const char* lines_text;
};
void cons_equiv_summary(ZernaState& st, const EquivSummary& s, int ireport, bool to_listing, int nlines, int neff);

// Atom set of a constraint line after its keyword: the pair and
// residue-first forms, else the equivalence-list forms (st.atomread).
void cons_read_set(ZernaState& st, const std::string& line);

// A line skipped because the atoms it names are not in the model: the
// listing (counted for the end-of-run summary) and the log say so, once a
// line a run.
void cons_no_atom(ZernaState& st, const std::string& line);
// A line of which the set reading just made found some atoms and not
// others: told the same way, naming the atoms not found; the line is
// applied to those found. `ties` is set for a line that ties its atoms to
// the first one: with one atom found it acts on nothing, and says so.
void cons_some_atoms(ZernaState& st, const std::string& line, bool ties = false);
// The same for the atoms not found by the last plain reading
// (atomread.missing), `found` atoms being left; true when the line was
// told now.
bool cons_missing_atoms(ZernaState& st, const std::string& line, bool ties = false, int found = 0);
// True the first time a run asks about this line of the constraints file:
// the messages about its atoms are given once, though every pass reads it.
bool cons_first_telling(ZernaState& st, const std::string& line);

// Words of a line, separated by blanks or commas (list-directed reading).
std::vector<std::string> cons_words(const std::string& line);

// A new version of the parameter file (printpar), which becomes the
// current one.
void cons_printpar(ZernaState& st);

// Listing, check file and constraints log flushed.
void cons_flush(ZernaState& st);

// Date and time, day/month/year hour:minute:second (23 characters).
std::string cons_datetime();

// 57-character check-file head of a line (A57), or the whole trimmed line
// when it is longer.
std::string cons_line57(const std::string& line);

}  // namespace zerna
