// Operators of an imported structure and the SYMM section written for Zerna.
#include "model/symmetry_ops.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace zimport {

namespace {

// Translations are whole numbers of 1/kDen of a cell edge, reduced to 0..kDen-1 by mod_den.
// Operators are compared entry by entry, so code that builds or shifts a translation has to reduce
// it again, or two forms of one operator stop matching.
constexpr int kDen = zlib::kSymTransDen;
// The % operator keeps the sign of a negative number, hence the second step: -3 gives -3, then 9,
// so -1/4 becomes 3/4.
int mod_den(int t) { return ((t % kDen) + kDen) % kDen; }

bool is_rot_identity(const SymOp& o) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (o.r[i][j] != (i == j ? 1 : 0)) return false;
  return true;
}

// One component "1/2-x+y" into row r and translation t (twelfths).
bool parse_component(std::string s, std::array<int, 3>& row, int& t, std::string& why) {
  // Terms are summed into the row and into tr, so their order is free. "1/2-x+y" adds 0.5 to tr,
  // then -1 to the x entry and +1 to the y entry, which ends as row {-1, 1, 0} and t = 6.
  row = {0, 0, 0};
  double tr = 0.0;
  size_t i = 0;
  bool any = false;
  while (i < s.size()) {
    int sign = 1;
    // A run of signs multiplies out, so "--x" counts as +x. A sign at the very end of the text has
    // nothing to act on and is refused just below.
    while (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      if (s[i] == '-') sign = -sign;
      ++i;
    }
    if (i >= s.size()) {
      why = "sign without a term";
      return false;
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    if (c == 'x' || c == 'y' || c == 'z') {
      row[static_cast<size_t>(c - 'x')] += sign;
      ++i;
      any = true;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      size_t j = i;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      double v = std::atof(s.substr(i, j - i).c_str());
      if (j < s.size() && s[j] == '/') {
        size_t k = j + 1;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
        if (k == j + 1) {
          why = "fraction without a denominator";
          return false;
        }
        const double d = std::atof(s.substr(j + 1, k - j - 1).c_str());
        if (d == 0.0) {
          why = "fraction with denominator 0";
          return false;
        }
        v /= d;
        // Moves past the denominator first, so that the letter test below looks at what follows
        // the whole fraction and refuses "1/2x" as it does "2x".
        j = k;
      }
      // A coefficient in front of a coordinate ("2x") is not an operator of
      // a crystal's group written this way: refuse it.
      if (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) {
        why = "coefficient before a coordinate";
        return false;
      }
      tr += sign * v;
      i = j;
      continue;
    }
    why = std::string("unexpected character '") + s[i] + "'";
    return false;
  }
  // A pure number would leave a row of zeros, which no invertible rotation can have; refusing it
  // here gives a more exact message than the determinant test would.
  if (!any) {
    why = "component without x, y or z";
    return false;
  }
  const double tw = tr * kDen;
  // Written as a negated "less than" so that NaN fails as well as infinity and huge sums;
  // std::lround below needs a value that fits a long.
  if (!(std::fabs(tw) < 1e6)) {
    why = "translation out of range";
    return false;
  }
  const long r = std::lround(tw);
  // The tolerance, counted in twelfths, lets rounded decimals through: 0.3333 gives 3.9996 and is
  // taken as 4, while 0.333 gives 3.996 and is refused.
  if (std::fabs(tw - static_cast<double>(r)) > 1e-3) {
    why = "translation is not a multiple of 1/12";
    return false;
  }
  // Whole cells are dropped here, so "x+3/2" and "x+1/2" give the same operator.
  t = mod_den(static_cast<int>(r % kDen));
  return true;
}

// Expects t already reduced to 0..kDen-1. Zero gives an empty string, so that card_text can start
// with the coordinate letter instead.
std::string fraction(int t) {
  if (t == 0) return "";
  int n = t, d = kDen;
  // Common factors are divided out of both numbers, larger ones first: 8/12 loses a factor 4 and
  // becomes 2/3, 10/12 loses a factor 2 and becomes 5/6.
  for (int g : {6, 4, 3, 2})
    while (n % g == 0 && d % g == 0) {
      n /= g;
      d /= g;
    }
  return std::to_string(n) + "/" + std::to_string(d);
}

}  // namespace

