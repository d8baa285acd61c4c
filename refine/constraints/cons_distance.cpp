// Distance constraints: the geometric CONDIS pass, one pair set to its
// distance, and the zero and non-zero distance folds of a refinement cycle.
#include "constraints/cons_distance.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "constraints/cons_fold.h"
#include "constraints/cons_geom.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "restraints/line_values.h"
#include "state/zerna_state.h"

namespace zerna {

using consgeom::V3;
using consgeom::operator+;
using consgeom::operator-;
using consgeom::operator*;
using ptext::rtrim;
using ptext::trim;

namespace {

// Reads the pairs of a CONDIS line into atomread; the target in `target`.
int read_pairs(ZernaState& st, const std::string& line, float& target) {
  float sigma = 0.0f;
  std::string status = "    ";
  target = 0.0f;
  readatom2res(st, line, 1, 1, target, sigma, status);
  // An unreadable target would be taken as 0 and put the atoms together.
  if (st.atomread.ngroup > 0) {
    if (st.atomread.nvalues < 1) refuse_unread_value(st, "CONDIS TARGET DISTANCE (A)");
    check_line_value(st, LineValue::distance_or_zero, target, "CONDIS TARGET DISTANCE (A)");
  }
  // One distance, one target: a pair named again with another target
  // would be pulled both ways in turn.
  const std::string how = fio::fmt("(F10.4)", {target});
  for (int g = 1; g <= st.atomread.ngroup; ++g) {
    const int a1 = std::min(st.atomread.at(g, 1), st.atomread.at(g, 2));
    const int a2 = std::max(st.atomread.at(g, 1), st.atomread.at(g, 2));
    if (a1 < 1 || a2 > st.params.NATOM || a1 == a2) continue;
    cons_claim(st, "the distance " + cons_label(st, a1) + " - " + cons_label(st, a2), how);
  }
  return st.atomread.ngroup;
}

// Check-file head of a line and its end once the atoms are read.
void check_head(ZernaState& st, const std::string& line, int ngroup, const char* none) {
  std::string rec = cons_line57(line);
  if (ngroup == 0) rec += std::string(6, ' ') + none;
  else rec += std::string(9, ' ') + "applied" + fio::fmt_i(ngroup, 3) + "x";
  st.io.to_check(rec);
  if (ngroup > 1) {
    clog(st, "");
    clog(st, trim(line));
  }
}

// Variable numbers (0 when not refined) of the coordinates of atom a.
std::array<int, 3> xyz_vars(const ZernaState& st, int a) {
  std::array<int, 3> v{};
  const auto& ix = st.indices.xyz;
  const auto& kiref = st.refinement.KIREF;
  for (size_t k = 0; k < 3; ++k) {
    const size_t i = 3 * static_cast<size_t>(a - 1) + k;
    const int p = i < ix.size() ? ix[i] : 0;
    v[k] = p >= 1 && static_cast<size_t>(p) <= kiref.size() ? kiref[static_cast<size_t>(p - 1)] : 0;
  }
  return v;
}

// Takes the variable of atom a's coordinate k out of the refined set for
// this cycle, remembering it for the shift step.
void clear_var(ZernaState& st, int a, size_t k) {
  const size_t i = 3 * static_cast<size_t>(a - 1) + k;
  const int p = st.indices.xyz[i];
  int32_t& v = st.refinement.KIREF[static_cast<size_t>(p - 1)];
  st.cons.cleared_positions.emplace_back(p, v);
  v = 0;
}

// True when a coordinate of atom a was eliminated by a fold of this cycle.
bool eliminated_atom(const ZernaState& st, int a) {
  for (size_t k = 0; k < 3; ++k) {
    const int p = st.indices.xyz[3 * static_cast<size_t>(a - 1) + k];
    for (const auto& c : st.cons.cleared_positions)
      if (c.first == p) return true;
  }
  return false;
}

bool valid_atom(const ZernaState& st, int a) { return a >= 1 && a <= st.params.NATOM; }

}  // namespace

int cond_priority(const ZernaState& st, int a) {
  const std::string c = consgeom::chem4(st, a);
  if (c[0] == 'Q') return 1;
  if (c[0] == 'H' || zlib::is_hydrogen_isotope(c)) return 2;
  return consgeom::rec(st, a).OCC < 0.9f ? 3 : 4;
}

void condis(ZernaState& st, int a1, int a2, float target, int& count, const std::string& line, int& changed) {
  if (a1 == 0 || a2 == 0) {
    warning(st, UNIT_CONSTRAINTS_LOG, "", " INVALID ATOM IN LINE : " + rtrim(line));
    return;
  }
  // Dummy atoms have no place in the atom table.
  if (!valid_atom(st, a1) || !valid_atom(st, a2)) {
    warning(st, UNIT_CONSTRAINTS_LOG, "", " DUMMY ATOM IN LINE, NOT APPLIED : " + rtrim(line));
    return;
  }
  if (consgeom::chem4(st, a1) == consgeom::chem4(st, a2)) return;
  int m = a2, f = a1;
  if (cond_priority(st, a1) < cond_priority(st, a2)) std::swap(m, f);
  V3 xm = consgeom::pos(st, m);
  const V3 xf = consgeom::pos(st, f);
  for (size_t k = 0; k < 3; ++k) {
    const double n = std::trunc(xm[k] - xf[k]);
    if (n > 0.0) xm[k] -= n;
    else if (n < -1.0) xm[k] -= n + 1.0;
  }
  V3 d = xm - xf;
  const consgeom::Metric g(st);
  const double r = g.len(d);
  bool moved = false;
  if (std::fabs(r - target) > 1e-5) {
    changed = 1;
    moved = true;
  }
  std::string sep;
  if (r < 1e-20) {
    sep = "-x>";
    const double a = st.cellmodule.ABC[0];
    xm = {xf[0] + target / a, xf[1], xf[2]};
    consgeom::set_pos(st, m, xm);
  } else {
    d = (target / r) * d;
    if (cond_priority(st, m) == cond_priority(st, f)) {
      sep = "<->";
      const V3 mid = 0.5 * (xm + xf);
      consgeom::set_pos(st, m, mid + 0.5 * d);
      consgeom::set_pos(st, f, mid - 0.5 * d);
    } else {
      sep = "-->";
      consgeom::set_pos(st, m, xf + d);
    }
  }
  if (!ptext::is_blank(line))
    clog(st, fio::fmt("('CONS DIST: SET DISTANCE ',A,1X,A,1X,A,F8.3,1X,A,F6.3)",
                      {fullatom(st, f), sep, fullatom(st, m), static_cast<float>(r),
                       (!moved && sep == "-->") ? "==" : "->", target}));
  ++count;
}

void cond(ZernaState& st, const std::string& text) {
  st.io.to_check("Starting Subroutine COND " + rtrim(text));
  if (st.constraint.dist_switch == 0) {
    st.io.to_check("CONS NO DIST : CONDIS is not applicable ");
    return;
  }
  st.io.to_check("reading CONDIS instructions in CONSTRAIN file");
  ConsPass pass(st, "CONS DIST ", ConsPass::End::no_end);
  if (!pass.found()) {
    cons_not_found_notice(st);
    return;
  }
  if (st.currentstatus.IPARREAD == 0) errw(st, 0, "PARAMETERS FILE NOT DECLARED YET !!");
  if (text.compare(0, 4, "CONS") == 0)
    st.io.to_listing(" reading CONDIS constraints  in file : " + consfile_short(st));
  int count = 0, changed = 0, nlines = 0;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key == "DISTAN") {
      warning(st, UNIT_LISTING, "", line, "DISTAN restraint was found in CONSTRAINts file");
      continue;
    }
    if (key.compare(0, 3, "SIM") == 0) {
      warning(st, UNIT_LISTING, "", line, key + " restraint was found in CONSTRAINts file");
      continue;
    }
    if (key != "CONDIS") continue;
    if (++nlines == 1) {
      clog(st, "");
      clog(st, trim(text) + "  file: " + consfile_short(st));
      clog(st, ":: apply DISTANCE CONSTRAINts  " + cons_datetime());
    }
    float target = 0.0f;
    const int ng = read_pairs(st, line, target);
    check_head(st, line, ng, " atoms not found");
    if (ng == 0) cons_no_atom(st, line);
    for (int g = 1; g <= ng; ++g) condis(st, st.atomread.at(g, 1), st.atomread.at(g, 2), target, count, line, changed);
  }
  std::string status = "(no change)";
  if (nlines > 0 && changed != 0) {
    cons_model_changed(st);
    status = "";
  }
  st.io.to_check("Closing CONSTRAIN  file  (CONDIS) ");
  pass.close();
  st.atomread.release();
  if (count > 0) {
    if (text.find("auto") != std::string::npos) st.io.to_listing(trim(text));
    st.io.to_listing(" Constrained" + fio::fmt_i(count, 6) + " distances.  " + ptext::pad(status, 11) +
                     "  see CONSTRAIN.log ");
  }
  st.io.to_check(fio::free_line({"Constrained", count, " distances  "}));
  st.io.to_check("Done Subroutine COND");
}

