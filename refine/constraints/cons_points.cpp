// Special-position constraints: the POINTS reading pass, the relation
// interpreter, the setting of the dependent parameter and its elimination
// from the normal equations.
#include "constraints/cons_points.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "constraints/cons_fold.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/model_services.h"
#include "model/param_vector.h"
#include "restraints/atom_lists.h"
#include "solvers/matrix_checks.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::trim;

namespace {

constexpr int kMaxWords = 30;  // word table of a POINTS line
constexpr size_t kWordWidth = 15;

// Words of a line, separated by blanks or commas, each cut to 15 characters.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> w;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == ',') {
      if (!cur.empty()) w.push_back(cur.substr(0, kWordWidth));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) w.push_back(cur.substr(0, kWordWidth));
  return w;
}

// A number read list-directed from the start of `s`; false when none.
bool read_number(const std::string& s, float& v) {
  std::istringstream in(s);
  in.imbue(std::locale::classic());
  double d = 0.0;
  if (!(in >> d) || !std::isfinite(d)) return false;
  v = static_cast<float>(d);
  return true;
}

bool starts(const std::string& s, const char* p) { return s.compare(0, std::char_traits<char>::length(p), p) == 0; }

// Parameter position (1-based, 0 none) of atom iat named by a code:
// "X=", "Y=", "Z=" or "U11=" ... "U23=" (the "=" may be absent).
int param_pos(const ZernaState& st, int iat, const std::string& code) {
  const Indices& x = st.indices;
  const size_t a = static_cast<size_t>(iat - 1);
  auto get = [&](const std::vector<int32_t>& v, size_t i) { return i < v.size() ? v[i] : 0; };
  if (code.empty()) return 0;
  if (code[0] == 'X' || code[0] == 'Y' || code[0] == 'Z') return get(x.xyz, 3 * a + static_cast<size_t>(code[0] - 'X'));
  static const char* uij[6] = {"U11", "U22", "U33", "U12", "U13", "U23"};
  for (size_t k = 0; k < 6; ++k)
    if (starts(code, uij[k])) return get(x.uij, 6 * a + k);
  return 0;
}

// Slot 0..5 of a Uij name ("U11" ... "U23").
int uslot(const std::string& u) {
  static const char* uij[6] = {"U11", "U22", "U33", "U12", "U13", "U23"};
  for (int k = 0; k < 6; ++k)
    if (starts(u, uij[k])) return k;
  return -1;
}

// Pair relations between Uij: the words that name one, the dependent and
// the kept component, and the plain ratio of the relation (dependent =
// ratio x kept). The dependent is always the later component. The words
// with ":2" (half the source) come before the plain words they start with.
struct UPair {
  const char* word1;
  const char* word2;
  const char* dep;
  const char* kept;
  float ratio;
  const char* code9;
};
const UPair kUPairs[] = {
    {"U22=U11", "U11=U22", "U22", "U11", 1.0f, "U22=U11"},
    {"U33=U11", "U11=U33", "U33", "U11", 1.0f, "U33=U11"},
    {"U33=U22", "U22=U33", "U33", "U22", 1.0f, "U33=U22"},
    {"U12=U11:2", "U12=U11:2", "U12", "U11", 0.5f, "U12=U11:2"},
    {"U12=U22:2", "U12=U22:2", "U12", "U22", 0.5f, "U12=U22:2"},
    {"U13=U12", "U12=U13", "U13", "U12", 1.0f, "U13=U12"},
    {"U13=-U12", "U12=-U13", "U13", "U12", -1.0f, "U13=-U12"},
    {"U23=U12", "U12=U23", "U23", "U12", 1.0f, "U23=U12"},
    {"U23=-U12", "U12=-U23", "U23", "U12", -1.0f, "U23=-U12"},
    {"U23=U13:2", "U23=U13:2", "U23", "U13", 0.5f, "U23=U13:2"},
    {"U13=U23:2", "U13=U23:2", "U23", "U13", 2.0f, "U13=U23:2"},
    {"U23=U13", "U13=U23", "U23", "U13", 1.0f, "U23=U13"},
    {"U23=-U13", "U13=-U23", "U23", "U13", -1.0f, "U23=-U13"},
};

const UPair* find_upair(const std::string& w) {
  for (const UPair& p : kUPairs)
    if (starts(w, p.word1) || starts(w, p.word2)) return &p;
  return nullptr;
}