// Strips blanks and quotes, cuts the text at its commas and hands each piece to parse_component,
// which fills the matching row and translation. On failure op may be partly filled, so callers
// should use it only when the result is true.
bool parse_triplet(const std::string& text, SymOp& op, std::string& why) {
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\'' && c != '"') s += c;
  std::vector<std::string> parts;
  size_t a = 0;
  // The piece after the last comma is stored even when empty, so a trailing comma makes a fourth
  // part and the count test refuses the text.
  for (;;) {
    const size_t b = s.find(',', a);
    parts.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  if (parts.size() != 3) {
    why = "expecting three components separated by commas";
    return false;
  }
  op = SymOp{};
  for (size_t i = 0; i < 3; ++i)
    if (!parse_component(parts[i], op.r[i], op.t[i], why)) return false;
  long det = static_cast<long>(op.r[0][0]) * (op.r[1][1] * op.r[2][2] - op.r[1][2] * op.r[2][1]) -
             static_cast<long>(op.r[0][1]) * (op.r[1][0] * op.r[2][2] - op.r[1][2] * op.r[2][0]) +
             static_cast<long>(op.r[0][2]) * (op.r[1][0] * op.r[2][1] - op.r[1][1] * op.r[2][0]);
  // An integer matrix has an integer inverse exactly when its determinant is 1 or -1. "x,x,z"
  // parses row by row but has determinant 0 and stops here.
  if (det != 1 && det != -1) {
    why = "the rotation part is not invertible by an integer matrix";
    return false;
  }
  return true;
}

