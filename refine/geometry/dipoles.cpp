// WRIT DIPO: molecular dipole moments from charges and atomic dipoles.
// Vectors are summed in components along a, b and c; their moduli use the
// cell metric and their orthonormal components the orthogonalisation.
#include "geometry/dipoles.h"

#include <cmath>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "geometry/geom_common.h"
#include "geometry/geom_primitives.h"
#include "localaxes/local_frames.h"
#include "model/atom_lookup.h"
#include "scattering/atomic_tables.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// The two factors are reciprocals, 4.803 x 0.20820321 = 1.0000, so a value taken from Debye to eA
// and back is unchanged to the printed digits; change both together.
constexpr float kDebyePerEA = 4.803f;
constexpr float kEAPerDebye = 0.20820321f;

// Valence electrons of the neutral atom, the sum of the first two PARZ entries of its chemical
// type. CHEMNO counts from 1 and the table from 0; a type outside the table counts as 0 electrons.
float nval_of(const ZernaState& st, int atom) {
  const int t = atom_rec(st, atom).CHEMNO;
  const auto& pz = st.param_ref.PARZ;
  return t >= 1 && static_cast<size_t>(t) <= pz.size() ? pz[static_cast<size_t>(t - 1)][0] + pz[static_cast<size_t>(t - 1)][1] : 0.0f;
}

// The element is looked up from the first two characters of CHEM, padded so that a one-letter
// symbol still fills both. A number outside 0..nchem takes the mass in entry 0.
float mass_of(const ZernaState& st, int atom) {
  const int z = zlib::zatomic(ptext::pad(atom_rec(st, atom).CHEM, 2).substr(0, 2));
  return z >= 0 && z <= zlib::MendelModule::nchem ? zlib::mendelmodule.mendelmass[static_cast<size_t>(z)]
                                                  : zlib::mendelmodule.mendelmass[0];
}

std::string v3(const Vec3& v, int w, int d) { return fio::fmt_f(v[0], w, d) + fio::fmt_f(v[1], w, d) + fio::fmt_f(v[2], w, d); }

Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

}  // namespace

// Each atom's three dipole populations are weighted by the axes of its local frame and scaled by
// the mean radius of its dipole function. The result is indexed from 0, so atom a is at a - 1, and
// is not weighted by occupancy here. Its components multiply the cell vectors themselves, as
// fractional coordinates do, which lets showdipo add them to charge times fractional distance.
void prepdipo(ZernaState& st, std::vector<Vec3>& dip) {
  st.io.to_check(fio::free_line({"Starting SUBROUTINE PREPDIPO "}));
  const Params& p = st.params;
  const ScaFacts& sf = st.scafacts;
  // The frames held are those of the last read or refinement cycle: a
  // command that moved atoms since leaves them behind the model.
  coordsys_zerna(st);
  dip.assign(static_cast<size_t>(p.NATOM), Vec3{});
  for (int a = 1; a <= p.NATOM; ++a) {
    const AtomRec& r = atom_rec(st, a);
    const int ks = r.KAPSET;
    // The fallbacks when the atom's KAPSET is outside the tables: an unscaled radial function and
    // no scattering type, which leaves zeta and n at 0.
    float kp = 1.0f;
    int t = 0;
    if (ks >= 1 && static_cast<size_t>(ks) <= p.KAPA2.size()) kp = p.KAPA2[static_cast<size_t>(ks - 1)][0];
    if (ks >= 1 && static_cast<size_t>(ks) <= p.IFZ.size()) t = p.IFZ[static_cast<size_t>(ks - 1)];
    float zeta = 0.0f;
    int n = 0;
    // Types count from 1, and each owns NROW consecutive entries; the dipole function uses the
    // third of them, offset 2. The row is computed before t is checked, so for t = 0 it is
    // meaningless and the test t >= 1 must stay in front of the lookups.
    const size_t row = static_cast<size_t>((t - 1) * ScaFacts::NROW + 2);
    if (t >= 1 && row < sf.zeta.size() && row < sf.nxr.size()) {
      zeta = sf.zeta[row];
      n = sf.nxr[row];
    }
    // With kp = 1, zeta = 4 and n = 2 the denominator is 12, and the scale below becomes 2.5417 x
    // 5 x 4 / 12 = 4.24 Debye per unit of population. The factor 2.5417 turns e bohr into Debye.
    float den = 3.0f * kp * zeta;
    if (den == 0.0f) {
      warning(st, UNIT_LISTING, "", " IN PREPDIPO DIVIDING BY ZERO");
      den = 0.001f;
    }
    // <r> of the Slater function r^n exp(-k' zeta r) is (n + 3)/(k' zeta)
    // bohr; the dipole density functions carry the factor 4/3.
    const float s = 2.5417f * static_cast<float>(n + 3) * 4.0f / den;
    // A frame is nine numbers, one axis after the other: 0-2, 3-5 and 6-8. PLM[1], PLM[2] and
    // PLM[3] go with the first, second and third axis in that order.
    const auto& f = st.local_frames.frames[static_cast<size_t>(a - 1)];
    for (int k = 0; k < 3; ++k)
      dip[static_cast<size_t>(a - 1)][k] =
          s * (r.PLM[1] * f[static_cast<size_t>(k)] + r.PLM[2] * f[static_cast<size_t>(3 + k)] + r.PLM[3] * f[static_cast<size_t>(6 + k)]);
  }
  st.io.to_check(fio::free_line({"Done     SUBROUTINE PREPDIPO "}));
}