bool is_xyz(char c) { return c == 'X' || c == 'Y' || c == 'Z'; }

// A relation between two coordinates, "D=S", "D=-S", either followed by
// ":2" (half the source) and by a signed offset: D = factor x S + offset.
struct XyzPair {
  int dep = 0, src = 0;  // 0..2 for X, Y, Z
  float factor = 1.0f;
  float offset = 0.0f;
  bool readable = true;  // false: an offset that is not a number
};

bool parse_xyz_pair(const std::string& w, XyzPair& p) {
  if (w.size() < 3 || !is_xyz(w[0]) || w[1] != '=') return false;
  size_t k = 2;
  p.factor = 1.0f;
  if (w[k] == '-' && k + 1 < w.size() && is_xyz(w[k + 1])) {
    p.factor = -1.0f;
    ++k;
  }
  if (!is_xyz(w[k]) || w[k] == w[0]) return false;
  p.dep = w[0] - 'X';
  p.src = w[k] - 'X';
  ++k;
  if (w.compare(k, 2, ":2") == 0) {
    p.factor *= 0.5f;
    k += 2;
  }
  p.offset = 0.0f;
  p.readable = true;
  if (k < w.size() && (w[k] == '+' || w[k] == '-')) {
    if (!read_number(w.substr(k), p.offset)) p.readable = false;
    // Thirds and sixths written with three decimals mean the exact fraction.
    if (std::fabs(p.offset - 0.333f) < 0.02f) p.offset = 1.0f / 3.0f;
    else if (std::fabs(p.offset - 0.167f) < 0.02f) p.offset = 1.0f / 6.0f;
  }
  return true;
}

}  // namespace

std::string point_number_text(double v, size_t width) {
  const float f = static_cast<float>(v);
  std::string best;
  for (int digits = 1; digits <= 9; ++digits) {
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o.precision(digits);
    o << static_cast<double>(f);
    if (o.str().size() > width) break;
    best = o.str();
    float back = 0.0f;
    if (read_number(best, back) && back == f) break;
  }
  return best;
}

std::string point_word_xyz(const SiteRelation& r) {
  if (!r.plain || r.dep < 0 || r.dep > 2) return std::string();
  const std::string d(1, static_cast<char>('X' + r.dep));
  if (r.kept < 0) return d + "=" + point_number_text(r.offset, kWordWidth - 2);
  if (r.kept > 2) return std::string();
  const std::string k(1, static_cast<char>('X' + r.kept));
  // The offset in what is left of the word's 15 characters.
  auto word = [](const std::string& head, double o) {
    if (static_cast<float>(o) == 0.0f) return head;
    return head + (o < 0.0 ? "-" : "+") + point_number_text(std::fabs(o), kWordWidth - head.size() - 1);
  };
  // Twice the source: the relation read the other way, half the dependent.
  if (std::fabs(std::fabs(r.ratio) - 2.0) < 1e-9)
    return word(k + "=" + (r.ratio < 0.0 ? "-" : "") + d + ":2", -r.offset / r.ratio);
  const bool half = std::fabs(std::fabs(r.ratio) - 0.5) < 1e-9;
  if (!half && std::fabs(std::fabs(r.ratio) - 1.0) > 1e-9) return std::string();
  return word(d + "=" + (r.ratio < 0.0 ? "-" : "") + k + (half ? ":2" : ""), r.offset);
}

std::string point_word_uij(const SiteRelation& r) {
  static const char* names[6] = {"U11", "U22", "U33", "U12", "U13", "U23"};
  if (!r.plain || r.dep < 0 || r.dep > 5) return std::string();
  if (r.kept < 0) return r.dep >= 3 ? std::string(names[r.dep]) + "=0" : std::string();
  for (const UPair& p : kUPairs)
    if (std::string(p.dep) == names[r.dep] && std::string(p.kept) == names[r.kept] &&
        std::fabs(p.ratio - r.ratio) < 1e-6)
      return p.word1;
  return std::string();
}

namespace {

bool atom_is_aniso(const ZernaState& st, int iat) {
  return iat >= 1 && static_cast<size_t>(iat) <= st.params.ATOME.size() &&
         st.params.ATOME[static_cast<size_t>(iat - 1)].UTYPE == 2;
}

}  // namespace