namespace {

std::vector<std::string> blank_words(const std::string& text) {
  std::vector<std::string> w;
  std::string cur;
  // The added blank flushes the last word. Runs of blanks yield no empty words, which lets callers
  // read the first character of a word without a test.
  for (char c : text + " ") {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return w;
}

std::string upper_text(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

// Works in a fixed order: split off the origin choice, shorten the direction symbols, then look
// for an old name. The old names come last so that a full symbol reaches them too: "C 2/m 2/c
// 21/a" becomes "C m c a", then "C m c e".
std::string short_spelling(const std::string& symbol) {
  const size_t colon = symbol.find(':');
  std::vector<std::string> w = blank_words(symbol.substr(0, colon));
  std::string choice = colon == std::string::npos ? std::string() : upper_text(symbol.substr(colon + 1));
  choice.erase(std::remove(choice.begin(), choice.end(), ' '), choice.end());
  // The origin as a last word: S for the standard origin (choice 1), Z
  // for the centre of symmetry at the origin (choice 2).
  if (colon == std::string::npos && w.size() >= 3 && (upper_text(w.back()) == "S" || upper_text(w.back()) == "Z")) {
    choice = upper_text(w.back());
    w.pop_back();
  }
  if (choice == "S") choice = "1";
  if (choice == "Z") choice = "2";
  // Full symbols ("F 2/d 2/d 2/d", "P 4/n 2/b 2/m", "P 42/n -3 2/m"): each
  // direction keeps its plane, but the principal axis of a tetragonal or
  // hexagonal group keeps its rotation too ("4/n", "63/m"). A monoclinic
  // full symbol ("P 1 21/c 1", two directions of "1") is left as it is.
  // A symbol of one direction ("P 21/c", "I 41/a") is short already.
  const long ones = std::count(w.begin(), w.end(), std::string("1"));
  // In a cubic symbol the 3 stands in the second direction, and the first one then loses its
  // rotation as well: "F 4/m -3 2/m" becomes "F m -3 m".
  const bool cubic = w.size() >= 3 && (w[2] == "-3" || w[2] == "3");
  // Traced on "P 42/n 2/b 2/c": "42/n" is the first direction and starts with 4, so it stays;
  // "2/b" and "2/c" keep what follows the slash, giving "P 42/n b c". Two words equal to "1"
  // switch the loop off.
  for (size_t i = 1; i < w.size() && w.size() >= 3 && ones < 2; ++i) {
    const size_t slash = w[i].find('/');
    if (slash == std::string::npos) continue;
    const bool principal = i == 1 && !cubic && std::string("346").find(w[i][0]) != std::string::npos;
    if (!principal) w[i] = w[i].substr(slash + 1);
  }
  // The names the five groups with a double glide plane had before the
  // letter e.
  static const char* const kOld[][2] = {{"ABM2", "A e m 2"}, {"ABA2", "A e a 2"}, {"CMCA", "C m c e"},
                                        {"CMMA", "C m m e"}, {"CCCA", "C c c e"}};
  std::string joined, squeezed;
  for (const std::string& x : w) {
    joined += (joined.empty() ? "" : " ") + x;
    squeezed += upper_text(x);
  }
  for (const auto& o : kOld)
    if (squeezed == o[0]) joined = o[1];
  // A blank symbol, or one with nothing before its colon, goes back unchanged.
  if (joined.empty()) return symbol;
  return choice.empty() ? joined : joined + ":" + choice;
}

namespace {

// The key on which symbols are compared: both sides must pass through it, since it drops blanks,
// underscores and quotes and ignores case. "P 21/c", "p21/c" and "P_21/c" all become "P21/C".
std::string squeeze(std::string_view t) {
  std::string o;
  for (char c : t)
    if (c != ' ' && c != '_' && c != '\'' && c != '"') o += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return o;
}

// Tries the spellings from strict to loose: the symbol itself, the part before a colon, the
// four-word monoclinic form, then the same form run together. Full symbols of other systems are
// left to table_number, which shortens them and calls this again.
int table_number_as_written(const std::string& symbol) {
  auto find = [&](const std::string& want) {
    // An empty key is refused so that it cannot match a blank table entry.
    if (want.empty()) return 0;
    for (int n = 1; n <= zlib::SpaceGroups::nspg; ++n)
      if (squeeze(std::string(zlib::spacegroups.spacegrp[static_cast<size_t>(n)])) == want) return n;
    return 0;
  };
  if (const int n = find(squeeze(symbol))) return n;
  // A choice after a colon that is the table's own ("I 41/a :2", "R -3:H")
  // names the table's setting.
  const size_t colon = symbol.find(':');
  // The text before the first colon holds no colon itself, so the recursion goes one level deep. A
  // choice that is not the table's own, such as ":1", ends with 0, which leaves ops_from_symbol
  // free to try origin1_number.
  if (colon != std::string::npos) {
    const std::string choice = squeeze(symbol.substr(colon + 1));
    const int n = table_number_as_written(symbol.substr(0, colon));
    const bool rhombohedral = n >= 146 && n <= 167 && squeeze(symbol).front() == 'R';
    if (n > 0 && ((choice == "2" && has_two_origins(n)) || (choice == "H" && rhombohedral))) return n;
    return 0;
  }
  // The full monoclinic symbol with the unique axis b ("P 1 21/c 1", as
  // PDB files write it) is the table's short one ("P 21/c").
  std::vector<std::string> w;
  std::string cur;
  for (char c : symbol + " ") {
    if (c == ' ') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (w.size() == 4 && w[1] == "1" && w[3] == "1") return find(squeeze(w[0] + w[2]));
  // The same written without blanks, or with some ("P121/c1", "C 12/c1"),
  // as the other settings' symbols are matched.
  const std::string sq = squeeze(symbol);
  // "P121/C1" loses its second and last characters and is looked up as "P21/C". The range test
  // then keeps the monoclinic groups, 3 to 15, since a symbol of another system can also have a 1
  // in those two places.
  if (sq.size() >= 4 && std::isalpha(static_cast<unsigned char>(sq[0])) && sq[1] == '1' && sq.back() == '1') {
    const int n = find(sq.substr(0, 1) + sq.substr(2, sq.size() - 3));
    if (n >= 3 && n <= 15) return n;
  }
  return 0;
}

}  // namespace

// The spelling as given has priority; the shortened one is searched only when it differs, so an
// unknown short symbol is not looked up twice.
int table_number(const std::string& symbol) {
  if (const int n = table_number_as_written(symbol)) return n;
  const std::string shortened = short_spelling(symbol);
  return shortened != symbol ? table_number_as_written(shortened) : 0;
}

// short_spelling has already turned a last word S or a choice ":S" into ":1", so one comparison
// covers these forms. The part before the colon must then name a group that has two origins; ":1"
// on any other group gives 0.
int origin1_number(const std::string& written) {
  const std::string symbol = short_spelling(written);
  const size_t colon = symbol.find(':');
  if (colon == std::string::npos || symbol.substr(colon + 1) != "1") return 0;
  const int n = table_number(symbol.substr(0, colon));
  return n > 0 && has_two_origins(n) ? n : 0;
}

// Tries the symbol as written against the whole list before its short spelling, so an exact name
// wins. The result points into the list of zlib::other_settings() and is not the caller's to free.
const zlib::OtherSetting* other_setting_named(const std::string& symbol) {
  for (const std::string& written : {symbol, short_spelling(symbol)}) {
    const std::string want = squeeze(written);
    if (want.empty()) continue;
    for (const zlib::OtherSetting& s : zlib::other_settings()) {
      if (squeeze(s.hm) == want) return &s;
      // A monoclinic symbol with the unique axis b also in short form:
      // "P 21/n" for "P 1 21/n 1".
      const std::vector<std::string> w = blank_words(std::string(s.hm));
      if (w.size() == 4 && w[1] == "1" && w[3] == "1" && squeeze(w[0] + w[2]) == want) return &s;
    }
  }
  return nullptr;
}

// The table's own setting is tried first. A symbol with ":1" fails there and is then built from
// the Hall symbol kept for origin choice 1. Names known only to other_setting_named give an empty
// list here.
std::vector<SymOp> ops_from_symbol(const std::string& symbol) {
  if (const int n = table_number(symbol)) return zlib::ops_from_number(n);
  if (const int n = origin1_number(symbol))
    return zlib::hall_operators(zlib::spacegroups.spacegrp_hall_origin1[static_cast<size_t>(n)]);
  return {};
}

std::vector<SymOp> rhombohedral_ops(const std::vector<SymOp>& hexagonal) {
  // x_hex = M x_rh with 3M below; an operator (R, t) becomes
  // (M^-1 R M, M^-1 t), and the R centrings become whole translations.
  static const int m3[3][3] = {{2, -1, -1}, {1, 1, -2}, {1, 1, 1}};
  // This is M^-1 itself, already whole, while m3 is three times M; minv times m3 is therefore 3 on
  // the diagonal and 0 elsewhere, and each product of the three matrices below carries a factor 3.
  static const int minv[3][3] = {{1, 0, 1}, {-1, 1, 1}, {0, -1, 1}};
  std::vector<SymOp> out;
  for (const SymOp& o : hexagonal) {
    SymOp r{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        int v = 0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) v += minv[i][k] * o.r[k][l] * m3[l][j];
        // A remainder means that the rotation is not a whole-number matrix on these axes. The
        // whole list is then given up, since a partial one would not be a group.
        if (v % 3 != 0) return {};
        r.r[i][j] = v / 3;
      }
      int t = 0;
      // minv is whole, so twelfths stay twelfths. The centring (8, 4, 4) becomes (12, 0, 0), which
      // reduces to zero.
      for (int k = 0; k < 3; ++k) t += minv[i][k] * o.t[k];
      r.t[i] = mod_den(t);
    }
    // Operators that differed by an R centring are now equal; dropping the repeats leaves a third
    // of a full hexagonal list.
    if (!zlib::contains(out, r)) out.push_back(r);
  }
  return out;
}

// Closes a copy, because same_group compares complete lists, then converts each R group of the
// table to rhombohedral axes and returns the first that matches. The caller's list is untouched.
int rhombohedral_group(const std::vector<SymOp>& ops) {
  std::vector<SymOp> g = ops;
  if (!zlib::close_group(g)) return 0;
  for (int n = 1; n <= zlib::SpaceGroups::nspg; ++n)
    if (zlib::is_rhombohedral(n) && same_group(g, rhombohedral_ops(zlib::ops_from_number(n)))) return n;
  return 0;
}

std::string group_symbol(const std::vector<SymOp>& ops) {
  const zlib::SettingName setting = zlib::setting_name(ops);
  // A name outside the standard setting is held back until the R groups on rhombohedral axes have
  // been tried, so that these get the plain table symbol.
  std::string name = setting.standard ? setting.hm : std::string();
  if (name.empty())
    if (const int n = rhombohedral_group(ops))
      name = std::string(zlib::spacegroups.spacegrp[static_cast<size_t>(n)]);
  // Another setting of the standard tables ("P 1 21/n 1", "F d d d:1").
  if (name.empty()) name = setting.hm;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// An unknown symbol gives n = 0, so the result is 0 whichever way the test goes.
int rhombohedral_symbol_number(const std::string& symbol) {
  const size_t colon = symbol.find(':');
  if (colon == std::string::npos) return 0;
  std::string choice;
  for (char c : symbol.substr(colon + 1))
    if (c != ' ') choice += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const int n = table_number(symbol.substr(0, colon));
  return choice == "R" && zlib::is_rhombohedral(n) ? n : 0;
}

// The identity is not in the list: F gives three operators, R two, the other centred letters one.
// In twelfths h is 6, t1 is 4 and t2 is 8, so the first R centring is (2/3, 1/3, 1/3).
std::vector<SymOp> centring_ops(char lattice) {
  const int h = zlib::kSymTransDen / 2, t1 = zlib::kSymTransDen / 3, t2 = 2 * t1;
  std::vector<std::array<int, 3>> cen;
  switch (std::toupper(static_cast<unsigned char>(lattice))) {
    case 'I': cen = {{h, h, h}}; break;
    case 'R': cen = {{t2, t1, t1}, {t1, t2, t2}}; break;
    case 'F': cen = {{0, h, h}, {h, 0, h}, {h, h, 0}}; break;
    case 'A': cen = {{0, h, h}}; break;
    case 'B': cen = {{h, 0, h}}; break;
    case 'C': cen = {{h, h, 0}}; break;
    default: break;
  }
  std::vector<SymOp> out;
  for (const auto& c : cen) out.push_back(SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, c});
  return out;
}

// Equal sizes and containment one way prove equality only when neither list repeats an operator,
// which is why both must be closed lists.
bool same_group(const std::vector<SymOp>& a, const std::vector<SymOp>& b) {
  return a.size() == b.size() && std::all_of(a.begin(), a.end(), [&](const SymOp& o) { return zlib::contains(b, o); });
}

// Tries the moves one by one, up to 24 x 24 x 24 of them, and stops at the first that carries
// every operator of a into b. The zero move is among them, so equal groups pass at once; unequal
// sizes are refused before the search.
bool same_group_moved(const std::vector<SymOp>& a, const std::vector<SymOp>& b) {
  if (a.size() != b.size()) return false;
  // The move in 24ths: origin choices differ by 1/8 (I 41/a), and (R - 1) p
  // of such a move is still whole twelfths.
  const int den = 2 * kDen;
  for (int p0 = 0; p0 < den; ++p0)
    for (int p1 = 0; p1 < den; ++p1)
      for (int p2 = 0; p2 < den; ++p2) {
        const int p[3] = {p0, p1, p2};
        // x' = x - p turns R x + t into R x' + t + (R - 1) p.
        const bool all = std::all_of(a.begin(), a.end(), [&](SymOp o) {
          for (int i = 0; i < 3; ++i) {
            int move = -p[i];
            for (int j = 0; j < 3; ++j) move += o.r[i][j] * p[j];
            // An odd number of 24ths cannot be written in twelfths, so this move is out. For the
            // inversion and p = 3 (1/8), the shift is -3 - 3 = -6 in 24ths, or -3 twelfths, which
            // reduces to 9.
            if (move % 2 != 0) return false;
            o.t[i] = mod_den(o.t[i] + move / 2);
          }
          return zlib::contains(b, o);
        });
        if (all) return true;
      }
  return false;
}

// Sorting makes the comparison independent of operator order while still counting repeats. A
// 2-fold gives (1, -1), a mirror (-1, 1). Translations play no part, so P 2 and P 21 compare
// equal: a true result is necessary for one space group, not proof of it.
bool same_rotation_kinds(const std::vector<SymOp>& a, const std::vector<SymOp>& b) {
  auto kinds = [](const std::vector<SymOp>& g) {
    std::vector<std::pair<long, int>> k;
    for (const SymOp& o : g) {
      const long det = static_cast<long>(o.r[0][0]) * (o.r[1][1] * o.r[2][2] - o.r[1][2] * o.r[2][1]) -
                       static_cast<long>(o.r[0][1]) * (o.r[1][0] * o.r[2][2] - o.r[1][2] * o.r[2][0]) +
                       static_cast<long>(o.r[0][2]) * (o.r[1][0] * o.r[2][1] - o.r[1][1] * o.r[2][0]);
      k.emplace_back(det, o.r[0][0] + o.r[1][1] + o.r[2][2]);
    }
    std::sort(k.begin(), k.end());
    return k;
  };
  return kinds(a) == kinds(b);
}

bool same_point_kinds(const std::vector<SymOp>& a, const std::vector<SymOp>& b) {
  auto rotations = [](const std::vector<SymOp>& g) {
    std::vector<SymOp> r;
    for (SymOp o : g) {
      // With translations cleared, operators that differ by a centring fall together and count
      // once: C 2 has four operators but two rotations, the same two as P 2.
      o.t = {0, 0, 0};
      if (std::find(r.begin(), r.end(), o) == r.end()) r.push_back(o);
    }
    return r;
  };
  return same_rotation_kinds(rotations(a), rotations(b));
}

bool symbol_names_hall_lattice(const std::string& symbol, const std::string& hall) {
  // Hall symbols of centrosymmetric groups start with a minus sign ("-P 2ybc"), so the lattice
  // letter is the first character that is neither a blank nor a minus.
  auto first = [](const std::string& t, size_t from) {
    while (from < t.size() && (t[from] == ' ' || t[from] == '-')) ++from;
    return from;
  };
  const size_t p = first(symbol, 0), q = first(hall, 0);
  if (p >= symbol.size() || q >= hall.size()) return false;
  const char lat = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[p])));
  if (std::string("PABCIFR").find(lat) == std::string::npos ||
      lat != static_cast<char>(std::toupper(static_cast<unsigned char>(hall[q]))))
    return false;
  const size_t colon = symbol.find(':');
  const std::string body = symbol.substr(p + 1, colon == std::string::npos ? std::string::npos : colon - p - 1);
  // Only characters that Hermann-Mauguin symbols use may follow the lattice letter. This turns
  // away a Hall symbol given as a name: the y of "P 2ybc" is not in the set.
  for (char c : body)
    if (std::string(" _/-123456abcdemn").find(static_cast<char>(std::tolower(static_cast<unsigned char>(c)))) ==
        std::string::npos)
      return false;
  // A lattice letter alone, as in "P", names no group.
  if (body.find_first_not_of(" _") == std::string::npos) return false;
  // An origin or axes choice after the colon (":1", ":2", ":H", ":b1").
  if (colon != std::string::npos) {
    std::string choice = symbol.substr(colon + 1);
    choice.erase(std::remove(choice.begin(), choice.end(), ' '), choice.end());
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    if (choice.empty() || !std::all_of(choice.begin(), choice.end(), alnum))
      return false;
  }
  return true;
}

