// Wildcard patterns of the databank's environment strings.
#include "databank/wildcards.h"

#include <algorithm>

#include "Lib/lists.h"
#include "Lib/text.h"

namespace zerna {

namespace {

// Compares a string with a pattern through one forward walk that the three search functions share.
// `setwildcards` fills the two parallel lists in `w`, and `walk` looks up each pattern symbol
// there as it advances. `matchstring` and `findsubstringend` differ only in the result they ask of
// it; `matchsubstring` restarts it at each position, and `removesubstring` repeats that search
// until nothing more is found. Nothing is cached between calls, so new definitions take effect on
// the next match.
constexpr size_t kPatternWidth = 200;

bool is_single(char symbol) { return symbol >= 'a' && symbol <= 'z'; }

// The steps shared by the whole-string match and the covered length. With
// `covered` false the result is 1 (match) or 0 (no match); with it true, the
// covered length or -1.
int walk(const Wildcards& w, std::string_view s, std::string_view p, bool covered) {
  const int ls = static_cast<int>(zlib::trimmed_length(s));
  const int lp = static_cast<int>(std::min(zlib::trimmed_length(p), kPatternWidth));
  if (ls == 0 && lp == 0) return covered ? 0 : 1;
  if (ls == 0 || lp == 0) return covered ? -1 : 0;
  int i = 1, j = 1;
  auto sc = [&](int k) { return s[static_cast<size_t>(k - 1)]; };
  for (;;) {
    if (i > ls) return covered ? i - 1 : 1;
    if (j > lp) return covered ? i - 1 : 0;
    const char pc = p[static_cast<size_t>(j - 1)];
    if (pc == '?') {
      ++i;
      ++j;
      continue;
    }
    if (pc == '*') return covered ? ls : 1;
    bool handled = false;
    for (size_t k = 0; k < w.symbols.size() && !handled; ++k) {
      if (w.symbols[k] != pc) continue;
      const std::vector<std::string>& alts = w.alternatives[k];
      int found = 0;
      // A one-letter alternative is compared here as the letter plus a blank, so "C" takes two
      // characters only where a blank follows it inside the string.
      if (i + 1 <= ls) {
        for (const std::string& a : alts) {
          const char a1 = a.empty() ? ' ' : a[0];
          const char a2 = a.size() > 1 ? a[1] : ' ';
          if (a1 == sc(i) && a2 == sc(i + 1)) {
            found = 2;
            break;
          }
        }
      }
      // Only first characters are compared here, so with y=Cl|Br the string "C_O" gives `found` =
      // 1 for its C.
      if (found == 0) {
        for (const std::string& a : alts) {
          if ((a.empty() ? ' ' : a[0]) == sc(i)) {
            found = 1;
            break;
          }
        }
      }
      if (!is_single(pc)) {
        // Repeating: stay on the symbol while alternatives fit; none
        // fitting finishes it (possibly after zero of them).
        if (found > 0) i += found;
        else ++j;
        handled = true;
      } else if (found > 0) {
        // The symbol is one pattern character, whatever the length of the
        // alternative it took.
        i += found;
        ++j;
        handled = true;
      }
    }
    if (handled) continue;
    // A single wildcard whose alternatives do not fit arrives here unhandled and can still match
    // its own letter. A repeating symbol never does, as it is always handled above.
    if (pc != sc(i)) return covered ? -1 : 0;
    ++i;
    ++j;
  }
}

}  // namespace

void setwildcards(Wildcards& w, std::string_view definition) {
  w.symbols.clear();
  w.alternatives.clear();
  const size_t len = zlib::trimmed_length(definition);
  size_t pos = 0;
  while (pos < len) {
    const size_t semi = definition.substr(0, len).find(';', pos);
    if (semi == std::string_view::npos) break;
    const std::string_view piece = definition.substr(pos, semi - pos);
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos || eq == 0) break;
    zlib::dlist_char words;
    zlib::split_char('|', piece.substr(eq + 1), words);
    std::vector<std::string> alts;
    for (const auto* n = words.head; n; n = n->next) alts.push_back(n->val);
    // The symbol is the one character just before "="; anything earlier in the piece is ignored.
    // Both lists grow together because `walk` uses one index for the two.
    w.symbols.push_back(piece[eq - 1]);
    w.alternatives.push_back(std::move(alts));
    pos = semi + 1;
  }
}

bool matchstring(const Wildcards& w, std::string_view string, std::string_view pattern) {
  return walk(w, string, pattern, false) == 1;
}

int findsubstringend(const Wildcards& w, std::string_view string, std::string_view pattern) {
  return walk(w, string, pattern, true);
}

std::pair<int, int> matchsubstring(const Wildcards& w, std::string_view string, std::string_view pattern) {
  const int ls = static_cast<int>(zlib::trimmed_length(string));
  const bool pblank = zlib::trimmed_length(pattern) == 0;
  if (ls == 0 && pblank) return {0, 0};
  if (ls == 0 || pblank) return {-1, -1};
  for (int s = 1; s <= ls; ++s) {
    const int e = walk(w, string.substr(static_cast<size_t>(s - 1), static_cast<size_t>(ls - s + 1)), pattern, true);
    // A pattern of repeating symbols can cover zero characters, which does not count as a hit. The
    // positive length also lets `removesubstring` shorten the text on each turn and so come to an
    // end.
    if (e > 0) return {s, s + e - 1};
  }
  return {-1, -1};
}

void removesubstring(const Wildcards& w, std::string& string, std::string_view pattern) {
  for (;;) {
    const auto [s, e] = matchsubstring(w, string, pattern);
    if (s <= 0 || e <= 0) return;
    const size_t width = string.size();
    string.erase(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1));
    string.resize(width, ' ');
  }
}

}  // namespace zerna