void conpoint(ZernaState& st, const std::string& mode) {
  auto nflags = [&st]() {
    int n = 0;
    for (int32_t f : st.refinement.KIREF01) n += f;
    return n;
  };
  st.io.to_check("Starting Subroutine CONPOINT  " + mode);
  st.io.to_check(fio::fmt("(/,A,I6)", {"initially number of variables:", nflags()}));
  st.cons.points_site.assign(static_cast<size_t>(std::max(st.params.NATOM, 0)), 0);
  ConsPass pass(st, "CONS POINT ", ConsPass::End::no_end);
  if (!pass.found()) return;

  int napplied = 0, nviol = 0;
  std::string line, key;
  struct FlagPair {
    int iat;
    std::string kept, folded;  // parameter names: "X" ... "Z", "U11" ... "U23"
  };
  std::vector<FlagPair> pairs;
  while (pass.next(line, key)) {
    if (key != "POINTS") continue;
    const std::string tl = trim(line);
    const std::vector<std::string> words = split_words(line);
    const int nw = static_cast<int>(words.size());
    if (nw < 4) {
      warning(st, UNIT_CONSTRAINTS_LOG, tl, "POINT Symmetry Constraint: expecting 4 words",
              "POINTS  constraint  AtomName  Nresidue");
      continue;
    }
    // A line beyond the word table would lose relation words or atoms.
    if (nw > kMaxWords) {
      warning(st, UNIT_CONSTRAINTS_LOG, tl, "POINT Symmetry Constraint: more than 30 words, line refused");
      continue;
    }
    int count = 0;
    readatomscon(st, line, 2, count);
    const AtomRead& ar = st.atomread;
    if (ar.nidlist <= 0) {
      // Every pass reads the line again: told once a run.
      if (!cons_first_telling(st, line)) continue;
      std::string all = "read: ";
      for (const std::string& w : words) all += " " + w;
      clog(st, all);
      // Diagnose the order of name and residue number.
      auto is_int = [](const std::string& s) {
        if (s.empty()) return false;
        size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
        if (i >= s.size()) return false;
        for (; i < s.size(); ++i)
          if (s[i] < '0' || s[i] > '9') return false;
        return true;
      };
      if (is_int(words[2]))
        warning(st, UNIT_CONSTRAINTS_LOG, tl, "POINT Symmetry Constraint", "Atom is not well defined or does not exist");
      else if (is_int(words[3]))
        warning(st, UNIT_CONSTRAINTS_LOG, tl, "POINTS Symmetry Constraint",
                "Atom does not exist or is not defined correctly");
      else
        warning(st, UNIT_CONSTRAINTS_LOG, tl, "POINT Symmetry Constraint",
                "expecting : nRES AtomName   or   AtomName nRES");
      continue;
    }
    cons_some_atoms(st, line);
    st.io.to_check(fio::free_line({rtrim(line), "    ||  # atoms=", ar.nidlist}));
    const std::vector<int32_t> atoms(ar.idlist.begin(), ar.idlist.begin() + ar.nidlist);
    for (int32_t iat : atoms) {
      for (int k = 1; k < nw; ++k) {
        if (words[static_cast<size_t>(k)].find('=') == std::string::npos) continue;
        if (mode == "FIXD") {
          const std::string w = ptext::upper(words[static_cast<size_t>(k)]);
          XyzPair xp;
          const UPair* up = nullptr;
          if (parse_xyz_pair(w, xp) && xp.dep != xp.src)
            pairs.push_back({iat, std::string(1, static_cast<char>('X' + std::min(xp.dep, xp.src))),
                             std::string(1, static_cast<char>('X' + std::max(xp.dep, xp.src)))});
          else if (w[0] == 'U' && (up = find_upair(w)) != nullptr && atom_is_aniso(st, iat))
            pairs.push_back({iat, up->kept, up->dep});
        }
        conpointatom(st, line, mode, iat, words[static_cast<size_t>(k)], nviol);
        if (++napplied == 1) {
          st.io.to_listing("");
          st.io.to_listing("Some POINT Symmetry constraints were found:  ==>   Filtering refined variables");
        }
      }
    }
  }
  pass.close();
  // The folded parameter of a pair (coordinate or Uij) rides on the kept
  // one, so both take the kept one's flag: refined on its own it was set
  // back onto the relation after every shift (the site's s.u. meaningless),
  // and left out beside a refined kept one it was moved without its
  // derivative (the shifts of the site wrong, the s.u. too large, a
  // coordinate refinement diverging).
  auto& sel = st.refinement.KIREF01;
  auto flag = [&](int iat, const std::string& name) -> int32_t* {
    const int p = param_pos(st, iat, name);
    return p >= 1 && static_cast<size_t>(p) <= sel.size() ? &sel[static_cast<size_t>(p - 1)] : nullptr;
  };
  // A chain (U33=U22 after U22=U11) settles in as many sweeps as it has
  // links; the bound keeps two relations that disagree from cycling.
  size_t sweeps = 0;
  for (bool changed = true; changed && sweeps <= pairs.size(); ++sweeps) {
    changed = false;
    for (const auto& pr : pairs) {
      int32_t* kept = flag(pr.iat, pr.kept);
      int32_t* folded = flag(pr.iat, pr.folded);
      if (kept == nullptr || folded == nullptr || (*kept != 0) == (*folded != 0)) continue;
      *folded = *kept != 0 ? 1 : 0;
      changed = true;
      clog(st, fio::free_line({fullatom(st, pr.iat), pr.folded,
                               *kept != 0 ? " refined: it follows " : " not refined: it follows ", pr.kept,
                               *kept != 0 ? ", which is refined" : ", which is not refined"}));
    }
  }

  if (napplied > 0) {
    st.io.to_check(fio::free_line({"Applied", napplied, "  ATOM POINT SYMMETRY  INSTRUCTIONs  "}));
    st.io.to_listing(fio::fmt("(/,A,I5,A)", {"Applied", napplied, "  ATOM POINT SYMMETRY  INSTRUCTIONs (see CONSTRAIN.log)"}));
    clog(st, fio::fmt("(/,A,I5,2A)", {"Applied", napplied, " POINT Symmetry Constraints,",
                                       "  (only refined or modified variables are printed)"}));
    clog(st, fio::fmt("(/,A)", {"------------------------------------------"}));
  }
  st.io.to_check(fio::free_line({"# POINT SYM  VIOLATIONs:", nviol}));
  if (nviol > 0)
    warning(st, UNIT_LISTING, "", "POINT SYMMETRY CONSTRAINts VIOLATIONS " + fio::fmt_i(nviol, 6),
            " TIMES   see " + rtrim(st.filenames.CONSLOG));
  st.io.to_check(fio::free_line({"applied", napplied, " POINT SYMMETRY instructions from CONSTRAINTS file"}));
  st.io.to_check(fio::fmt("(/,A,I6)", {"after CONPOINTS number of variables:", nflags()}));
  if (nviol > 0) {
    parmtosb(st);
    cons_model_changed(st);
  }
  st.io.to_check(fio::fmt("(A,I6,/)", {"done Subroutine CONPOINT #=", napplied}));
}

