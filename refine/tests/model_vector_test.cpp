// Parameter vector: layout and index tables, the copies between model and
// vector, and the refinement-flag file written from the vector's flags.
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

#include "model/kappa.h"
#include "model/param_vector.h"
#include "model/refflags_writer.h"
#include "model_fixture.h"

namespace zerna::testing {
namespace {

// Both ends are included, and a last below first gives an empty vector.
std::vector<int32_t> range(int first, int last) {
  std::vector<int32_t> v;
  for (int p = first; p <= last; ++p) v.push_back(p);
  return v;
}

TEST(VectorLayout, WorkedExample) {
  ZernaState st;
  // Two scale factors, two ordinary kappa sets, three atoms, one
  // anharmonic atom of order 4.
  vector_indices(st, 3, 2, 14, 3, 18, 1, 25, 37);
  const Indices& x = st.indices;
  EXPECT_EQ(x.scale, range(1, 2));
  EXPECT_EQ(x.fmult, range(3, 3));
  EXPECT_EQ(x.boverall, range(4, 9));
  EXPECT_EQ(x.solvt, range(10, 11));
  EXPECT_EQ(x.extinct, range(12, 18));
  EXPECT_EQ(x.scale_all, range(1, 18));
  EXPECT_EQ(x.p_kappa1, (std::vector<int32_t>{19, 26}));
  EXPECT_EQ(x.p_kappa2, (std::vector<int32_t>{25, 32}));
  EXPECT_EQ(x.p_kappa, range(19, 32));
  EXPECT_EQ(x.xyz[0], 33);
  EXPECT_EQ(x.occ[0], 36);
  EXPECT_EQ(x.u11[0], 37);
  EXPECT_EQ(x.ind_pval[0], 43);
  EXPECT_EQ(x.p00[0], 44);
  // An atom has 37 population positions: Pval, P00 and 3 + 5 + 7 + 9 + 11 = 35 multipoles. Atom 1
  // therefore runs from 43 to 79, and atom 2 starts at 80.
  EXPECT_EQ(x.ind_plm[36], 79);
  EXPECT_EQ(x.x_coord[1], 80);
  EXPECT_EQ(x.p32.back(), 173);
  EXPECT_EQ(x.anhar, range(174, 198));
  // Sizes of the per-atom tables.
  EXPECT_EQ(x.xyz.size(), 9u);
  EXPECT_EQ(x.uij.size(), 18u);
  EXPECT_EQ(x.ind_plm.size(), 111u);
  EXPECT_EQ(x.plm_nv.size(), 105u);
  EXPECT_EQ(x.dip.size(), 9u);
  EXPECT_EQ(x.qua.size(), 15u);
  EXPECT_EQ(x.oct.size(), 21u);
  EXPECT_EQ(x.hex.size(), 27u);
  EXPECT_EQ(x.p32.size(), 33u);
  // The per-kind tables together cover the atom block exactly once.
  std::vector<int32_t> all;
  // Sorting the joined tables and comparing them with an unbroken range shows both a gap and a
  // position used twice. Per atom the four kinds add up to 3 + 1 + 6 + 37 = 47.
  for (const auto* t : {&x.xyz, &x.occ, &x.uij, &x.ind_plm}) all.insert(all.end(), t->begin(), t->end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, range(33, 173));
}

// One state serves all the calls, so vector_indices has to rebuild its tables and not append to
// those of the call before.
TEST(VectorLayout, EdgeCounts) {
  ZernaState st;
  // With 17 global positions the set takes 18 to 30: six for kappa, then seven for kappa' from 24.
  // The atoms follow at 31.
  vector_indices(st, 2, 1, 13, 2, 17, 0, 10, 37);  // LEVEL mode: 13 positions per set
  EXPECT_EQ(st.indices.p_kappa2, range(24, 30));
  EXPECT_EQ(st.indices.fmult, range(2, 2));
  EXPECT_EQ(st.indices.scale, range(1, 1));
  EXPECT_TRUE(st.indices.anhar.empty());
  EXPECT_EQ(st.indices.xyz[0], 31);

  // The previous call filled the atom tables for two atoms; with none they must end up empty, not
  // stale.
  vector_indices(st, 0, 2, 14, 3, 18, 0, 10, 37);
  EXPECT_TRUE(st.indices.xyz.empty());
  EXPECT_TRUE(st.indices.ind_plm.empty());
  EXPECT_EQ(st.indices.p_kappa.back(), 32);

  // Without kappa sets the atoms follow the 18 global positions directly.
  vector_indices(st, 2, 0, 0, 3, 18, 0, 10, 37);
  EXPECT_TRUE(st.indices.p_kappa1.empty());
  EXPECT_EQ(st.indices.xyz[0], 19);

  // One more atom moves every later position by 47.
  vector_indices(st, 3, 2, 14, 3, 18, 1, 25, 37);
  const int before = st.indices.anhar[0];
  vector_indices(st, 4, 2, 14, 3, 18, 1, 25, 37);
  EXPECT_EQ(st.indices.anhar[0], before + 47);
}

// Has the same counts as the worked layout example, so the positions found there hold here too.
// Nearly every value is distinct, so that a value copied to a wrong position is noticed.
constexpr const char* kVectorModel = R"(CELL 8.0 9.0 10.0 90 95 90 0.71073
SYMM 1 P
 X, Y, Z
SCALE 2 0.9 1.1
FMULT 0.75
SOLVT 0.4 45.0
EXTIN 0.3
DUMMY 0
KAPPA 2
 0.97 1.08
 1.02 0.91
ATOMS 3
ATOM 1 C1 MOL 1 0.11 0.12 0.13 1.0 1 C
ZX C2 C3 QUA K1
UISO 0.02
4.1 0.2 0.01 0.02 0.03 0.04 0.05 0.06 0.07 0.08
ATOM 2 C2 MOL 1 0.21 0.22 0.23 1.0 1 C
ZX C1 C3 MON K2
UISO 0.02
4.2 0.0
ATOM 3 C3 MOL 1 0.31 0.32 0.33 1.0 1 C
ZX C1 C2 MON K2
UISO 0.02
4.3 0.0
ANHAR 1 4
1
 1.00E-02 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00
 0.00E+00 0.00E+00
 2.00E-03 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00
 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00
STOP
)";

TEST(ParameterVector, ModelValuesSitAtTheirPositions) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kVectorModel), "");
  const ZernaState& st = d.st();
  // 18 global + 14 kappa + 141 atom + 25 anharmonic positions. The vector must have exactly this
  // length, since the checks below index it directly.
  ASSERT_EQ(st.param_ref.NPAR, 198);
  const std::vector<float>& parm = st.refinement.PARM;
  ASSERT_EQ(parm.size(), 198u);
  // Takes positions counted from 1, as the index tables hold them.
  auto at = [&parm](int p) { return parm[static_cast<size_t>(p - 1)]; };
  EXPECT_FLOAT_EQ(at(1), 0.9f);
  EXPECT_FLOAT_EQ(at(3), 0.75f);  // eta
  EXPECT_FLOAT_EQ(at(10), 0.4f);  // KSOL
  EXPECT_FLOAT_EQ(at(11), 45.0f);  // BSOL
  EXPECT_FLOAT_EQ(at(12), 0.3f);  // extinction
  EXPECT_FLOAT_EQ(at(19), 0.97f);  // kappa of set 1
  EXPECT_FLOAT_EQ(at(25), 1.08f);  // kappa' of set 1
  EXPECT_FLOAT_EQ(at(32), 0.91f);
  EXPECT_FLOAT_EQ(at(33), 0.11f);
  EXPECT_FLOAT_EQ(at(43), 4.1f);  // Pval of atom 1
  EXPECT_FLOAT_EQ(at(44), 0.2f);  // P00
  EXPECT_FLOAT_EQ(at(52), 0.08f);
  EXPECT_FLOAT_EQ(at(80), 0.21f);
  EXPECT_FLOAT_EQ(at(174), st.param_anh.ANCOEF[0][0]);
  // Order 3 has ten coefficients, so index 10 is the first of order 4 and sits at 174 + 10 = 184.
  EXPECT_FLOAT_EQ(at(184), st.param_anh.ANCOEF[0][10]);
}

