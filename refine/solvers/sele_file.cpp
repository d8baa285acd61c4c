// Reader of the refinement-selection file (see sele_file.h).
#include "solvers/sele_file.h"

#include "Lib/elements.h"
#include "constraints/cons_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "model/atom_lookup.h"
#include "model/kappa.h"
#include "model/neighbour_services.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

constexpr size_t kWidth = 80;

std::string trimmed(const std::string& s) { return std::string(zlib::trim_right(s)); }

bool is_blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The selection file, read line by line, each line cut or padded to 80.
class SelectionFile {
 public:
  SelectionFile(std::ifstream& in, std::string name) : name_(std::move(name)) {
    std::string raw;
    while (std::getline(in, raw)) {
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      lines_.push_back(raw);
    }
  }

  // Next line (80 characters); false at the end of the file.
  bool next(std::string& line) {
    if (pending_) {
      pending_ = false;
      line = last_;
      return true;
    }
    if (pos_ >= lines_.size()) return false;
    const std::string& raw = lines_[pos_];
    ++pos_;
    line = raw.substr(0, std::min(kWidth, raw.size()));
    line.resize(kWidth, ' ');
    ++count_;
    last_ = line;
    return true;
  }
  // The last line is read again by the next call.
  void push_back() { pending_ = true; }

  // Next line or the fatal end of the file.
  std::string must(ZernaState& st) {
    std::string line;
    if (!next(line)) end_of_file(st);
    return line;
  }
  [[noreturn]] void end_of_file(ZernaState& st) const {
    st.io.to_listing(fio::free_line({"LAST LINE FOUND= ", trimmed(last_)}));
    errw(st, count_, " END OF READING in REFINEMENT SELECTION FILE, LIGN#");
  }
  [[noreturn]] void read_error(ZernaState& st, const std::string& line) const {
    st.io.to_listing(fio::free_line({"line= ", trimmed(line)}));
    errw(st, count_, " READ ERROR IN REFINEMENT SELECTION FILE, LINE#");
  }
  int count() const { return count_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::vector<std::string> lines_;
  size_t pos_ = 0;
  int count_ = 0;
  std::string last_;
  bool pending_ = false;
};

// One flag character: blank 0, a digit its truth; false for anything else.
bool flag_of(char c, int32_t& v) {
  if (c == ' ') {
    v = 0;
    return true;
  }
  if (c >= '0' && c <= '9') {
    v = c != '0' ? 1 : 0;
    return true;
  }
  return false;
}

class Reader {
 public:
  Reader(ZernaState& st, SelectionFile& f) : st_(st), f_(f), flags_(st.refinement.KIREF01) {}

  void run() {
    for (;;) {
      std::string line;
      if (!f_.next(line)) f_.end_of_file(st_);
      if (line[0] == '!' || is_blank(line.substr(0, 5))) continue;
      const std::string key = line.substr(0, 5);
      if (key == "STOP ") break;
      if (key == "SCALE") {
        scale();
      } else if (key == "FMULT") {
        fixed(st_.params.NSCALE, 1, false);
      } else if (key == "UOVER" || key == "BOVER") {
        fixed(st_.params.NSCALE + 1, 6, true);
      } else if (key == "SOLVT") {
        fixed(st_.params.NSCALE + 7, 2, false);
      } else if (key == "EXTIN") {
        fixed(st_.params.NSCALE + 9, 7, true);
      } else if (key == "KAPPA") {
        kappa();
      } else if (key == "ATOMS") {
        atoms();
      } else if (key == "ANHAR") {
        anharmonic();
      } else {
        warning(st_, UNIT_LISTING, "", "Parameter selection file :", f_.name());
        st_.io.to_listing(fio::free_line({trimmed(line)}));
        st_.io.to_listing(fio::free_line({"LINE nb = ", f_.count()}));
        st_.io.to_listing(fio::free_line({"UNRECOGNIZED KEYWORD IN PARAMETER SELECTION FILE: '" + key + "'"}));
      }
    }
  }

 private:
  void set(int pos, int32_t v) {
    if (pos >= 1 && static_cast<size_t>(pos) <= flags_.size()) flags_[static_cast<size_t>(pos - 1)] = v;
  }
  int32_t get(int pos) const {
    return (pos >= 1 && static_cast<size_t>(pos) <= flags_.size()) ? flags_[static_cast<size_t>(pos - 1)] : 0;
  }

