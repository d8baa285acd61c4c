// Bond-charge and lone-pair virtual atoms proposed on the listing.
#include "geometry/virtual_atoms.h"

#include <algorithm>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "geometry/frame_vectors.h"
#include "geometry/geom_common.h"
#include "model/atom_lookup.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Virtual atoms are proposed as text on the listing, and nothing here adds them to the atom list.
// adatvirt puts one on the middle of each bond, then calls adatlonepair, which places one or two
// on O, N and S atoms from the directions of their bonds. Each first collects its Proposed records
// and then runs over them once or more per section, so names and numbers agree between the atom
// records and the restraint lines. The count of bond charges is handed on so that the lone pairs
// are numbered after them. Neighbours are entries of the connectivity table, which may be symmetry
// copies; equiv turns an entry into the stored atom whose name and residue are printed.
struct Proposed {
  std::string name;
  int serial = 0, first = 0, second = 0;  // atoms that define it
  int second_entry = 0;                   // the bonded copy of the second atom
  Vec3 xyz{};
  float occ = 1.0f, mult = 1.0f;
  bool aniso = false;
  int kappa = 0;
  float angle = 0.0f;  // lone pairs: angle value of the suggestions
  int members = 1, member = 1;  // lone pairs on the same atom
  int carrier_neighbours = 0;
};

// Padded to four characters, so comparisons must use literals with their blanks, such as "O   ".
std::string chem4(const ZernaState& st, int a) { return ptext::pad(atom_rec(st, a).CHEM, 4); }
std::string name5(const ZernaState& st, int a) { return ptext::pad(atom_rec(st, a).NAME, 5); }
// An atom in a suggested line: three blanks, name, residue number.
std::string field(const ZernaState& st, int a) { return "   " + name5(st, a) + fio::fmt_i(atom_rec(st, a).NRES, 5); }
// A proposed atom has no atom record yet, so its residue number is passed in by the caller.
std::string field(const Proposed& q, int nres) { return "   " + ptext::pad(q.name, 5) + fio::fmt_i(nres, 5); }

// Writes one proposed atom as a block: blank line, ATOM line, axes line, displacement line,
// populations. Residue name and number are those of the first defining atom; what differs between
// bond charges and lone pairs comes in as ready text.
void records(ZernaState& st, const Proposed& q, const std::string& mon, const std::string& v0, const std::string& disp,
             const std::string& pops) {
  const AtomRec& x = atom_rec(st, q.first);
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  L("");
  L("ATOM " + fio::fmt_i(q.serial, 6) + "  " + ptext::pad(q.name, 5) + " " + ptext::pad(x.RESNAM, 3) + fio::fmt_i(x.NRES, 5) +
    fio::fmt_f(q.xyz[0], 10, 6) + fio::fmt_f(q.xyz[1], 10, 6) + fio::fmt_f(q.xyz[2], 10, 6) + " " + fio::fmt_f(q.occ, 7, 4) +
    fio::fmt_i(static_cast<long long>(std::trunc(q.mult)), 2) + " " + "Q   ");
  L(fio::free_line({" XY  ", name5(st, q.first), "  ", name5(st, q.second), mon,
                    ptext::pad("K" + std::to_string(q.kappa), 8), v0}));
  L(disp);
  L(pops);
}

}  // namespace