// The translation comes first, then the coordinates, with a plus sign only when something
// precedes: t = 6 and row {-1, 0, 0} give "1/2-X", t = 0 and row {1, -1, 0} give "X-Y". Only the
// sign of an entry is written, so entries must be -1, 0 or 1.
std::string card_text(const SymOp& op) {
  std::string out;
  for (int row = 0; row < 3; ++row) {
    std::string c = fraction(op.t[row]);
    for (int col = 0; col < 3; ++col) {
      const int r = op.r[row][col];
      if (r == 0) continue;
      c += (r < 0 ? "-" : (c.empty() ? "" : "+"));
      c += static_cast<char>('X' + col);
    }
    out += (row ? ", " : " ") + c;
  }
  return out;
}

SymmSection symm_section(const std::vector<SymOp>& ops_in) {
  std::vector<SymOp> ops = ops_in;
  // The group must be complete before anything is factored out: the lattice letter, the CENTRO
  // flag and the cards are all read from the full list.
  zlib::close_group(ops);
  SymmSection s;
  // Centring translations: the pure translations of the group.
  std::vector<std::array<int, 3>> cen;
  // The identity is among these, so the counts tested below are 4 for F, 3 for R and 2 for I, A, B
  // and C; a primitive group has 1.
  for (const SymOp& o : ops)
    if (is_rot_identity(o)) cen.push_back(o.t);
  auto has = [&](int a, int b, int c) {
    return std::find(cen.begin(), cen.end(), std::array<int, 3>{a, b, c}) != cen.end();
  };
  const int h = kDen / 2, t1 = kDen / 3, t2 = 2 * kDen / 3;
  std::vector<std::array<int, 3>> lat{{0, 0, 0}};
  if (cen.size() == 4 && has(0, h, h) && has(h, 0, h) && has(h, h, 0)) {
    s.lattice = 'F';
    lat = {{0, 0, 0}, {0, h, h}, {h, 0, h}, {h, h, 0}};
  } else if (cen.size() == 3 && has(t2, t1, t1) && has(t1, t2, t2)) {
    s.lattice = 'R';
    lat = {{0, 0, 0}, {t2, t1, t1}, {t1, t2, t2}};
  } else if (cen.size() == 2 && has(h, h, h)) {
    s.lattice = 'I';
    lat = {{0, 0, 0}, {h, h, h}};
  } else if (cen.size() == 2 && has(0, h, h)) {
    s.lattice = 'A';
    lat = {{0, 0, 0}, {0, h, h}};
  } else if (cen.size() == 2 && has(h, 0, h)) {
    s.lattice = 'B';
    lat = {{0, 0, 0}, {h, 0, h}};
  } else if (cen.size() == 2 && has(h, h, 0)) {
    s.lattice = 'C';
    lat = {{0, 0, 0}, {h, h, 0}};
  }
  // A group whose translations name no lattice is written in full on P.
  const bool known = lat.size() == cen.size();
  if (!known) lat = {{0, 0, 0}}, s.lattice = 'P';
  SymOp inv{};
  for (int i = 0; i < 3; ++i) inv.r[i][i] = -1;
  // The inversion has to lie at the origin, with zero translation. A centre elsewhere leaves
  // centro false and its operator among the cards.
  s.centro = zlib::contains(ops, inv);
  std::vector<SymOp> kept;
  std::vector<SymOp> covered;
  // The first operator of each family is kept, and all that the lattice and the inversion make
  // from it are marked as covered. The eight operators of C 2/c, two lattice points times the
  // inversion, thus leave two cards.
  for (const SymOp& o : ops) {
    if (zlib::contains(covered, o)) continue;
    kept.push_back(o);
    for (const auto& l : lat) {
      SymOp c = o;
      for (int i = 0; i < 3; ++i) c.t[i] = mod_den(c.t[i] + l[static_cast<size_t>(i)]);
      covered.push_back(c);
      if (s.centro) covered.push_back(zlib::compose(inv, c));
    }
  }
  for (const SymOp& o : kept) s.cards.push_back(card_text(o));
  return s;
}