namespace {

// One relation word read for one atom: the dependent parameter's code, the
// value the relation gives it from the held parameters, and its kind.
struct Relation {
  std::string code, code9;
  float value = 0.0f;
  int fixed = 0;
  bool pair = false;
  bool known = true;
};

// `word` upper case.
Relation read_relation(const ZernaState& st, int iat, const std::string& word) {
  const bool coord = !word.empty() && (word[0] == 'X' || word[0] == 'Y' || word[0] == 'Z');
  const bool uclass = !word.empty() && word[0] == 'U';
  const std::vector<float>& parm = st.refinement.PARM;
  auto held = [&](const std::string& code) {
    const int p = param_pos(st, iat, code);
    return p >= 1 && static_cast<size_t>(p) <= parm.size() ? parm[static_cast<size_t>(p - 1)] : 0.0f;
  };
  const auto& f = st.cellmodule.UIJFAC;
  Relation r;
  XyzPair xp;
  if (coord && parse_xyz_pair(word, xp)) {
    r.pair = true;
    r.code = word.substr(0, 2);
    r.code9 = word;
    if (!xp.readable) r.known = false;
    r.value = xp.factor * held(std::string(1, static_cast<char>('X' + xp.src))) + xp.offset;
  } else if (coord && word.size() > 1 && word[1] == '=') {
    r.code = word.substr(0, 2);
    r.fixed = 1;
    if (!read_number(word.substr(2), r.value)) r.known = false;
  } else if (const UPair* up = uclass ? find_upair(word) : nullptr) {
    r.pair = true;
    r.code = std::string(up->dep) + "=";
    r.code9 = up->code9;
    const int kd = uslot(up->dep), kk = uslot(up->kept);
    r.value = held(up->kept) / f[static_cast<size_t>(kk)] * f[static_cast<size_t>(kd)] * up->ratio;
  } else if (uclass && (starts(word, "U12=") || starts(word, "U13=") || starts(word, "U23="))) {
    // U12=U11 without ":2" lands here and fixes U12 to 0, as the relation
    // words have always been read.
    r.code = word.substr(0, 4);
    r.fixed = 1;
    r.value = 0.0f;
  } else {
    r.known = false;
  }
  return r;
}

// The tolerance within which a held value obeys its relation.
bool relation_broken(float cur, float value) {
  return std::fabs(cur - value) > 0.001f * std::max(0.5f * (std::fabs(cur) + std::fabs(value)), 0.001f);
}

}  // namespace

