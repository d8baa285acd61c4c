// WRIT HBON: hydrogen bonds. Operators that map an acceptor onto itself
// give the same contact several times; each acceptor position is reported
// once, under the first code that reaches it.
#include "geometry/hbonds.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "core/errors.h"
#include "geometry/atom_words.h"
#include "geometry/connectivity.h"
#include "geometry/contacts.h"
#include "geometry/covariance.h"
#include "geometry/geom_common.h"
#include "geometry/geom_state.h"
#include "geometry/symmetry_search.h"
#include "model/atom_lookup.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Padding to four characters lets the search compare with literals such as "O   ".
std::string chem4(const ZernaState& st, int a) { return ptext::pad(atom_rec(st, a).CHEM, 4); }

// Distance, and its s.u., from a to b under the code (stored position of b
// for the identity).
void distance(ZernaState& st, int a, int b, const std::string& code, float& d, float& sig) {
  if (zgeom::identity_code(code)) dist_sig(st, a, b, d, sig);
  else dist_sig_sym(st, a, b, code, d, sig);
}

// Angle D-H...A' at H, and its s.u.
void hangle(ZernaState& st, int d, int h, int a, const std::string& code, float& ang, float& sig) {
  // The identity is handed on as an empty code, whichever way it was spelled.
  get_sig_angl(st, d, h, a, zgeom::identity_code(code) ? "" : code, ang, sig);
}

// With w=9 the text takes 12 characters, the same as the blanks printed when there is no s.u., so
// the columns stay aligned.
std::string su_text(float su, int w, int dec) {
  return su > 0.0f ? "+/-" + fio::fmt_f(su, w, dec) : std::string(12, ' ');
}

std::string name5(const ZernaState& st, int a) { return ptext::pad(atom_rec(st, a).NAME, 5); }
std::string nres5(const ZernaState& st, int a) { return fio::fmt_i(atom_rec(st, a).NRES, 5); }

}  // namespace

