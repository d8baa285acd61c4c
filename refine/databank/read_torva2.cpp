// The multipole databank reader: counts the types of the file, then reads
// each ATOM entry and its record lines into `torva2`, warning on every line
// it cannot read.
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "core/run_inputs.h"
#include "databank/databank.h"
#include "restraints/line_values.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Input lines are cut to this length before they are parsed, so words beyond column 200 are not
// seen and a longer list ends there like a short line.
constexpr size_t kLineWidth = 200;
constexpr double kLargestKappa = 100.0;

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

// One text word into a field of width w (first w characters kept).
bool take(fio::ListReader& r, std::string& field, size_t w) {
  // The word goes through a local string, so a failed read leaves the field as it was, still blank
  // in a fresh entry.
  std::string word;
  if (!(r >> word)) return false;
  field = zlib::fit_width(word, w);
  return true;
}

// A logical item: optional ".", then T or F (either case).
bool take_logical(fio::ListReader& r, bool& v) {
  std::string word;
  if (!(r >> word)) return false;
  // With ".TRUE." the letter tested is at index 1, with "false" at index 0. A lone "." gives k = 1
  // on a word of length 1 and is refused before word[k] is read.
  size_t k = !word.empty() && word[0] == '.' ? 1 : 0;
  if (k >= word.size()) return false;
  const char c = word[k];
  if (c == 'T' || c == 't') v = true;
  else if (c == 'F' || c == 'f') v = false;
  else return false;
  return true;
}

// The two blanks belong to the mark. compare() stops at the line's end, so an empty or shorter
// line simply differs. The count in read_torva2 and the loops of Reader share this test, which
// keeps their entry numbers in step.
bool starts_entry(const std::string& line) { return line.compare(0, 6, "ATOM  ") == 0; }

class Reader {
 public:
  Reader(ZernaState& st, std::string path, std::vector<std::string> lines)
      : st_(st), path_(std::move(path)), lines_(std::move(lines)) {}

  void run(Torva2& bank) {
    size_t next = 0;
    for (int i = 1; i <= bank.natypes; ++i) {
      // Search: the next line that begins an entry.
      while (next < lines_.size() && !starts_entry(lines_[next])) ++next;
      if (next >= lines_.size()) return;
      // init_torva2 must have sized dbank to natypes before this. The reference stays good because
      // the vector is not resized during the reading.
      AtypeRecord& e = bank.dbank[static_cast<size_t>(i - 1)];
      lineno_ = static_cast<int>(next) + 1;
      atom_line(e, lines_[next]);
      e.atype_index = i;
      ++next;
      // Record lines up to the next entry or an unknown keyword.
      while (next < lines_.size()) {
        const std::string& line = lines_[next];
        // `next` is not advanced here, so the search of the next round stops at once on this same
        // ATOM line.
        if (starts_entry(line)) break;
        ++next;
        lineno_ = static_cast<int>(next);
        // A blank or comment-only line inside an entry is passed over, so
        // that the population lines after it still belong to the entry.
        if (zlib::is_blank_text(line)) continue;
        // The unknown line is already consumed; whatever follows it up to the next ATOM line is
        // passed over by the search above.
        if (!record(e, line)) break;
      }
    }
  }

 private:
  // One number of a record. A line that ends before it keeps the reader's
  // short-line handling (false, a warning); a word that is no number, or a
  // number that is not finite or not possible for its field, is a damaged
  // bank and ends the run with the file and the line.
  template <class T>
  bool num(fio::ListReader& r, T& v, const char* field, const std::string& line, double lo = -kLargestInput,
           double hi = kLargestInput) {
    // The end of the line is tested before the read, so that a missing number returns false and
    // only a word that is there but unreadable reaches errorw.
    if (!r || r.at_end()) return false;
    if (!(r >> v))
      errorw(st_, 0, "DATABANK LINE CANNOT BE READ : " + std::string(field) + " is not a number",
             "file: " + path_ + "   line " + std::to_string(lineno_) + " : " + rtrim(line),
             "correct the line or remove the entry from the databank");
    check_number(st_, static_cast<double>(v), lo, hi, NumberSource{path_, lineno_, line}, field);
    return true;
  }
  bool nums(fio::ListReader& r, float* v, size_t n, const char* field, const std::string& line,
            double lo = -kLargestInput, double hi = kLargestInput) {
    // Stops at the first missing number: the values already read stay in v, and the rest keep what
    // they held, for example the default uncertainties.
    for (size_t k = 0; k < n; ++k)
      if (!num(r, v[k], field, line, lo, hi)) return false;
    return true;
  }