  // Scale factors: ten to a line; a line that goes on with digits past
  // column 10 (the writer puts them all on one line) is read on.
  void scale() {
    const int s = st_.params.NSCALE - 1;
    int got = 0;
    while (got < s) {
      const std::string line = f_.must(st_);
      for (size_t c = 0; got < s && c < kWidth; ++c) {
        if (c >= 10 && !(line[c] >= '0' && line[c] <= '9')) break;
        int32_t v = 0;
        if (!flag_of(line[c], v)) f_.read_error(st_, line);
        set(++got, v);
      }
    }
  }

  // n flags from columns 1..n of the next line, to positions first..
  void fixed(int first, int n, bool strict) {
    const std::string line = f_.must(st_);
    for (int c = 0; c < n; ++c) {
      int32_t v = 0;
      if (!flag_of(line[static_cast<size_t>(c)], v)) {
        if (strict) f_.read_error(st_, line);
        continue;
      }
      set(first + c, v);
    }
  }

  // One word per kappa set. A set takes 6 + NKP2 positions: the six kappa
  // slots, then its kappa' values. A word of 1 + NKP2 digits gives kappa
  // and every kappa', one of 6 + NKP2 digits the whole set (the two forms
  // the flag writer uses); the two- and seven-digit forms of the K1K2 mode
  // give kappa or the six slots with the first kappa'.
  void kappa() {
    const Params& pm = st_.params;
    const int N = pm.NKAPPA;
    const int m = std::max(pm.NKP2, 1);
    const int stride = 6 + m;
    const int K = pm.NSCALE + 15;
    int k = 0;
    while (k < N) {
      std::string line;
      if (!f_.next(line)) f_.end_of_file(st_);
      if (line.compare(0, 4, "ATOM") == 0) {
        f_.push_back();
        break;
      }
      std::string clean = line;
      zlib::charemoveleft(clean);
      size_t at = 0;
      while (k < N) {
        const size_t a = clean.find_first_not_of(' ', at);
        if (a == std::string::npos) break;
        size_t b = clean.find(' ', a);
        if (b == std::string::npos) b = clean.size();
        std::string w = clean.substr(a, b - a);
        at = b;
        if (w.size() > static_cast<size_t>(stride)) w.resize(static_cast<size_t>(stride));
        kappa_word(k, K + stride * k, m, w, clean);
        ++k;
      }
    }
    int nref = 0;
    for (int p = K + 1; p <= K + stride * N; ++p) nref += get(p) != 0 ? 1 : 0;
    st_.io.to_check(fio::free_line({"done reading ref kappas: n=", nref, " /", N}));
    std::string out;
    for (int s = 0; s < N; ++s) {
      for (int c = 1; c <= stride; ++c) out += get(K + stride * s + c) != 0 ? '1' : '0';
      out += ' ';
      if ((s + 1) % 9 == 0) {
        st_.io.to_check(out);
        out.clear();
      }
    }
    if (!out.empty()) st_.io.to_check(out);
  }

  void kappa_word(int k, int q, int m, const std::string& w, const std::string& clean) {
    const Params& pm = st_.params;
    const int len = static_cast<int>(w.size());
    const bool plain = !(static_cast<size_t>(k) < pm.KAPEL.size() && pm.KAPEL[static_cast<size_t>(k)] == 'E');
    if (plain && len != 1 + m && len != 2 && findkatom(st_, k + 1) != 0)
      errorw(st_, 0, trimmed(clean) + "     word: " + w, "Problem in reading if (KAPA1,KAPA2) kappas are",
             " refined in refinement file :  " + f_.name());
    auto digit = [&w](int c, int32_t& v) { return flag_of(w[static_cast<size_t>(c)], v); };
    auto clear_six = [&]() {
      for (int c = 1; c <= 6; ++c) set(q + c, 0);
    };
    int32_t v = 0;
    if (len == 6 + m || (len == 7 && m > 1)) {
      // Six kappa slots, then the kappa' values the word holds.
      bool ok = true;
      for (int c = 0; c < 6; ++c) {
        if (digit(c, v)) {
          set(q + 1 + c, v);
        } else {
          ok = false;
        }
      }
      for (int c = 6; c < len; ++c) {
        if (digit(c, v)) {
          set(q + 1 + c, v);
        } else {
          set(q + 1 + c, 0);
          ok = false;
        }
      }
      if (!ok) clear_six();
      return;
    }
    set(q + 1, digit(0, v) ? v : 0);
    if (len == 1 + m) {
      for (int c = 1; c <= m; ++c) {
        if (digit(c, v)) {
          set(q + 6 + c, v);
        } else {
          set(q + 6 + c, 0);
          clear_six();
        }
      }
    } else {
      // Kappa from the first character, the first kappa' from the last.
      if (digit(len - 1, v)) {
        set(q + 7, v);
      } else {
        set(q + 7, 0);
        clear_six();
      }
    }
  }