std::array<std::array<double, 3>, 3> metric(const std::array<double, 6>& c) {
  const double d = kPi / 180.0;
  const double ca = std::cos(c[3] * d), cb = std::cos(c[4] * d), cg = std::cos(c[5] * d);
  // Each entry is the dot product of two cell edges, so the matrix is symmetric and d^T G d is the
  // squared length of a fractional vector d.
  return {{{c[0] * c[0], c[0] * c[1] * cg, c[0] * c[2] * cb},
           {c[0] * c[1] * cg, c[1] * c[1], c[1] * c[2] * ca},
           {c[0] * c[2] * cb, c[1] * c[2] * ca, c[2] * c[2]}}};
}

bool ops_fit_cell(const std::vector<SymOp>& ops, const std::array<double, 6>& cell, double rel_tol) {
  const auto G = metric(cell);
  // The tolerance is scaled by the largest squared edge because terms off the diagonal may be zero
  // and would allow no error of their own. With a longest edge of 20 A and rel_tol 0.01, terms may
  // differ by 4 A^2.
  const double scale = std::max({G[0][0], G[1][1], G[2][2]});
  for (const SymOp& o : ops)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double v = 0.0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l) v += o.r[k][i] * G[static_cast<size_t>(k)][static_cast<size_t>(l)] * o.r[l][j];
        if (std::abs(v - G[static_cast<size_t>(i)][static_cast<size_t>(j)]) > rel_tol * scale) return false;
      }
  return true;
}

