// Atom lists of constraint lines: sets of atoms (the identity list,
// ascending and each atom once) for the kinds that treat their atoms alike,
// and the ordered atoms of a plane (constraint, restraint or listing).
#include <algorithm>
#include <array>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "restraints/restraints.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;

// The identity list from per-atom selection flags.
void set_idlist(AtomRead& ar, const std::vector<char>& sel) {
  ar.idlist.clear();
  for (size_t i = 0; i < sel.size(); ++i)
    if (sel[i]) ar.idlist.push_back(static_cast<int32_t>(i + 1));
  ar.nidlist = static_cast<int32_t>(ar.idlist.size());
}

// Atoms whose disorder-free name is `name` and whose residue name is `res`
// (any residue for "ALL").
template <class F>
void for_named(const ZernaState& st, const AtomListIndex& ix, const std::string& res, const std::string& name, F f) {
  for (int a : ix.named(name))
    if (res == "ALL" || rtrim(st.params.ATOME[static_cast<size_t>(a - 1)].RESNAM) == res) f(a);
}

}  // namespace

void readatomscon(ZernaState& st, const std::string& line, int nskip, int& count) {
  AtomRead& ar = st.atomread;
  const int natom = st.params.NATOM;
  std::vector<char> sel(static_cast<size_t>(std::max(natom, 0)), 0);
  ar.nidlist = 0;
  ar.missing.clear();
  count = 1;
  const int nw = zlib::nbwords(line);
  std::string first;
  {
    SeqRead r(line);
    r.skip(nskip).word(first, 200);
    if (!r) first.clear();
  }
  if (first.compare(0, 2, "++") == 0 || first.compare(0, 2, "--") == 0 || first.compare(0, 3, "ALL") == 0) return;
  std::unique_ptr<AtomListIndex> local;
  const AtomListIndex& ix = reader_index(st, local);
  auto select = [&](int a) {
    if (a >= 1 && a <= natom) sel[static_cast<size_t>(a - 1)] = 1;
  };
  bool any = false;
  count = (nw - nskip) / 2;
  if ((nw - nskip) % 2 == 0 && count > 0) {
    if (count > kMaxLineAtoms) {
      reader_refuse(st, "MORE THAN 30 ATOMS ON ONE LINE: line refused", line);
      return;
    }
    SeqRead r(line);
    r.skip(nskip);
    std::array<std::pair<std::string, int>, kMaxLineAtoms> pairs;  // count of them
    for (int k = 0; k < count; ++k) {
      auto& p = pairs[static_cast<size_t>(k)];
      r.word(p.first, 5).integer(p.second);
    }
    if (r)
      for (int k = 0; k < count; ++k) {
        const auto& p = pairs[static_cast<size_t>(k)];
        const int a = find_atom(st, ix, p.first, p.second);
        if (a >= 1 && a <= natom)
          any = true;
        else
          ar.missing.push_back(named_atom(p.first, p.second));
        select(a);
      }
  }
  if (!any) {
    ar.missing.clear();
    count = nw - nskip - 1;
    if (count > kMaxLineAtoms) {
      reader_refuse(st, "MORE THAN 30 ATOMS ON ONE LINE: line refused", line);
      return;
    }
    SeqRead r(line);
    int resno = 0;
    r.skip(nskip).integer(resno);
    std::array<std::string, kMaxLineAtoms> names;  // count of them
    for (int k = 0; k < count; ++k) r.word(names[static_cast<size_t>(k)], 5);
    if (!r) return;
    for (int k = 0; k < count; ++k) {
      const int a = find_atom(st, ix, names[static_cast<size_t>(k)], resno);
      if (a < 1 || a > natom) ar.missing.push_back(named_atom(names[static_cast<size_t>(k)], resno));
      select(a);
    }
  }
  set_idlist(ar, sel);
  if (ar.nidlist == 0) return;
  if (st.io.check.is_open()) st.io.to_check(fio::free_line({"CONSTRAIN Number of Atoms = ", ar.nidlist}));
}