  void atoms() {
    ZernaState& st = st_;
    const Params& pm = st.params;
    const int L = st.param_ref.NPARAT > 0 ? st.param_ref.NPARAT : 47;
    const int first = pm.NSCALE + 16 + pm.NKAPPAR;  // position of x of atom 1
    // Column (0-based) of each flag of an atom line.
    std::vector<int> column;
    for (int c = 0; c < 10; ++c) column.push_back(c);
    for (int c = 11; c <= 12; ++c) column.push_back(c);
    for (int c = 14; c <= 16; ++c) column.push_back(c);
    for (int c = 18; c <= 22; ++c) column.push_back(c);
    for (int c = 24; c <= 30; ++c) column.push_back(c);
    for (int c = 32; c <= 40; ++c) column.push_back(c);
    for (int c = 42; c <= 52; ++c) column.push_back(c);
    st.io.to_check("Start ATOMS  Refinement Selection  ");
    int moved = 0;
    for (int i = 1; i <= pm.NATOM; ++i) {
      std::string line;
      for (;;) {
        line = f_.must(st);
        std::string clean = line;
        zlib::charemoveleft(clean);
        if (!is_blank(clean)) break;
      }
      const int a = first + (i - 1) * L;  // offset o is position a + o - 1
      for (int o = 1; o <= L && static_cast<size_t>(o) <= column.size(); ++o) {
        int32_t v = 0;
        if (!flag_of(line[static_cast<size_t>(column[static_cast<size_t>(o - 1)])], v)) {
          if (o <= L - 11)
            errorw(st, i, "ERROR IN READING 0/1 REFINEMENT FLAGS for atom #", "IN REFINEMENT FILE" + f_.name(),
                   "line= " + trimmed(line));
          v = 0;
        }
        set(a + o - 1, v);
      }
      moved += correct_atom(i, a, L);
    }
    if (moved > 0)
      warning(st, UNIT_LISTING, "", fio::fmt_i(moved, 5) + " REFINEMENTs OF MULTIPOLES OR VALENCE POPULATIONS",
              " ON CONSTRAINED ATOMS: see " + st.filenames.CONSLOG_BARE);
    st.io.to_check("Done ATOMS  Refinement Selection  ");
  }

  // Corrections the model demands for atom i (block from position a);
  // returns the number of refinements moved to a reference atom.
  int correct_atom(int i, int a, int L) {
    ZernaState& st = st_;
    const Params& pm = st.params;
    const AtomRec& at = pm.ATOME[static_cast<size_t>(i - 1)];
    const int first = pm.NSCALE + 16 + pm.NKAPPAR;
    auto pos = [a](int o) { return a + o - 1; };
    auto any = [&](int from, int to) {
      for (int o = from; o <= to; ++o)
        if (get(pos(o)) != 0) return true;
      return false;
    };
    auto clear = [&](int from, int to) {
      for (int o = from; o <= to; ++o) set(pos(o), 0);
    };
    const std::string label = fullatom(st, i);
    int moved = 0;
    auto move_to = [&](int ref, int from, int to, const std::string& text) {
      if (ref < 1 || ref > pm.NATOM) return;
      const int b = first + (ref - 1) * L;
      for (int o = from; o <= to; ++o) set(b + o - 1, get(pos(o)));
      clear(from, to);
      ++moved;
      openconslog(st);
      warning(st, UNIT_CONSTRAINTS_LOG, "", text + label + " which is CONSTRAINED ",
              "=> reference atom " + fullatom(st, ref) + " is refined instead");
    };
    if (at.VLINK != 0 && any(11, 12)) move_to(std::abs(at.VLINK), 11, 12, "Refinement of VALENCE Population of atom ");
    if (at.MLINK != 0 && any(13, L)) move_to(std::abs(at.MLINK), 13, L, "Refinement of MULTIPOLES of atom ");
    const std::string chem = at.CHEM + "  ";
    const bool hydrogen = (chem[0] == 'H' && !(chem[1] >= 'a' && chem[1] <= 'z')) || zlib::is_hydrogen_isotope(at.CHEM);
    if (get(pos(4)) != 0 && hydrogen)
      warning(st, UNIT_LISTING, "", "Refinement of hydrogen atom occupancyis not recommended :" + label);
    if (get(pos(4)) != 0 && any(11, 12)) {
      warning(st, UNIT_LISTING, "", " OCCUPANCY & Pv OR P00 ");
      st.io.to_listing(fio::free_line({"CANNOT BE REFINED TOGETHER, ATOM:", i}));
      clear(11, 12);
    }
    if (get(pos(4)) != 0 && at.QLINK != 0) {
      set(pos(4), 0);
      warning(st, UNIT_LISTING, "",
              "REFINEMENT OF OCCUPANCY OF " + label + " WHICH IS CONSTRAINED TO " + fullatom(st, std::abs(at.QLINK)));
    }
    if (any(6, 10) && at.UTYPE == 1) {
      warning(st, UNIT_LISTING, "", "CANNOT REFINE UIJ of ISOTROPIC ATOM" + label);
      clear(6, 10);
    }
    struct Level {
      int level, from;
      const char* text;
    };
    const Level levels[] = {{1, 13, "CANNOT REFINE MULTIPOLES of SPH ATOM"},
                            {2, 16, "CANNOT REFINE MULTIPOLES BEYOND DIPOLES"},
                            {3, 21, "CANNOT REFINE MULTIPOLES BEYOND QUADRIPOLES"},
                            {4, 28, "CANNOT REFINE MULTIPOLES BEYOND OCTAPOLES"}};
    for (const Level& lv : levels)
      if (at.MLEVEL == lv.level && any(lv.from, std::min(36, L))) {
        warning(st, UNIT_LISTING, "", std::string(lv.text) + label);
        clear(lv.from, std::min(36, L));
      }
    return moved;
  }

