// What a chosen databank type gives a model atom: a local frame built like
// the type's, its kappas, populations, level and site symmetry (mirrored
// when the atom is the type's mirror image), the geometry of lone pairs and
// charge sites, and, after a transfer, one kappa set per transferred type.
#include <cmath>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "commands/command_io.h"
#include "constraints/cons_kappa.h"
#include "constraints/cons_symplm.h"
#include "core/errors.h"
#include "databank/databank.h"
#include "geometry/connectivity.h"
#include "localaxes/chirality.h"
#include "localaxes/local_axes.h"
#include "model/atom_lookup.h"
#include "model/axes_view.h"
#include "model/kappa.h"
#include "model/neighbour_services.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

// Atom numbers count from 1 while the storage counts from 0. Nothing is range-checked here, so
// callers must pass a number from 1 to NATOM.
AtomRec& atom_of(ZernaState& st, int a) { return st.params.ATOME[static_cast<size_t>(a - 1)]; }

// The text is padded to four characters, so comparisons in this file use padded forms such as "Lp
// ". A number outside 1 to NATOM gives four blanks, which lets entries that resolve to no atom be
// compared without reading outside ATOME.
std::string chem4(ZernaState& st, int a) {
  if (a < 1 || a > st.params.NATOM) return "    ";
  return zlib::fit_width(atom_of(st, a).CHEM, 4);
}

// Chemical type of the asymmetric-unit atom of a bond-table entry.
std::string entry_chem(ZernaState& st, int e) { return chem4(st, unique_atom(st, e)); }

// Sets the distance from a parent entry to an atom by moving the atom along
// the present direction (the virtual atoms have no measured position).
void set_distance(ZernaState& st, AxesContext& cx, int parent, int atom, float d) {
  Vec3f p{}, x = atom_of(st, atom).XYZ;
  if (!entry_position(cx, parent, p)) return;
  Vec3f u{x[0] - p[0], x[1] - p[1], x[2] - p[2]};
  // The length is taken with the metric GDIRECT, so it can be compared with d.
  float len = normeg(st.cellmodule.GDIRECT, u);
  // An atom practically on its parent has no usable direction; it stays where it is, which also
  // avoids dividing by a length near zero.
  if (len <= 0.01f) return;
  // The difference vector is scaled by d / len. With len 0.8 and d 0.7 the factor is 0.875, so the
  // atom moves inwards along the same line.
  for (int c = 0; c < 3; ++c) atom_of(st, atom).XYZ[static_cast<size_t>(c)] = p[static_cast<size_t>(c)] + u[static_cast<size_t>(c)] * d / len;
}

}  // namespace