TEST(ParameterVector, CopyBackAfterShiftsAndAgainIsTheIdentity) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kVectorModel), "");
  ZernaState& st = d.st();
  std::vector<float>& parm = st.refinement.PARM;
  parm[33 - 1] = 0.115f;  // shift x of atom 1
  // parmtosb raises this to 0.01 in the model but the vector still holds 0.005 until sbtoparm
  // copies the model back. KAP2INV must follow the raised value: -1 / 0.01^2 = -10000.
  parm[19 - 1] = 0.005f;  // kappa below the floor
  parmtosb(st);
  EXPECT_FLOAT_EQ(st.params.ATOME[0].XYZ[0], 0.115f);
  EXPECT_FLOAT_EQ(st.params.KAPA1[0][0], 0.01f);
  EXPECT_FLOAT_EQ(st.param_ref.KAP2INV[0][0], -1.0f / (0.01f * 0.01f));
  sbtoparm(st);
  EXPECT_FLOAT_EQ(parm[19 - 1], 0.01f);
  // Taken after the first full cycle, when the floor has already been applied. From there on
  // another cycle must reproduce every float exactly, hence the comparison without a tolerance.
  const std::vector<float> before = parm;
  parmtosb(st);
  sbtoparm(st);
  EXPECT_EQ(parm, before);
}

