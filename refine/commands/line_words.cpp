// Words of SELE, REFI and HKLI lines that their readers do not take.
#include "commands/line_words.h"

#include <algorithm>
#include <cctype>

#include "commands/cmd_text.h"
#include "commands/dispatcher.h"
#include "core/errors.h"

namespace zerna {

using namespace cmdtext;

namespace {

bool one_of(const std::string& w, std::initializer_list<const char*> list) {
  for (const char* k : list)
    if (w == k) return true;
  return false;
}

// A word of a SELE group as the selection reads it: parameter words by
// their first three characters, atom words by three (or two) of six.
bool sele_word_read(std::string w) {
  if (w == "+") return true;
  // An opening brace may be glued to the first word, so "{XYZ" is tested as "XYZ"; a brace
  // standing alone counts as not read.
  if (w[0] == '{') w = w.substr(1);
  if (w.empty()) return false;
  w = head(w, 6);
  // Only the leading characters decide, so "UIJ11" passes as "UIJ", but "X1" does not pass as "X".
  const std::string c3 = rtrim(head(w, 3)), c2 = head(w, 2);
  if (one_of(c3, {"SCA", "FMU", "BOV", "UOV", "SWA", "SOL", "SW1", "SW2", "EXT", "KAP", "KP1", "KP2", "ANH",
                  "XYZ", "X",   "Y",   "Z",   "XY",  "XZ",  "YZ",  "UIJ", "OCC", "VAL", "P00", "PLM", "MNZ",
                  "DIP", "DPH", "QUA", "QZ2", "OCT", "HEX", "32P", "NOZ"}))
    return true;
  if (c3.size() == 3 && c3[0] == 'S' && c3[1] == 'C' && c3[2] >= '1' && c3[2] <= '9') return true;
  if (one_of(c3, {"HYD", "VIR", "HYV", "NOH", "NOV", "DIS", "NDI", "NOD", "NOW", "WAT", "HOH", "ANI", "ISO"}))
    return true;
  // The two-character forms carry their own ending: "B>2.5" passes through "B>". CHEM has to match
  // as a whole word.
  return one_of(c2, {"NO", "ON", "B>", "B<"}) || w == "CHEM";
}

// At most this many words of a SELE group are read.
constexpr size_t kSeleGroupWords = 30;
// A REFI line is read to this column.
constexpr size_t kRefiColumns = 80;

bool is_number(const std::string& w) {
  float v = 0.0f;
  return parse_float(w, v);
}

}  // namespace

// Runs of separators give no empty words: " a, b" split at blanks and commas yields "a" at 1 and
// "b" at 4. The last word ends at the end of the line.
std::vector<PlacedWord> placed_words(const std::string& line, const char* separators) {
  std::vector<PlacedWord> w;
  size_t i = 0;
  while ((i = line.find_first_not_of(separators, i)) != std::string::npos) {
    const size_t e = std::min(line.find_first_of(separators, i), line.size());
    w.push_back({line.substr(i, e - i), i});
    i = e;
  }
  return w;
}

std::vector<std::string> sele_words_not_read(const std::string& line) {
  std::string t = line;
  if (upper(head(t, 4)) == "SELE") t = t.size() > 5 ? t.substr(5) : std::string();
  t = trim(head(t, 199));
  if (upper(head(t, 4)) == "FILE") return {};
  std::vector<std::string> out;
  // Groups are joined by " +", as the selection splits them.
  std::string rest = t;
  while (true) {
    const size_t k = rest.find(" +");
    const std::string group = k == std::string::npos ? rest : rest.substr(0, k);
    const std::vector<PlacedWord> w = placed_words(group, " ,");
    for (size_t i = 0; i < w.size(); ++i) {
      if (i >= kSeleGroupWords) {
        out.push_back(w[i].text);
        continue;
      }
      if (sele_word_read(w[i].text)) {
        // The word after CHEM is skipped untested, but only within the group limit: with CHEM as
        // the 30th word, its type is the 31st and is reported.
        if (w[i].text == "CHEM" && i + 1 < w.size() && i + 1 < kSeleGroupWords) ++i;  // its type
        continue;
      }
      out.push_back(w[i].text);
    }
    if (k == std::string::npos) break;
    // Dropping just the blank leaves the "+" at the front, so the same joint is not found again
    // and the loop ends. That "+" then counts as a word of the next group.
    rest = rest.substr(k + 1);
  }
  return out;
}

// Words are matched in an upper-case copy but returned from the original line by their start, so
// the user sees them as typed.
std::vector<std::string> refi_words_not_read(const std::string& line) {
  const std::string u = upper(line);
  const std::vector<PlacedWord> w = placed_words(u, " ,");
  std::vector<std::string> out;
  if (w.size() < 2) return out;
  // A second word starting with ALL or DENS selects another keyword set, lifts the column limit
  // and starts the scan one word later.
  const bool staged = w[1].text.compare(0, 3, "ALL") == 0 || w[1].text.compare(0, 4, "DENS") == 0;
  // Keywords that a number follows, glued to them or not (LS5, LS 5).
  static const std::vector<std::string> kStaged = {"CONV", "DAMP"}, kCycles = {"LS", "CG", "DAMP", "SPARSE", "CONV"};
  const std::vector<std::string>& numbered = staged ? kStaged : kCycles;
  bool number_may_follow = staged;  // REFI ALL n
  for (size_t i = staged ? 2 : 1; i < w.size(); ++i) {
    const std::string& x = w[i].text;
    // The whole word must fit: two characters starting at offset 78 end at 80 and are read, three
    // are not.
    const bool past = !staged && w[i].start + x.size() > kRefiColumns;
    bool read = false;
    if (!past) {
      if (number_may_follow && is_number(x)) {
        number_may_follow = false;
        continue;
      }
      // Only the word directly after a keyword may be its number, and only one: in "LS 5 6" the 6
      // is reported.
      number_may_follow = false;
      for (const std::string& key : numbered) {
        if (x == key) read = number_may_follow = true;
        else if (x.compare(0, key.size(), key) == 0 && is_number(x.substr(key.size()))) read = true;
      }
      if (!read)
        read = staged ? one_of(x, {"NOHO", "BLOD"})
                      : one_of(x, {"LAST", "DIAG", "BLOD"}) || x.compare(0, 3, "SPH") == 0 ||
                            x.compare(0, 4, "GAUS") == 0;
    }
    if (!read) out.push_back(line.substr(w[i].start, x.size()));
  }
  return out;
}

char reflection_quantity(const std::string& word) {
  // The cast keeps toupper defined for characters with negative values; an empty word falls
  // through to 0.
  const char c = word.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  if (c == 'I' || c == 'Y') return 'I';
  return c == 'F' ? 'F' : 0;
}

void check_reflection_quantity(ZernaState& st, const std::string& word, const std::string& where) {
  if (reflection_quantity(word) != 0) return;
  errorw(st, 0, "HKLI " + word + " : NO REFLECTION QUANTITY OF THAT LETTER", where,
         "expecting I (intensities F^2, also Y) or F (amplitudes), as in HKLI I or HKLI F FORMAT (3I4,2F8.2)");
}

void warn_words_not_read(ZernaState& st, const std::string& line, const std::string& where) {
  const std::string key = upper(head(line, 4));
  // Every key other than SELE is treated as a REFI line, so callers should pass only these two.
  const std::vector<std::string> lost = key == "SELE" ? sele_words_not_read(line) : refi_words_not_read(line);
  if (lost.empty()) return;
  std::string names;
  for (const std::string& w : lost) names += " " + w;
  const std::string what = " " + key + ": words not understood, left out:" + names;
  for (int unit : {UNIT_LISTING, UNIT_CONSOLE}) warning(st, unit, "", what, " " + where);
}

}  // namespace zerna