// Works in three stages: the words of the line choose atoms, one pass over them gathers charges,
// masses, centres and atomic dipoles, and a second pass takes the charge dipole about each centre.
// The second pass cannot be merged into the first, since the centres are known only when all
// selected atoms have been summed. All vectors stay in fractional components until they are
// printed.
void showdipo(ZernaState& st, const std::string& line) {
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  L("Calculate Dipole moments");
  st.io.to_check(fio::free_line({"Starting Subroutine SHOWDIPO "}));
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  if (st.currentstatus.NTABREAD == 0) readtab(st);
  const Params& p = st.params;
  // Just the first 80 characters and 50 words of the line are interpreted; the messages below
  // still quote the whole line.
  const std::string l80 = line.substr(0, std::min<size_t>(80, line.size()));
  std::vector<std::string> w = ptext::words(l80);
  if (w.size() > 50) w.resize(50);
  // Flags are indexed by atom number from 1, element 0 staying unused. They hold exactly 0 or 1
  // because they are added up later to count the selection.
  std::vector<char> sel(static_cast<size_t>(p.NATOM) + 1, 0);
  // The selection keyword is recognised by its first three letters in any case, so "atom" and
  // "ATOMS" both give "ATO".
  const std::string third = w.size() > 2 ? ptext::upper(w[2]).substr(0, 3) : "";
  // A selection needs at least a fourth word; with fewer the whole model is taken.
  if (w.size() <= 3) {
    std::fill(sel.begin() + 1, sel.end(), 1);
  } else if (third == "ZON") {
    int z1 = -1, z2 = -1;
    if (w.size() == 4 || w.size() == 5) {
      if (!fio::read_list(w[3], z1)) errorw(st, 0, ptext::rtrim(line), "Cannot read zone 1st residue number");
      // A single number is a zone of one residue: "ZONE 12" gives 12 to 12. Limits in descending
      // order are exchanged below, so "ZONE 20 12" selects 12 to 20.
      z2 = z1;
      if (w.size() == 5 && !fio::read_list(w[4], z2)) errorw(st, 0, ptext::rtrim(line), "Cannot read zone 2nd residue number");
    }
    if (z2 < z1) std::swap(z1, z2);
    L(fio::fmt("(A,2I5)", {"Zone of residues:", z1, z2}));
    for (int a = 1; a <= p.NATOM; ++a) sel[static_cast<size_t>(a)] = atom_rec(st, a).NRES >= z1 && atom_rec(st, a).NRES <= z2;
  } else if (third == "ATO") {
    int nres = 0;
    // At least four words are present in this branch, so the start of this range is at most the
    // end and the list may be empty.
    std::vector<std::string> names(w.begin() + 4, w.end());
    // "ATOM 12 C1 C2" reads residue 12 and two names. "ATOM C1 12" fails to read a number first,
    // and then the single name is taken from the fourth word.
    if (!fio::read_list(w[3], nres)) {
      // One name may come before its residue number.
      if (w.size() == 5 && fio::read_list(w[4], nres)) names = {w[3]};
      else errorw(st, 0, ptext::rtrim(line), "cannot read 'RESIDUE_NUMBER ATOMs' after 'WRIT DIPO ATOM'");
    }
    if (names.empty()) errorw(st, 0, ptext::rtrim(line), "cannot read 'RESIDUE_NUMBER ATOMs' after 'WRIT DIPO ATOM'");
    for (const std::string& nm : names) {
      // Names are cut to five characters before the lookup. A result outside 1..NATOM selects
      // nothing, and a name given twice sets the same flag again, so the atom is still counted
      // once.
      const int a = findnatom(st, nm.substr(0, std::min<size_t>(5, nm.size())), nres);
      L(fio::free_line({"selected atom: ", fullatom(st, a)}));
      if (a >= 1 && a <= p.NATOM) sel[static_cast<size_t>(a)] = 1;
    }
  } else if (third == "RES") {
    std::string text = "residues selected: ";
    std::vector<std::string> names;
    for (size_t k = 3; k < w.size(); ++k) {
      // Residue names are cut to three characters and compared as typed, without change of case,
      // with the name stored in the atom record less its trailing blanks.
      names.push_back(w[k].substr(0, std::min<size_t>(3, w[k].size())));
      text += ptext::pad(names.back(), 3) + " ";
    }
    L(text);
    for (int a = 1; a <= p.NATOM; ++a)
      for (const auto& nm : names)
        if (ptext::rtrim(atom_rec(st, a).RESNAM) == nm) sel[static_cast<size_t>(a)] = 1;
  }
  int nsel = 0;
  for (int a = 1; a <= p.NATOM; ++a) nsel += sel[static_cast<size_t>(a)];
  L(fio::fmt("(A,I7)", {"number of atoms selected:", nsel}));
  // Leaving here keeps an empty selection out of the divisions and the tables below.
  if (nsel == 0) {
    warning(st, UNIT_LISTING, "No atom selected for dipole calculation", ptext::rtrim(line));
    return;
  }
  L("");
  L("number of valence electrons for neutral atoms:");
  L("as derived from library file:  " + ptext::rtrim(st.runfiles.TABLFILE));
  // Types are counted from 0 in this loop, whereas nval_of starts from a CHEMNO counted from 1;
  // both read the same PARZ entries.
  for (int t = 0; t < st.chemtypes.NCHEMTYP; ++t) {
    const auto& pz = st.param_ref.PARZ;
    const float nv = static_cast<size_t>(t) < pz.size() ? pz[static_cast<size_t>(t)][0] + pz[static_cast<size_t>(t)][1] : 0.0f;
    L("chemical " + ptext::pad(st.chemtypes.CHEMTYP[static_cast<size_t>(t)], 4) + fio::fmt_f(nv, 7, 0));
  }
  L("");
  std::vector<Vec3> dip;
  prepdipo(st, dip);

  float sumW = 0, sumN = 0, sumP = 0, Q = 0, mass = 0;
  int count = 0;
  Vec3 C1{}, C2{}, A{};
  std::vector<float> q(static_cast<size_t>(p.NATOM) + 1, 0.0f);
  for (int a = 1; a <= p.NATOM; ++a) {
    if (!sel[static_cast<size_t>(a)]) continue;
    const AtomRec& r = atom_rec(st, a);
    // Weight of the atom in the selection: OCC = 1 on a site with MULT = 2 counts as 0.5. A MULT
    // of zero is taken as 1 to avoid the division.
    const float f = r.OCC / (r.MULT != 0.0f ? r.MULT : 1.0f);
    const float nv = nval_of(st, a);
    const float P = r.PVAL + r.PLM[0];
    // The neutral electron count is weighted by f but the populations are not, so they are treated
    // as already carrying the weight. With f = 0.5, 6 valence electrons and P = 3.1 the charge is
    // 3 - 3.1 = -0.1 e.
    q[static_cast<size_t>(a)] = f * nv - P;
    const float m = mass_of(st, a);
    sumW += f;
    sumN += f * nv;
    sumP += P;
    Q += q[static_cast<size_t>(a)];
    ++count;
    mass += f * m;
    for (int k = 0; k < 3; ++k) {
      C1[k] += f * r.XYZ[static_cast<size_t>(k)];
      C2[k] += f * m * r.XYZ[static_cast<size_t>(k)];
      // The populations count electrons, whose charge is negative, hence the subtraction; the
      // factor brings the Debye of prepdipo to eA, the unit of the charge dipole.
      A[k] -= kEAPerDebye * dip[static_cast<size_t>(a - 1)][k];
    }
  }
  Vec3 CC{}, CM{};
  for (int k = 0; k < 3; ++k) {
    // The lower bound keeps the quotient finite when every selected atom has zero occupancy; the
    // centre is then the cell origin.
    CC[k] = C1[k] / std::max(sumW, 0.01f);
    // Massless selections (virtual atoms only): the centre of coordinates.
    CM[k] = mass > 0.0f ? C2[k] / mass : CC[k];
  }
  // The two charge dipoles differ by Q (CC - CM), so they agree for a neutral selection and depend
  // on the origin for a charged one.
  Vec3 Dm{}, Dc{};
  for (int a = 1; a <= p.NATOM; ++a) {
    if (!sel[static_cast<size_t>(a)]) continue;
    const auto& x = atom_rec(st, a).XYZ;
    for (int k = 0; k < 3; ++k) {
      Dm[k] += q[static_cast<size_t>(a)] * (x[static_cast<size_t>(k)] - CM[k]);
      Dc[k] += q[static_cast<size_t>(a)] * (x[static_cast<size_t>(k)] - CC[k]);
    }
  }
  // The atomic dipoles do not depend on the origin, so the same A is added to both charge dipoles.
  const Vec3 Tm = plus(Dm, A), Tc = plus(Dc, A);
  const Mat3& G = st.cellmodule.GDIRECT;
  auto mod = [&](const Vec3& v) { return zgeom::normeg(G, v); };
  const Mat3 O = orth_matrix(st);
  auto M = [&](const Vec3& v) { return mat_vec(O, v); };
  const auto& abc = st.cellmodule.ABC;
  // Multiplying by the cell lengths gives components along unit vectors: 0.1 along a 10 A edge
  // becomes 1 eA. In an oblique cell these axes are not orthogonal, and the squares of the
  // components do not add up to the squared modulus.
  auto edges = [&](const Vec3& v) { return Vec3{abc[0] * v[0], abc[1] * v[1], abc[2] * v[2]}; };

  L(fio::fmt("(A,F13.4)", {"total charge of molecule (or fragment)", Q}));
  L(fio::fmt("(A,I6)", {"Number of atoms taken into account:", count}));
  // Weights are fractions on special positions and partial sites: F7.0
  // would print a sum of 0.4167 as "0.".
  L(fio::fmt("(A,F10.4)", {"Sum  of Weights OCC/MULT of atoms :", sumW}));
  L("");
  L("Origin at average of coordinates: (" + v3(CC, 12, 6) + " ) ");
  L(" (fractional coordinates) ");
  L("Center of mass:" + v3(CM, 12, 6) + " (factional coordinates)");
  L("");
  L(fio::fmt("(A,F9.5,A)", {"Net Charge:", sumN - sumP, "  |e| "}));
  // A net charge beyond 0.05 e makes the moments depend on the chosen origin, so the reader is
  // warned before they are listed.
  if (std::fabs(sumN - sumP) > 0.05f) warning(st, UNIT_LISTING, "", "TOTAL CHARGE /= 0");
  L(fio::fmt("(A,F10.3)", {"Sum of Electron Valence Populations for molecule:", sumP}));
  L(fio::fmt("(A,F10.3)", {"Number of Valence Electrons for neutral molecule:", sumN}));
  L("");
  L(fio::free_line({"1 Debye = 3.33564E-30 C*m     ", "1 e*Angstrom = 4.803 Debye "}));
  // Values arrive in eA and are converted only on request, with two decimals in Debye and three in
  // eA. The monopole remark follows the first row, the one for atomic charges.
  auto block = [&](const std::string& title, const std::string (&labels)[3], const float (&values)[3], bool debye,
                   const std::string& mono) {
    L("");
    L(title);
    for (int k = 0; k < 3; ++k) {
      const float v = debye ? values[k] * kDebyePerEA : values[k];
      L(labels[k] + (debye ? fio::fmt_f(v, 11, 2) : fio::fmt_f(v, 11, 3)) + (k == 0 ? mono : std::string()));
    }
  };
  // The third entry is the modulus of the vector sum, not the sum of the first two: opposed
  // contributions of 1.0 and 0.4 eA give 0.6.
  const float mm[3] = {mod(Dm), mod(A), mod(Tm)}, mc[3] = {mod(Dc), mod(A), mod(Tc)};
  block("------ dipole module in eA  (at center of mass) --------",
        {" atomic charges [eA] ", " atomic dipoles [eA] ", " total dipole   [eA] "}, mm, false, "   (monopoles ) ");
  block("---------- dipole module in Debye (at center of mass) ------",
        {" atomic charges  [D]  ", " atomic dipoles  [D]  ", " total dipole    [D]  "}, mm, true, "   ( monopoles )");
  block("-------- dipole module in eA  (at center of coordinates)-----",
        {" atomic charges [eA]  ", " atomic dipoles [eA]  ", " total dipole   [eA]  "}, mc, false, "   ( monopoles ) ");
  block("--- dipole module in Debye (at center of coordinates) -----",
        {"  charge dipole [D] ", "  atomic dipole [D] ", "  total dipole  [D] "}, mc, true, "   ( monopoles ) ");
  const std::string basis = " in basis (a',b',c')  with   a'=a/a   b'= b*/b*,  c'=a'/\\b'";
  L("");
  L("");
  L("------- dipole components: center of mass as origin -------");
  L(" orthogonal coordinates ");
  L(basis);
  L("  atomic charges contribution [eA] ");
  L(v3(M(Dm), 11, 4));
  L("  atomic dipoles contribution [eA] ");
  L(v3(M(A), 11, 4));
  L("  total  dipole [eA] ");
  L(v3(M(Tm), 11, 4));
  L("");
  L("");
  L("---- dipole components at center of coordinates  ----");
  L("  orthogonal coordinates ");
  L(basis);
  L("  atomic charges contribution [eA] ");
  L(v3(M(Dc), 11, 4));
  L("  atomic dipoles contribution [eA] ");
  L(v3(M(A), 11, 4));
  L("  total  dipole [eA] ");
  L(v3(M(Tc), 11, 4));
  // Takes fractional components and applies the edge lengths itself, so callers must not pass
  // vectors that were already converted.
  auto crystal = [&](const Vec3& d, const Vec3& a, const Vec3& t) {
    L("Dipole Moment / using only Atomic Net Charges");
    L(v3(edges(d), 12, 4) + " eA  ");
    L("Dipole Moment / using only Atomic Dipoles :");
    L(v3(edges(a), 12, 4) + " eA ");
    L("Total Dipole Moment    ");
    L(v3(edges(t), 12, 4) + " eA ");
  };
  L("");
  L(std::string(44, '*'));
  L("");
  L(fio::free_line({"Dipole Components  in the crystal system (a/|a|,b/|b|,c/|c|)"}));
  L(fio::free_line({" at center of mass "}));
  crystal(Dm, A, Tm);
  L("");
  L("");
  L("Dipole Components  in the crystal system (a/|a|,b/|b|,c/|c|)");
  L(fio::free_line({" at center of coordinates "}));
  crystal(Dc, A, Tc);
  L("");
  L("###################################################################");
  L("### information to draw dipole vector  starting from the centre ###");
  L("");
  L("--------------- origin ---------------");
  L(" center of mass in orthogonal coordinates [A]");
  L(v3(M(CM), 11, 4));
  L(" center of mass in fractional coordinates ");
  L(v3(CM, 11, 4));
  L(fio::free_line({"center of coordinates, in orthogonal system [A]", "   ( basis a/|a|, b*/|b*|, axb*/|a|/|b*| )"}));
  L(v3(M(CC), 11, 4));
  L(" center of coordinates  ( fractional unit ) ");
  L(v3(CC, 11, 4));
  // Prints the points as given; the caller adds the origin and chooses the frame.
  auto ends = [&](const char* title, const char* frame, const std::string (&labels)[3], const Vec3 (&v)[3]) {
    L("");
    L("");
    L(title);
    L(frame);
    for (int k = 0; k < 3; ++k) {
      L(labels[k]);
      L(v3(v[k], 11, 4));
    }
  };
  // An extremity is the centre plus the dipole, with 1 eA drawn as 1 A. Both terms must be in the
  // same frame before they are added.
  ends("------- dipole extremity, starting from center of mass", " orthogonal coordinates ",
       {"  atomic charges contribution [eA] ", "  atomic dipoles contribution [eA] ", "  total  dipole [eA] "},
       {plus(M(Dm), M(CM)), plus(M(A), M(CM)), plus(M(Tm), M(CM))});
  ends("---- dipole extremity, starting from center of coordinates", "  orthogonal coordinates ",
       {"  atomic monopole charges contribution [eA] ", "  atomic dipoles contribution [eA] ", "  total  dipole [eA] "},
       {plus(M(Dc), M(CC)), plus(M(A), M(CC)), plus(M(Tc), M(CC))});
  // These are the same three points as in the first block, left in fractional components: the
  // conversion is linear, so it may be applied before or after the addition.
  ends("------- dipole extremity, starting from center of mass", " fractional coordinates ",
       {"  atomic monopole charges contribution  ", "  atomic dipoles contribution [eA] ", "  total  dipole [eA] "},
       {plus(Dm, CM), plus(A, CM), plus(Tm, CM)});
  st.io.to_check(fio::free_line({"Done     Subroutine SHOWDIPO "}));
}

}  // namespace zerna