namespace {

// The two normal-matrix passes share their reading; `zero` picks the lines.
void cond_matrix_pass(ZernaState& st, bool zero) {
  st.io.to_check(zero ? "Starting COND_NUL: ZERO DISTANCE CONSTRAINts  " + cons_datetime()
                      : "Starting COND_NONUL: NON-ZERO DISTANCE CONSTRAINts  " + cons_datetime());
  st.io.to_check(zero ? "reading CONDIS 0. instructions in CONSTRAIN file" : "reading CONDIS  instructions in CONSTRAIN file");
  ConsPass pass(st, "CONS DIST ", ConsPass::End::no_end);
  if (!pass.found()) {
    cons_not_found_notice(st);
    return;
  }
  if (st.currentstatus.IPARREAD == 0) errw(st, 0, "PARAMETERS FILE NOT DECLARED YET !!");
  int count = 0;
  std::string line, key;
  // A pair written twice (the claims let only equal targets through) is
  // folded once.
  std::set<std::pair<int, int>> done;
  while (pass.next(line, key)) {
    if (key != "CONDIS") continue;
    float target = 0.0f;
    const int ng = read_pairs(st, line, target);
    check_head(st, line, ng, zero ? " atoms not found" : " CONDIS: atoms not found");
    if ((target == 0.0f) != zero) continue;
    for (int g = 1; g <= ng; ++g) {
      const int a1 = st.atomread.at(g, 1), a2 = st.atomread.at(g, 2);
      if (!valid_atom(st, a1) || !valid_atom(st, a2)) continue;
      if (!done.emplace(std::min(a1, a2), std::max(a1, a2)).second) continue;
      if (zero) con_dist_nul(st, a1, a2, count);
      else con_dist_mat(st, a1, a2, count);
    }
  }
  pass.close();
  st.atomread.release();
  if (count > 0) {
    st.io.to_check("Closing CONSTRAIN  file   (CONDIS) ");
    st.io.to_listing(" Constrained" + fio::fmt_i(count, 6) +
                     (zero ? " zero distances.  see CONSTRAIN.log" : " non-zero distances.  see CONSTRAIN.log"));
    st.io.to_check(fio::free_line({zero ? "Done COND_NUL" : "Done COND_NONUL", count, " INSTRUCTIONs"}));
  }
}

}  // namespace

