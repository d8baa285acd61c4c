// Symmetry cards of the export files.
#include "Lib/fortran_io.h"
#include "exports/symmetry_cards.h"

#include <algorithm>
#include <cmath>

#include "exports/export_file.h"

namespace zerna {

std::string real2frac(float value) {
  if (value == 0.0f) return "";
  double v = value;
  char sign = '+';
  if (v > 0.0) {
    while (v >= 1.0) v -= 1.0;
  } else {
    sign = '-';
    while (v <= -1.0) v += 1.0;
  }
  const double a = std::fabs(v);
  static const struct {
    double x;
    const char* text;
  } table[] = {{0.5, "1/2"},     {0.333, "1/3"}, {0.666, "2/3"},     {0.25, "1/4"},
               {0.75, "3/4"},    {0.1666, "1/6"}, {0.8333, "5/6"}};
  for (const auto& t : table)
    if (std::fabs(a - t.x) <= 0.01) return std::string(1, sign) + t.text;
  if (a <= 0.01) return "";
  // Other translations (eighths, twelfths ...) as the nearest fraction with a
  // denominator up to 12: a bare sign would make the card unreadable.
  int best_n = 0, best_d = 1;
  double best_err = 2.0;
  for (int d = 1; d <= 12; ++d) {
    const int n = static_cast<int>(std::lround(a * d));
    const double err = std::fabs(a - static_cast<double>(n) / d);
    if (err < best_err - 1e-9) {
      best_err = err;
      best_n = n;
      best_d = d;
    }
    if (err < 1e-3) break;
  }
  if (best_n == 0 || best_n == best_d) return "";
  return std::string(1, sign) + std::to_string(best_n) + "/" + std::to_string(best_d);
}

double card_translation(float value) {
  const std::string t = real2frac(value);
  if (t.empty()) return 0.0;
  const size_t slash = t.find('/');
  const double v = std::stod(t.substr(1, slash - 1)) / std::stod(t.substr(slash + 1));
  return t[0] == '-' ? -v : v;
}

std::string mat2pos(const std::array<float, 3>& row) {
  static const char letter[3] = {'x', 'y', 'z'};
  std::string s;
  for (int c = 0; c < 3; ++c) {
    const int k = static_cast<int>(row[static_cast<size_t>(c)]);  // fraction dropped
    if (k == 1) s += std::string("+") + letter[c];
    if (k == -1) s += std::string("-") + letter[c];
  }
  return s;
}

namespace {

std::string strip(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::vector<std::string> write_card(const SymmModule& sy, const std::array<float, 3>& shift, float sign,
                                    const std::string& delim) {
  std::vector<std::string> out;
  for (int k = 0; k < sy.NSYM && k < SymmModule::kMaxCards; ++k) {
    std::string line = delim;
    for (int j = 0; j < 3; ++j) {
      const float t = shift[static_cast<size_t>(j)] + sy.TRAN_SYM[static_cast<size_t>(k)][static_cast<size_t>(j)];
      std::array<float, 3> row;
      for (int c = 0; c < 3; ++c)
        row[static_cast<size_t>(c)] = sign * sy.ROT_SYM[static_cast<size_t>(k)][static_cast<size_t>(c)][static_cast<size_t>(j)];
      std::string text = strip(mat2pos(row)) + strip(real2frac(t));
      if (!text.empty() && text[0] == '+') text.erase(0, 1);
      if (j > 0) line += ", ";
      line += text;
    }
    out.push_back(line + delim);
  }
  return out;
}

std::vector<std::array<float, 3>> centring_shifts(char lattice) {
  const float h = 0.5f, t1 = 1.0f / 3.0f, t2 = 2.0f / 3.0f;
  switch (lattice) {
    case 'A': return {{0, h, h}};
    case 'B': return {{h, 0, h}};
    case 'C': return {{h, h, 0}};
    case 'I': return {{h, h, h}};
    case 'R': return {{t2, t1, t1}, {t1, t2, t2}};
    case 'F': return {{0, h, h}, {h, 0, h}, {h, h, 0}};
    default: return {};
  }
}

std::vector<std::string> symmetry_cards(const SymmModule& sy, const std::string& delim) {
  const bool centro = sy.CENTRO != 0;
  const char lat = sy.LATTICE.empty() ? 'P' : sy.LATTICE[0];
  std::vector<std::string> cards;
  auto add = [&](const std::array<float, 3>& shift, float sign) {
    for (auto& c : write_card(sy, shift, sign, delim)) cards.push_back(std::move(c));
  };
  add({0, 0, 0}, 1.0f);
  if (centro) add({0, 0, 0}, -1.0f);
  const auto shifts = centring_shifts(lat);
  if (lat == 'R' || lat == 'F') {
    for (const auto& s : shifts) add(s, 1.0f);
    if (centro)
      for (const auto& s : shifts) add(s, -1.0f);
  } else {
    for (const auto& s : shifts) {
      add(s, 1.0f);
      if (centro) add(s, -1.0f);
    }
  }
  return cards;
}

std::vector<zlib::SymOp> full_operators(const SymmModule& sy) {
  const int nsym = std::min(sy.NSYM, SymmModule::kMaxCards);
  if (nsym < 1) return {};
  const char lat = sy.LATTICE.empty() ? 'P' : sy.LATTICE[0];
  std::vector<zlib::SymOp> ops;
  bool exact = true;
  auto add = [&](const std::array<float, 3>& shift, int sign) {
    for (int k = 0; k < nsym; ++k) {
      zlib::SymOp op{};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          // ROT_SYM holds the operator's matrix transposed.
          const float r = sy.ROT_SYM[static_cast<size_t>(k)][static_cast<size_t>(j)][static_cast<size_t>(i)];
          op.r[static_cast<size_t>(i)][static_cast<size_t>(j)] = sign * static_cast<int>(std::lround(r));
          if (std::fabs(r - std::round(r)) > 1e-4f) exact = false;
        }
        const double t =
            (static_cast<double>(sy.TRAN_SYM[static_cast<size_t>(k)][static_cast<size_t>(i)]) + shift[static_cast<size_t>(i)]) *
            zlib::kSymTransDen;
        if (std::fabs(t - std::round(t)) > 1e-3) exact = false;
        const long n = std::lround(t) % zlib::kSymTransDen;
        op.t[static_cast<size_t>(i)] = static_cast<int>(n < 0 ? n + zlib::kSymTransDen : n);
      }
      ops.push_back(op);
    }
  };
  // The order of symmetry_cards.
  add({0, 0, 0}, 1);
  if (sy.CENTRO != 0) add({0, 0, 0}, -1);
  const auto shifts = centring_shifts(lat);
  if (lat == 'R' || lat == 'F') {
    for (const auto& s : shifts) add(s, 1);
    if (sy.CENTRO != 0)
      for (const auto& s : shifts) add(s, -1);
  } else {
    for (const auto& s : shifts) {
      add(s, 1);
      if (sy.CENTRO != 0) add(s, -1);
    }
  }
  return exact ? ops : std::vector<zlib::SymOp>{};
}

std::string named_group(const SymmModule& sy) {
  // "P ?" is what the parameter writer leaves for an unnamed group.
  const bool unnamed = sy.SGSYMBOL.find_first_not_of(' ') == std::string::npos || sy.SGSYMBOL.find('?') != std::string::npos;
  if (!unnamed) return sy.SGSYMBOL;
  std::string hm = zlib::setting_name(full_operators(sy)).hm;
  if (hm.size() > 2 && hm.compare(hm.size() - 2, 2, ":R") == 0) hm.resize(hm.size() - 2);
  return hm.empty() ? sy.SGSYMBOL : hm;
}

void writesym(const SymmModule& sy, ExportFile& out, const std::string& delim) {
  for (const std::string& c : symmetry_cards(sy, delim)) out.line(c);
}

}  // namespace zerna