  void anharmonic() {
    ZernaState& st = st_;
    const ParamAnh& anh = st.param_anh;
    st.io.to_check("reading anharmonicity variables refined");
    for (int ia = 1; ia <= anh.NANH; ++ia) {
      std::string line;
      if (!f_.next(line))
        errorw(st, ia, "CANNOT READ  ANHARMONIC 0/1 REFINEMENT FLAGS", "REFINEMENT FILE ENDS: ", f_.name());
      for (int c = 0; c < anh.MAXANH && c < 74; ++c) {
        const int col = c + (c >= 10) + (c >= 25) + (c >= 46);
        int32_t v = 0;
        if (!flag_of(line[static_cast<size_t>(col)], v))
          errorw(st, ia, "ERROR IN READING  ANHARMONIC 0/1 REFINEMENT FLAGS", "IN REFINEMENT FILE: " + f_.name(),
                 "line= " + trimmed(line));
        set(st.param_ref.NPARAB + (ia - 1) * anh.MAXANH + c + 1, v);
      }
    }
  }

  ZernaState& st_;
  SelectionFile& f_;
  std::vector<int32_t>& flags_;
};

}  // namespace

void readref(ZernaState& st) {
  std::string& name = st.setup_status.sele_file;
  st.io.to_check("");
  st.io.to_check(fio::free_line({" Starting Subroutine READREF ", name}));
  st.io.to_listing(fio::free_line({"SELEct refinement variables from file : ", name}));
  st.refinement.KIREF01.assign(static_cast<size_t>(std::max(st.param_ref.NPAR, 0)), 0);
  std::ifstream in(name);
  if (!in) {
    const std::string alt = trimmed(st.filenames.DIR) + name;
    in.clear();
    in.open(alt);
    if (!in)
      errorw(st, 0, "(FILE SELE)  : REFINEMENT FILE DOES NOT EXIST", "neither : " + name, "nor     : " + alt);
    name = alt;
  }
  note_input(st, "selection file", name);
  SelectionFile file(in, name);
  in.close();
  Reader(st, file).run();
  const auto& f = st.refinement.KIREF01;
  for (size_t first = 0; first < f.size(); first += 70) {
    std::string digits;
    for (size_t p = first; p < std::min(f.size(), first + 70); ++p) digits += f[p] != 0 ? '1' : '0';
    st.io.to_check(digits);
  }
  int n = 0;
  for (int32_t v : f) n += v != 0 ? 1 : 0;
  st.io.to_check(fio::free_line({"Done  Subroutine READREF ", name}));
  st.io.to_check(fio::free_line({"nb variables : ", n}));
}

}  // namespace zerna
