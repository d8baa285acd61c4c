// Collinearity and planarity constraints: the COLINR and CONPLA reading
// passes, the projection onto a line and onto a weighted mean plane.
#include "constraints/cons_line_plane.h"

#include <algorithm>
#include <cmath>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "constraints/cons_geom.h"
#include "core/errors.h"
#include "geometry/eigen3.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

using consgeom::Metric;
using consgeom::V3;
using consgeom::operator+;
using consgeom::operator-;
using consgeom::operator*;
using ptext::rtrim;
using ptext::trim;

namespace {

// Upper triangular R with R'R = G: Cartesian coordinates R x in a frame
// whose orientation does not matter for a plane.
std::array<V3, 3> cholesky_g(const Mat3f& g) {
  std::array<V3, 3> r{};
  const double r00 = std::sqrt(g[0][0]);
  const double r01 = g[0][1] / r00, r02 = g[0][2] / r00;
  const double r11 = std::sqrt(std::max(g[1][1] - r01 * r01, 1e-30));
  const double r12 = (g[1][2] - r01 * r02) / r11;
  const double r22 = std::sqrt(std::max(g[2][2] - r02 * r02 - r12 * r12, 1e-30));
  r[0] = {r00, r01, r02};
  r[1] = {0.0, r11, r12};
  r[2] = {0.0, 0.0, r22};
  return r;
}

V3 to_cart(const std::array<V3, 3>& r, const V3& x) {
  return {consgeom::plain_dot(r[0], x), consgeom::plain_dot(r[1], x), consgeom::plain_dot(r[2], x)};
}

// Fractional vector f with R f = c (back substitution).
V3 solve_upper(const std::array<V3, 3>& r, const V3& c) {
  V3 f{};
  f[2] = c[2] / r[2][2];
  f[1] = (c[1] - r[1][2] * f[2]) / r[1][1];
  f[0] = (c[0] - r[0][1] * f[1] - r[0][2] * f[2]) / r[0][0];
  return f;
}

// Eigenvector of the smallest eigenvalue of a symmetric 3 x 3 matrix.
V3 smallest_eigvec(const std::array<V3, 3>& a) {
  Mat3d m{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) m[i][j] = a[i][j];
  std::array<double, 3> w{};
  Mat3d v{};
  sym_eigen3(m, w, v);
  return {v[0][0], v[1][0], v[2][0]};
}

// Label of the atom list of a plane: residue name, number and name for the
// first atom, then the name alone while the residue does not change.
std::vector<std::string> plane_labels(const ZernaState& st, const std::vector<int>& atoms) {
  std::vector<std::string> l;
  for (size_t k = 0; k < atoms.size(); ++k) {
    const AtomRec& a = consgeom::rec(st, atoms[k]);
    if (k == 0) l.push_back(trim(fio::fmt("(A3,I5,2X,A5)", {ptext::pad(a.RESNAM, 3), a.NRES, ptext::pad(a.NAME, 5)})));
    else if (a.NRES == consgeom::rec(st, atoms[k - 1]).NRES) l.push_back(trim(a.NAME));
    else l.push_back(trim(fullatom(st, atoms[k])));
  }
  return l;
}

}  // namespace

int cons_read_triples(ZernaState& st, const std::string& line) {
  AtomRead& ar = st.atomread;
  float t = 0.0f, s = 0.0f;
  std::string status = "    ";
  readatom3res(st, line, 1, 0, t, s, status);
  if (ar.ngroup == 0) {
    st.io.to_check(rtrim(line) + std::string(6, ' ') + " atoms not found");
    cons_no_atom(st, line);
    return 0;
  }
  st.io.to_check(rtrim(line) + std::string(9, ' ') + "applied" + fio::fmt_i(ar.ngroup, 3) + "x");
  if (ar.ngroup > 1) clog(st, fio::fmt("(/,A)", {rtrim(line)}));
  return ar.ngroup;
}

