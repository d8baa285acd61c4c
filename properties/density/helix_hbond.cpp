// The N-H...O=C hydrogen bond of a critical point in a peptide helix:
// distances and angles, the hydrogen's place relative to the carbonyl
// plane and lone pairs, the angle between the peptide planes, the helix
// class from the residue numbers and two energy estimates, as one row of
// the helix hydrogen-bond file.
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/critical.h"
#include "properties/grids/grid_records.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

using F3 = std::array<float, 3>;

F3 sub(const F3& a, const F3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 add(const F3& a, const F3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
F3 mul(const F3& a, float f) { return {a[0] * f, a[1] * f, a[2] * f}; }
float dot(const F3& a, const F3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float len(const F3& a) { return std::sqrt(dot(a, a)); }
// a must not be the zero vector, whose components would come out as NaN.
F3 unit(const F3& a) { return mul(a, 1.0f / len(a)); }

}  // namespace

// The angle in degrees at the point from which both vectors start, so callers subtract the vertex
// from each end point.
float ang(const F3& a, const F3& b) {
  return static_cast<float>(std::acos(dot(a, b) / std::sqrt(dot(a, a) * dot(b, b))) * (180.0 / 3.14159265));
}

// The product is not normalised; where a unit normal is wanted the caller passes it through
// unit().
F3 crosu(const F3& a, const F3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

void helix_criticalpoint(VZernaState& st, const std::string&, const std::string& name2, int i1, int i2,
                         double d_o_cp, double d_h_cp, const Vec3& cp, double rho, double lapl,
                         const std::array<double, 3>& eig, double gcp, double vcp, double d, const std::string& text,
                         bool energies) {
  chk(st, "start helix_criticalpoint: geometry  ");
  const Molecule& m = st.params.dens_molecul;
  const std::string n2 = vt::trim(name2);
  // If the second name is O, atom i2 is the acceptor; otherwise i1 is taken as the acceptor
  // without a look at its name.
  const int acc = n2 == "O" ? i2 : i1, don = n2 == "O" ? i1 : i2;
  const AtomType& A = m.atom[static_cast<size_t>(acc - 1)];
  const AtomType& Dn = m.atom[static_cast<size_t>(don - 1)];
  const int ra = A.nres, rd = Dn.nres;
  std::string cls = "else";
  // The class follows from how far the donor's residue lies after the acceptor's: acceptor 10 with
  // donor 14 is "alph", 13 is "3/10" and 15 is "five".
  if (rd == ra + 4) cls = "alph";
  if (rd == ra + 3) cls = "3/10";
  if (rd == ra + 5) cls = "five";
  const int iC = findat(st, "C", ra), iCA = findat(st, "CA", ra), iN = findat(st, "N", rd);
  // Residue 0 asks the lookup for any residue: there is no residue before
  // the first one.
  const int iN2 = ra + 1 != 0 ? findat(st, "N", ra + 1) : 0, iCA2 = findat(st, "CA", rd);
  const int iC2 = rd - 1 != 0 ? findat(st, "C", rd - 1) : 0;
  // At a chain end an atom of the two peptide planes is missing: the pair
  // has no helix geometry.
  if (iC <= 0 || iCA <= 0 || iN <= 0 || iN2 <= 0 || iCA2 <= 0 || iC2 <= 0) {
    chk(st, " helix_criticalpoint: a backbone atom of residue " + std::to_string(ra) + " or " + std::to_string(rd) +
                " is missing: pair skipped");
    return;
  }
  // From fractional to orthogonal coordinates, rounded to single precision; the geometry below is
  // worked out on these floats.
  auto pos = [&](int n) {
    const Vec3 p = mat_vec(m.fract2orth, m.atom[static_cast<size_t>(n - 1)].xyz);
    return F3{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  };
  const F3 O = pos(acc), D = pos(don), C = pos(iC), N = pos(iN), CA = pos(iCA);
  const float dDN = len(sub(D, N)), dNO = len(sub(N, O)), dDO = len(sub(D, O));
  const float a1 = ang(sub(N, D), sub(O, D)), a2 = ang(sub(C, O), sub(D, O)), a3 = ang(sub(N, O), sub(C, O));
  // Normal of the carbonyl plane through C, O and CA.
  const F3 n = unit(crosu(sub(O, C), sub(CA, C)));
  const F3 u = unit(sub(O, C));
  // p and q are opposite unit vectors in the carbonyl plane, at right angles to the C=O bond: one
  // for each lone pair.
  const F3 p = crosu(u, n), q = crosu(n, u);
  // The two offsets place the lone-pair points 0.344 A from O, with an angle of 109.5 degrees
  // between the directions to the point and to C.
  const F3 L1 = add(add(O, mul(u, 0.1146f)), mul(p, 0.3241f));
  const F3 L2 = add(add(O, mul(u, 0.1146f)), mul(q, 0.3241f));
  const float dL1 = len(sub(L1, D)), dL2 = len(sub(L2, D));
  const float dLP = std::min(dL1, dL2);
  // Stays zero if neither comparison holds, as happens when the distances are NaN; the message
  // below reports that. On a tie the second point is taken.
  F3 LP{0, 0, 0};
  if (dL1 <= dL2) LP = L1;
  if (dL2 <= dL1) LP = L2;
  if (LP == F3{0, 0, 0}) {
    con_free(st, {"problem in residue", rd});
    con_free(st, {dL1, dL2});
  }
  const float aLP = ang(sub(N, D), sub(LP, D));
  // Signed height of the hydrogen over the carbonyl plane, measured from O along the normal.
  const float t = dot(sub(D, O), n);
  const float nn = len(n);
  const float dpl = std::fabs(t) / nn;
  const F3 P = add(D, mul(n, t / (nn * nn)));
  const float angP = static_cast<float>(std::acos(dot(sub(P, O), sub(O, C)) /
                                                 std::sqrt(dot(sub(P, O), sub(P, O)) * dot(sub(O, C), sub(O, C)))) *
                                       57.295776);
  const F3 N2 = pos(iN2), CA2 = pos(iCA2), C2 = pos(iC2);
  const F3 nD = unit(crosu(sub(CA2, D), sub(C2, D)));
  const F3 nA = unit(crosu(sub(CA, C), sub(N2, C)));
  float aPl = ang(nD, nA);
  // A normal may point to either side of its plane, so the angle is folded into 90 to 180: 30
  // becomes 150, and parallel planes read 180.
  if (aPl < 90) aPl = 180 - aPl;
  const float x = 2.8f / dNO;
  // A 12-10 potential with its minimum at an N...O distance of 2.8, where x = 1 and E0 = 8 (5 - 6)
  // = -8.
  const float E0 = 8.0f * (5.0f * std::pow(x, 12.0f) - 6.0f * std::pow(x, 10.0f));
  // The squared cosines leave E0 whole at 180 degrees and bring it to zero at 90.
  const double c1 = std::cos(a1 * 3.14159265 * (1.0 / 180.0)), c2 = std::cos(std::max(aPl, a2) * 3.14159265 * (1.0 / 180.0));
  const float E = static_cast<float>(E0 * c1 * c1 * c2 * c2);
  // A weak contact is only relabelled: its row is still written below, with "reje" in place of the
  // helix class. The limits are the single-precision values of 0.013 and 0.57, widened to double.
  if (rho <= static_cast<double>(0.013f) || lapl <= static_cast<double>(0.57f)) {
    cls = "reje";
    con_free(st, {"geometry of rejected H bond"});
    con_free(st, {"H...O=", dDO, ", angle N-H...O", a1, ",              angle N...O=C", a3});
  }
  // Without an open file the messages above have still been given; only the row is dropped.
  if (!st.critfiles.helix.is_open()) return;
  const std::string head = fio::fmt(
      "(A3,I4.1,1X,A3,I4.1,1X,A3,I4.1,1X,3F6.3,3F8.3,F6.3,2F8.3,3F6.3,3F9.5,F7.3,4F6.2)",
      {vt::pad(m.atom[static_cast<size_t>(iN - 1)].atom, 5), rd, vt::pad(Dn.atom, 5), rd, vt::pad(A.atom, 5), ra, dDN,
       dDO, dNO, a1, a2, a3, dpl, angP, aLP, dLP, d_o_cp, d_h_cp, cp[0], cp[1], cp[2], rho, lapl, eig[0], eig[1],
       eig[2]});
  // Without energy densities (a nuclear density) their three columns stay
  // blank, so the other columns keep their places.
  const std::string energy = energies ? fio::fmt("(3F7.2)", {gcp, vcp, vcp * 0.5}) : std::string(21, ' ');
  // The first number is an energy estimate from the distance d alone: d = 2.0 gives -25300
  // exp(-7.2), about -18.9.
  st.critfiles.helix << head << energy
                     << fio::fmt("(F7.2,3F8.3,1X,A4,1X,A4)",
                                 {-25300.0 * std::exp(-static_cast<double>(3.6f) * d), aPl, E, std::max(aPl, a2), cls,
                                  vt::pad(text, 4)})
                     << '\n';
  // Hands over each row at once, so the rows already written are not lost in the buffer if the run
  // stops later.
  st.critfiles.helix.flush();
}

}  // namespace vzerna