  void warn(const std::string& text, const std::string& line) { warning(st_, UNIT_CHECK, "", text, rtrim(line)); }
  void warn_code(const std::string& code, const std::string& text, const std::string& line) {
    warning(st_, UNIT_CHECK, code, text, rtrim(line));
  }

  void atom_line(AtypeRecord& e, const std::string& line) {
    fio::ListReader r(line);
    std::string kw, discard;
    // The chain reads ten words in fixed order and stops at the first one missing, so later fields
    // keep their blanks. The last word is dropped but has to be there: a line that ends after the
    // environment string is warned about although its fields are filled.
    const bool ok = (r >> kw) && take(r, e.atype_name, 10) && take(r, e.chemat, 2) && take(r, e.axes, 3) &&
                    take(r, e.ax, 2) && take(r, e.ay, 2) && take(r, e.az, 2) && take(r, e.firstshell, 8) &&
                    take(r, e.dfs_string, 60) && (r >> discard);
    if (!ok) warn("!!! WARNING cannot read ATOM line:", line);
  }

  // Number of angles of an entry with its present bond count.
  static size_t angle_count(const AtypeRecord& e) {
    // A count of -1 (not given) is taken as 0. Four bonds give 4*3/2 = 6 angles and one bond gives
    // 0, except for the two virtual atom types, which list one.
    const int n = std::max(e.nbond, 0);
    if (n == 1 && (e.chemat == "Q " || e.chemat == "Lp")) return 1;
    return static_cast<size_t>(n * (n - 1) / 2);
  }

