// The pre-refinement pass of the geometric constraints: hydrogens placed by
// both a distance and an angle constraint keep no coordinate variable.
#include "constraints/cons_refine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/cons_angles.h"
#include "constraints/cons_distance.h"
#include "constraints/cons_file.h"
#include "constraints/cons_geom.h"
#include "core/run_inputs.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

// Codes whose hydrogens the pre-refinement pass may fix.
bool code_marks(const std::string& line) {
  // The code is the word read from past the six letters of the keyword. A line without one, or
  // with AHH, AXH or AXHHH, is turned away here before its atom sets are built.
  std::string code;
  SeqRead(line.size() > 6 ? line.substr(6) : std::string()).word(code, 10);
  code = rtrim(code);
  return !(code.empty() || code == "AHH" || code == "AXH" || code == "AXHHH");
}

}  // namespace

// Evidence from the two kinds of line is kept in one array each, indexed by atom number from 1,
// since the CONDIS and CONANG lines of a hydrogen may stand in any order. Only after the whole
// file is read are the arrays compared, and the flags in KIREF01 are cleared where both are set.
// With just one switch on, the other array stays zero and nothing is fixed.
void conadrefi(ZernaState& st) {
  const ConstraintSwitches& sw = st.constraint;
  const int natom = st.params.NATOM;
  std::vector<int32_t> dist_mark(static_cast<size_t>(natom) + 1, 0), angl_mark(static_cast<size_t>(natom) + 1, 0);
  st.io.to_check(fio::free_line({"Starting Subroutine CONADREFI: ", sw.dist_switch, "*", sw.angl_switch}));
  st.io.to_check("H atoms with both CONANG & CONDIS constraints   have XYZ  NOT refined ");
  if (sw.dist_switch == 0 && sw.angl_switch == 0) return;
  // The keywords are taken as written here: lower-case lines are not seen.
  ConsPass pass(st, "CONS ANGL ", ConsPass::End::with_end);
  if (!pass.found()) return;
  st.io.to_check(" do not refine hydrogen atoms of ");
  st.io.to_check(" CONANG AXYH  AXYHH AXYZH  combined with CONDIS ");
  st.io.to_check(" apply ANGLE DISTANCE CONSTRAINts during REFI ");
  AtomRead& ar = st.atomread;
  auto valid = [natom](int a) { return a >= 1 && a <= natom; };
  std::string line, key;
  while (pass.next(line, key, true)) {
    if (key == "CONDIS" && sw.dist_switch != 0) {
      float target = 0.0f, sigma = 0.0f;
      std::string status = "    ";
      readatom2res(st, line, 1, 1, target, sigma, status);
      if (ar.ngroup == 0) continue;
      st.io.to_check("before xyz refi:: " + ptext::trim(line));
      for (int g = 1; g <= ar.ngroup; ++g) {
        int a = ar.at(g, 1), b = ar.at(g, 2);
        if (!valid(a) || !valid(b)) continue;
        // The two swaps bring the moving atom to b. For a pair (H, O) the first swap puts the
        // hydrogen second and it is marked; for (H, Q) both swaps act and Q ends in b, so a Q atom
        // is preferred to a hydrogen. A pair with neither marks nothing.
        if (zlib::is_hydrogen_isotope(consgeom::chem4(st, a))) std::swap(a, b);
        if (consgeom::chem4(st, a) == "Q   ") std::swap(a, b);
        const std::string cb = consgeom::chem4(st, b);
        if (cb == "Q   " || zlib::is_hydrogen_isotope(cb)) dist_mark[static_cast<size_t>(b)] = 1;
      }
    } else if (key == "CONANG" && sw.angl_switch != 0) {
      std::string code;
      float angle = 0.0f;
      bool plain = false;
      if (!code_marks(line)) continue;
      std::vector<std::vector<int>> sets = conang_sets(st, line, code, angle, plain);
      if (sets.empty()) continue;
      st.io.to_check("before xyz refi:: " + ptext::trim(line));
      for (std::vector<int>& s : sets) {
        bool ok = true;
        for (int a : s) ok = ok && valid(a);
        if (!ok) break;
        atordh(st, s);
        // Positions count from 0 in the set as atordh leaves it, so that call must come first:
        // AXYZH has its hydrogen in the fifth place, AXYHH in the fourth and fifth, AXYH in the
        // fourth. A place beyond the end of the set is ignored.
        auto mark = [&](size_t k) {
          if (k < s.size()) angl_mark[static_cast<size_t>(s[k])] = 1;
        };
        if (code == "AXYZH") mark(4);
        else if (code == "AXYHH") mark(3), mark(4);
        else if (code == "AXYH") mark(3);
      }
    }
  }
  ar.release();
  pass.close();
  int count = 0;
  auto& flags = st.refinement.KIREF01;
  const auto& ix = st.indices.xyz;
  for (int a = 1; a <= natom; ++a) {
    if (dist_mark[static_cast<size_t>(a)] == 0 || angl_mark[static_cast<size_t>(a)] == 0) continue;
    for (size_t k = 0; k < 3; ++k) {
      // Parameter positions lie three in a row per atom: y of atom 3 is at 3*2+1 = 7. An entry
      // below 1 has no parameter.
      const size_t i = 3 * static_cast<size_t>(a - 1) + k;
      const int p = i < ix.size() ? ix[i] : 0;
      if (p < 1 || static_cast<size_t>(p) > flags.size()) continue;
      // The old flag is added before it is cleared, so a hydrogen with flags 1, 1, 0 counts 2 and
      // a coordinate already held is not reported as newly fixed.
      count += flags[static_cast<size_t>(p - 1)];
      flags[static_cast<size_t>(p - 1)] = 0;
    }
  }
  st.io.to_check(fio::free_line({"done Subroutine CONANGREFI ", count}));
  if (count > 0) clog(st, fio::fmt("(/,I5,A,/)", {count, " coordinates Fixed during  XYZ refinement: CONDIS & CONANG "}));
}