// The local frame must be set first, because the mirror step reads AXTYPE, which atomaxesassign
// stores. Populations are copied, then mirrored if needed, then restricted by symmetry. Both atom
// and type count from 1.
void copymultparam(ZernaState& st, int atom, int type) {
  Torva2& b = st.torva2;
  const AtypeRecord& y = b.dbank[static_cast<size_t>(type - 1)];
  AtomRec& a = atom_of(st, atom);
  // Only the first atom to receive a type is recorded. Later receivers leave the entry alone, and
  // constrainkappapar joins their kappa sets to that of this atom.
  if (b.kappaTable[static_cast<size_t>(type - 1)] == 0) b.kappaTable[static_cast<size_t>(type - 1)] = atom;
  const int s = a.KAPSET;
  Params& p = st.params;
  // The kappas are stored per set, not per atom, so they reach every atom sharing this set. An
  // atom whose KAPSET is out of range gets none.
  if (s >= 1 && s <= p.NKAPPA) {
    p.KAPA1[static_cast<size_t>(s - 1)][0] = y.kp1;
    p.KAPA2[static_cast<size_t>(s - 1)][0] = y.kp2;
  }
  static const char* const kLevels[] = {"MON", "DIP", "QUA", "OCT", "HEX"};
  // MON to HEX become levels 1 to 5. A name not in the list leaves MLEVEL as it was.
  for (int l = 0; l < 5; ++l)
    if (y.level == kLevels[l]) a.MLEVEL = l + 1;
  // The populations are scaled by OCC / MULT; a zero MULT falls back to OCC alone to avoid the
  // division. With OCC 0.5 and MULT 1, a databank pval of 4.2 is stored as 2.1.
  const float r = a.MULT != 0.0f ? a.OCC / a.MULT : a.OCC;
  a.PVAL = r * y.pval;
  for (size_t k = 0; k < 25; ++k) a.PLM[k] = r * y.plm[k];
  chk(st, " Copying multipolar parameters   " + rtrim(getatypename(st, type)) + "   =>   " + rtrim(getatname(st, atom)));

  // Only opposite signs call for the mirror. An atom or type without a "+" or "-" is copied
  // unchanged.
  const std::string sign = a.CHIRAL.empty() ? " " : a.CHIRAL.substr(0, 1);
  if ((sign == "+" && y.chir == "-") || (sign == "-" && y.chir == "+")) {
    chk(st, " Chirality different for atom-type    " + rtrim(getatypename(st, type)) + "   and atom    " +
                rtrim(getatname(st, atom)));
    chk(st, " Chiral inverse of the multipoles applied ");
    // atomaxesassign right-aligns short axis types, so leading blanks are removed here and the
    // text is padded on the right: " XY" becomes "XY ".
    std::string ax = zlib::fit_width(a.AXTYPE, 3);
    const size_t f = ax.find_first_not_of(' ');
    ax = zlib::fit_width(f == std::string::npos ? std::string() : ax.substr(f), 3);
    // PLM holds 1+3+5+7+9 = 25 terms. The pointer skips the first, the spherical one, which a
    // mirror cannot change.
    chiral_inverse_mul(ax, a.PLM.data() + 1);
  }

  std::string code = rtrim(y.symplm);
  chk(st, " Imposing symmetry  \"" + code + "\"  on the multipoles");
  if (code != "1") chk(st, " Following multipoles are reset to zero: ");
  st.io.check.flush();
  zlib::uc2lc(code);
  int nzeroed = 0;
  // This comes after the mirror, so that the symmetry restriction acts on the final populations.
  consymplmat(st, code, atom, 1, nzeroed);
  a.SITESYM = zlib::fit_width(code, 8);
  // ISLOT ties the atom to its type; constrainkappapar later finds the transferred atoms through
  // it.
  a.ISLOT = type;
  copydistangl(st, atom, type);
}

