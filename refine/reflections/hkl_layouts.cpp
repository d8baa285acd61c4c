// Recognition of the reflection-file layouts of other programs.
#include "reflections/hkl_layouts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Lib/cif_tokens.h"
#include "Lib/fortran_io.h"
#include "Lib/thread_team.h"

namespace zerna {

namespace {

std::string rtrim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r") == std::string_view::npos; }

// A line the reflection reader passes over or reads as a keyword line.
bool not_data(std::string_view s) {
  if (blank(s)) return true;
  const size_t p = s.find_first_not_of(" \t");
  if (s[p] == '!') return true;
  const std::string k = upper(std::string(s.substr(p, 4)));
  return k == "TBAR" || k == "WAVL";
}

struct Word {
  std::string text;
  size_t end = 0;  // one past its last character
};

std::vector<Word> words_of(std::string_view s) {
  std::vector<Word> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    w.push_back({std::string(s.substr(i, j - i)), j});
    i = j;
  }
  return w;
}

bool int_text(const std::string& t, long long& v) {
  if (t.empty()) return false;
  size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i >= t.size()) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  return fio::read_int_field(t, v);
}

bool real_text(const std::string& t, double& v) {
  return !t.empty() && t.find_first_of("0123456789") != std::string::npos && fio::read_real_field(t, 0, v);
}

// A fixed field: right-justified (its last character not blank).
bool int_field(std::string_view line, size_t a, size_t w, long long& v) {
  if (line.size() < a + w || line[a + w - 1] == ' ') return false;
  std::string f(line.substr(a, w));
  f.erase(0, f.find_first_not_of(' '));
  return int_text(f, v);
}

bool real_field(std::string_view line, size_t a, size_t w) {
  if (line.size() < a + w || line[a + w - 1] == ' ') return false;
  std::string f(line.substr(a, w));
  f.erase(0, f.find_first_not_of(' '));
  double v = 0.0;
  return f.find(' ') == std::string::npos && f.find('.') != std::string::npos && real_text(f, v);
}

// ---- XD

// "name F^2 NDAT 7" (or F for amplitudes): the quantity, else ' '.
char xd_header(std::string_view line) {
  const std::vector<Word> w = words_of(line);
  if (w.size() < 4 || upper(w[2].text) != "NDAT") return ' ';
  long long n = 0;
  if (!int_text(w[3].text, n)) return ' ';
  const std::string q = upper(w[1].text);
  if (q == "F^2" || q == "F2" || q == "F**2" || q == "I") return 'I';
  if (q == "F") return 'F';
  return ' ';
}

int decimals(const std::string& t) {
  const size_t p = t.find('.');
  if (p == std::string::npos) return 0;
  size_t n = 0;
  while (p + 1 + n < t.size() && t[p + 1 + n] >= '0' && t[p + 1 + n] <= '9') ++n;
  return static_cast<int>(n);
}

// The format that reads h k l, skips the batch number and reads Y and sigma
// of aligned columns: "" when the first lines do not share their columns
// or the format does not read them back.
std::string xd_format(const std::vector<std::string_view>& lines, size_t first) {
  std::vector<std::vector<Word>> rows;
  for (size_t i = first; i < lines.size() && rows.size() < 50; ++i) {
    if (not_data(lines[i])) continue;
    rows.push_back(words_of(rtrim(lines[i])));
    if (rows.back().size() < 6) return "";
  }
  if (rows.empty()) return "";
  for (const auto& r : rows)
    for (size_t k = 0; k < 6; ++k)
      if (r[k].end != rows[0][k].end) return "";
  size_t w[6];
  for (size_t k = 0; k < 6; ++k) w[k] = rows[0][k].end - (k == 0 ? 0 : rows[0][k - 1].end);
  std::string f = "(";
  auto item = [&f](int n, const std::string& d) {
    if (f.size() > 1) f += ",";
    f += (n > 1 ? std::to_string(n) : std::string()) + d;
  };
  if (w[0] == w[1] && w[1] == w[2]) {
    item(3, "I" + std::to_string(w[0]));
  } else {
    for (size_t k = 0; k < 3; ++k) item(1, "I" + std::to_string(w[k]));
  }
  item(1, std::to_string(w[3]) + "X");
  const int d4 = decimals(rows[0][4].text), d5 = decimals(rows[0][5].text);
  if (w[4] == w[5] && d4 == d5) {
    item(2, "F" + std::to_string(w[4]) + "." + std::to_string(d4));
  } else {
    item(1, "F" + std::to_string(w[4]) + "." + std::to_string(d4));
    item(1, "F" + std::to_string(w[5]) + "." + std::to_string(d5));
  }
  f += ")";
  // The format must give back what the words say.
  size_t n = 0;
  for (size_t i = first; i < lines.size() && n < rows.size(); ++i) {
    if (not_data(lines[i])) continue;
    const std::vector<Word>& r = rows[n++];
    int h = 0, k = 0, l = 0;
    float y = 0.0f, s = 0.0f;
    long long ih = 0, ik = 0, il = 0;
    double dy = 0.0, ds = 0.0;
    try {
      if (!fio::read_fixed(lines[i], f, {h, k, l, y, s})) return "";
    } catch (const std::invalid_argument&) {
      return "";
    }
    if (!int_text(r[0].text, ih) || !int_text(r[1].text, ik) || !int_text(r[2].text, il) || !real_text(r[4].text, dy) ||
        !real_text(r[5].text, ds))
      return "";
    if (h != ih || k != ik || l != il || std::fabs(y - dy) > 1e-5 * (1.0 + std::fabs(dy)) ||
        std::fabs(s - ds) > 1e-5 * (1.0 + std::fabs(ds)))
      return "";
  }
  return f;
}