void cond_nul(ZernaState& st, const std::string& mode) {
  ConsState& cs = st.cons;
  // Every elimination of a cycle took a variable number away for that
  // cycle only: the next cycle's structure-factor pass must accumulate the
  // same variables, so they get their numbers back as soon as the shifts
  // are applied.
  auto& kiref = st.refinement.KIREF;
  for (const auto& pv : cs.cleared_positions)
    if (pv.first >= 1 && static_cast<size_t>(pv.first) <= kiref.size() && kiref[static_cast<size_t>(pv.first - 1)] == 0)
      kiref[static_cast<size_t>(pv.first - 1)] = pv.second;
  cs.cleared_positions.clear();
  // After a shift the normal matrix is spent: nothing more to fold.
  if (mode == "APPL") return;
  if (cs.refi_axes_of != st.setup_status.refi_count) {
    cs.dist_axis.clear();
    cs.dist_warned.clear();
    cs.refi_axes_of = st.setup_status.refi_count;
  }
  cond_matrix_pass(st, true);
}

void cond_nonul(ZernaState& st) { cond_matrix_pass(st, false); }

namespace {

// The variable whose shift variable v takes through a special-position
// relation of this cycle (coordinates ride with ratio 1), v itself when it
// has none; 0 stays 0.
int live_var(const ZernaState& st, int v) {
  const auto& pts = st.cycle.NFILT_PTS;
  if (v <= 0 || static_cast<size_t>(v) > pts.size()) return v;
  const int m = pts[static_cast<size_t>(v - 1)];
  return m > 0 ? m : v;
}

bool rides_point(const ZernaState& st, int v) { return v > 0 && live_var(st, v) != v; }

// True the first time atom a is met in this refinement.
bool cs_warn_once(ZernaState& st, int a) { return st.cons.dist_warned.insert(a).second; }

}  // namespace

