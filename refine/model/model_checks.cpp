#include "model/model_checks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

std::string ltrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

// A symmetry code in its whole field: codes with a centring suffix are
// eight characters long and may differ only in the last one ("+R1", "+R2").
std::string code8(const std::string& s) { return zlib::fit_width(s, 8); }

// Name in 5 columns, residue number in 5, one blank.
std::string label11(const AtomRec& a) { return zlib::fit_width(a.NAME, 5) + fio::fmt_i(a.NRES, 5) + " "; }

// One row of the local-axes table: its warning and fatal texts and the
// population sum that decides whether the fault matters.
void axes_row(ZernaState& st, const std::string& label, const char* warn, const char* fatal, float sum) {
  warning(st, UNIT_CHECK, "", warn, label);
  if (sum != 0.0f) errw(st, 0, std::string(fatal) + label);
}

// Constraint word of a link: letter, residue number, "_", name.
std::string link_word(const Params& p, char letter, int link) {
  if (link == 0) return std::string(1, letter) + "0";
  const int k = std::abs(link);
  if (k > static_cast<int>(p.ATOME.size())) return std::string(1, letter) + ltrim(fio::fmt_i(link, 12));
  const AtomRec& a = p.ATOME[static_cast<size_t>(k - 1)];
  const int nres = link < 0 ? -a.NRES : a.NRES;
  std::string w;
  if (link < 0 && a.NRES == 0) {
    // Residue 0 cannot carry the minus sign: the complement is written
    // with its own word form.
    w = "1-Q0_" + rtrim(ltrim(a.NAME));
  } else {
    w = std::string(1, letter) + ltrim(fio::fmt_i(nres, 6)) + "_" + rtrim(ltrim(a.NAME));
  }
  if (w.size() > 14) w.resize(14);
  return w;
}

}  // namespace

void checkaxes(ZernaState& st) {
  Params& p = st.params;
  st.io.to_check(fio::free_line({"Starting Subroutine CHECKAXES"}));
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  const int na = p.NATOM + p.NDUM;
  if (static_cast<int>(st.param_ref.MPOL.size()) < natom) st.param_ref.MPOL.resize(static_cast<size_t>(natom), 0);
  for (int i = 1; i <= natom; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    const std::string label = label11(a);
    float s1 = 0.0f, s2 = 0.0f;
    for (size_t k = 1; k < 36; ++k) {
      s1 += std::fabs(a.PLM[k]);
      if (k >= 2) s2 += std::fabs(a.PLM[k]);
    }
    const int ax = a.AXAT[0], ay = a.AXAT[1], az = a.AXAT[2];
    const std::string sx = code8(a.AXSYM[0]), sy = code8(a.AXSYM[1]), sz = code8(a.AXSYM[2]);
    // The atom itself (blank or 55501) gives no direction; an image of it
    // under any other code is a distinct axis atom, as the frames of atoms
    // bonded only to their own images use it (hcp metals).
    auto is_self = [i](int n, const std::string& code) { return n == i && zlib::is_identity_code(code); };
    if (a.MLEVEL > 1) {
      if (is_self(ax, sx))
        axes_row(st, label, "LOCAL AXES DEFINITION  Nax=Nat : ", "Nax=Nat  INVALID AXES ON ATOM: ", s1);
      if (ax == 0) axes_row(st, label, "Nax=0  Invalid axes on atom: ", "Nax=0  INVALID AXES ON ATOM: ", s1);
      if (ax > na)
        axes_row(st, label, "Nax>Na  Invalid axes on atom:", "Nax>Nat+NaDum  INVALID AXES ON ATOM:", s1);
    }
    if (a.MLEVEL > 2) {
      if (ay == ax && sy == sx)
        axes_row(st, label, "Nay=Nax Invalid axes on atom: ", "Nax=Nay INVALID AXES ON ATOM: ", s2);
      if (is_self(ay, sy))
        axes_row(st, label, "LOCAL AXES DEFINITION  Nay=Nat : ", "Nay=Nat INVALID AXES ON ATOM: ", s2);
      if (ay == 0) axes_row(st, label, "Nay=0  Invalid axes on atom: ", "Nay=0  INVALID AXES ON ATOM: ", s2);
      if (ay > na)
        axes_row(st, label, "Nay>Na  Invalid axes on atom:", "Nay>Nat+NaDummy INVALID AXES ON ATOM: ", s2);
      if (az != 0) {
        if (az == ax && sz == sx)
          axes_row(st, label, "Naz=Nax Invalid axes on atom: ", "Naz=Nax INVALID AXES ON ATOM: ", s2);
        if (az == ay && sz == sy)
          axes_row(st, label, "Naz=Nay Invalid axes on atom: ", "Naz=Nay INVALID AXES ON ATOM: ", s2);
        if (is_self(az, sz))
          axes_row(st, label, "LOCAL AXES DEFINITION  Naz=Nat : ", "Naz=Nat INVALID AXES ON ATOM: ", s2);
        if (az > na)
          axes_row(st, label, "Naz>Na  Invalid axes on atom:", "Naz>Nat+NaDummy INVALID AXES ON ATOM: ", s2);
      }
    }
    a.MLEVEL = std::clamp(a.MLEVEL, 0, 6);
    st.param_ref.MPOL[static_cast<size_t>(i - 1)] = a.MLEVEL == 0 ? 0 : a.MLEVEL * a.MLEVEL + 1;
  }
  st.io.to_check(fio::free_line({"Done  Subroutine CHECKAXES"}));
}