// Must run the bonds before the lone pairs, whose serial and kappa numbers start from the number
// of bond charges found here.
void adatvirt(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine ADATVIRT  add bond virtual atoms"}));
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  L(fio::free_line({"generating virtual atoms on BONDs and on LONE_PAIRS"}));
  const Connectivity& c = molec(st);
  const FracVectors fv(st);
  const int N = st.params.NATOM;
  const int K = st.params.NKAPPA;
  std::vector<Proposed> qs;
  for (int i = 1; i <= N; ++i)
    for (int k = 0; k < kMaxBonds; ++k) {
      // Atom and entry numbers start at 1 and the arrays at 0; a zero marks an unused bond slot.
      const int j = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
      // A bond between stored atoms 3 and 7 is taken at atom 3 and skipped at atom 7.
      if (j == 0 || j < i) continue;  // a bond to a copy is taken from each side that lists it
      // Leaves only the loop over k, but later atoms meet the same test, so the list never exceeds
      // 3N.
      if (qs.size() >= static_cast<size_t>(3 * N)) break;
      Proposed q;
      const int q_count = static_cast<int>(qs.size()) + 1;
      q.first = i;
      // The stored atom supplies name, occupancy and displacement type, while the bond vector
      // below must use entry j: for a bond to a symmetry copy, the stored position would give the
      // wrong midpoint.
      q.second = c.equiv[static_cast<size_t>(j - 1)];
      q.second_entry = j;
      q.serial = N + q_count;
      const Vec3 v = fv.bond(i, j);
      const Vec3& xi = atom_rec(st, i).XYZ;
      // Halfway along the fractional bond vector: 0.20 with a component of 0.10 gives 0.25.
      q.xyz = {xi[0] + 0.5f * v[0], xi[1] + 0.5f * v[1], xi[2] + 0.5f * v[2]};
      // The charge cannot be more occupied than the less occupied of its two atoms.
      q.occ = std::min(atom_rec(st, i).OCC, atom_rec(st, q.second).OCC);
      q.mult = atom_rec(st, i).MULT;
      q.aniso = atom_rec(st, i).UTYPE == 2 && atom_rec(st, q.second).UTYPE == 2;
      // All bond charges share one new kappa set, the first after the existing ones.
      q.kappa = K + 1;
      const std::string n1 = ptext::rtrim(atom_rec(st, i).NAME), n2 = ptext::rtrim(atom_rec(st, q.second).NAME);
      const size_t l1 = n1.size(), l2 = n2.size();
      // Names are kept to five characters. C1 and H1 give QC1H1. For C10 and H1 the sum is too
      // long, but H1 with its single bond identifies the charge alone: QH1. C10 and C2, both with
      // more bonds, lose the first letter: Q10C2. Longer pairs get the running number, without the
      // Q from 10000 on.
      if (l1 + l2 < 5) q.name = "Q" + n1 + n2;
      else if (l1 < 5 && c.nbonds[static_cast<size_t>(i - 1)] == 1) q.name = "Q" + n1;
      else if (l2 < 5 && c.nbonds[static_cast<size_t>(j - 1)] == 1) q.name = "Q" + n2;
      else if (l1 + l2 == 5) q.name = "Q" + n1.substr(1) + n2;
      else q.name = q_count > 9999 ? std::to_string(q_count).substr(0, 5) : "Q" + std::to_string(q_count);
      qs.push_back(q);
    }
  const int nq = static_cast<int>(qs.size());
  L(fio::free_line({"number of  bond virtual atoms generated:", nq}));
  L("");
  L("You can add the Bond Virtual atoms  to the Molecular Parameters file");
  L("");
  L("Kappa numbers of bond charges: ");
  // One line is enough because the kappa set is shared; the test protects the access to qs[0].
  if (nq > 0)
    L("   1.00    1.00    !  #" + fio::fmt_i(K + 1, 5) + "   " + ptext::pad(qs[0].name, 5) +
      fio::fmt_i(atom_rec(st, qs[0].first).NRES, 6));
  for (const Proposed& q : qs)
    records(st, q, "  MON  ", " V_0   M_0   Q_0",
            ptext::pad(q.aniso ? "ANI  0.01   0.01   0.01   0. 0. 0." : "ISO  0.01", 40), "  0.    0. ");
  L("");
  L("");
  L("!  List of Suggested RESTRAINts & CONSTRAINts  for BOND VIRTual atoms");
  L("");
  auto resq = [&](const Proposed& q) { return atom_rec(st, q.first).NRES; };
  L("! LIST of LINEAR RESTRAINTS ");
  for (const Proposed& q : qs) L("LINEAR " + field(st, q.first) + field(st, q.second) + field(q, resq(q)) + "  0.001 ");
  L("");
  L(fio::free_line({"! LIST of LINEAR CONSTRAINTS "}));
  // Names the same atoms as the LINEAR lines, but as a constraint, so without the trailing number.
  for (const Proposed& q : qs) L("COLINR " + field(st, q.first) + field(st, q.second) + field(q, resq(q)));
  L("");
  L("! LIST of MIDUIJ  CONSTRAINTS ");
  for (const Proposed& q : qs) L("MIDUIJ " + field(st, q.first) + field(st, q.second) + field(q, resq(q)));
  L("");
  L("! LIST of UIJRAT RESTRAINTS ");
  // Two lines for each charge, one for either atom of the bond, where MIDUIJ names both atoms at
  // once.
  for (const Proposed& q : qs) {
    L("UIJRAT " + field(st, q.first) + field(q, resq(q)) + "   " + "   1.  0.001 ");
    L("UIJRAT " + field(st, q.second) + field(q, resq(q)) + "   " + "   1.  0.001 ");
  }
  L("");
  // Only bonds with a hydrogen get a distance, measured from the hydrogen to the charge.
  for (const Proposed& q : qs) {
    int h = 0, x = 0;
    if (zlib::is_hydrogen_isotope(chem4(st, q.first))) h = q.first, x = q.second;
    else if (zlib::is_hydrogen_isotope(chem4(st, q.second))) h = q.second, x = q.first;
    if (!h) continue;
    const std::string cx = chem4(st, x);
    // Chosen by the atom bonded to the hydrogen: a C-H bond gets 0.37. The value -1 means no
    // target, which also drops a bond between two hydrogens, since x is then a hydrogen itself.
    const float target = cx == "C   " ? 0.37f : cx == "N   " ? 0.34f : cx == "O   " ? 0.27f : cx == "S   " ? 0.60f : -1.0f;
    if (target < 0.0f) continue;
    L("DISTAN   " + name5(st, h) + fio::fmt_i(atom_rec(st, h).NRES, 5) + "  " + ptext::pad(q.name, 5) +
      fio::fmt_i(resq(q), 5) + "  " + fio::fmt_f(target, 8, 2) + "   0.01 ");
  }
  st.io.to_check(fio::free_line({"Done Subroutine ADATVIRT for bonds ", nq}));
  adatlonepair(st, nq);
}