  // One record line; false when its keyword ends the entry.
  bool record(AtypeRecord& e, const std::string& line) {
    // The keyword has to stand alone in the first eight columns: "DIST    " gives DIST, while
    // "DIST C-C" matches no branch and ends the entry.
    const std::string key = rtrim(line.substr(0, 8));
    fio::ListReader r(line);
    std::string kw;
    r >> kw;
    if (key == "NBOND") {
      const int before = e.nbond;
      // Takes the caption words between the values and is overwritten each time; the values
      // themselves are words 2, 4, 6 and 8 of the line.
      std::string label;
      if (!(num(r, e.nbond, "NBOND bond count", line, 0.0, 1000.0) && (r >> label) && take(r, e.cycl, 4) &&
            (r >> label) && take(r, e.chiv, 5) && (r >> label) && take(r, e.chir, 1)))
        warn("!!! WARNING cannot read NBOND line:", line);
      // Tables already made keep their size: the comparisons never read
      // beyond them.
      if ((e.has_dist || e.has_angl) && e.nbond != before)
        warn("!!! WARNING NBOND line after the DIST or ANGL line: the tables keep their size:", line);
    } else if (key == "SYMPLM") {
      if (!take(r, e.symplm, 4)) warn("!!! WARNING cannot read SYMPLM line:", line);
    } else if (key == "DIST") {
      if (e.has_dist) warn("!!! WARNING second DIST line of one entry replaces the first:", line);
      // The table size comes from NBOND, so that line must come first: without it nbond is -1 and
      // n is 0. After a short line the unread pairs keep blank names and 0.0.
      const size_t n = static_cast<size_t>(std::max(e.nbond, 0));
      e.dist_names.assign(n, std::string(5, ' '));
      e.dist_values.assign(n, 0.0f);
      bool ok = true;
      for (size_t k = 0; k < n && ok; ++k)
        ok = take(r, e.dist_names[k], 5) && num(r, e.dist_values[k], "DIST distance", line, 0.0, kLargestTargetDistance);
      // The second copy is read from the same words: the file lists the
      // pairs in the order the comparison pairs them.
      e.dist_names_sorted = e.dist_names;
      e.dist_values_sorted = e.dist_values;
      if (!ok) warn("!!! WARNING cannot read DIST line:", line);
      // Default for each distance until a DIST_ESD line replaces it; a second DIST line puts the
      // default back.
      e.dist_esd.assign(n, 0.05f);
      // Set after a short line too: the tables have their full size by now, so a DIST_ESD line can
      // be read into them.
      e.has_dist = true;
    } else if (key == "DIST_ESD") {
      if (!e.has_dist) {
        warn("!!! WARNING DIST_ESD line before the DIST line of its entry, not used:", line);
      } else if (!nums(r, e.dist_esd.data(), e.dist_esd.size(), "DIST_ESD uncertainty", line, 0.0)) {
        warn("!!! WARNING cannot read DIST_ESD line:", line);
      }
    } else if (key == "ANGL") {
      if (e.has_angl) warn("!!! WARNING second ANGL line of one entry replaces the first:", line);
      const size_t n = angle_count(e);
      e.angl_names.assign(n, std::string(8, ' '));
      e.angl_values.assign(n, 0.0f);
      bool ok = true;
      for (size_t k = 0; k < n && ok; ++k)
        ok = take(r, e.angl_names[k], 8) && num(r, e.angl_values[k], "ANGL angle", line, 0.0, 180.0);
      if (!ok) warn("!!! WARNING cannot read ANGL line:", line);
      e.angl_esd.assign(n, 1.0f);
      e.has_angl = true;
    } else if (key == "ANGL_ESD") {
      if (!e.has_angl) {
        warn("!!! WARNING ANGL_ESD line before the ANGL line of its entry, not used:", line);
      } else if (!nums(r, e.angl_esd.data(), e.angl_esd.size(), "ANGL_ESD uncertainty", line, 0.0)) {
        warn("!!! WARNING cannot read ANGL_ESD line:", line);
      }
    } else if (key == "KMD") {
      // The long form is tried first: two kappas, Pval and the four populations plm[0] to plm[3].
      e.level = "DIP";
      if (!(num(r, e.kp1, "KMD kappa", line, 0.0, kLargestKappa) &&
            num(r, e.kp2, "KMD kappa'", line, 0.0, kLargestKappa) && num(r, e.pval, "KMD Pval", line) &&
            nums(r, e.plm.data(), 4, "KMD population", line))) {
        // Fewer than seven numbers: r is used up, so a second reader starts the line again and
        // takes the three required ones. Populations read before the line ended stay in plm.
        e.level = "MON";
        fio::ListReader r3(line);
        if (!((r3 >> kw) && num(r3, e.kp1, "KMD kappa", line, 0.0, kLargestKappa) &&
              num(r3, e.kp2, "KMD kappa'", line, 0.0, kLargestKappa) && num(r3, e.pval, "KMD Pval", line)))
          warn_code("!!! WARNING: cannot read KMD line:", "expecting at least KMD KP1 KP2 Pval", line);
      }
    } else if (key == "KMD_ESD") {
      // The short form is tried again only at level MON, which the KMD line sets, so this line
      // belongs after KMD and before QUA, which changes the level.
      if (!(num(r, e.kp1_esd, "KMD_ESD uncertainty", line, 0.0) &&
            num(r, e.kp2_esd, "KMD_ESD uncertainty", line, 0.0) && num(r, e.pval_esd, "KMD_ESD uncertainty", line, 0.0) &&
            nums(r, e.plm_esd.data(), 4, "KMD_ESD uncertainty", line, 0.0))) {
        if (e.level == "DIP") {
          warn("!!! WARNING cannot read KMD_ESD line:", line);
        } else if (e.level == "MON") {
          fio::ListReader r3(line);
          if (!((r3 >> kw) && num(r3, e.kp1_esd, "KMD_ESD uncertainty", line, 0.0) &&
                num(r3, e.kp2_esd, "KMD_ESD uncertainty", line, 0.0) &&
                num(r3, e.pval_esd, "KMD_ESD uncertainty", line, 0.0)))
            warn_code("KMD_ESD KP1 KP2 Pval", "!!! WARNING cannot read KMD_ESD line:", line);
        }
      }
    } else if (key == "QUA" || key == "OCT" || key == "HEX") {
      // Order l starts at l*l and has 2l+1 terms: QUA fills 4 to 8, OCT 9 to 15 and HEX 16 to 24,
      // the last of the 25 elements.
      const size_t from = key == "QUA" ? 4 : key == "OCT" ? 9 : 16;
      const size_t n = key == "QUA" ? 5 : key == "OCT" ? 7 : 9;
      // The last population line decides the level, so the lines have to run upward from KMD to
      // HEX for it to be the highest.
      e.level = key;
      if (!nums(r, e.plm.data() + from, n, "multipole population", line))
        warn("!!! WARNING cannot read " + key + " line:", line);
    } else if (key == "QUA_ESD" || key == "OCT_ESD" || key == "HEX_ESD") {
      // The same slots as for the values, so plm_esd[k] belongs to plm[k]. The level is not
      // changed here.
      const std::string lev = key.substr(0, 3);
      const size_t from = lev == "QUA" ? 4 : lev == "OCT" ? 9 : 16;
      const size_t n = lev == "QUA" ? 5 : lev == "OCT" ? 7 : 9;
      if (!nums(r, e.plm_esd.data() + from, n, "population uncertainty", line, 0.0))
        warn("!!! WARNING cannot read " + key + " line:", line);
    } else if (key == "WILDCARD") {
      // The keyword fills eight columns and one more separates it, so the definitions start at
      // index 9. The cut to 100 comes before the blanks are removed, so blanks count towards it.
      std::string w = zlib::fit_width(line.size() > 9 ? std::string_view(line).substr(9) : std::string_view(), 100);
      zlib::blankremove(w);
      e.wildcard = w;
    } else if (key == "TEXT") {
      std::string t = line.size() > 5 ? line.substr(5) : std::string();
      const size_t b = t.find_first_not_of(' ');
      e.info = zlib::fit_width(b == std::string::npos ? std::string() : t.substr(b), 200);
    } else if (key == "SCORE") {
      if (!take_logical(r, e.score)) warn("!!! WARNING cannot read SCORE line:", line);
    } else {
      return false;
    }
    return true;
  }