void con_linr(ZernaState& st, int p1, int p2, int p3, int& applied, const std::string& line) {
  const std::string code = line.substr(0, std::min<size_t>(300, line.size()));
  const int natom = st.params.NATOM, nmax = natom + st.params.NDUM;
  if (p1 < 1 || p2 < 1 || p3 < 1) {
    warning(st, UNIT_CONSTRAINTS_LOG, code, "an atom is not defined");
    return;
  }
  if (p1 == p2 || p1 == p3 || p2 == p3) {
    warning(st, UNIT_CONSTRAINTS_LOG, code, "2 atoms are identical");
    return;
  }
  if (p1 > nmax || p2 > nmax || p3 > nmax) {
    warning(st, UNIT_CONSTRAINTS_LOG, code, "1 atom number is larger than Natoms+Ndummy");
    return;
  }
  if (p3 > natom) {
    warning(st, UNIT_CONSTRAINTS_LOG, code, "3rd atom constrained by COLINR cannot be dummy",
            "it should be H or Q  (Hydrogen or Virtual)");
    return;
  }
  const int z3 = zlib::zatomic(rtrim(consgeom::rec(st, p3).CHEM));
  if (p1 <= natom && z3 >= zlib::zatomic(rtrim(consgeom::rec(st, p1).CHEM)))
    warning(st, UNIT_CONSTRAINTS_LOG, code, "3rd atom is constrained and should be lighter than 1st atom!",
            "(constraint is however still applied)");
  if (p2 <= natom && z3 >= zlib::zatomic(rtrim(consgeom::rec(st, p2).CHEM)))
    warning(st, UNIT_CONSTRAINTS_LOG, code, "3rd atom is constrained and should be lighter than 2nd atom!",
            "(constraint is however still applied)");
  const Metric g(st);
  const V3 x1 = consgeom::pos(st, p1), u = consgeom::pos(st, p2) - x1, w = consgeom::pos(st, p3) - x1;
  const V3 e = (1.0 / std::max(g.len(u), 1e-9)) * u;
  const V3 dev = w - g.dot(w, e) * e;
  consgeom::set_pos(st, p3, consgeom::pos(st, p3) - dev);
  const double dv = g.len(dev);
  const char* flag = dv > 0.3 ? "!!!" : dv > 0.1 ? "  !" : "   ";
  auto label = [&](int a) { return a <= natom ? fullatom(st, a) : ptext::pad(st.params.DUMATO[static_cast<size_t>(a - natom - 1)], 14); };
  clog(st, fio::fmt("(/,A,A,' , ',A,' , ',A,' ]',/,'deviation (A)= ',F7.3,5X,A)",
                    {"LINR CONSTRAIN : [ ", label(p1), label(p2), label(p3), static_cast<float>(dv), flag}));
  ++applied;
}

void conl(ZernaState& st, const std::string& text) {
  st.io.to_check("Starting Subroutine CONL  :  LINEAR CONSTRAINS");
  st.io.to_check("reading COLINR instructions in CONSTRAIN file");
  if (st.constraint.linr_switch == 0) {
    st.io.to_check("CONS NO LINR : COLINR is not applicable ");
    return;
  }
  ConsPass pass(st, "CONS LINR ", ConsPass::End::no_end);
  if (!pass.found()) {
    cons_not_found_notice(st);
    return;
  }
  if (st.currentstatus.IPARREAD == 0) errw(st, 0, "PARAMETERS FILE NOT DECLARED YET !!");
  if (text.compare(0, 4, "CONS") == 0) st.io.to_listing(" reading COLINR constraints  in file : " + consfile_short(st));
  int applied = 0;
  AtomRead& ar = st.atomread;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "COLINR") continue;
    if (cons_read_triples(st, line) == 0) continue;
    for (int g = 1; g <= ar.ngroup; ++g) con_linr(st, ar.at(g, 1), ar.at(g, 2), ar.at(g, 3), applied, line);
  }
  if (applied > 0) cons_model_changed(st);
  st.io.to_check("Closing CONSTRAIN  file   (COLINR) ");
  pass.close();
  ar.release();
  if (applied > 0)
    st.io.to_listing(fio::fmt("(A,I6,A)", {rtrim(text), applied, " COLINR Constraints applied,   see CONSTRAIN.log "}));
  st.io.to_check(fio::free_line({applied, "  COLINR Constraints applied"}));
  st.io.to_check("done Subroutine CONLINR");
}

void con_plan(ZernaState& st, const std::vector<int>& atoms, const std::string& line) {
  const size_t n = atoms.size();
  const Metric g(st);
  const std::array<V3, 3> r = cholesky_g(g.g);
  std::vector<V3> x(n), c(n);
  std::vector<double> w(n);
  double sw = 0.0;
  V3 centre{};
  for (size_t k = 0; k < n; ++k) {
    x[k] = consgeom::pos(st, atoms[k]);
    c[k] = to_cart(r, x[k]);
    w[k] = zlib::is_hydrogen_isotope(consgeom::chem4(st, atoms[k])) ? 0.2 : 1.0;
    sw += w[k];
    centre = centre + w[k] * c[k];
  }
  centre = (1.0 / sw) * centre;
  // Moment matrix of the weighted deviations: the plane of the weighted
  // singular value decomposition.
  std::array<V3, 3> m{};
  for (size_t k = 0; k < n; ++k) {
    const V3 d = c[k] - centre;
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) m[i][j] += w[k] * w[k] * d[i] * d[j];
  }
  const V3 nc = smallest_eigvec(m);
  // The normal as a fractional direction of unit length.
  const V3 nf = solve_upper(r, nc);
  const bool all = st.constraint.plan_switch >= 1;
  for (size_t k = 0; k < n; ++k) {
    const std::string ch = consgeom::chem4(st, atoms[k]);
    if (!all && !zlib::is_hydrogen_isotope(ch) && ch != "Q   ") continue;
    const double d = consgeom::plain_dot(nc, c[k] - centre);
    consgeom::set_pos(st, atoms[k], x[k] - d * nf);
  }
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  const double tr3 = (m[0][0] + m[1][1] + m[2][2]) / 3.0;
  const double p = tr3 > 0.0 ? std::sqrt(std::fabs(det) / (tr3 * tr3 * tr3)) : 0.0;
  clog(st, fio::fmt("(/,A)", {rtrim(line)}));
  const std::vector<std::string> labels = plane_labels(st, atoms);
  std::string out;
  for (size_t k = 0; k < labels.size(); ++k) {
    if (k > 0) out += " & ";
    if (k == 15 && labels.size() >= 16) {
      clog(st, out + "&");
      out.clear();
    }
    out += labels[k];
  }
  clog(st, out);
  clog(st, fio::fmt("(A,3F8.4,A,F7.5)", {"vector perp:", static_cast<float>(nf[0]), static_cast<float>(nf[1]),
                                         static_cast<float>(nf[2]), " planarity index: p=", static_cast<float>(p)}));
}