void par_axes_cons(ZernaState& st) {
  Params& p = st.params;
  st.io.to_check(fio::free_line({"Starting Subroutine PAR_AXES_CONS"}));
  const size_t natom = static_cast<size_t>(std::max(p.NATOM, 0));
  p.CONPVA.assign(natom, "");
  p.CONMUL.assign(natom, "");
  p.CONOCC.assign(natom, "");
  for (size_t i = 0; i < natom && i < p.ATOME.size(); ++i) {
    const AtomRec& a = p.ATOME[i];
    p.CONPVA[i] = link_word(p, 'V', a.VLINK);
    p.CONMUL[i] = link_word(p, 'M', a.MLINK);
    p.CONOCC[i] = link_word(p, 'Q', a.QLINK);
  }
  st.io.to_check(fio::free_line({"Done  Subroutine PAR_AXES_CONS"}));
}

void check_occup(ZernaState& st) {
  const Params& p = st.params;
  st.io.to_check(fio::free_line({"Starting Subroutine CHECK_OCCUP"}));
  std::vector<std::string> zero, low, high;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  for (int i = 1; i <= natom; ++i) {
    const float q = p.ATOME[static_cast<size_t>(i - 1)].OCC;
    if (q == 0.0f)
      zero.push_back(fullatom(st, i));
    else if (q < 0.03f)
      low.push_back(fullatom(st, i));
    else if (q > 1.0f)
      high.push_back(fullatom(st, i));
  }
  auto four_per_line = [&st](const std::vector<std::string>& list, const char* what, const char* prefix) {
    if (list.empty()) return;
    warning(st, UNIT_LISTING, "", "", fio::fmt_i(static_cast<long long>(list.size()), 5) + what);
    std::string line;
    for (size_t k = 0; k < list.size(); ++k) {
      if (k % 4 == 0) line = prefix;
      line += zlib::fit_width(list[k], 14);
      if (k % 4 == 3) {
        st.io.to_listing(line);
        line.clear();
      }
    }
    // Ending the open line; after a full line of four that is an empty line.
    st.io.to_listing(line);
  };
  four_per_line(zero, "  ATOMs have ZERO  OCCUPANCY", "Q=0 for ");
  four_per_line(low, "  ATOMs have LOW OCCUPANCY < 0.03", "Q<0.03 for ");
  if (!high.empty()) {
    warning(st, UNIT_LISTING, "", "", fio::fmt_i(static_cast<long long>(high.size()), 5) + "  ATOMs have HIGH OCCUPANCY > 1. ");
    for (const std::string& l : high) st.io.to_listing("Q>1. for " + l);
    st.io.to_listing("");
  }
  ParamRef& r = st.param_ref;
  for (size_t k = 0; k < r.OCCOLD.size() && k < p.ATOME.size(); ++k) r.OCCOLD[k] = p.ATOME[k].OCC;
  st.io.to_check(fio::free_line({"Done  Subroutine CHECK_OCCUP"}));
}