bool points_broken(ZernaState& st) {
  if (st.runstatus.NCONSFILE == 0 || st.cons.cons_found != 1) return false;
  ConsPass pass(st, "CONS POINT ", ConsPass::End::no_end);
  if (!pass.found()) return false;
  const std::vector<float>& parm = st.refinement.PARM;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "POINTS") continue;
    const std::vector<std::string> words = split_words(line);
    const int nw = static_cast<int>(words.size());
    if (nw < 4 || nw > kMaxWords) continue;
    int count = 0;
    readatomscon(st, line, 2, count);
    const AtomRead& ar = st.atomread;
    for (int i = 0; i < ar.nidlist; ++i) {
      const int iat = ar.idlist[static_cast<size_t>(i)];
      for (int k = 1; k < nw; ++k) {
        const std::string w = ptext::upper(words[static_cast<size_t>(k)]);
        if (w.find('=') == std::string::npos) continue;
        const Relation r = read_relation(st, iat, w);
        if (!r.known || (w[0] == 'U' && !atom_is_aniso(st, iat))) continue;
        const int p = param_pos(st, iat, r.code);
        if (p < 1 || static_cast<size_t>(p) > parm.size()) continue;
        if (relation_broken(parm[static_cast<size_t>(p - 1)], r.value)) return true;
      }
    }
  }
  return false;
}

void conpointatom(ZernaState& st, const std::string& line, const std::string& mode, int iat, std::string word,
                  int& nviol) {
  word = ptext::upper(word);
  const bool coord = !word.empty() && (word[0] == 'X' || word[0] == 'Y' || word[0] == 'Z');
  const bool uclass = !word.empty() && word[0] == 'U';
  const RefineVars& rv = st.refvars;
  const bool refined = (coord && rv.nref_xyz > 0) || (uclass && rv.nref_uij > 0);
  // A class that is not refined is left alone at selection; its relations
  // are still read, so that the site is known to be constrained.
  const bool quiet = !refined && mode == "FIXD";
  if (refined) {
    clog(st, "");
    clog(st, "POINT SYMMETRY:     " + trim(line));
  }
  const Relation r = read_relation(st, iat, word);
  // Uij relations need an anisotropic atom: the slots of an isotropic one
  // hold B and nothing else.
  if (r.known && uclass && !atom_is_aniso(st, iat)) {
    if (!quiet) clog(st, fio::free_line({"POINT SYMMETRY not applicable to an isotropic atom :", word, fullatom(st, iat)}));
    return;
  }
  if (!r.known) {
    if (!quiet) clog(st, fio::free_line({"POINT SYMMETRY unknown :", word}));
    return;
  }
  // The CIF flags the sites whose coordinates or Uij a relation holds; the
  // geometry s.u. need to know which coordinates (x, y, z: bits 4, 8, 16).
  if (iat >= 1 && static_cast<size_t>(iat) <= st.cons.points_site.size()) {
    uint8_t& bits = st.cons.points_site[static_cast<size_t>(iat - 1)];
    bits |= coord ? 1 : 2;
    if (coord) bits |= static_cast<uint8_t>(4u << (r.code[0] - 'X'));
  }
  {
    std::string name = r.code.substr(0, r.code.find('='));
    if (coord) name[0] = static_cast<char>(name[0] - 'A' + 'a');
    cons_claim(st, (coord ? "the coordinate " : "the displacement parameter ") + name + " of " + cons_label(st, iat),
               r.pair ? "=" + r.code9 : fio::fmt("(F12.6)", {r.value}));
  }
  if (quiet) return;
  if (r.pair) st.cons.point_filter = 1;
  if (mode != "FIXD" || r.fixed == 1) conpoint_setxu(st, line, r.fixed, iat, r.code, r.value, nviol);
  if (mode == "FILT" && r.pair) filter_points(st, iat, r.code9);
}