// ---- CIF

using Token = zlib::CifToken;

bool is_tag(const Token& t) { return !t.quoted && !t.text.empty() && t.text[0] == '_'; }
bool is_reserved(const Token& t) {
  if (t.quoted) return false;
  const std::string l = lower(t.text);
  return l == "loop_" || l.compare(0, 5, "data_") == 0 || l.compare(0, 5, "save_") == 0 || l == "global_" || l == "stop_";
}

// A CIF tag in one spelling: lower case, "." as "_" (mmCIF).
std::string norm(const std::string& tag) {
  std::string t = lower(tag);
  for (char& c : t)
    if (c == '.') c = '_';
  return t;
}

struct Loop {
  std::vector<std::string> tags;  // as written
  std::vector<Token> values;
  int line = 0;  // of its loop_
};

void read_cif(const std::vector<std::string_view>& lines, char wanted, HklLayout& out) {
  std::vector<Token> tk;
  int bad = 0;
  std::string why;
  if (!zlib::cif_tokens(std::vector<std::string>(lines.begin(), lines.end()), tk, bad, why)) {
    out.problem = "line " + std::to_string(bad) + ": " + why;
    return;
  }
  std::vector<Loop> loops;
  std::string embedded;
  for (size_t i = 0; i < tk.size();) {
    if (!tk[i].quoted && lower(tk[i].text) == "loop_") {
      Loop l;
      l.line = tk[i].line;
      ++i;
      while (i < tk.size() && is_tag(tk[i])) l.tags.push_back(tk[i++].text);
      while (i < tk.size() && !is_tag(tk[i]) && !is_reserved(tk[i])) l.values.push_back(tk[i++]);
      loops.push_back(std::move(l));
      continue;
    }
    if (is_tag(tk[i]) && i + 1 < tk.size() && !is_tag(tk[i + 1]) && !is_reserved(tk[i + 1])) {
      if (norm(tk[i].text) == "_shelx_hkl_file") embedded = tk[i + 1].text;
      i += 2;
      continue;
    }
    ++i;
  }
  const Loop* loop = nullptr;
  std::map<std::string, size_t> col;
  for (const Loop& l : loops) {
    std::map<std::string, size_t> c;
    for (size_t k = 0; k < l.tags.size(); ++k) c[norm(l.tags[k])] = k;
    if (c.count("_refln_index_h") && c.count("_refln_index_k") && c.count("_refln_index_l")) {
      if (loop) {
        // Two data sets (blocks, crystals, wavelengths): reading one of them
        // would drop the other unseen.
        out.problem = "it holds more than one loop of _refln_index_h, _k, _l (lines " + std::to_string(loop->line) +
                      " and " + std::to_string(l.line) + "): one data set per reflection file";
        return;
      }
      loop = &l;
      col = c;
    }
  }
  if (!loop) {
    if (!embedded.empty()) {
      // A structure CIF with its reflections: HKLF 4 lines in a text field.
      std::vector<std::string> inner;
      std::istringstream in(embedded);
      for (std::string l; std::getline(in, l);) inner.push_back(l);
      const HklLayout sh = hkl_layout(std::vector<std::string_view>(inner.begin(), inner.end()), wanted);
      if (sh.kind == HklLayout::Kind::shelx5) {
        out.problem = "its _shelx_hkl_file holds an HKLF 5 file (negative batch numbers: twin components), which Zerna does not refine";
        return;
      }
      out.lines.clear();
      for (size_t k = 0; k < inner.size() && (sh.end < 0 || static_cast<int>(k) < sh.end); ++k) {
        if (not_data(inner[k])) continue;
        int h = 0, kk = 0, l = 0;
        float y = 0.0f, s = 0.0f;
        bool ok = false;
        try {
          ok = fio::read_fixed(inner[k], "(3I4,2F8.2)", {h, kk, l, y, s});
        } catch (const std::invalid_argument&) {
          ok = false;
        }
        if (!ok) {
          out.problem = "line " + std::to_string(k + 1) + " of its _shelx_hkl_file is not in the HKLF 4 columns (3I4,2F8.2)";
          return;
        }
        out.lines.push_back(fio::free_line({h, kk, l, y, s}));
      }
      out.letter = 'I';
      out.columns = "h k l F^2 sigma of the HKLF 4 lines in _shelx_hkl_file (columns 3I4,2F8.2)";
      return;
    }
    out.problem = "it holds no loop of _refln_index_h, _k, _l";
    return;
  }
  struct Pair {
    const char* y;
    const char* s;
    char letter;
    const char* name;
  };
  static const Pair pairs[] = {
      {"_refln_f_squared_meas", "_refln_f_squared_sigma", 'I', "F^2"},
      {"_refln_intensity_meas", "_refln_intensity_sigma", 'I', "F^2"},
      {"_refln_f_meas", "_refln_f_sigma", 'F', "F"},
      {"_refln_f_meas_au", "_refln_f_meas_sigma_au", 'F', "F"},
  };
  const Pair* use = nullptr;
  for (const Pair& p : pairs)
    if (col.count(p.y) && col.count(p.s) && (!use || (use->letter != wanted && p.letter == wanted))) use = &p;
  if (!use) {
    out.problem = "its loop of _refln_index_h, _k, _l holds no measured F^2 or F with its sigma "
                  "(_refln_F_squared_meas and _sigma, or _refln_F_meas and _sigma)";
    return;
  }
  const size_t ncol = loop->tags.size();
  if (loop->values.size() % ncol != 0) {
    out.problem = "its _refln loop of " + std::to_string(ncol) + " columns (line " + std::to_string(loop->line) + ") holds " +
                  std::to_string(loop->values.size()) + " values: a value is missing or one too many";
    return;
  }
  const size_t ch = col["_refln_index_h"], ck = col["_refln_index_k"], cl = col["_refln_index_l"], cy = col[use->y],
               cs = col[use->s];
  size_t cst = ncol;
  for (const char* t : {"_refln_observed_status", "_refln_status"})
    if (cst == ncol && col.count(t)) cst = col[t];
  // Rows of several wavelengths or crystals are separate data sets; read as
  // one they would be refined as one measurement. Unknown ids ("?", ".")
  // name none.
  struct Ids {
    const char* tag;
    const char* what;
    const char* advice;
    size_t c;
    std::vector<std::pair<std::string, int>> seen;  // in the order of the rows
    std::map<std::string, size_t> at;               // of an id in seen
  };
  std::vector<Ids> ids;
  for (const Ids& i : {Ids{"_refln_wavelength_id", "wavelengths",
                           "give the rows of one wavelength, or lines of h k l Y sigma with a WAVL line before those of "
                           "each further wavelength",
                           0, {}, {}},
                       Ids{"_refln_crystal_id", "crystals", "give the rows of one crystal, in a file of their own", 0, {},
                           {}}})
    if (col.count(i.tag)) {
      ids.push_back(i);
      ids.back().c = col[i.tag];
    }
  out.letter = use->letter;
  out.columns = std::string("h k l, ") + use->name + " (" + loop->tags[cy] + "), sigma (" + loop->tags[cs] + ")" +
                (cst < ncol ? ", free flag f of " + loop->tags[cst] : std::string());
  for (size_t r = 0; r < loop->values.size(); r += ncol) {
    const auto v = [&](size_t c) -> const std::string& { return loop->values[r + c].text; };
    long long h = 0, k = 0, l = 0;
    double y = 0.0, s = 0.0;
    if (!int_text(v(ch), h) || !int_text(v(ck), k) || !int_text(v(cl), l) || std::llabs(h) > 9999 || std::llabs(k) > 9999 ||
        std::llabs(l) > 9999) {
      out.problem = "line " + std::to_string(loop->values[r + ch].line) +
                    ": an index of its _refln loop is not a whole number of at most four digits: " + v(ch) + " " + v(ck) +
                    " " + v(cl);
      return;
    }
    const std::string status = cst < ncol ? lower(v(cst)) : std::string();
    if (v(cy) == "?" || v(cy) == "." || v(cs) == "?" || v(cs) == "." || status == "x") {
      ++out.left_out;
      continue;
    }
    if (!real_text(v(cy), y) || !real_text(v(cs), s)) {
      out.problem = "line " + std::to_string(loop->values[r + cy].line) + ": a value of its _refln loop is not a number: " +
                    v(cy) + " " + v(cs);
      return;
    }
    for (Ids& i : ids) {
      const std::string& id = v(i.c);
      if (id == "?" || id == ".") continue;
      const auto got = i.at.emplace(id, i.seen.size());
      if (got.second) i.seen.emplace_back(id, 0);
      ++i.seen[got.first->second].second;
    }
    std::string line = fio::free_line({static_cast<int>(h), static_cast<int>(k), static_cast<int>(l), y, s});
    if (status == "f") line += " F";
    out.lines.push_back(line);
  }
  for (const Ids& i : ids) {
    if (i.seen.size() < 2) continue;
    std::string list;
    for (size_t n = 0; n < i.seen.size(); ++n) {
      if (n == 6) {
        list += " and " + std::to_string(i.seen.size() - n) + " more";
        break;
      }
      list += (n == 0 ? "" : n + 1 == i.seen.size() ? " and " : ", ") + i.seen[n].first + " (" +
              std::to_string(i.seen[n].second) + " rows)";
    }
    out.problem += (out.problem.empty() ? "its _refln loop (line " + std::to_string(loop->line) + ") holds " : "; and ") +
                   std::string("the reflections of ") + std::to_string(i.seen.size()) + " " + i.what + ", " +
                   loop->tags[i.c] + " " + list;
    out.advice += (out.advice.empty() ? "" : "; ") + std::string(i.advice);
  }
  if (!out.problem.empty()) {
    out.problem += ": read as one set they would be refined as one measurement";
    out.lines.clear();
  }
}