// Elliptical sets: the vector holds the inverse tensor in all six
// positions, and the copies in both directions keep the stored tensor.
TEST(ParameterVector, EllipticalKappaIsStableAcrossCopies) {
  ModelDir d;
  // Set 2 becomes elliptical: six tensor components, then its one kappa'.
  const std::string model = replaced(kVectorModel, " 1.02 0.91\n", "E 1.1 1.2 1.3 -0.05 -0.04 -0.03 0.91\n");
  ASSERT_EQ(d.read_text(model), "");
  ZernaState& st = d.st();
  const std::array<float, 6> k0 = st.params.KAPA1[1];
  EXPECT_FLOAT_EQ(k0[0], 1.1f);
  EXPECT_FLOAT_EQ(k0[3], -0.05f);
  // The base is the position just before the block, so component m, counted from 1, sits at
  // position b + m and index b + m - 1.
  const int b = kappa_block_base(st, 2);
  auto vec = [&st, b](int m) { return st.refinement.PARM[static_cast<size_t>(b + m - 1)]; };
  // K . (vector tensor) is the identity.
  const Mat3f K{{{k0[0], k0[3], k0[4]}, {k0[3], k0[1], k0[5]}, {k0[4], k0[5], k0[2]}}};
  const Mat3f R{{{vec(1), vec(4), vec(5)}, {vec(4), vec(2), vec(6)}, {vec(5), vec(6), vec(3)}}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += K[i][k] * R[k][j];
      EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
    }
  EXPECT_FLOAT_EQ(vec(7), 0.91f);
  // Calling sbtoparm twice in a row matters: if it inverted the tensor in place, the second call
  // would turn it back and the vector would hold the wrong one.
  for (int cycle = 0; cycle < 5; ++cycle) {
    sbtoparm(st);
    sbtoparm(st);
    parmtosb(st);
  }
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(st.params.KAPA1[1][c], k0[c], 2e-6f) << c;
}

// A plain refinement-flag state for layout tests.
ZernaState flag_state(int nkappa, int nkp2, const std::vector<char>& kapel) {
  ZernaState st;
  Params& p = st.params;
  p.NSCALE = 2;
  // One scale, one FMULT, six overall displacement, two solvent and seven extinction positions
  // make 17. NSCALE is 2 because it counts the FMULT position as well.
  p.NGLOB = 17;
  p.NKAPPA = nkappa;
  p.NKP2 = nkp2;
  p.NKAPPAR = (6 + nkp2) * nkappa;
  p.KAPEL = kapel;
  // There are no atoms yet. A caller that adds some must raise NPAR and resize KIREF01 itself.
  st.param_ref.NPAR = p.NGLOB + p.NKAPPAR;
  st.refinement.KIREF01.assign(static_cast<size_t>(st.param_ref.NPAR), 0);
  return st;
}