// Reports one bond in the donor's frame: D stored, H under hcode, A under code. Distances and the
// D-H...A angle with their uncertainties come first, then angles and torsions with the neighbours
// of the acceptor and the donor, which are computed from positions alone.
void showhbon(ZernaState& st, int D, int H, int A, const std::string& code, const std::string& hcode) {
  st.io.to_check(fio::free_line({"Starting Subroutine SHOWHBON: " + fio::fmt_i(D, 5) + fio::fmt_i(H, 5) +
                                 fio::fmt_i(A, 5) + "   SYMM " + code}));
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  const zgeom::GeomModel gm = geom_model(st);
  float ang = 0, sang = 0, ddh = 0, sdh = 0, dda = 0, sda = 0, dha = 0, sha = 0;
  // A hydrogen stored as an image of its donor's partner: the angle at H and
  // the H...A distance are taken from the hydrogen's stored position, the
  // donor and the acceptor moved back with it.
  const bool himage = !zgeom::identity_code(hcode);
  std::string d_from_h, a_from_h = code;
  if (himage) {
    const OperatorCodes codes(st);
    SymOp gh, ga;
    gm.decode(hcode, gh.R, gh.t);
    if (!zgeom::identity_code(code)) gm.decode(code, ga.R, ga.t);
    // Applying one operator to the whole group leaves its geometry unchanged. In one dimension,
    // with hcode as 1-x, a hydrogen stored at 0.8 has its image at 0.2 and a donor at 0.1 moves
    // back to 0.9: the separation is 0.1 either way. An acceptor at 0.4 moves to 0.6, again 0.2
    // from the hydrogen.
    const SymOp back = inverse_op(gh);
    d_from_h = codes.code(back);
    a_from_h = codes.code(compose_ops(back, ga));
    if (a_from_h.empty()) a_from_h = "55501";
  }
  // With a moved hydrogen both ends of the angle need a code; otherwise the donor is stored and
  // one code is enough.
  if (himage) get_sig_angl_2sym(st, D, H, A, d_from_h, a_from_h, ang, sang);
  else hangle(st, D, H, A, code, ang, sang);
  // The first atom of each distance is the stored one, so D-H takes hcode and D...A takes code,
  // both seen from the donor, while H...A needs the acceptor's code seen from the hydrogen.
  distance(st, D, H, hcode, ddh, sdh);
  distance(st, D, A, code, dda, sda);
  distance(st, H, A, a_from_h, dha, sha);
  L("HBOND    " + nres5(st, D) + " " + name5(st, D) + "    -    " + nres5(st, H) + " " + name5(st, H) + "    ...    " +
    nres5(st, A) + " " + name5(st, A));
  const bool sym = !zgeom::identity_code(code);
  auto operator_line = [&](const char* which, const std::string& c) {
    Mat3 R{};
    Vec3 t{};
    int status = 0;
    decodesym(st, c, R, t, status);
    L(std::string(which) + " ATOM  SYM: " + c + "     " + printop(t, R, 25));
  };
  if (sym) operator_line("3rd", code);
  if (himage) operator_line("2nd", hcode);
  // The short form without uncertainties serves METHOD texts beginning with CG and the case where
  // none of the three distances has an s.u.
  if (st.options.METHOD.rfind("CG", 0) == 0 || (sdh == 0.0f && sda == 0.0f && sha == 0.0f)) {
    L("DH=" + fio::fmt_f(ddh, 8, 3) + "    HA=" + fio::fmt_f(dha, 8, 3) + "    DA=" + fio::fmt_f(dda, 8, 3) +
      "    DHA=" + fio::fmt_f(ang, 7, 3));
  } else {
    L("DH=" + fio::fmt_f(ddh, 9, 5) + su_text(sdh, 9, 5) + "   HA=" + fio::fmt_f(dha, 9, 5) + su_text(sha, 9, 5) +
      "   DA=" + fio::fmt_f(dda, 9, 5) + su_text(sda, 9, 5) + "   ");
    L("DHA=" + fio::fmt_f(ang, 9, 5) + (sang > 0.0f ? "+/-" + fio::fmt_f(sang, 8, 5) : std::string(12, ' ')));
  }
  // Neighbours are taken where the connectivity table holds them, an EQUIV
  // entry at its image; the acceptor's neighbours then go with the acceptor
  // under the code.
  const Connectivity& c = molec(st);
  // Starts as the identity, so moved() changes nothing when the acceptor is stored.
  Mat3 R{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vec3 t{};
  if (sym) gm.decode(code, R, t);
  // Entries count from 1; equiv gives the atom and ibcent the code that places it.
  auto entry_at = [&](int e) {
    return zgeom::image(gm, c.equiv[static_cast<size_t>(e - 1)], c.ibcent[static_cast<size_t>(e - 1)]);
  };
  // Carries a neighbour of the stored acceptor along with it, so that it remains bonded to the
  // image of A that takes part in the bond.
  auto moved = [&](const Vec3& x) {
    Vec3 y{};
    for (int i = 0; i < 3; ++i) y[i] = R[i][0] * x[0] + R[i][1] * x[1] + R[i][2] * x[2] + t[i];
    return y;
  };
  auto sub = [](const Vec3& a, const Vec3& b) { return Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  // Angle a-b-c at b.
  auto angle3 = [&](const Vec3& a, const Vec3& b, const Vec3& x) { return zgeom::ang_vec(gm.G, sub(a, b), sub(x, b)); };
  // The bond list may hold zeros, which the loops below skip.
  auto partners = [&](int e) {
    std::vector<int> out;
    const size_t i = static_cast<size_t>(e - 1);
    for (int k = 0; k < c.nbonds[i]; ++k) out.push_back(c.bond[i][static_cast<size_t>(k)]);
    return out;
  };
  auto atom_of = [&](int e) { return c.equiv[static_cast<size_t>(e - 1)]; };
  // Atoms of one copy meet only within one disorder part: the acceptor's
  // neighbours go with the acceptor, the donor's with the donor and its
  // hydrogen, and all of them together when the acceptor is not moved.
  auto fit = [&](int a, int b) { return same_conformation(st, a, b); };
  auto acceptor_side = [&](int x) { return fit(x, A) && (sym || (fit(x, D) && fit(x, H))); };
  auto donor_side = [&](int x) { return fit(x, D) && fit(x, H) && (sym || fit(x, A)); };
  // All three atoms are placed in the donor's frame once; the angles and torsions below must use
  // these positions and not the stored ones.
  const Vec3 xD = zgeom::image(gm, D, ""), xH = zgeom::image(gm, H, hcode), xA = zgeom::image(gm, A, code);
  const float aDHA = angle3(xD, xH, xA);
  const std::vector<int> nbA = partners(A);
  for (size_t k = 0; k < nbA.size(); ++k) {
    const int X = nbA[k];
    if (X == 0) continue;
    const int ax = atom_of(X);
    if (!acceptor_side(ax)) continue;
    const Vec3 xX = moved(entry_at(X));
    const float aD = angle3(xD, xA, xX);
    const float aH = angle3(xH, xA, xX);
    // The number is the place in the acceptor's bond list, so it leaves gaps: if the first
    // neighbour is passed over, the second is still printed as X2.
    const std::string slot = fio::fmt_i(static_cast<int>(k) + 1, 1);
    const std::string ax_names = nres5(st, A) + " " + name5(st, A) + " " + name5(st, ax);
    L("angle D...A-X" + slot + fio::fmt_f(aD, 29, 4) + nres5(st, D) + " " + name5(st, D) + " " + " ... " + ax_names);
    L("angle H...A-X" + slot + fio::fmt_f(aH, 29, 4) + nres5(st, H) + " " + name5(st, H) + " " + " ... " + ax_names);
    // These are free vectors, D to H and A to X, without a common vertex; parallel bonds give 0.
    L("angle between D-H & A-X vectors:" + fio::fmt_f(zgeom::ang_vec(gm.G, sub(xH, xD), sub(xX, xA)), 11, 4) +
      nres5(st, D) + " " + name5(st, D) + " " + name5(st, H) + ax_names);
    // The torsion about H...A is defined only if both D-H...A and H...A-X are bent, so either
    // near-linear angle drops the line.
    if (!zgeom::near_linear(aDHA) && !zgeom::near_linear(aH))
      L("dihedral angle formed by D H A X:" + fio::fmt_f(zgeom::get_dihe_xyz(gm.G, xD, xH, xA, xX), 10, 4) +
        nres5(st, H) + " " + name5(st, D) + " " + name5(st, H) + ax_names);
    // The torsions that follow turn about A-X and have no value when H, A and X lie in line.
    if (zgeom::near_linear(aH)) continue;
    for (int Y : partners(X)) {
      if (Y == 0 || Y == A || !acceptor_side(atom_of(Y)) || !fit(atom_of(Y), ax)) continue;
      const Vec3 xY = moved(entry_at(Y));
      // Comparing entry numbers does not catch the acceptor's position listed under another entry,
      // so a Y within 0.001 A of A is dropped by position. A linear A-X-Y is dropped for want of a
      // torsion.
      if (zgeom::normeg(gm.G, sub(xY, xA)) < 1.0e-3f || zgeom::near_linear(angle3(xA, xX, xY))) continue;
      L("dihedral angle formed by H A X Y:" + fio::fmt_f(zgeom::get_dihe_xyz(gm.G, xH, xA, xX, xY), 10, 4) +
        nres5(st, H) + " " + name5(st, H) + nres5(st, A) + " " + name5(st, A) + " " + name5(st, ax) + " " +
        name5(st, atom_of(Y)));
    }
  }
  // Torsions about D-H; the donor's neighbours are taken unmoved because the donor is stored.
  if (!zgeom::near_linear(aDHA)) {
    for (int X : partners(D)) {
      if (X == 0 || X == H || !donor_side(atom_of(X))) continue;
      const Vec3 xX = entry_at(X);
      // A hydrogen bonded through a symmetry code stands in the donor's list under an entry number
      // other than H; its position gives it away.
      if (zgeom::normeg(gm.G, sub(xX, xH)) < 1.0e-3f) continue;
      if (zgeom::near_linear(angle3(xX, xD, xH))) continue;
      L("dihedral angle formed by X D H A:" + fio::fmt_f(zgeom::get_dihe_xyz(gm.G, xX, xD, xH, xA), 10, 4) +
        nres5(st, D) + " " + name5(st, atom_of(X)) + " " + name5(st, D) + " " + name5(st, H) + nres5(st, A) + " " +
        name5(st, A));
    }
  }
  L("");
  L(". . . . . . . . . . . . . . . . . . . . . . . ");
}

// The line selects one of three ways: a named donor, hydrogen and acceptor go straight to
// showhbon; a SYM code tests all pairs under that operator; otherwise the symmetry codes are
// searched. In the last case a unit other than 7 writes CIF rows in place of the full reports.
void writehbon(ZernaState& st, int unit, const std::string& line, const CifRowContext* cif) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITEHBON ", ptext::rtrim(line)}));
  const Params& p = st.params;
  const SymmModule& sy = st.symmmodule;
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  if (sy.NSYM * p.NATOM > 1000) L(fio::free_line({"notice for large molecules,", " looking for all H-Bonds can be long "}));
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  const Connectivity& c = molec(st);
  const bool cif_mode = unit != 7;
  std::vector<int> nres;
  for (int i = 1; i <= p.NATOM; ++i) nres.push_back(atom_rec(st, i).NRES);
  // Used further down to set the width of the atom labels in the CIF rows.
  const int nd = zlib::number_digits_nres(nres);

  const std::string up = ptext::upper(line);
  const size_t sym_at = up.find("SYM");
  // The part from SYM on is cut off so that the code does not count as a word. The position was
  // found in the upper-case copy but is applied to the original line, which keeps the case of the
  // atom names.
  const std::string before = sym_at == std::string::npos ? line : line.substr(0, sym_at);
  const int nwords = ptext::nbwords(before);
  float dda_max = 3.6f;
  // A third word is the largest D...A distance. Dropping the first four characters of "WRIT HBON
  // 3.4" leaves the keyword for w and 3.4 for x; the H...A limit then becomes 2.5. Without it the
  // limits are 3.6 and 2.7.
  if (nwords == 3) {
    std::string w;
    float x = 0.0f;
    if (fio::read_list(line.size() > 4 ? line.substr(4) : "", w, x)) dda_max = x;
  }
  const float dha_max = dda_max - 0.9f;
  L("");
  L(" Conditions for Hydrogen bond : ");
  L(" Distance A-H <" + fio::fmt_f(dha_max, 8, 4));
  L(" Distance A-D <" + fio::fmt_f(dda_max, 8, 4));
  L(fio::free_line({"Angle D-H...A > 90 degrees "}));

  std::string filt[3];
  const char* keys[3] = {"DON", "ACC", "HYD"};
  const char* texts[3] = {"Keep only H-Bonds with Donors: ", "Keep only H-Bonds with Acceptors: ",
                          "Keep only H-Bonds with Hydrogen Atoms: "};
  bool any_filter = false;
  for (int k = 0; k < 3; ++k) {
    const size_t at = up.find(keys[k]);
    if (at == std::string::npos) continue;
    any_filter = true;
    // Four characters are skipped, the three letters and a separator, so "DON O1" yields O1. The
    // length test avoids a substr past the end, which would throw, when the keyword closes the
    // line.
    fio::ListReader r(at + 4 < line.size() ? line.substr(at + 4) : "");
    std::string name;
    r >> name;
    filt[k] = name.substr(0, std::min<size_t>(5, name.size()));
    L("");
    L(texts[k] + filt[k]);
  }
  // An empty filter lets all atoms through; otherwise the whole name must match, in the case typed
  // on the line.
  auto passes = [&](int k, int atom) { return filt[k].empty() || ptext::rtrim(atom_rec(st, atom).NAME) == filt[k]; };
  std::string code;
  if (sym_at != std::string::npos) {
    fio::ListReader r(sym_at + 4 < line.size() ? line.substr(sym_at + 4) : "");
    r >> code;
    code = code.substr(0, std::min<size_t>(9, code.size()));
    Mat3 R{};
    Vec3 t{};
    int status = 0;
    // The operator is decoded here for the printed line; the search below works from the code
    // text.
    decodesym(st, code, R, t, status);
    L("WRIT HBOND    SYM " + code + "      " + printop(t, R, 25));
  }
  // Filters and named atoms exclude each other: once DON, ACC or HYD is present, the words are not
  // read as three atoms.
  if (!any_filter && nwords > 5) {
    const std::vector<int> dha = read_atoms(st, before, 2, 3);
    const char* missing[3] = {"Donor atom not found", "Hydrogen atom not found", "Acceptor atom not found"};
    // A list that is too short and an atom number of 0 both mean not found; the first gap is
    // reported and nothing is searched.
    for (int k = 0; k < 3; ++k)
      if (static_cast<int>(dha.size()) <= k || dha[static_cast<size_t>(k)] == 0) {
        warning(st, UNIT_LISTING, missing[k], ptext::rtrim(line));
        return;
      }
    showhbon(st, dha[0], dha[1], dha[2], code.empty() ? "55501" : code);
    return;
  }

  // Atoms fall into hydrogens and everything else, so carbon atoms also start out as acceptors.
  // Distances, angles and filters do the sorting later.
  std::vector<int> hydrogens, acceptors;
  for (int i = 1; i <= p.NATOM; ++i) {
    if (zlib::is_hydrogen_isotope(chem4(st, i))) {
      if (passes(2, i)) hydrogens.push_back(i);
    } else if (passes(1, i)) {
      acceptors.push_back(i);
    }
  }
  const zgeom::GeomModel gm = geom_model(st);
  int count = 0;
  // The first entry of the hydrogen's bond list is taken as its donor; 0 means the hydrogen has no
  // bond.
  auto donor_of = [&](int h) { return c.nbonds[static_cast<size_t>(h - 1)] > 0 ? c.bond[static_cast<size_t>(h - 1)][0] : 0; };
  // The donor through the code of the hydrogen's bond: the report keeps the
  // donor stored, so the hydrogen comes under the inverse code and the
  // acceptor under the inverse composed with its own.
  const OperatorCodes opcodes(st);
  // An atom of 0 means there is no usable donor, and both callers skip the hydrogen. Blank codes
  // mean that donor and hydrogen are both stored.
  struct Donor {
    int atom = 0;
    std::string code;   // the donor seen from the stored hydrogen (blank: stored)
    SymOp back;         // the hydrogen's frame to the donor's
    std::string hcode;  // the hydrogen seen from the stored donor
  };
  // The search works in the frame of the stored hydrogen, the report in that of the stored donor;
  // this prepares the operators for passing from one to the other.
  auto donor_site = [&](int h) {
    Donor d;
    const int e = donor_of(h);
    if (e == 0) return d;
    d.atom = c.equiv[static_cast<size_t>(e - 1)];
    const std::string& code_e = c.ibcent[static_cast<size_t>(e - 1)];
    if (zgeom::identity_code(code_e)) return d;
    SymOp g;
    gm.decode(code_e, g.R, g.t);
    d.back = inverse_op(g);
    d.code = code_e;
    d.hcode = opcodes.code(d.back);
    if (d.hcode.empty()) d.atom = 0;  // no code can name it
    return d;
  };
  // Turns an acceptor code seen from the hydrogen into one seen from the donor. If the donor is
  // reached by 1-x, the inverse is 1-x as well, and an acceptor at x+1 becomes 1-(x+1), that is
  // -x.
  auto code_from_donor = [&](const Donor& d, const SymOp& ga, const std::string& code_a) {
    if (d.code.empty()) return code_a;
    const std::string out = opcodes.code(compose_ops(d.back, ga));
    return out.empty() ? std::string("55501") : out;
  };
  // A hydrogen shared by two atoms (on an inversion centre of a short O-H-O
  // bond, say) is bonded beyond its donor: an acceptor one or two bonds past
  // that second neighbour is the chain of its own molecule, not a hydrogen
  // bond (the donor's side of such contacts fails the angle test).
  auto at_entry = [&](int e, const Vec3& img) {
    // Positions are compared because different codes can lead to the same point, for instance for
    // an atom on a symmetry element.
    const Vec3 xx = zgeom::image(gm, c.equiv[static_cast<size_t>(e - 1)], c.ibcent[static_cast<size_t>(e - 1)]);
    const Vec3 d{xx[0] - img[0], xx[1] - img[1], xx[2] - img[2]};
    return zgeom::normeg(gm.G, d) < 1.0e-3f;
  };
  auto chained_beyond_donor = [&](int h, const Vec3& img) {
    const size_t ih = static_cast<size_t>(h - 1);
    // Starts at 1 to pass over the donor. For H bonded to O1 and O2 the loop takes O2, then its
    // neighbours x and their neighbours y, and answers true if the acceptor image sits on one of
    // them. O2 itself is not compared.
    for (int k = 1; k < c.nbonds[ih]; ++k) {
      const size_t in = static_cast<size_t>(c.bond[ih][static_cast<size_t>(k)] - 1);
      for (int j = 0; j < c.nbonds[in]; ++j) {
        const int x = c.bond[in][static_cast<size_t>(j)];
        if (x == h) continue;
        if (at_entry(x, img)) return true;
        const size_t ix = static_cast<size_t>(x - 1);
        for (int m = 0; m < c.nbonds[ix]; ++m) {
          const int y = c.bond[ix][static_cast<size_t>(m)];
          // Leaves out the way back, to the hydrogen or to the atom the walk has just come from.
          if (y != h && static_cast<size_t>(y - 1) != in && at_entry(y, img)) return true;
        }
      }
    }
    return false;
  };
  // The other disorder part of the donor's own copy is not there to accept.
  auto one_conformation = [&](int d, int h, int a, const std::string& cd) {
    return !zgeom::identity_code(cd) || (same_conformation(st, d, a) && same_conformation(st, h, a));
  };
  auto check_line = [&](const char* head, int D, int H, int A, float dda, float ddh, float dha, float ang) {
    return std::string(head) + name5(st, D) + " " + name5(st, H) + " " + name5(st, A) + fio::fmt_f(dda, 7, 4) +
           fio::fmt_f(ddh, 7, 4) + fio::fmt_f(dha, 7, 4) + fio::fmt_f(ang, 8, 2);
  };

  // One operator gives one position per pair, so this branch needs no check for duplicates. It
  // also has no separate limits by element: dha_max holds for all acceptors.
  if (!code.empty()) {
    for (int H : hydrogens)
      for (int A : acceptors) {
        Vec3 v{};
        float dha = 0.0f, dda = 0.0f;
        zgeom::distsym(gm, H, A, code, v, dha);
        // The H...A test comes first as it needs no donor and rejects distant pairs early.
        if (dha > dha_max) continue;
        const Donor don = donor_site(H);
        const int D = don.atom;
        if (D == 0 || !passes(0, D)) continue;
        if (!one_conformation(D, H, A, code)) continue;
        // Donor and acceptor are both taken under codes seen from the stored hydrogen. A distance
        // of 0 means the acceptor is the donor itself.
        dda = zgeom::dist_sym(gm, D, don.code, A, code);
        if (dda <= 0.0f || dda > dda_max) continue;
        const float ang = zgeom::angle_sym(gm, D, don.code, H, "", A, code);
        if (ang < 90.0f || chained_beyond_donor(H, zgeom::image(gm, A, code))) continue;
        st.io.to_check(check_line("DH...A : AD HD AH DHD ", D, H, A, dda, zgeom::dist_sym(gm, D, don.code, H, ""), dha, ang));
        SymOp ga;
        if (!zgeom::identity_code(code)) gm.decode(code, ga.R, ga.t);
        // The search had the hydrogen stored; showhbon expects the donor stored, so the acceptor's
        // code is converted and the hydrogen gets its own.
        showhbon(st, D, H, A, code_from_donor(don, ga, code), don.hcode);
        ++count;
      }
  } else {
    L("");
    L("LATTICE MODE = " + sy.LATTICE + "  Number of Lattice translations:" + fio::fmt_i(sy.NLAT, 4));
    // Proposes the pairs to look at for each operator within 5 A; the exact distance is worked out
    // again in the loop and held to the same limit.
    const ImagePairs pairs(st, hydrogens, acceptors, 5.0f);
    std::set<std::tuple<int, int, long, long, long>> seen;
    std::vector<std::pair<int, int>> cand;
    for (const SymCode& sc : symmetry_codes(st, 2, 6, true)) {
      // The candidate list is one vector used again for each operator.
      pairs.find(sc.R, sc.t, cand);
      for (const auto& [H, A] : cand) {
        Vec3 v{};
        float dha = 0.0f;
        zgeom::distsym(gm, H, A, sc.code, v, dha);
        if (dha > 5.0f) continue;
        const std::string ca = chem4(st, A);
        // With the default limits an O or N acceptor must lie within 2.7 A of the hydrogen and S
        // within 3.1 A. Other elements are held here by the 5 A limit alone and later by the D...A
        // distance and the angle.
        if ((ca == "O   " || ca == "N   ") && dha > dha_max) continue;
        if (ca == "S   " && dha > dha_max + 0.4f) continue;
        // Stands after the distance limits, so an unbonded hydrogen is noted only when it has an
        // acceptor close by.
        if (donor_of(H) == 0) {
          st.io.to_check(fio::free_line({"NO BOND to hydrogen !  ", fullatom(st, H)}));
          continue;
        }
        const Donor don = donor_site(H);
        const int D = don.atom;
        if (D == 0 || !passes(0, D)) continue;
        if (!one_conformation(D, H, A, sc.code)) continue;
        const float dda = zgeom::dist_sym(gm, D, don.code, A, sc.code);
        // A distance of 0 is the donor meeting itself as acceptor, which is bound to happen since
        // donors are in the acceptor list too.
        if (dda == 0.0f || dda > dda_max) continue;
        const float ang = zgeom::angle_sym(gm, D, don.code, H, "", A, sc.code);
        const float ddh = zgeom::dist_sym(gm, D, don.code, H, "");
        // Written before the angle test, so the check output also shows contacts that are then
        // rejected for their angle.
        st.io.to_check(check_line("DH...A :   AD HD AH DHD ", D, H, A, dda, ddh, dha, ang) + "  " + sc.code);
        if (ang < 90.0f) continue;
        // The acceptor position, not the code, identifies the bond.
        const Vec3 img = zgeom::image(gm, A, sc.code);
        if (chained_beyond_donor(H, img)) continue;
        // Coordinates are rounded to 1/10000 of a cell edge, so 0.25003 and 0.25001 both become
        // 2500 and count as one position. Whole cells are not removed: 1.25 gives 12500, a
        // different acceptor.
        const auto key = std::make_tuple(H, A, std::lround(img[0] * 1.0e4f), std::lround(img[1] * 1.0e4f),
                                         std::lround(img[2] * 1.0e4f));
        // The first code to reach a position wins, so the order of the symmetry codes decides
        // which one is reported.
        if (!seen.insert(key).second) continue;
        ++count;
        const SymOp ga{sc.R, sc.t};
        const std::string acode = code_from_donor(don, ga, sc.code);
        // The listing gets a command-like heading and the full report; the continue keeps
        // everything below for the CIF.
        if (!cif_mode) {
          L("");
          L(ptext::rtrim("SHOW HBON  " + name5(st, D) + nres5(st, D) + "  " + name5(st, H) + nres5(st, H) + "  " +
                         name5(st, A) + nres5(st, A) + "  " + "   SYM " + acode +
                         (don.hcode.empty() ? std::string() : "   H SYM " + don.hcode)));
          showhbon(st, D, H, A, acode, don.hcode);
          continue;
        }
        float dh = 0, sdh = 0, ha = 0, sha = 0, da = 0, sda = 0, an = 0, san = 0;
        // Each distance is taken from the stored position of its first atom: D-H and D...A use
        // codes seen from the donor, H...A the search code seen from the hydrogen. Mixing the two
        // frames would measure to the wrong image.
        distance(st, D, H, don.hcode, dh, sdh);
        // An s.u. of 0 makes a constrained D-H distance appear without one.
        if (cif && cif->constrained && cif->constrained(D, H)) sdh = 0.0f;
        distance(st, H, A, sc.code, ha, sha);
        distance(st, D, A, acode, da, sda);
        // The vertex is the stored hydrogen, so a donor bonded through a symmetry code has to be
        // moved as well, with the code seen from the hydrogen.
        if (don.code.empty()) hangle(st, D, H, A, sc.code, an, san);
        else get_sig_angl_2sym(st, D, H, A, don.code, sc.code, an, san);
        // CIF rows meet tighter limits than the search: H...A may exceed the sum of the van der
        // Waals radii by at most 0.05 A, and the angle must reach 100 degrees instead of 90.
        if (ha > vdw_radius("H") + vdw_radius(atom_rec(st, A).CHEM) + 0.05f || an < 100.0f) continue;
        if (!cif || !cif->os) continue;
        // Five characters plus the digits of the residue numbers: two digits give a width of 7.
        const int w = nd > 0 ? nd + 5 : 5;
        auto label = [&](int a) {
          // An atom beyond the label list gets a blank label rather than a read past its end.
          std::string l = static_cast<size_t>(a) <= cif->labels.size() ? cif->labels[static_cast<size_t>(a - 1)] : "";
          l = ptext::pad(l, 15);
          reformat(l);
          return ptext::pad(l, static_cast<size_t>(w)) + " ";
        };
        // The formatter returns the width of its text through n2, a local copy, so the caller's
        // decimals stay untouched. For the angle, `cut` trims the text to that width. Without a
        // formatter the value is printed plainly and the s.u. is left out.
        auto number = [&](float value, float su, int nn1, int nn2, bool cut) {
          int n2 = nn2;
          std::string t = cif->sig_cif_nn12 ? cif->sig_cif_nn12(value, su, nn1, n2) : fio::fmt_f(value, 9, nn2);
          if (cut && n2 > 0 && static_cast<size_t>(n2) < t.size()) t = t.substr(0, static_cast<size_t>(n2));
          return ptext::rtrim(t) + " ";
        };
        *cif->os << label(D) << label(H) << label(A) << number(dh, sdh, 2, 3, false) << number(ha, sha, 2, 3, false)
                 << number(da, sda, 2, 4, false) << number(an, san, 5, 2, true)
                 << ptext::pad(cif->sym_for_cif ? cif->sym_for_cif(don.hcode.empty() ? "55501" : don.hcode) : don.hcode, 9) << " "
                 << ptext::pad(cif->sym_for_cif ? cif->sym_for_cif(acode) : acode, 9) << "\n";
      }
    }
  }
  L(fio::free_line({"---->", count, " HYDROGEN  BONDS  FOUND"}));
  st.io.to_check(fio::free_line({"Done     Subroutine WRITEHBON    "}));
}

}  // namespace zerna