  ZernaState& st_;
  std::string path_;
  std::vector<std::string> lines_;
  int lineno_ = 0;  // line of the file being read
};

}  // namespace

void init_torva2(Torva2& bank, int natypes) {
  bank.natypes = natypes;
  bank.dbank.assign(static_cast<size_t>(std::max(natypes, 0)), AtypeRecord());
  bank.kappaTable.assign(static_cast<size_t>(std::max(natypes, 0)), 0);
}

void read_torva2(ZernaState& st) {
  const std::string name = rtrim(zlib::fit_width(st.filenames.TORVA2, 299));
  // For an all-blank name find_first_not_of gives npos; std::min turns that into the length, so
  // substr returns an empty text instead of throwing.
  const std::string given = std::string(zlib::trim_right(name.substr(std::min(name.find_first_not_of(' '), name.size()))));
  lst(st, " Reading TORVA2 database file : " + given);
  chk(st, " Started   read_TORVA2 subroutine");
  std::string path = given;
  std::unique_ptr<std::istream> file = open_input(st, path);
  // DIR is joined without a separator and so has to bring its own. path keeps the name tried last,
  // which note_input and the messages of Reader then use.
  if (!*file) file = open_input(st, path = rtrim(st.filenames.DIR) + given);
  // Bound only now, because the second open_input replaces the stream that `file` owns.
  std::istream& in = *file;
  if (!in) errorw(st, 0, " Can not open databank file:", given);
  note_input(st, "databank", path);

  chk(st, " Following lines will be interpreted:");
  std::vector<std::string> lines;
  int count = 0;
  std::string raw;
  while (std::getline(in, raw)) {
    if (raw.size() > kLineWidth) raw.resize(kLineWidth);
    zlib::charemoveleft(raw);
    chk(st, " " + rtrim(raw));
    if (starts_entry(raw)) ++count;
    lines.push_back(std::move(raw));
  }
  lst(st, fio::free_line({"number of atom types found in databank:", count}));
  Torva2& bank = st.torva2;
  if (count == 0) {
    warning(st, UNIT_CHECK, "", "!!! WARNING zero atom types were found in the file", given);
    warning(st, UNIT_CHECK, "", "!!! WARNING the TORVA2 dababase will not be loaded");
    // Leaves before init_torva2, so a bank loaded earlier stays in place with its flags.
    return;
  }
  chk(st, " Number of atom-types found:  " + fio::fmt_i(count, 5));
  init_torva2(bank, count);
  Reader(st, path, std::move(lines)).run(bank);
  chk(st, " Finished   read_TORVA2 subroutine");
  // Both flags are set after run() has returned, so a reading that ends early does not mark the
  // bank as loaded.
  st.runstatus.IBANKREAD = 1;
  bank.bank_loaded = 1;
}

}  // namespace zerna