// Acts on lone pairs and charge sites only. A charge site with two or more partners is put on the
// line between the first two. A lone pair or singly bonded site on O or S is set by angle and then
// distance. On another parent only the distance changes.
void copydistangl(ZernaState& st, int atom, int type) {
  const AtypeRecord& y = st.torva2.dbank[static_cast<size_t>(type - 1)];
  AtomRec& a = atom_of(st, atom);
  const std::string chem = zlib::fit_width(a.CHEM, 4);
  if (chem != "Lp  " && chem != "Q   ") return;
  const Connectivity& c = st.bondsmol.molec_virt;
  const int n = bond_count(c, atom);
  // A virtual atom needs a partner and the type's geometry to be placed.
  if (n == 0) {
    warning(st, UNIT_CHECK, "", "!!! WARNING virtual atom without bonded partner not placed:", rtrim(getatname(st, atom)));
    return;
  }
  ZernaAxes axes(st);
  AxesContext& cx = axes.cx();
  const Mat3f& G = st.cellmodule.GDIRECT;
  if (chem == "Q   " && n != 1) {
    if (y.dist_values.size() < 2) {
      warning(st, UNIT_CHECK, "", "!!! WARNING databank type lacks the two distances of a bond charge:",
              rtrim(getatypename(st, type)));
      return;
    }
    const int e1 = bond_partner(c, atom, 1), e2 = bond_partner(c, atom, 2);
    const int a1 = unique_atom(st, e1), a2 = unique_atom(st, e2);
    Vec3f p1{}, p2{};
    entry_position(cx, e1, p1);
    entry_position(cx, e2, p2);
    const float d1 = y.dist_values[0], d2 = y.dist_values[1];
    float m = d1 + d2;
    // The floor keeps the division below defined when the two distances add up to almost nothing.
    if (m <= 0.1f) m = 0.1f;
    Vec3f np{}, dv{};
    for (size_t k = 0; k < 3; ++k) {
      // The weights are crossed so that the site lies nearer the partner with the shorter
      // distance. With d1 0.5 and d2 1.0 it is 2/3 p1 + 1/3 p2, a third of the way along. If the
      // real bond is 1.8 long, the site ends 0.6 and 1.2 from its ends: the ratio is kept, not the
      // distances.
      np[k] = (d2 * p1[k] + d1 * p2[k]) / m;
      dv[k] = np[k] - a.XYZ[k];
    }
    const float shift = normeg(G, dv);
    // The shift and these distances describe the old position, so they must be computed before XYZ
    // is overwritten.
    const float D1 = dist(cx, atom, a1), D2 = dist(cx, atom, a2);
    chk(st, "");
    chk(st, zlib::fit_width(a.NAME, 5) + " " + zlib::fit_width(atom_of(st, a1).NAME, 5) + " " +
                zlib::fit_width(atom_of(st, a2).NAME, 5) + "  " + " D1Q & D1Q_DB=" + fio::fmt_f(D1, 7, 3) +
                fio::fmt_f(d1, 7, 3) + "  D2Q & D2Q_DB=" + fio::fmt_f(D2, 7, 3) + fio::fmt_f(d2, 7, 3));
    chk(st, "move Q position upon transfer.  shift=" + fio::fmt_f(shift, 7, 3) + " Angstrom");
    a.XYZ = np;
    return;
  }
  if (y.dist_values.empty()) {
    warning(st, UNIT_CHECK, "", "!!! WARNING databank type lacks the distance of a virtual atom:",
            rtrim(getatypename(st, type)));
    return;
  }
  const float d = y.dist_values[0];
  const int e1 = bond_partner(c, atom, 1);
  const int a1 = unique_atom(st, e1);
  const std::string pc = chem4(st, a1);
  // Until a partner is found the atom stands in for it, which gives the report below a valid atom
  // to name.
  int a2 = atom;
  std::string c2 = std::string(8, ' ');
  bool partner = false;
  if (pc == "O   " || pc == "S   ") {
    if (y.angl_values.empty()) {
      warning(st, UNIT_CHECK, "", "!!! WARNING databank type lacks the angle of a lone pair:",
              rtrim(getatypename(st, type)));
      return;
    }
    const int nq = c.nbond_q[static_cast<size_t>(e1 - 1)];
    for (int k = 1; k <= nq && !partner; ++k) {
      const int q = c.bonq_vir[static_cast<size_t>(e1 - 1)][static_cast<size_t>(k - 1)];
      const int uq = unique_atom(st, q);
      // Looks for the other lone pair on the same parent: the atom itself, entries with two bonds
      // (charges between two atoms) and, just below, real elements are passed over. The first one
      // left is taken.
      if (uq < 1 || uq > st.params.NATOM || q == atom || bond_count(c, q) == 2) continue;
      const int z = zlib::zatomic(chem4(st, uq));
      if (z > 0) continue;
      a2 = uq;
      c2 = ibcent_sym(st, q);
      partner = true;
    }
    const float A = y.angl_values[0];
    chk(st, zlib::fit_width(y.angl_names.empty() ? std::string() : y.angl_names[0], 8) +
                " angle is changed to database value: " + "   " + atom_nres(st, atom) + "   " + atom_nres(st, a1) +
                "   " + atom_nres(st, a2) + fio::fmt_f(A, 8, 2));
    Vec3f P{}, T{};
    entry_position(cx, e1, P);
    const Vec3f X = a.XYZ;
    // Without a partner T equals X, so u is zero and w points from the parent to the atom. The
    // atom then keeps its direction and only its distance changes.
    T = X;
    if (partner) atom_position(cx, a2, c2, T);
    Vec3f u{}, w{};
    for (size_t k = 0; k < 3; ++k) {
      u[k] = X[k] - T[k];
      // w runs from the parent to the midpoint of the pair, the bisector of the angle, while u
      // runs from the partner to the atom.
      w[k] = (T[k] + X[k]) * 0.5f - P[k];
    }
    float lu = normeg(G, u), lw = normeg(G, w);
    if (lu <= 0.01f) lu = 0.01f;
    if (lw <= 0.01f) lw = 0.01f;
    for (size_t k = 0; k < 3; ++k) {
      u[k] /= lu;
      w[k] /= lw;
    }
    chk_free(st, {"displace two LP2 to have LP-O-LP angle=", A});
    // Half the angle, in radians: A = 120 gives 1.047, or 60 degrees. With d = 0.7, each lone pair
    // goes 0.35 along the bisector and 0.606 to its own side.
    const float t = A * 3.14159f / 360.0f;
    const float cc = d * std::cos(t), ss = d * std::sin(t);
    // The new position is written straight into the partner's XYZ, which is right only when its
    // code places it without a symmetry operation. A symmetry-related partner is left alone.
    const bool move_partner = partner && (c2 == "55501   " || zlib::is_blank_text(c2));
    for (size_t k = 0; k < 3; ++k) {
      a.XYZ[k] = P[k] + cc * w[k] + ss * u[k];
      if (move_partner) atom_of(st, a2).XYZ[k] = P[k] + cc * w[k] - ss * u[k];
    }
    // From here on the flag means that the partner was moved, and so needs its distance set as
    // well.
    partner = move_partner;
  }
  const std::string note = rtrim(zlib::fit_width("CONDIS " + zlib::fit_width(a.NAME, 5) +
                                                     zlib::fit_width(atom_of(st, a1).NAME, 5) + fio::fmt_f(d, 8, 3) +
                                                     "   " +
                                                     zlib::fit_width(y.dist_names.empty() ? "" : y.dist_names[0], 5) +
                                                     " DB_VIR transfer",
                                                 99));
  chk_free(st, {note});
  // This comes last because u and w need not be at right angles, in which case the step above does
  // not give exactly d.
  set_distance(st, cx, e1, atom, d);
  if (partner) set_distance(st, cx, e1, a2, d);
}