size_t trimmed_size(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
  return s.size();
}

// The end record of an HKLF file written short: h k l = 0 0 0 in their
// columns and nothing or anything after them.
bool shelx_end_record(std::string_view raw) {
  const std::string line = rtrim(raw);
  long long h = 1, k = 1, l = 1;
  return line.size() >= 12 && int_field(line, 0, 4, h) && int_field(line, 4, 4, k) && int_field(line, 8, 4, l) &&
         h == 0 && k == 0 && l == 0;
}

}  // namespace

bool shelx_columns(std::string_view raw, int& batch, bool& hkl_zero) {
  batch = 0;
  hkl_zero = false;
  // The length first: most lines of a free-format file fail on it alone.
  const size_t n = trimmed_size(raw);
  if (n < 28 || n > 80 || (n > 28 && n < 32) || (n > 32 && (n - 32) % 8 != 0)) return false;
  const std::string_view line = raw.substr(0, n);
  long long h = 0, k = 0, l = 0, b = 0;
  if (!int_field(line, 0, 4, h) || !int_field(line, 4, 4, k) || !int_field(line, 8, 4, l)) return false;
  if (!real_field(line, 12, 8) || !real_field(line, 20, 8)) return false;
  if (n >= 32 && !int_field(line, 28, 4, b)) return false;
  for (size_t a = 32; a < n; a += 8)
    if (!real_field(line, a, 8)) return false;
  batch = static_cast<int>(b);
  hkl_zero = h == 0 && k == 0 && l == 0;
  return true;
}