void readatequiv(ZernaState& st, const std::string& line_in, int nskip, int& count) {
  AtomRead& ar = st.atomread;
  const std::string_view line = line_head(line_in, 132);
  const int natom = st.params.NATOM;
  ar.missing.clear();
  const int nw = zlib::nbwords(line);
  std::vector<char> a_sel(static_cast<size_t>(std::max(natom, 0)), 0), b_sel = a_sel;
  std::unique_ptr<AtomListIndex> local;
  const AtomListIndex& ix = reader_index(st, local);
  const int m = nw - nskip - 1;
  count = (nw - nskip) / 2;
  int na = 0, nb = 0;
  // Names of each form that match nothing; a form that reads every word
  // and finds every name makes the other form's misses no miss of the line.
  std::vector<std::string> a_miss, b_miss;
  bool a_whole = false, b_whole = false;
  if (m >= 1 && m <= kMaxLineAtoms) {
    SeqRead r(line);
    std::string res;
    r.skip(nskip).word(res, 3);
    std::array<std::string, kMaxLineAtoms> names;  // m of them
    for (int k = 0; k < m; ++k) r.word(names[static_cast<size_t>(k)], 5);
    if (r) {
      for (int k = 0; k < m; ++k) {
        bool found = false;
        for_named(st, ix, rtrim(res), rtrim(names[static_cast<size_t>(k)]), [&](int a) {
          found = true;
          if (!a_sel[static_cast<size_t>(a - 1)]) ++na;
          a_sel[static_cast<size_t>(a - 1)] = 1;
        });
        if (!found) a_miss.push_back(named_atom(res, names[static_cast<size_t>(k)]));
      }
      a_whole = a_miss.empty();
    }
  }
  if (count >= 1 && count <= kMaxLineAtoms) {
    SeqRead r(line);
    r.skip(nskip);
    std::array<std::pair<std::string, std::string>, kMaxLineAtoms> pairs;  // count of them
    for (int k = 0; k < count; ++k) {
      auto& p = pairs[static_cast<size_t>(k)];
      r.word(p.first, 3).word(p.second, 5);
    }
    if (r) {
      for (int k = 0; k < count; ++k) {
        const auto& p = pairs[static_cast<size_t>(k)];
        bool found = false;
        for_named(st, ix, rtrim(p.first), rtrim(p.second), [&](int a) {
          found = true;
          if (!b_sel[static_cast<size_t>(a - 1)]) ++nb;
          b_sel[static_cast<size_t>(a - 1)] = 1;
        });
        if (!found) b_miss.push_back(named_atom(p.first, p.second));
      }
      b_whole = b_miss.empty() && (nw - nskip) % 2 == 0;
    }
  }
  if (na == 0 && nb == 0 && (m > kMaxLineAtoms || count > kMaxLineAtoms)) {
    reader_refuse(st, "MORE THAN 30 ATOMS ON ONE LINE: line refused", line_in);
    ar.nidlist = 0;
    return;
  }
  if (std::max(na, nb) == 0) {
    ar.nidlist = 0;
    return;
  }
  const bool take_b = nb > na;
  set_idlist(ar, take_b ? b_sel : a_sel);
  // Told by the form taken, unless the other reads the line whole; of two
  // forms that select as many atoms, by the one that misses fewer names.
  if (a_whole || b_whole) return;
  const bool tell_b = take_b || (nb == na && !b_miss.empty() && b_miss.size() < a_miss.size());
  ar.missing = tell_b ? b_miss : a_miss;
}

void readatom1con(ZernaState& st, const std::string& line, int nskip) {
  AtomRead& ar = st.atomread;
  const int natom = st.params.NATOM;
  std::vector<char> sel(static_cast<size_t>(std::max(natom, 0)), 0);
  ar.nidlist = 0;
  ar.missing.clear();
  const int nw = zlib::nbwords(line);
  const int m = nw - nskip - 1;
  if (m > kMaxLineAtoms) {
    reader_refuse(st, "MORE THAN 30 ATOMS ON ONE LINE: line refused", line);
    return;
  }
  SeqRead r(line);
  std::string res;
  r.skip(nskip).word(res, 3);
  std::vector<std::string> names(static_cast<size_t>(std::max(m, 0)));
  for (std::string& n : names) r.word(n, 5);
  if (!r) {
    warning(st, UNIT_CONSTRAINTS_LOG, "", "UNABLE TO READ ATOM in CONSTRAINt", rtrim(line));
    return;
  }
  res = rtrim(res);
  if (res == "ALL" && nw - nskip == 1) {
    std::fill(sel.begin(), sel.end(), 1);
  } else {
    std::unique_ptr<AtomListIndex> local;
    const AtomListIndex& ix = reader_index(st, local);
    for (const std::string& n : names) {
      bool found = false;
      for_named(st, ix, res, rtrim(n), [&](int a) {
        found = true;
        sel[static_cast<size_t>(a - 1)] = 1;
      });
      if (!found) ar.missing.push_back(named_atom(res, n));
    }
  }
  set_idlist(ar, sel);
}

void readatomsplan(ZernaState& st, const std::string& line, int count_pos, int nval, float& target, int unit,
                   std::string& status) {
  AtomRead& ar = st.atomread;
  st.io.to_check(rtrim(line));
  int n = 0;
  {
    SeqRead r(line);
    r.skip(count_pos - 1).integer(n);
    if (!r) {
      if (unit == UNIT_RESTRAINTS_LOG)
        rwarn(st, 28, line, "CANNOT READ NUMBER OF ATOMS");
      else
        warning(st, unit, rtrim(line), "cannot read number of atoms");
      ar.ngroup = 0;
      ar.unread = "the number of atoms after the keyword cannot be read";
      return;
    }
  }
  ar.natgroup = n;
  if (unit == UNIT_RESTRAINTS_LOG) {
    const size_t sym = line.find("SYM");
    const int nw = zlib::nbwords(std::string_view(line).substr(0, sym));
    if (nw != n + 4 && nw != 2 * n + 3) {
      rwarn(st, 27, line);
      ar.unread = "the number of atoms does not match the atoms and values of the line";
      ar.ngroup = 0;
      return;
    }
  }
  if (n > kMaxLineAtoms) {
    warning(st, unit, "", rtrim(line), "CANNOT READ MORE THAN 30 ATOMS IN A PLANE");
    ar.ngroup = 0;
    ar.unread = "more than 30 atoms in a plane";
    return;
  }
  ar.release();
  if (n <= 0) return;
  AtomList30 atoms{};
  float scratch = 0.0f;
  readatoms(st, line, count_pos, n, atoms, target, scratch);
  for (int k = 1; k <= n; ++k)
    st.io.to_check(fio::fmt("(A,I3,2X,A)", {"PLAN ATOM #", k, fullatom(st, atoms[static_cast<size_t>(k - 1)])}));
  if (std::all_of(atoms.begin(), atoms.begin() + n, [](int32_t a) { return a != 0; })) {
    ar.allocate(1);
    ar.append(atoms.data());
    return;
  }
  readatres(st, line, count_pos, nval, target, scratch, status);
  if (ar.ngroup > 0) return;
  for (int k = 1; k <= n; ++k)
    st.io.to_listing(fio::fmt("(A,I3,2X,A)", {"PLAN ATOM #", k, fullatom(st, atoms[static_cast<size_t>(k - 1)])}));
}

}  // namespace zerna