void conpl(ZernaState& st, const std::string& text) {
  st.io.to_check("Starting Subroutine CONPL ");
  const ConstraintSwitches& sw = st.constraint;
  if (sw.plan_switch < 1 && sw.plan_h_switch < 1) {
    st.io.to_check("CONS NO PLAN command : CONPLA is not applicable ");
    return;
  }
  ConsPass pass(st, "CONS PLAN ", ConsPass::End::no_end);
  if (!pass.found()) {
    st.io.to_listing(fio::free_line({"constraints file does not exist: " + consfile_short(st)}));
    return;
  }
  if (st.currentstatus.IPARREAD == 0) errw(st, 0, "INPUT PARAMETER FILE NOT DECLARED YET !!!");
  if (text.compare(0, 4, "CONS") == 0) st.io.to_listing(" reading CONPLA constraints in file: " + consfile_short(st));
  int applied = 0, accepted = 0;
  AtomRead& ar = st.atomread;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "CONPLA") continue;
    clog(st, fio::fmt("(/,2A)", {rtrim(text), "   :: apply PLANE CONSTRAINts"}));
    float target = 0.0f;
    std::string status = "    ";
    // The symmetry codes after SYM are read by the plane analyses only: the
    // projection works on the stored atoms.
    const std::string atoms_part = line.substr(0, std::min(line.size(), line.find("SYM")));
    readatomsplan(st, atoms_part, 2, 0, target, UNIT_CONSTRAINTS_LOG, status);
    if (ar.ngroup == 0) {
      cons_no_atom(st, line);
      continue;
    }
    if (ar.natgroup < 4) {
      warning(st, UNIT_CONSTRAINTS_LOG, "", trim(line), "EXPECTING AT LEAST 4 ATOMS TO DEFINE PLANE CONSTRAINt");
      continue;
    }
    // Dummy atoms have no place in the atom table: the line is refused.
    bool dummy = false;
    for (int g = 1; g <= ar.ngroup; ++g)
      for (int k = 1; k <= ar.natgroup; ++k) dummy = dummy || ar.at(g, k) > st.params.NATOM;
    if (dummy) {
      warning(st, UNIT_CONSTRAINTS_LOG, trim(line), "CONPLA: a dummy atom cannot be constrained or used here",
              "line not applied");
      continue;
    }
    if (sw.plan_switch < 1) {
      clog(st, "In Plane constraints, moving only HYD & VIR atoms");
      int light = 0;
      for (int g = 1; g <= ar.ngroup; ++g)
        for (int k = 1; k <= ar.natgroup; ++k) {
          const int a = ar.at(g, k);
          if (a >= 1 && zlib::zatomic(rtrim(consgeom::rec(st, a).CHEM)) < 2) ++light;
        }
      if (light == 0) continue;
    }
    if (++accepted == 1 && sw.plan_switch == 1) clog(st, "Apply Plane constraints to all atoms (HYD & NOH)");
    for (int g = 1; g <= ar.ngroup; ++g) {
      std::vector<int> atoms;
      for (int k = 1; k <= ar.natgroup; ++k) atoms.push_back(ar.at(g, k));
      if (atoms[0] == 0 || std::find(atoms.begin(), atoms.end(), 0) != atoms.end()) break;
      con_plan(st, atoms, atoms_part);
      ++applied;
    }
  }
  if (applied > 0) cons_model_changed(st);
  ar.release();
  pass.close();
  if (applied > 0)
    st.io.to_listing(fio::fmt("(A,I6,A)", {rtrim(text), applied, " CONPLA Constraints applied,   see CONSTRAIN.log "}));
  st.io.to_check(fio::free_line({applied, " CONPLA Constraints applied"}));
}

}  // namespace zerna