ShelxFit shelx_fit(std::string_view raw) {
  int batch = 0;
  bool zero = false;
  if (shelx_columns(raw, batch, zero) || shelx_end_record(raw)) return ShelxFit::columns;
  const std::string line = rtrim(raw);
  long long h = 0, k = 0, l = 0;
  if (line.size() == 20 && int_field(line, 0, 4, h) && int_field(line, 4, 4, k) && int_field(line, 8, 4, l) &&
      real_field(line, 12, 8))
    return ShelxFit::no_sigma;
  // Words after the fifth are the batch number and cosines, not read.
  const std::vector<Word> w = words_of(line);
  double y = 0.0;
  if (w.size() >= 5 && int_text(w[0].text, h) && int_text(w[1].text, k) && int_text(w[2].text, l) &&
      real_text(w[3].text, y) && real_text(w[4].text, y))
    return ShelxFit::spaced;
  return ShelxFit::other;
}

HklLayout hkl_layout(const std::vector<std::string_view>& lines, char wanted, zlib::ThreadTeam* team) {
  HklLayout out;
  size_t first = 0;
  while (first < lines.size() && blank(lines[first])) ++first;
  if (first >= lines.size()) return out;
  // A CIF: its first word after any "#" comment lines is data_ (or a loop
  // or a tag of one).
  {
    size_t lead = first;
    while (lead + 1 < lines.size() && (blank(lines[lead]) || words_of(lines[lead])[0].text[0] == '#')) ++lead;
    const std::vector<Word> w = words_of(lines[lead]);
    const std::string w0 = w.empty() ? std::string() : lower(w[0].text);
    bool cif = w0.compare(0, 5, "data_") == 0 || w0 == "loop_" || w0.compare(0, 6, "_refln") == 0;
    for (size_t i = first; i < lines.size() && !cif && i < first + 50; ++i) cif = lower(rtrim(lines[i])).compare(0, 5, "data_") == 0;
    if (cif) {
      out.kind = HklLayout::Kind::cif;
      read_cif(lines, wanted, out);
      return out;
    }
  }
  const char q = xd_header(lines[first]);
  if (q != ' ') {
    out.kind = HklLayout::Kind::xd;
    out.header = static_cast<int>(first);
    out.header_text = rtrim(lines[first]);
    out.letter = q;
    out.format = xd_format(lines, first + 1);
    return out;
  }
  // SHELX: the data lines up to "0 0 0" in the HKLF columns, all but a
  // few: one line cut short or written wider must not turn the file into
  // free format, where the fields that run together are misread and the
  // lines after "0 0 0" read in. The lines are looked at by chunks, each
  // up to its first "0 0 0" (or until too many lines of it are out of the
  // columns), the chunks then taken in file order up to the first one.
  struct Chunk {
    int ndata = 0, twin = 0, stop = -1;
    bool batches = false, given_up = false;
    std::vector<int> out;  // lines out of the columns
  };
  constexpr size_t kChunk = 2048;
  const size_t nchunks = (lines.size() - first + kChunk - 1) / kChunk;
  std::vector<Chunk> chunks(nchunks);
  zlib::run_tasks(team, static_cast<int>(nchunks), [&](int task, int) {
    Chunk& c = chunks[static_cast<size_t>(task)];
    const size_t b = first + static_cast<size_t>(task) * kChunk, e = std::min(lines.size(), b + kChunk);
    for (size_t i = b; i < e; ++i) {
      if (not_data(lines[i])) continue;
      int batch = 0;
      bool zero = false;
      if (!shelx_columns(lines[i], batch, zero)) {
        if (shelx_end_record(lines[i])) {
          c.stop = static_cast<int>(i);
          return;
        }
        // More than a tenth of a chunk out of the columns settles it: a
        // free-format file is not looked at to its end.
        c.out.push_back(static_cast<int>(i));
        if (10 * c.out.size() > kChunk) {
          c.given_up = true;
          return;
        }
        continue;
      }
      if (zero) {
        c.stop = static_cast<int>(i);
        return;
      }
      ++c.ndata;
      c.batches = c.batches || trimmed_size(lines[i]) >= 32;
      if (batch < 0 && c.twin == 0) c.twin = static_cast<int>(i) + 1;
    }
  });
  int ndata = 0, twin = 0, end = -1;
  std::vector<int> out_lines;
  bool batches = false;
  for (const Chunk& c : chunks) {
    ndata += c.ndata;
    out_lines.insert(out_lines.end(), c.out.begin(), c.out.end());
    batches = batches || c.batches;
    if (twin == 0) twin = c.twin;
    if (c.given_up) return out;
    if (c.stop >= 0) {
      end = c.stop;
      break;
    }
  }
  // At most one line in ten out of the columns: a free-format file whose
  // values happen to fill them now and then stays free format.
  if (ndata == 0 || 10 * out_lines.size() > static_cast<size_t>(ndata)) return out;
  out.kind = twin > 0 ? HklLayout::Kind::shelx5 : HklLayout::Kind::shelx;
  out.format = "(3I4,2F8.2)";
  out.end = end;
  out.out_of_columns = std::move(out_lines);
  out.twin_line = twin;
  out.batches = batches;
  return out;
}

}  // namespace zerna