void con_dist_nul(ZernaState& st, int a1, int a2, int& count) {
  const std::array<int, 3> v1 = xyz_vars(st, a1), v2 = xyz_vars(st, a2);
  CycleRecords& cy = st.cycle;
  for (size_t k = 0; k < 3; ++k) {
    // A coordinate already written through the site relations has no
    // equation of its own left; atom 1's through its kept variable.
    const int a = live_var(st, v1[k]), b = v2[k];
    if (a <= 0 || b <= 0 || a == b || rides_point(st, b)) continue;
    ++count;
    fold_variable2(st, b, a, 1.0f, 0, 0.0f);
    clear_var(st, a2, k);
    cy.NRIDEVAR[static_cast<size_t>(b - 1)] = a;
    cy.RRIDEVAR[static_cast<size_t>(b - 1)] = 1.0f;
  }
  st.io.to_check("CONDIS 0.  " + fullatom(st, a1) + " = " + fullatom(st, a2));
}

void con_dist_mat(ZernaState& st, int a1, int a2, int& count) {
  // The atom that moves in the geometric pass is the one whose shift is
  // constrained; its carrier keeps all its variables.
  int carrier = a1, h = a2;
  if (cond_priority(st, a1) < cond_priority(st, a2)) std::swap(carrier, h);
  const std::array<int, 3> vc = xyz_vars(st, carrier), vh = xyz_vars(st, h);
  if (vh[0] <= 0 && vh[1] <= 0 && vh[2] <= 0) return;
  // The special-position relations of the cycle are folded already: the
  // moving atom's shift is written through its kept coordinates (free
  // axes), a riding coordinate takes its kept one's shift, a fixed one
  // none; the carrier's shift on each axis is that of its live variable.
  std::array<int, 3> cm{}, master{};
  for (size_t k = 0; k < 3; ++k) cm[k] = live_var(st, vc[k]);
  for (size_t k = 0; k < 3; ++k) {
    master[k] = -1;  // fixed axis
    if (vh[k] <= 0) continue;
    const int m = live_var(st, vh[k]);
    for (size_t j = 0; j < 3; ++j)
      if (vh[j] == m) master[k] = static_cast<int>(j);
  }
  // The shift across the bond must be one of the moving atom's own
  // variables: a riding or fixed axis needs the carrier to ride or stay
  // fixed the same way on it.
  bool same_site = true;
  for (size_t k = 0; k < 3; ++k) {
    if (master[k] == static_cast<int>(k)) continue;
    const int ck = master[k] < 0 ? 0 : cm[static_cast<size_t>(master[k])];
    if (cm[k] != ck) same_site = false;
  }
  if (!same_site) {
    if (cs_warn_once(st, h)) {
      // A coordinate eliminated by another line of this cycle looks like a
      // site relation here, but is not one.
      const int taken = eliminated_atom(st, h) ? h : eliminated_atom(st, carrier) ? carrier : 0;
      if (taken != 0)
        warning(st, UNIT_LISTING, "CONDIS", "not applied in the normal equations: a coordinate of " + fullatom(st, taken),
                "is already eliminated by another constraint (" + fullatom(st, carrier) + " - " + fullatom(st, h) + ")");
      else
        warning(st, UNIT_LISTING, "CONDIS", "not applied in the normal equations: the site relations (POINTS) of",
                fullatom(st, h) + " and " + fullatom(st, carrier) + " differ");
    }
    return;
  }
  // The linearised bond-length condition: g . (dx_h - dx_carrier) = 0 with
  // g = G d the covariant components of the bond (fractional shifts),
  // summed over the axes that ride on each free one.
  const V3 d = consgeom::pos(st, h) - consgeom::pos(st, carrier);
  const V3 g = consgeom::mul(st.cellmodule.GDIRECT, d);
  if (consgeom::Metric(st).len(d) < 1e-5) {
    warning(st, UNIT_LISTING, "zero distance between atoms", "cannot apply distance constrain",
            fullatom(st, carrier) + " & " + fullatom(st, h));
    return;
  }
  std::array<double, 3> c{};
  std::vector<size_t> free_axes;
  for (size_t k = 0; k < 3; ++k) {
    if (master[k] == static_cast<int>(k)) free_axes.push_back(k);
    if (master[k] >= 0) c[static_cast<size_t>(master[k])] += g[k];
  }
  ++count;
  const double gmax = std::max({std::fabs(g[0]), std::fabs(g[1]), std::fabs(g[2])});
  // The same axis every cycle of one refinement.
  ConsState& cs = st.cons;
  auto it = cs.dist_axis.find(h);
  size_t kk = free_axes.front();
  if (it != cs.dist_axis.end() && master[static_cast<size_t>(it->second)] == it->second &&
      std::fabs(c[static_cast<size_t>(it->second)]) > 0.1 * gmax) {
    kk = static_cast<size_t>(it->second);
  } else {
    for (size_t k : free_axes)
      if (std::fabs(c[k]) > std::fabs(c[kk])) kk = k;
    cs.dist_axis[h] = static_cast<int32_t>(kk);
  }
  CycleRecords& cy = st.cycle;
  // The moving atom's variables first carry the carrier's shift (shear),
  // then its own shift along the bond is written through the others.
  for (size_t k : free_axes) {
    if (cm[k] <= 0 || cm[k] == vh[k]) continue;
    shear_variable(st, cm[k], vh[k]);
    cy.NRIDE_ATOM_DIST[static_cast<size_t>(vh[k] - 1)] = cm[k];
  }
  // A bond at right angles to every free direction keeps its length to
  // first order: riding alone holds it.
  if (std::fabs(c[kk]) <= 1e-6 * gmax) {
    st.io.to_check("CONDIS     " + fullatom(st, carrier) + " - " + fullatom(st, h) + "  rides");
    return;
  }
  std::array<int, 2> m{};
  std::array<float, 2> f{};
  size_t nm = 0;
  for (size_t k : free_axes)
    if (k != kk) {
      m[nm] = vh[k];
      f[nm] = static_cast<float>(-c[k] / c[kk]);
      ++nm;
    }
  const int b = vh[kk];
  if (nm == 0) {
    // One free direction, along the bond: the atom only rides.
    pin_variable(st, b, 10000.0f);
    st.io.to_check("CONDIS     " + fullatom(st, carrier) + " - " + fullatom(st, h) + "  rides only");
    return;
  }
  fold_variable2(st, b, m[0], f[0], m[1], f[1], 10000.0f);
  clear_var(st, h, kk);
  cy.NRIDEVAR[static_cast<size_t>(b - 1)] = m[0];
  cy.RRIDEVAR[static_cast<size_t>(b - 1)] = f[0];
  cy.NRIDEVAR2[static_cast<size_t>(b - 1)] = m[1];
  cy.RRIDEVAR2[static_cast<size_t>(b - 1)] = nm > 1 ? f[1] : 0.0f;
  st.io.to_check("CONDIS     " + fullatom(st, carrier) + " - " + fullatom(st, h));
}

}  // namespace zerna