std::vector<std::string> text_lines(const std::string& t) {
  std::vector<std::string> v;
  std::istringstream in(t);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

TEST(RefinementFlags, KappaGroupsWrapAfterSeventyColumns) {
  // A group is two digits and a blank. After 23 groups the line has 69 characters, so a 24th still
  // fits on it and brings it to 72; the 25th starts a new line.
  for (int n : {24, 25}) {
    ZernaState st = flag_state(n, 1, std::vector<char>(static_cast<size_t>(n), ' '));
    // Index 17 is position 18, the first one after the 17 global positions.
    st.refinement.KIREF01[17] = 1;  // kappa of set 1
    const auto v = text_lines(refinement_flag_text(st));
    const size_t k = static_cast<size_t>(std::find(v.begin(), v.end(), "KAPPA") - v.begin());
    ASSERT_LT(k + 3, v.size());
    std::string first = "10 ";
    for (int s = 1; s < 24; ++s) first += "00 ";
    EXPECT_EQ(v[k + 1], first) << n;
    // With 24 sets no empty continuation line is started: what follows is the blank line that ends
    // the section.
    EXPECT_EQ(v[k + 2], n == 24 ? "" : "00 ") << n;
  }
  // Elliptical sets: 6 + NKP2 digits; LEVEL mode ordinary sets 1 + 7.
  ZernaState st = flag_state(2, 7, {'E', ' '});
  const auto v = text_lines(refinement_flag_text(st));
  const size_t k = static_cast<size_t>(std::find(v.begin(), v.end(), "KAPPA") - v.begin());
  EXPECT_EQ(v[k + 1], std::string(13, '0') + " " + std::string(8, '0') + " ");
}

TEST(RefinementFlags, GlobalBlockAndAtomLines) {
  ZernaState st = flag_state(1, 1, {' '});
  Params& p = st.params;
  p.NATOM = 2;
  AtomRec a;
  a.NAME = "O1a";
  a.RESNAM = "WAT";
  a.NRES = 12;
  a.MLEVEL = 1;
  a.UTYPE = 1;
  AtomRec b = a;
  b.NAME = "C2";
  b.MLEVEL = 3;
  b.UTYPE = 2;
  p.ATOME = {a, b};
  st.param_ref.NPAR = p.NGLOB + p.NKAPPAR + 2 * 47;
  st.refinement.KIREF01.assign(static_cast<size_t>(st.param_ref.NPAR), 0);
  // Position of atom 1's x, after 17 global and 7 kappa positions. Offset 3 is the occupancy, 4 to
  // 9 are the displacements, 10 is Pval, 11 is P00, and the quadrupoles start at 15. Atom 2 lies
  // 47 further on.
  const int a1 = 17 + 7 + 1;
  for (int q : {1, 2, a1 + 4, a1 + 10, a1 + 47 + 3, a1 + 47 + 15}) st.refinement.KIREF01[static_cast<size_t>(q - 1)] = 1;
  const auto v = text_lines(refinement_flag_text(st));
  const std::vector<std::string> head = {"!! refinement file ", "", "SCALE", "1", "", "FMULT", "1", "", "UOVER",
                                         "000000", "", "SOLVT", "00", "", "EXTIN", "0000000", "", "", "KAPPA", "00 ",
                                         "", "ATOMS ", "!YZQ Uij   MonDip Quadr Octapol Hexadecap 32 "};
  ASSERT_GE(v.size(), head.size() + 2);
  EXPECT_EQ(std::vector<std::string>(v.begin(), v.begin() + static_cast<long>(head.size())), head);
  // The isotropic atom shows one displacement digit and five blanks, and a zero occupancy flag
  // prints as a blank. At MLEVEL 1 the multipole columns stay blank too, so that the labels line
  // up.
  EXPECT_EQ(v[head.size()], "000 1      10" + std::string(42, ' ') + "  a O1a   WAT   12");
  EXPECT_EQ(v[head.size() + 1], "0001000000 00 000 10000" + std::string(32, ' ') + "    C2    WAT   12");
  EXPECT_EQ(v.back(), "");
  EXPECT_EQ(v[v.size() - 2], "STOP ");
}

TEST(RefinementFlags, TemplateAfterReadingAndWritRefi) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kVectorModel), "");
  const std::string t = d.slurp("ref_template.txt");
  ASSERT_FALSE(t.empty());
  // Only zeros among the flags: the digit 1 appears in atom labels alone.
  for (const std::string& l : text_lines(t)) {
    // Atom labels start after column 55 and contain digits of their own, so only the columns
    // before them are searched.
    const std::string flags = l.substr(0, std::min<size_t>(l.size(), 55));
    if (l.find("!!") == std::string::npos) {
      EXPECT_EQ(flags.find('1'), std::string::npos) << l;
    }
  }
  EXPECT_NE(t.find("ANHARMONIC ATOMS \n" + std::string(10, '0') + " " + std::string(15, '0') + "   !!  "),
            std::string::npos);

  writeref(d.st(), "WRIT REFI");
  EXPECT_TRUE(d.exists("ref_current.txt"));
  writeref(d.st(), "WRIT REFI mine.txt");
  EXPECT_TRUE(d.exists("mine.txt"));
  EXPECT_NE(d.listing().find("writing refinement file :  mine.txt"), std::string::npos);

  // A file that already holds the flags is kept; one that only begins with
  // them or differs is written anew.
  const std::string flags = refinement_flag_text(d.st());
  // Covers an older file that is longer, one of equal length but other content, one that is
  // already right, and an empty one. Comparing only the length or only the beginning would leave a
  // stale file in the first two cases.
  for (const std::string& before : {flags + "stale\n", std::string(flags.size(), 'x'), flags, std::string()}) {
    d.write("mine.txt", before);
    writeref(d.st(), "WRIT REFI mine.txt");
    EXPECT_EQ(d.slurp("mine.txt"), flags) << before;
  }
}

}  // namespace
}  // namespace zerna::testing