// Counts the operators whose image of x falls back on x, comparing squared distances. The identity
// counts, so a general position gives 1 and an atom on the inversion centre of P -1 gives 2; an
// empty list also gives 1, which keeps the result usable as a divisor.
int site_order(const std::vector<SymOp>& ops, const std::array<double, 6>& cell, const std::array<double, 3>& x,
               double tol_A) {
  const auto G = metric(cell);
  int n = 0;
  for (const SymOp& o : ops)
    if (image_distance2(o, G, x, x) < tol_A * tol_A) ++n;
  return std::max(n, 1);
}

double image_distance2(const SymOp& op, const std::array<std::array<double, 3>, 3>& G, const std::array<double, 3>& from,
                       const std::array<double, 3>& to) {
  std::array<double, 3> d{};
  for (size_t i = 0; i < 3; ++i) {
    // The cast comes before the division, since 6 / kDen in integers would be 0 and lose the
    // translation.
    double v = static_cast<double>(op.t[i]) / kDen - to[i];
    for (size_t j = 0; j < 3; ++j) v += op.r[i][j] * from[j];
    // Each component is brought to within half a cell edge of zero: 0.98 becomes -0.02, so an
    // image just across a cell face counts as near.
    d[i] = v - std::round(v);
  }
  double s = 0.0;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) s += d[i] * G[i][j] * d[j];
  return s;
}

}  // namespace zimport