void conpoint_setxu(ZernaState& st, const std::string& line, int fixed, int iat, const std::string& code,
                    float value, int& nviol) {
  const std::string label = fullatom(st, iat);
  st.io.to_check(fio::free_line({"POINTS contraint: ", code, value, label}));
  const int p = param_pos(st, iat, code);
  std::vector<float>& parm = st.refinement.PARM;
  if (p < 1 || static_cast<size_t>(p) > parm.size()) return;
  float& cur_ref = parm[static_cast<size_t>(p - 1)];
  const float cur = cur_ref;
  const bool coord = code[0] == 'X' || code[0] == 'Y' || code[0] == 'Z';
  const RefineVars& rv = st.refvars;
  if (relation_broken(cur, value)) {
    warning(st, UNIT_CONSTRAINTS_LOG, trim(line), " POINT CONSTRAIN NOT RESPECTED FOR " + label);
    clog(st, fio::fmt("(A,F9.5,A,F9.5)", {rtrim(code) + " =", cur, " /=", value}));
    ++nviol;
  } else if ((coord && rv.nref_xyz > 0) || (!coord && rv.nref_uij > 0)) {
    const std::string text = value == 0.0f ? std::string("  0.    ") : fio::fmt_f(value, 8, 4);
    clog(st, fio::fmt("(2A,F8.4,2A,5X,A)",
                      {label, ptext::pad(code, 5), cur, " -->", text, fixed == 1 ? "variable fixed" : ""}));
  }
  cur_ref = value;
  if (fixed == 1 && static_cast<size_t>(p) <= st.refinement.KIREF01.size())
    st.refinement.KIREF01[static_cast<size_t>(p - 1)] = 0;
}

void filter_points(ZernaState& st, int iat, const std::string& code9) {
  // Kept and eliminated parameters, and the ratio of the held values
  // (eliminated = r x kept): for the Uij the plain ratio times F_dependent /
  // F_kept, so that a shift keeps the held relation exact. The kept
  // coordinate is the earlier one, whichever the word sets.
  std::string kept, elim;
  float r = 1.0f;
  XyzPair xp;
  if (parse_xyz_pair(code9, xp)) {
    const bool dep_later = xp.dep > xp.src;
    kept = std::string(1, static_cast<char>('X' + (dep_later ? xp.src : xp.dep)));
    elim = std::string(1, static_cast<char>('X' + (dep_later ? xp.dep : xp.src)));
    r = dep_later ? xp.factor : 1.0f / xp.factor;
  } else if (const UPair* up = find_upair(code9)) {
    kept = up->kept;
    elim = up->dep;
    const auto& f = st.cellmodule.UIJFAC;
    r = up->ratio * f[static_cast<size_t>(uslot(up->dep))] / f[static_cast<size_t>(uslot(up->kept))];
  } else {
    return;
  }
  const auto& kiref = st.refinement.KIREF;
  auto var = [&](const std::string& c) {
    const int p = param_pos(st, iat, c);
    return p >= 1 && static_cast<size_t>(p) <= kiref.size() ? kiref[static_cast<size_t>(p - 1)] : 0;
  };
  const int a = var(kept), b = var(elim);
  if (a <= 0 || b <= 0 || a > st.refinement.NVAR || b > st.refinement.NVAR) return;
  const std::string label = fullatom(st, iat);
  st.io.to_check(fio::free_line({"filter_points start ", label, code9}));
  CycleRecords& cy = st.cycle;
  if (static_cast<size_t>(b) <= cy.NFILT_PTS.size()) {
    cy.NFILT_PTS[static_cast<size_t>(b - 1)] = a;
    cy.RFILT_PTS[static_cast<size_t>(b - 1)] = r;
  }
  fold_variable(st, a, b, r);
  st.io.to_check(fio::free_line({"filter_points done  ", label, code9}));
}

}  // namespace zerna