// Tries sources in turn until one fits: axis entries given by the caller, the calculated axes,
// then a search among neighbours. Returns true once the frame is stored. The axis atoms are
// handled as bond-table entries until the final block turns them into atoms.
bool atomaxesassign(ZernaState& st, AxesContext& cx, int atom, int type, int axis_x, int axis_y) {
  const AtypeRecord& y = st.torva2.dbank[static_cast<size_t>(type - 1)];
  AtomRec& a = atom_of(st, atom);
  const Connectivity& c = st.bondsmol.molec_virt;
  const std::string label = getatname(st, atom).substr(0, 12);
  const std::string tx = zlib::fit_width(y.ax, 4), ty = zlib::fit_width(y.ay, 4);
  bool ok = false;
  // Both entries must be given; they are then accepted without comparing their chemical types with
  // the databank's.
  if (axis_x > 0 && axis_y > 0) {
    a.AXAT[0] = axis_x;
    a.AXAT[1] = axis_y;
    ok = true;
  }
  int i1 = 0, i2 = 0, i3 = 0;
  std::string axtype, symlabel;
  local_axes_calc(cx, atom, i1, i2, i3, axtype, symlabel, 0.04f, 4.0f, 0.1f, &c);
  chk_free(st, {label, "   local axes calculated are: ", entry_chem(st, i1), " ", entry_chem(st, i2)});
  if (!ok) {
    // The calculated entries are stored even before the comparison, since the single-neighbour
    // case below starts from AXAT[0].
    a.AXAT[0] = i1;
    a.AXAT[1] = i2;
    const std::string u1 = entry_chem(st, a.AXAT[0]), u2 = entry_chem(st, a.AXAT[1]);
    ok = u1 == tx && u2 == ty;
    chk_free(st, {"comparing atom & databank axes  ", rtrim(u1), "==", tx, "  &  ", rtrim(u2), "==", ty, "  ", ok});
  }
  const int n = bond_count(c, atom);
  std::vector<int> N(static_cast<size_t>(n));
  std::vector<std::string> S(static_cast<size_t>(n));
  std::string text;
  for (int j = 1; j <= n; ++j) {
    N[static_cast<size_t>(j - 1)] = bond_partner(c, atom, j);
    S[static_cast<size_t>(j - 1)] = element_symbol(partner_z(c, atom, j));
    if (j <= 8) text += rtrim(S[static_cast<size_t>(j - 1)]) + " ";
  }
  text = zlib::fit_width(text, 30);
  // With one neighbour, the second axis atom has to come from the neighbours of that neighbour,
  // provided the first axis already has the right type.
  if (!ok && n == 1) {
    const int u1 = unique_atom(st, a.AXAT[0]);
    if (chem4(st, u1) == tx) {
      for (int j = 1; j <= bond_count(c, u1) && !ok; ++j) {
        const int e = bond_partner(c, u1, j);
        if (entry_chem(st, e).substr(0, 2) == y.ay) {
          a.AXAT[1] = e;
          ok = true;
          chk_free(st, {label, " atom with neighbour: 2 axes assigned"});
        }
      }
    }
  } else if (!ok && n >= 2) {
    // Rotation search: neighbours (2,3), (3,4), ... (n,1), (1,2).
    for (int r = 1; r <= n && !ok; ++r) {
      // The remainders wrap around the end of the list. For n = 3 the index pairs are (1,2), (2,0)
      // and (0,1), so the cyclic order of the neighbours is kept.
      const size_t j1 = static_cast<size_t>(r % n), j2 = static_cast<size_t>((r + 1) % n);
      if (S[j1] == y.ax && S[j2] == y.ay) {
        a.AXAT[0] = N[j1];
        a.AXAT[1] = N[j2];
        ok = true;
      }
    }
    if (!ok) {
      // Drops the cyclic order and accepts two different neighbours in either order. With C, H, N,
      // H and axes C and N, no adjacent pair fits but the first and third do. The loops run to the
      // end, so the last match is kept.
      for (size_t i = 0; i < S.size(); ++i)
        for (size_t j = 0; j < S.size(); ++j)
          if (i != j && S[i] == y.ax && S[j] == y.ay) {
            a.AXAT[0] = N[i];
            a.AXAT[1] = N[j];
            ok = true;
          }
      warning(st, UNIT_CHECK, "databank_axes " + tx + ty,
              "!!! WARNING changed order for axes assignment:  check chirality",
              "for atom " + rtrim(label) + " neighbours_chem: " + text);
    }
  }
  if (ok) {
    const std::string t = rtrim(y.axes);
    // Short types are right-aligned in three characters, "XY" as " XY".
    a.AXTYPE = t.size() >= 3 ? t.substr(0, 3) : std::string(3 - t.size(), ' ') + t;
    a.AXAT[2] = 0;
    // Axis atoms are bond-table entries: keep their asymmetric-unit atom and
    // the code that places them.
    for (int k = 0; k < 2; ++k) {
      // The entry is kept in e because AXAT is overwritten two lines on, while the symmetry code
      // belongs to the entry and not to the atom.
      const int e = a.AXAT[static_cast<size_t>(k)];
      a.AXSYM[static_cast<size_t>(k)] = ibcent_sym(st, e);
      a.AXAT[static_cast<size_t>(k)] = unique_atom(st, e);
      a.AXSPEC[static_cast<size_t>(k)] = zlib::fit_width(
          rtrim(atom_of(st, a.AXAT[static_cast<size_t>(k)]).NAME), 24);
    }
    a.AXSYM[2] = std::string(8, ' ');
    a.AXSPEC[2] = std::string(24, ' ');
    chk(st, " Successful atomic axes assignment for atom " + zlib::fit_width(label, 12) + "  chem_axes= " + tx + " " +
                ty);
  } else {
    warning(st, UNIT_CHECK, "unsuccessful atomic axes assignment for atom: " + rtrim(label),
            "databank_axes " + y.ax + " " + y.ay, "  chem_of_neighbours: " + text);
  }
  st.io.check.flush();
  return ok;
}