// nq is the number of bond charges already listed. Positions depend on element and neighbour
// count: a terminal O or S gets two lone pairs in the plane of its neighbour, an O or S with two
// neighbours gets two out of the plane of its bonds, and a trigonal N gets one in that plane.
// Other cases get none.
void adatlonepair(ZernaState& st, int nq) {
  st.io.to_check(fio::free_line({"Starting Subroutine ADATLONEPAIR "}));
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  L("");
  L("Add virtual atoms on lone pairs ");
  const Connectivity& c = molec(st);
  const FracVectors fv(st);
  const int N = st.params.NATOM, K = st.params.NKAPPA;
  std::vector<Proposed> lps;
  // Takes an entry number, not just a stored atom, so the neighbours of a symmetry copy can be
  // looked up too.
  auto nb = [&](int e, int k) { return c.bond[static_cast<size_t>(e - 1)][static_cast<size_t>(k)]; };
  auto nbonds = [&](int e) { return c.nbonds[static_cast<size_t>(e - 1)]; };
  for (int X = 1; X <= N; ++X) {
    const std::string cx = chem4(st, X);
    if (cx != "O   " && cx != "N   " && cx != "S   ") continue;
    const int n = nbonds(X);
    if (n < 1) continue;
    const int A = nb(X, 0);
    const Vec3& x = atom_rec(st, X).XYZ;
    std::vector<Vec3> pos;
    float angle = 0.0f;
    if ((cx == "O   " || cx == "S   ") && n == 1) {
      int B = 0;
      // A terminal atom has one bond direction only; a further neighbour of A is needed to fix the
      // plane.
      for (int k = 0; k < nbonds(A) && !B; ++k)
        if (nb(A, k) != X) B = nb(A, k);
      // Without such a neighbour the plane is undefined and no lone pair is proposed.
      if (!B) continue;
      const Vec3 u1 = fv.unit(fv.bond(X, A));
      // w is normal to the plane X, A, B. Crossing it with u1 gives u2, in the plane,
      // perpendicular to the bond and pointing to the side of B.
      const Vec3 w = fv.cross(u1, fv.unit(fv.bond(X, B)));
      const Vec3 u2 = fv.cross(w, u1);
      // The lone pairs lean away from A, one on either side of the bond line. 0.14 is half of 0.28
      // and 0.86 is close to the sine of 120 degrees, in keeping with the angle set below.
      pos = {FracVectors::add(x, FracVectors::comb(-0.14f, u1, 0.28f * 0.86f, u2)),
             FracVectors::add(x, FracVectors::comb(-0.14f, u1, -0.28f * 0.86f, u2))};
      angle = 120.0f;
    } else if (n == 2) {
      const int B = nb(X, 1);
      const Vec3 u1 = fv.unit(fv.bond(X, A)), u2 = fv.unit(fv.bond(X, B));
      const Vec3 w = fv.cross(u1, u2);
      // b points between the two bonds, so its negative multiples below put the lone pairs on the
      // open side of the atom.
      const Vec3 b = fv.unit(FracVectors::add(u1, u2));
      if (cx == "N   ") {
        const float theta = ang_vec(st, u1, u2);
        // Accepts bond angles from 100 to 140 degrees, where the nitrogen is close to trigonal.
        if (std::fabs(theta - 120.0f) > 20.0f) continue;
        pos = {FracVectors::comb(1.0f, x, -0.28f, b)};
        // The lone pair lies on the bisector, so it shares the rest of the circle equally: a bond
        // angle of 118 gives 121 on either side.
        angle = (360.0f - theta) / 2.0f;
      } else {
        // Both lie in the plane of b and w, above and below the plane of the bonds. 0.58 and 0.81
        // are close to the cosine and sine of half of 109.5 degrees.
        pos = {FracVectors::add(x, FracVectors::comb(-0.28f * 0.58f, b, 0.28f * 0.81f, w)),
               FracVectors::add(x, FracVectors::comb(-0.28f * 0.58f, b, -0.28f * 0.81f, w))};
        angle = 109.5f;
      }
    } else {
      continue;
    }
    const std::string xn = ptext::rtrim(atom_rec(st, X).NAME);
    const int cnt = static_cast<int>(pos.size());
    // An atom yields at most two positions, so the list holds no more than 2N entries and stays
    // under this bound. The members of a pair are stored next to each other, which the restraint
    // sections rely on.
    for (int m = 0; m < cnt && lps.size() < static_cast<size_t>(3 * N); ++m) {
      Proposed q;
      const int t = static_cast<int>(lps.size()) + 1;
      q.first = X;
      q.second = c.equiv[static_cast<size_t>(A - 1)];
      q.second_entry = A;
      // Continues after the atoms and the bond charges: N = 50 and nq = 52 give the first lone
      // pair number 103.
      q.serial = N + nq + t;
      q.xyz = pos[static_cast<size_t>(m)];
      q.occ = atom_rec(st, X).OCC;
      q.mult = atom_rec(st, X).MULT;
      q.aniso = atom_rec(st, X).UTYPE == 2;
      // Below 100 atoms each lone pair has a kappa number of its own: K = 4, nq = 52, t = 1 gives
      // 57. From 100 atoms on they all share K + 2, next to the K + 1 of the bond charges.
      q.kappa = N < 100 ? K + nq + t : K + 2;
      q.angle = angle;
      q.members = cnt;
      q.member = m + 1;
      q.carrier_neighbours = n;
      const size_t l = xn.size();
      const std::string d = std::to_string(m + 1);
      // Again five characters at most: a single lone pair on ND1 is LPND1 and on NE21 LNE21; a
      // pair on O1 is LPO11 and LPO12, on O12 LO121 and LO122. Longer names fall back to the
      // running number, with the letters shortened as it grows.
      if (cnt == 1 && l <= 3) q.name = "LP" + xn;
      else if (cnt == 1 && l == 4) q.name = "L" + xn;
      else if (cnt == 2 && l <= 2) q.name = "LP" + xn + d;
      else if (cnt == 2 && l == 3) q.name = "L" + xn + d;
      else q.name = t < 1000 ? "LP" + std::to_string(t) : t < 10000 ? "L" + std::to_string(t) : std::to_string(t);
      lps.push_back(q);
    }
  }
  const int nt = static_cast<int>(lps.size());
  L(fio::free_line({"number of lone pairs virtual atoms generated:", nt}));
  L("");
  L("You can add the lone pairs virtual atoms to the Parameters file");
  L("");
  L("Kappa numbers of lone pairs : ");
  if (nt > 0)
    L("   1.00    1.00    !  #" + fio::fmt_i(lps[0].kappa, 3) + "   " + ptext::pad(lps[0].name, 5) +
      fio::fmt_i(atom_rec(st, lps[0].first).NRES, 5));
  for (const Proposed& q : lps)
    records(st, q, "  MON    ", "   V_0   M_0   Q_0",
            q.aniso ? "UANI  0. 0. 0.  0. 0. 0." : ptext::pad("UISO   0.", 20), "  0.    0.   ");
  auto nres = [&](int a) { return atom_rec(st, a).NRES; };
  auto lpf = [&](const Proposed& q) { return field(q, nres(q.first)); };
  L("");
  L("! List of suggested RESTRAINts for LP VIRTual atoms");
  L("");
  L("");
  L("! List of possible ANGLER RESTRAINts for LP VIRTual atoms");
  L("! (ANGLER RESTRAIN with target angle = 109.5\u00B0 is not recommended)");
  // These lines start with "!", like the headings, whereas the restraint lines of the later
  // sections do not.
  for (const Proposed& q : lps) {
    const std::string tail = fio::fmt_f(q.angle, 7, 1) + fio::fmt_f(1.0, 6, 0);
    L("! ANGLER " + field(st, q.second) + field(st, q.first) + lpf(q) + tail);
    // An O or S with two neighbours gets a second line for the angle to its other neighbour.
    if (chem4(st, q.first) != "N   " && q.carrier_neighbours == 2)
      L("! ANGLER " + field(st, c.equiv[static_cast<size_t>(nb(q.first, 1) - 1)]) + field(st, q.first) + lpf(q) + tail);
  }
  L("");
  L("! List of Suggested SIMANG RESTRAINts for LP VIRTual atoms");
  for (size_t k = 0; k < lps.size(); ++k) {
    const Proposed& q = lps[k];
    const AtomRec& x = atom_rec(st, q.first);
    if (chem4(st, q.first) == "N   ") {
      // The neighbours are taken from the atom's axis definition; the sign is dropped, and a zero
      // means no atom and leaves its name empty.
      const int P = std::abs(x.AXAT[0]), R = std::abs(x.AXAT[1]);
      std::string l = "SIMANG" + fio::fmt_i(nres(q.first), 5) + "  ";
      // The six names form two angles at the nitrogen, P-N-lone pair and R-N-lone pair, which are
      // to be similar.
      for (const std::string& nm : {P ? ptext::rtrim(atom_rec(st, P).NAME) : std::string(), ptext::rtrim(x.NAME),
                                    q.name, R ? ptext::rtrim(atom_rec(st, R).NAME) : std::string(),
                                    ptext::rtrim(x.NAME), q.name})
        l += nm + " ";
      L(l + "  0.1 ");
    } else if (q.members == 2 && q.member == 1 && k + 1 < lps.size()) {
      // The second lone pair of the atom directly follows the first, so one line at member 1
      // covers both.
      const Proposed& q2 = lps[k + 1];
      // Sets the angles from neighbour a over the carrier to each of the two lone pairs as
      // similar.
      auto sim = [&](int a) {
        L("SIMANG " + fio::fmt_i(x.NRES, 6) + "   " + name5(st, a) + "   " + name5(st, q.first) + "   " +
          ptext::pad(q.name, 5) + "   " + name5(st, a) + "   " + name5(st, q.first) + "   " + ptext::pad(q2.name, 5) +
          "  0.1 ");
      };
      sim(q.second);
      if (q.carrier_neighbours == 2) sim(c.equiv[static_cast<size_t>(nb(q.first, 1) - 1)]);
    }
  }
  L("");
  L("! List of Suggested PLANAR RESTRAINts for LP VIRTual atoms ");
  for (size_t k = 0; k < lps.size(); ++k) {
    const Proposed& q = lps[k];
    const int X = q.first, A = q.second;
    // A nitrogen whose first neighbour has two bonds is held in a plane by its own two neighbours.
    // Other nitrogens go on to the general case, which builds the plane around A.
    if (chem4(st, X) == "N   " && nbonds(A) == 2) {
      L("PLANAR   4" + fio::fmt_i(nres(X), 5) + "  " + name5(st, X) + "  " + name5(st, c.equiv[static_cast<size_t>(nb(X, 0) - 1)]) +
        "  " + name5(st, c.equiv[static_cast<size_t>(nb(X, 1) - 1)]) + "  " + ptext::pad(q.name, 5) + " 0.001");
      continue;
    }
    // The line written for member 1 already names both lone pairs.
    if (q.members == 2 && q.member == 2) continue;
    // An oxygen with two neighbours has its lone pairs out of the plane. The exact comparison
    // works because the angle was assigned from the same constant.
    if (chem4(st, X) == "O   " && q.angle != 120.0f) continue;
    // The plane is built around a neighbour with exactly three bonds, such as a carbonyl carbon.
    if (nbonds(A) != 3) continue;
    int R = 0;
    for (int m = 0; m < nbonds(A) && !R; ++m) {
      const int e = nb(A, m);
      // Compared through equiv, so that a symmetry copy of X is not taken for the third atom.
      if (c.equiv[static_cast<size_t>(e - 1)] != X) R = c.equiv[static_cast<size_t>(e - 1)];
    }
    if (!R) continue;
    std::vector<std::pair<std::string, int>> atoms = {{name5(st, A), nres(A)}, {name5(st, X), nres(X)}, {name5(st, R), nres(R)}};
    atoms.emplace_back(ptext::pad(q.name, 5), nres(X));
    if (q.members == 2 && k + 1 < lps.size()) atoms.emplace_back(ptext::pad(lps[k + 1].name, 5), nres(X));
    // With a single residue, its number is written once after the atom count; otherwise each atom
    // carries its own.
    const bool one = std::all_of(atoms.begin(), atoms.end(), [&](const auto& p) { return p.second == atoms[0].second; });
    const std::string kw = atoms.size() == 5 ? "PLANAR   5" : "PLANAR   4";
    std::string l;
    if (one) {
      l = kw + fio::fmt_i(atoms[0].second, 5);
      for (const auto& a : atoms) l += "  " + a.first;
    } else {
      l = kw + "  ";
      for (const auto& a : atoms) l += a.first + fio::fmt_i(a.second, 4) + "  ";
    }
    L(l + " 0.001");
  }
  L("");
  L("! List of Suggested DISTAN RESTRAINts for LP VIRTual atoms ");
  for (const Proposed& q : lps)
    L("DISTAN " + lpf(q) + field(st, q.first) + fio::fmt_f(chem4(st, q.first) == "S   " ? 0.60 : 0.28, 8, 2) +
      fio::fmt_f(0.01, 7, 2));
  L("");
  L("! List of Suggested SIMDIS RESTRAINts for LP VIRTual atoms ");
  {
    // One growing line for each element, with the same index in lines, counts and types.
    std::string lines[3] = {"SIMDIS", "SIMDIS", "SIMDIS"};  // S, O, N
    int counts[3] = {0, 0, 0};
    const char* types[3] = {"S   ", "O   ", "N   "};
    for (const Proposed& q : lps) {
      // Tested before adding, so a line may end somewhat beyond 290 characters. Once one line is
      // that long, collection stops for the other elements as well.
      if (std::any_of(std::begin(lines), std::end(lines), [](const std::string& s) { return s.size() > 290; })) break;
      for (int m = 0; m < 3; ++m) {
        if (chem4(st, q.first) != types[m]) continue;
        std::string add = " " + q.name + " " + std::to_string(nres(q.first)) + " " + ptext::rtrim(atom_rec(st, q.first).NAME) +
                          " " + std::to_string(nres(q.first));
        lines[m] += add;
        zlib::multiblanks_remove(lines[m]);
        ++counts[m];
      }
    }
    for (int m = 0; m < 3; ++m)
      if (counts[m] >= (m == 2 ? 2 : 1)) L(lines[m] + "  0.01 ");
  }
  L("");
  L("! List of Suggested UIJRAT RESTRAINts for LP VIRTual atoms ");
  // The keyword follows the displacement type of the carrier, as in the atom records above.
  for (const Proposed& q : lps) L((q.aniso ? "UIJRAT " : "URATIO ") + lpf(q) + field(st, q.first) + "   " + "  1. 0.0001 ");
  L("");
  L("! List of Suggested CONURA RESTRAINts for LP VIRTual atoms ");
  for (const Proposed& q : lps) L("CONURA " + lpf(q) + field(st, q.first) + "   " + "  1.  ");
  st.io.to_check(fio::free_line({"Done Subroutine ADATLONEPAIR", nt}));
}

}  // namespace zerna