void checkparam(ZernaState& st) {
  Params& p = st.params;
  Disorder& dis = st.disorder;
  st.io.to_check(fio::free_line({"Starting Subroutine CHECKPARAM"}));
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  const size_t ntab = static_cast<size_t>(std::max(p.NATOM + p.NDUM, natom));
  if (dis.ATONOD.size() < ntab) dis.ATONOD.resize(ntab);
  if (dis.DISOR.size() < ntab) dis.DISOR.resize(ntab, ' ');
  if (dis.IDISOR.size() < ntab) dis.IDISOR.resize(ntab, 0);

  // Kappa sets that no atom uses.
  std::vector<int> used(static_cast<size_t>(std::max(p.NKAPPA, 0)), 0);
  for (int i = 0; i < natom; ++i) {
    const int k = p.ATOME[static_cast<size_t>(i)].KAPSET;
    if (k >= 1 && k <= p.NKAPPA) used[static_cast<size_t>(k - 1)] = 1;
  }
  for (int k = 1; k <= p.NKAPPA; ++k)
    if (!used[static_cast<size_t>(k - 1)])
      warning(st, UNIT_LISTING, "", "", zlib::fit_width("NO ATOM IS ASSOCIATED TO KAPPA #" + fio::fmt_i(k, 5), 50));
  for (int k = p.NKAPPA; k >= 2 && !used[static_cast<size_t>(k - 1)]; --k)
    warning(st, UNIT_LISTING, "", "last kappa set(s) are not assigned to any atoms",
            "the number of kappas can be reduced!");

  for (int i = 0; i < natom; ++i) dis.ATONOD[static_cast<size_t>(i)] = p.ATOME[static_cast<size_t>(i)].NAME;

  check_occup(st);

  // Alternate-location letters (lower case only) that end the names of
  // partly occupied atoms. A letter inside the name is the element's own
  // (Ca1, Nb2 of a mixed site), which the exports would otherwise cut.
  for (int i = 0; i < natom; ++i) {
    std::string& nod = dis.ATONOD[static_cast<size_t>(i)];
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    const int part = zlib::disorder_part_of_name(nod, a.CHEM, a.OCC);
    if (part > 0) {
      nod[nod.find_last_not_of(' ')] = ' ';
      dis.DISOR[static_cast<size_t>(i)] = static_cast<char>('a' + part - 1);
    }
  }

  // Kappa numbers and links. A complementary occupancy link is negative;
  // its size is tested as well, since its atom is used like any other.
  for (int i = 1; i <= natom; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    if (a.KAPSET > p.NKAPPA)
      errorw(st, a.KAPSET, "ON AN ATOM, KAPPA/KAPPA' SET NUMBER IS TOO LARGE: K#=", "atom: " + fullatom(st, i), "");
    if (std::abs(a.QLINK) > p.NATOM) {
      const std::string word = static_cast<size_t>(i - 1) < p.CONOCC.size() ? p.CONOCC[static_cast<size_t>(i - 1)] : "";
      errorw(st, a.QLINK, " ATOM HAS INVALID OCCUPATION CONSTRAINT :", fullatom(st, i), word);
    }
    if (std::abs(a.VLINK) > p.NATOM) errw(st, i, " INVALID VALENCE+MULTIPOLE CONSTRAINT ON ATOM #");
    if (std::abs(a.MLINK) > p.NATOM) errw(st, i, " INVALID MULTIPOLE   CONSTRAINT ON ATOM #");
  }

  for (int i = 0; i < natom; ++i) {
    std::string& t = p.ATOME[static_cast<size_t>(i)].AXTYPE;
    if (!t.empty() && t[0] == 'm') t[0] = 'b';
  }

  std::fill(dis.IDISOR.begin(), dis.IDISOR.end(), 0);
  for (int i = 0; i < natom; ++i) {
    const char d = dis.DISOR[static_cast<size_t>(i)];
    dis.IDISOR[static_cast<size_t>(i)] = d == 'a' ? 1 : d == 'b' ? 2 : d == 'c' ? 3 : d == 'd' ? 4 : 0;
  }

  // Duplicate names within a residue: for every atom the next atom of the
  // same name and residue, found through a hash of the later atoms.
  {
    std::vector<int> next(static_cast<size_t>(natom), 0);
    std::unordered_map<std::string, int> later;
    later.reserve(static_cast<size_t>(natom) * 2);
    for (int i = natom; i >= 1; --i) {
      const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
      std::string key = rtrim(a.NAME);
      key += '\n';
      key += std::to_string(a.NRES);
      auto it = later.find(key);
      if (it != later.end()) {
        next[static_cast<size_t>(i - 1)] = it->second;
        it->second = i;
      } else {
        later.emplace(std::move(key), i);
      }
    }
    int pairs = 0;
    auto text = [&st](int n) {
      return zlib::fit_width(fullatom(st, n) + "(atom number" + fio::fmt_i(n, 6) + ")", 50);
    };
    for (int i = 1; i <= natom; ++i) {
      const int j = next[static_cast<size_t>(i - 1)];
      if (j == 0) continue;
      warning(st, UNIT_LISTING, "SAME ATOM NAME", text(i), text(j));
      ++pairs;
    }
    if (pairs > 0)
      errorw(st, pairs, "number of atoms pairs with same atom_name & residue_number :",
             "please change the atom names of duplicates ", "");
  }

  for (size_t k = 0; k < st.param_ref.OCCOLD.size() && k < p.ATOME.size(); ++k)
    st.param_ref.OCCOLD[k] = p.ATOME[k].OCC;

  for (int i = 0; i < natom; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    if (a.CHEM.empty() || a.CHEM[0] == ' ') a.CHEM = a.NAME.empty() ? std::string() : std::string(1, a.NAME[0]);
  }

  if (st.currentstatus.NSOLVFILE > 0 && st.checkpars.SBULK == 0) {
    st.checkpars.SBULK = 1;
    st.checkpars.SOLVT = 0;
    warning(st, UNIT_LISTING, "SOLVT FILE", "", "");
  }
  st.io.to_check(fio::free_line({"Done  Subroutine CHECKPARAM"}));
}

}  // namespace zerna