// Run this after the transfers: it relies on ISLOT and kappaTable, both filled by copymultparam.
// Each transferred atom whose set differs from that of its type's first receiver is passed to
// conkap.
void constrainkappapar(ZernaState& st) {
  Params& p = st.params;
  const Torva2& b = st.torva2;
  const int m0 = p.NKAPPA;
  std::vector<int> kapsave;
  // The set numbers are saved before any joining starts, and the same list and counter go to each
  // conkap call.
  for (int i = 1; i <= p.NATOM; ++i) kapsave.push_back(atom_of(st, i).KAPSET);
  int nnew = 0;
  for (int i = 1; i <= p.NATOM; ++i) {
    const int t = atom_of(st, i).ISLOT;
    // A type loaded anew without a first receiver has no set to join.
    if (t < 1 || t > b.natypes) continue;
    const int recv = b.kappaTable[static_cast<size_t>(t - 1)];
    if (recv < 1 || recv > p.NATOM) continue;
    // The numbers are read again on every pass, so an atom already sharing the receiver's set,
    // including the receiver itself, is skipped.
    const int s = atom_of(st, i).KAPSET, r = atom_of(st, recv).KAPSET;
    if (r == s) continue;
    conkap(st, recv, i, nnew, kapsave);
  }
  // The report is written only if the number of sets went down.
  if (p.NKAPPA < m0) {
    const std::string head = " Constraining kappa parameters for the transferred atoms ";
    const std::string line =
        " Number of kappa parameters reduced: " + fio::fmt_i(m0, 5) + " -> " + fio::fmt_i(p.NKAPPA, 5);
    lst(st, "");
    lst(st, head);
    lst(st, line);
    chk(st, head);
    chk(st, line);
    chk(st, "");
  }
}

}  // namespace zerna