std::vector<std::pair<int32_t, int32_t>> cons_fold_links(ZernaState& st) {
  std::vector<std::pair<int32_t, int32_t>> links;
  if (st.runstatus.NCONSFILE == 0 || !input_exists(st, rtrim(st.filenames.CONSFILE))) return links;
  const int natom = st.params.NATOM;
  const auto& kiref = st.refinement.KIREF;
  auto var = [&kiref](int p) { return p >= 1 && static_cast<size_t>(p) <= kiref.size() ? kiref[static_cast<size_t>(p - 1)] : 0; };
  // A pair is kept only when both parameters have a variable and the two differ: an unrefined one
  // gives 0, and parameters sharing one variable have no second row to add.
  auto link = [&links, &var](int kept, int folded) {
    const int a = var(kept), b = var(folded);
    if (a > 0 && b > 0 && a != b) links.emplace_back(a, b);
  };
  auto valid = [natom](int a) { return a >= 1 && a <= natom; };
  const auto& ix = st.indices.xyz;
  auto xyz = [&ix](int a, size_t k) {
    const size_t i = 3 * static_cast<size_t>(a - 1) + k;
    return i < ix.size() ? ix[i] : 0;
  };
  const auto& ipv = st.indices.ind_pval;
  const ParamAnh& h = st.param_anh;
  // Gives the record number, from 1, of an atom among the anharmonic ones, or 0 when it has no
  // record.
  auto anh_of = [&h](int at) {
    for (int j = 1; j <= h.NANH && static_cast<size_t>(j) <= h.NATNO.size(); ++j)
      if (h.NATNO[static_cast<size_t>(j - 1)] == at) return j;
    return 0;
  };
  const auto& ia = st.indices.anhar;
  const int32_t found = st.cons.cons_found;  // the cycle's passes tell what they found
  {
    ConsPass pass(st, "SPARSE ", ConsPass::End::no_end);
    std::string line, key;
    AtomRead& ar = st.atomread;
    while (pass.found() && pass.next(line, key)) {
      if (key == "CONDIS" || key == "OPPVAL") {
        float value = 0.0f, sigma = 0.0f;
        std::string status = "    ";
        readatom2res(st, line, 1, 1, value, sigma, status);
        if (ar.natgroup != 2) continue;
        for (int g = 1; g <= ar.ngroup; ++g) {
          int a1 = ar.at(g, 1), a2 = ar.at(g, 2);
          if (!valid(a1) || !valid(a2)) continue;
          if (key == "OPPVAL") {
            if (static_cast<size_t>(std::max(a1, a2)) <= ipv.size())
              link(ipv[static_cast<size_t>(a1 - 1)], ipv[static_cast<size_t>(a2 - 1)]);
            continue;
          }
          // A zero target folds the second atom into the first; otherwise
          // the carrier takes the rows of the atom that rides on it.
          if (value != 0.0f && cond_priority(st, a1) < cond_priority(st, a2)) std::swap(a1, a2);
          for (size_t k = 0; k < 3; ++k) link(xyz(a1, k), xyz(a2, k));
        }
      } else if (key == "CONANH") {
        cons_read_set(st, line);
        const std::vector<int32_t> ids(ar.idlist.begin(), ar.idlist.begin() + std::max(ar.nidlist, 0));
        const int jr = ids.empty() ? 0 : anh_of(ids[0]);
        // The first atom named is the reference, and the later ones are linked to it term by term.
        // Coefficients lie in blocks of MAXANH per record: with MAXANH 25, term 3 of record 2 is
        // at (2-1)*25+3-1 = 27. A reference without a record leaves the line with no links.
        for (size_t m = 1; m < ids.size() && jr > 0; ++m) {
          const int ja = anh_of(ids[m]);
          if (ja == 0) continue;
          for (int k = 1; k <= h.MAXANH; ++k) {
            const size_t er = static_cast<size_t>((jr - 1) * h.MAXANH + k - 1);
            const size_t ea = static_cast<size_t>((ja - 1) * h.MAXANH + k - 1);
            if (er < ia.size() && ea < ia.size()) link(ia[er], ia[ea]);
          }
        }
      }
    }
    pass.close();
  }
  st.atomread.release();
  st.atomread.nidlist = 0;
  st.cons.cons_found = found;
  return links;
}

}  // namespace zerna
