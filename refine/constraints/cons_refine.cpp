// The pre-refinement pass of the geometric constraints: hydrogens placed by
// both a distance and an angle constraint keep no coordinate variable.
#include "constraints/cons_refine.h"

#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/cons_angles.h"
#include "constraints/cons_file.h"
#include "constraints/cons_geom.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

// Codes whose hydrogens the pre-refinement pass may fix.
bool code_marks(const std::string& line) {
  std::string code;
  SeqRead(line.size() > 6 ? line.substr(6) : std::string()).word(code, 10);
  code = rtrim(code);
  return !(code.empty() || code == "AHH" || code == "AXH" || code == "AXHHH");
}

}  // namespace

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
      const size_t i = 3 * static_cast<size_t>(a - 1) + k;
      const int p = i < ix.size() ? ix[i] : 0;
      if (p < 1 || static_cast<size_t>(p) > flags.size()) continue;
      count += flags[static_cast<size_t>(p - 1)];
      flags[static_cast<size_t>(p - 1)] = 0;
    }
  }
  st.io.to_check(fio::free_line({"done Subroutine CONANGREFI ", count}));
  if (count > 0) clog(st, fio::fmt("(/,I5,A,/)", {count, " coordinates Fixed during  XYZ refinement: CONDIS & CONANG "}));
}

}  // namespace zerna
