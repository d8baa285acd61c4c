// Checks of a model: local axes, constraint words, consistency, the
// displacement parameters and electroneutrality.
#include <gtest/gtest.h>

#include "model/atoms.h"
#include <functional>
#include "model/displacement_checks.h"
#include "model/electroneutrality.h"
#include "model/model_checks.h"
#include "model_fixture.h"
#include "Lib/matrix3.h"
#include "sitesymmetry/crystal_site.h"

namespace zerna::testing {
namespace {

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// A model of `n` atoms (named A1, A2 ... in residue 1, type C) and `ndum`
// dummies, every array at its default, in a working directory.
void make_model(ModelDir& d, int n, int ndum = 0) {
  ZernaState& st = d.st();
  st.params.NATOM = n;
  st.params.NDUM = ndum;
  allocparam(st);
  for (int i = 0; i < n + ndum; ++i) {
    AtomRec& a = st.params.ATOME[static_cast<size_t>(i)];
    a.NAME = (i < n ? "A" : "D") + std::to_string(i + 1);
    a.RESNAM = "MOL";
    a.NRES = i < n ? 1 : 0;
    a.CHEM = "C";
    a.OCC = 1.0f;
    a.MULT = 1.0f;
    a.KAPSET = 1;
    a.NUMAT = i + 1;
  }
  st.params.NKAPPA = 1;
}

std::string fatal_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ZernaError& e) {
    return e.what();
  }
  return "";
}

TEST(AxesCheck, FaultyAxesMatterOnlyWithMultipolesInUse) {
  struct Case {
    const char* what;
    int level;
    std::array<int32_t, 3> axat;
    std::array<const char*, 3> axsym;
    int nonzero_population;  // index into PLM (0 = P00), -1 for none
    const char* fatal;       // "" when the run goes on
    int warnings;
  };
  const Case cases[] = {
      {"MON without axes", 1, {0, 0, 0}, {"", "", ""}, 5, "", 0},
      {"DIP, no first axis atom, no dipoles", 2, {0, 2, 0}, {"", "", ""}, -1, "", 1},
      {"DIP, no first axis atom, a dipole", 2, {0, 2, 0}, {"", "", ""}, 1, "Nax=0  INVALID AXES ON ATOM: A1       1", 1},
      {"QUA, second = first, only the first dipole", 3, {2, 2, 0}, {"", "", ""}, 1, "", 1},
      {"QUA, second = first, a quadrupole", 3, {2, 2, 0}, {"", "", ""}, 5, "Nax=Nay INVALID AXES ON ATOM: A1       1", 1},
      {"itself as first axis atom through a code", 3, {1, 2, 0}, {"55502", "", ""}, 5, "", 0},
      // Codes that differ only in their eighth character name different images.
      {"one atom through two centring suffixes", 3, {2, 2, 0}, {"55501+R1", "55501+R2", ""}, 5, "", 0},
      {"one atom through one code twice", 3, {2, 2, 0}, {"55501+R1", "55501+R1", ""}, 5,
       "Nax=Nay INVALID AXES ON ATOM: A1       1", 1},
      {"itself as first axis atom", 3, {1, 2, 0}, {"", "", ""}, 5, "Nax=Nat  INVALID AXES ON ATOM: A1       1", 1},
      // An image of the atom is a distinct axis atom in any place; the atom
      // itself (blank or 55501, in any spelling) in none.
      {"itself as third axis atom through a code", 3, {2, 3, 1}, {"", "", "55502"}, 5, "", 0},
      {"itself as third axis atom through a cell shift", 3, {2, 3, 1}, {"", "", "55401"}, 5, "", 0},
      {"itself as third axis atom", 3, {2, 3, 1}, {"", "", ""}, 5, "Naz=Nat INVALID AXES ON ATOM: A1       1", 1},
      {"itself as third axis atom through 55501", 3, {2, 3, 1}, {"", "", "55501"}, 5,
       "Naz=Nat INVALID AXES ON ATOM: A1       1", 1},
      {"itself as first axis atom through 55501", 3, {1, 2, 0}, {"55501", "", ""}, 5,
       "Nax=Nat  INVALID AXES ON ATOM: A1       1", 1},
      {"itself as second axis atom through 5551", 3, {2, 1, 0}, {"", "5551", ""}, 5,
       "Nay=Nat INVALID AXES ON ATOM: A1       1", 1},
      {"itself as second axis atom through a code", 3, {2, 1, 0}, {"", "45501", ""}, 5, "", 0},
      {"last dummy as first axis atom", 3, {5, 2, 0}, {"", "", ""}, 5, "", 0},
      {"beyond the last dummy", 3, {6, 2, 0}, {"", "", ""}, 5, "Nax>Nat+NaDum  INVALID AXES ON ATOM:A1       1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelDir d;
    make_model(d, 3, 2);
    AtomRec& a = d.st().params.ATOME[0];
    a.MLEVEL = c.level;
    a.AXAT = c.axat;
    for (int k = 0; k < 3; ++k) a.AXSYM[static_cast<size_t>(k)] = c.axsym[static_cast<size_t>(k)];
    if (c.nonzero_population >= 0) a.PLM[static_cast<size_t>(c.nonzero_population)] = 0.1f;
    EXPECT_EQ(fatal_of([&] { checkaxes(d.st()); }), c.fatal);
    EXPECT_EQ(count_of(d.check(), "#### WARNING"), c.warnings);
  }
}

TEST(AxesCheck, LevelIsClampedAndSetsThePopulationCount) {
  ModelDir d;
  make_model(d, 3);
  const int levels[] = {9, -1, 0, 4};
  const int mpol[] = {37, 0, 0, 17};
  for (int i = 0; i < 3; ++i) d.st().params.ATOME[static_cast<size_t>(i)].MLEVEL = levels[i];
  checkaxes(d.st());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.st().param_ref.MPOL[static_cast<size_t>(i)], mpol[i]);
  EXPECT_EQ(d.st().params.ATOME[0].MLEVEL, 6);
  EXPECT_EQ(d.st().params.ATOME[1].MLEVEL, 0);
}

TEST(ConstraintWords, BuiltFromTheLinksAndReadBack) {
  ModelDir d;
  make_model(d, 6);
  Params& p = d.st().params;
  p.ATOME[4].NAME = "H1";
  p.ATOME[4].NRES = 12;
  p.ATOME[5].NAME = "O1";
  p.ATOME[5].NRES = 0;
  p.ATOME[0].QLINK = -5;  // complement of H1 in residue 12
  p.ATOME[1].QLINK = 5;
  p.ATOME[2].QLINK = -6;  // complement of O1 in residue 0
  p.ATOME[3].VLINK = 5;
  p.ATOME[3].MLINK = 6;
  par_axes_cons(d.st());
  EXPECT_EQ(p.CONOCC[0], "Q-12_H1");
  EXPECT_EQ(p.CONOCC[1], "Q12_H1");
  EXPECT_EQ(p.CONOCC[2], "1-Q0_O1");
  EXPECT_EQ(p.CONOCC[3], "Q0");
  EXPECT_EQ(p.CONPVA[3], "V12_H1");
  EXPECT_EQ(p.CONMUL[3], "M0_O1");
  EXPECT_EQ(p.CONPVA[0], "V0");
  EXPECT_EQ(p.CONMUL[0], "M0");
  // The occupancy words resolve to the same links.
  for (auto& a : p.ATOME) a.QLINK = 99;
  atomconstr(d.st());
  EXPECT_EQ(p.ATOME[0].QLINK, -5);
  EXPECT_EQ(p.ATOME[1].QLINK, 5);
  EXPECT_EQ(p.ATOME[2].QLINK, -6);
  EXPECT_EQ(p.ATOME[3].QLINK, 0);
}

TEST(ModelCheck, EmptyKappaSets) {
  struct Case {
    std::vector<int> used;  // kappa set of each atom
    int nsets, per_set, trailing;
  };
  for (const Case& c : {Case{{1, 2, 2}, 3, 1, 1}, Case{{1, 1, 1}, 3, 2, 2}, Case{{1, 3, 3}, 3, 1, 0}}) {
    ModelDir d;
    make_model(d, 3);
    d.st().params.NKAPPA = c.nsets;
    for (int i = 0; i < 3; ++i) d.st().params.ATOME[static_cast<size_t>(i)].KAPSET = c.used[static_cast<size_t>(i)];
    checkparam(d.st());
    const std::string l = d.listing();
    EXPECT_EQ(count_of(l, "NO ATOM IS ASSOCIATED TO KAPPA #"), c.per_set);
    EXPECT_EQ(count_of(l, "last kappa set(s) are not assigned to any atoms"), c.trailing);
  }
}

TEST(ModelCheck, DisorderLettersOfPartlyOccupiedAtoms) {
  ModelDir d;
  make_model(d, 4);
  Params& p = d.st().params;
  p.ATOME[0].NAME = "C1a";
  p.ATOME[0].OCC = 0.5f;
  p.ATOME[1].NAME = "C1b";
  p.ATOME[1].OCC = 1.0f;
  p.ATOME[2].NAME = "Ca1";
  p.ATOME[2].OCC = 0.5f;
  p.ATOME[3].NAME = "C1A";
  p.ATOME[3].OCC = 0.5f;
  checkparam(d.st());
  const Disorder& x = d.st().disorder;
  EXPECT_EQ(x.ATONOD[0], "C1 ");
  EXPECT_EQ(x.DISOR[0], 'a');
  EXPECT_EQ(x.IDISOR[0], 1);
  EXPECT_EQ(x.ATONOD[1], "C1b");
  EXPECT_EQ(x.DISOR[1], ' ');
  // The small letter of calcium's symbol is no disorder letter.
  EXPECT_EQ(x.ATONOD[2], "Ca1");
  EXPECT_EQ(x.IDISOR[2], 0);
  EXPECT_EQ(x.IDISOR[3], 0);
}

TEST(ModelCheck, DuplicateNamesWithinAResidue) {
  ModelDir d;
  make_model(d, 5);
  Params& p = d.st().params;
  for (int i : {0, 2, 4}) p.ATOME[static_cast<size_t>(i)].NAME = "O1";
  p.ATOME[1].NAME = "O2";
  p.ATOME[3].NAME = "O2";
  p.ATOME[3].NRES = 2;  // same name in another residue: no duplicate
  const std::string e = fatal_of([&] { checkparam(d.st()); });
  EXPECT_NE(e.find("number of atoms pairs with same atom_name & residue_number :"), std::string::npos);
  EXPECT_NE(e.find("2"), std::string::npos);
  const std::string l = d.listing();
  EXPECT_EQ(count_of(l, "SAME ATOM NAME"), 2);
  EXPECT_NE(l.find("(atom number     1)"), std::string::npos);
  EXPECT_NE(l.find("(atom number     5)"), std::string::npos);
}

TEST(ModelCheck, LinksAndKappaNumbersOutsideTheModel) {
  struct Case {
    const char* what;
    int kapset, qlink, vlink, mlink;
    const char* message;
  };
  const Case cases[] = {
      {"kappa set", 2, 0, 0, 0, "ON AN ATOM, KAPPA/KAPPA' SET NUMBER IS TOO LARGE: K#="},
      {"occupancy link", 1, 4, 0, 0, " ATOM HAS INVALID OCCUPATION CONSTRAINT :"},
      {"complementary occupancy link", 1, -4, 0, 0, " ATOM HAS INVALID OCCUPATION CONSTRAINT :"},
      {"valence link", 1, 0, 4, 0, " INVALID VALENCE+MULTIPOLE CONSTRAINT ON ATOM #"},
      {"multipole link", 1, 0, 0, 4, " INVALID MULTIPOLE   CONSTRAINT ON ATOM #"},
      {"all inside", 1, -3, 3, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelDir d;
    make_model(d, 3);
    AtomRec& a = d.st().params.ATOME[1];
    a.KAPSET = c.kapset;
    a.QLINK = c.qlink;
    a.VLINK = c.vlink;
    a.MLINK = c.mlink;
    const std::string e = fatal_of([&] { checkparam(d.st()); });
    if (*c.message)
      EXPECT_NE(e.find(c.message), std::string::npos) << e;
    else
      EXPECT_EQ(e, "");
  }
}

TEST(ModelCheck, TypesAxesAndOccupancyLists) {
  ModelDir d;
  make_model(d, 7);
  Params& p = d.st().params;
  p.ATOME[0].CHEM = "";
  p.ATOME[0].NAME = "N12";
  p.ATOME[1].AXTYPE = "mXY";
  for (int i = 2; i < 7; ++i) p.ATOME[static_cast<size_t>(i)].OCC = 0.0f;
  p.ATOME[1].OCC = 1.2f;
  p.ATOME[0].OCC = 0.02f;
  checkparam(d.st());
  EXPECT_EQ(p.ATOME[0].CHEM, "N");
  EXPECT_EQ(p.ATOME[1].AXTYPE, "bXY");
  const std::string l = d.listing();
  EXPECT_NE(l.find("    5  ATOMs have ZERO  OCCUPANCY"), std::string::npos);
  EXPECT_EQ(count_of(l, "Q=0 for "), 2);
  EXPECT_NE(l.find("    1  ATOMs have LOW OCCUPANCY < 0.03"), std::string::npos);
  EXPECT_NE(l.find("Q>1. for    1 MOL A2"), std::string::npos);
  EXPECT_FLOAT_EQ(d.st().param_ref.OCCOLD[1], 1.2f);
}

TEST(DisplacementCheck, AfterReading) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  ZernaState& st = d.st();
  AtomRec& aniso = st.params.ATOME[0];
  const float u11 = aniso.UIJ[0];
  aniso.UIJ[1] = -0.002f * st.cellmodule.UIJFAC[1];
  AtomRec& iso = st.params.ATOME[1];
  iso.UTYPE = 1;
  iso.UIJ[0] = -5.0f;  // Uiso -0.063: counted, kept
  AtomRec& iso2 = st.params.ATOME[2];
  iso2.UIJ[0] = -12.0f;  // Uiso -0.152: reset
  checkuij(st);
  // Positive definite again, U22 positive, U11 nearly kept.
  EXPECT_GT(aniso.UIJ[1], 0.0f);
  EXPECT_GT(uijdet(st, 1), 0.0f);
  EXPECT_NEAR(aniso.UIJ[0], u11, 0.01f * u11);
  EXPECT_EQ(iso.UIJ[0], -5.0f);
  EXPECT_EQ(iso2.UIJ[0], 0.0f);
  const std::string l = d.listing();
  EXPECT_NE(l.find("U22 = -0.002 < 0   tensor made positive   atom :      1 MOL O1"), std::string::npos);
  EXPECT_NE(l.find("Number of non-positive-definite Uij thermal tensors:     3"), std::string::npos);
  EXPECT_NE(l.find("Uiso  too small,  -0.152"), std::string::npos);
}

TEST(DisplacementCheck, NoWarningForAPositiveDefiniteModel) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  const size_t before = d.listing().size();
  checkuij(d.st());
  EXPECT_EQ(d.listing().find("WARNING", before), std::string::npos);
}

TEST(DisplacementCheck, AfterACycle) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  ZernaState& st = d.st();
  const auto& f = st.cellmodule.UIJFAC;
  st.params.ATOME[1].UIJ[0] = -55.0f;
  st.params.ATOME[2].UIJ[0] = -3.0f;
  // Positive diagonal and mean, negative determinant: U12 larger than the diagonal.
  AtomRec& a = st.params.ATOME[0];
  const float u[6] = {0.01f, 0.01f, 0.01f, 0.02f, 0.0f, 0.0f};
  for (int k = 0; k < 6; ++k) a.UIJ[static_cast<size_t>(k)] = u[k] * f[static_cast<size_t>(k)];
  EXPECT_LT(uijdet(st, 1), 0.0f);
  EXPECT_NEAR(uijdet(st, 1), 0.01f * (0.01f * 0.01f) - 0.02f * (0.02f * 0.01f), 1e-9f);
  checkuijdefpos(st);
  EXPECT_EQ(st.params.ATOME[1].UIJ[0], -40.0f);
  EXPECT_EQ(st.params.ATOME[2].UIJ[0], -3.0f);
  // The nearest positive-definite tensor: U12 kept, not zeroed.
  EXPECT_GT(uijdet(st, 1), 0.0f);
  EXPECT_GT(a.UIJ[3], 0.5f * 0.02f * f[3]);
  EXPECT_GT(a.UIJ[0], 0.0f);
  const std::string l = d.listing();
  EXPECT_NE(l.find("Biso=  -40.00000 A^2 <-40.  too negative reset to -40. "), std::string::npos);
  EXPECT_EQ(count_of(l, "Negative Temperature Factor Biso"), 2);
  EXPECT_NE(l.find("Uij non positive definite (U1*U2*U3)^(1/3) ="), std::string::npos);

  // Negative diagonal and mean: warnings only.
  for (int k = 0; k < 6; ++k) a.UIJ[static_cast<size_t>(k)] = (k < 3 ? -0.01f : 0.0f) * f[static_cast<size_t>(k)];
  const std::array<float, 6> kept = a.UIJ;
  checkuijdefpos(st);
  EXPECT_EQ(a.UIJ, kept);
  EXPECT_NE(d.listing().find("<U> = (U11+U22+U33)/3  thermal parameter non-positive"), std::string::npos);
}

// An atom on the mirror y = 1/4 of P 21/m whose tensor the shifts left not
// positive definite: the nearest positive-definite tensor keeps the
// mirror's U12 = U23 = 0 and the U13 it allows (not zeroed), and its
// smallest principal value is the least one allowed.
TEST(DisplacementCheck, NearestPositiveTensorKeepsTheSite) {
  ModelDir d;
  std::string text = replaced(kBaseModel, " -X, 1/2+Y, 1/2-Z", " -X, 1/2+Y, -Z");
  text = replaced(text, "ATOM 1 O1 MOL 1 0.10 0.20 0.30", "ATOM 1 O1 MOL 1 0.10 0.25 0.30");
  ASSERT_EQ(d.read_text(text), "");
  ZernaState& st = d.st();
  const auto& f = st.cellmodule.UIJFAC;
  AtomRec& a = st.params.ATOME[0];
  const float u[6] = {0.01f, 0.02f, 0.01f, 0.0f, 0.03f, 0.0f};
  for (size_t k = 0; k < 6; ++k) a.UIJ[k] = u[k] * f[k];
  ASSERT_LT(uijdet(st, 1), 0.0f);
  checkuijdefpos(st);
  checkuijdefpos(st);
  EXPECT_GT(uijdet(st, 1), 0.0f);
  EXPECT_EQ(a.UIJ[3], 0.0f);
  EXPECT_EQ(a.UIJ[5], 0.0f);
  EXPECT_GT(a.UIJ[4] / f[4], 0.005f);
  EXPECT_NEAR(a.UIJ[1] / f[1], 0.02f, 1e-6f);
  // Told once, with the catalogue's explanation.
  const std::string l = d.listing();
  EXPECT_EQ(count_of(l, "#### WARNING !!!!!!! UIJ NPD"), 1);
  EXPECT_NE(l.find("brought to the nearest positive-definite tensor that keeps the relations of its site"), std::string::npos);
  // The smallest principal value, in the Cartesian frame, is the least one.
  const Mat3d M = orth_of(st.cellmodule);
  Mat3d U{};
  const int slot[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (size_t k = 0; k < 6; ++k) {
    const size_t i = static_cast<size_t>(slot[k][0]), j = static_cast<size_t>(slot[k][1]);
    U[i][j] = U[j][i] = a.UIJ[k] / f[k] * st.cellmodule.RCPABC[i] * st.cellmodule.RCPABC[j];
  }
  zlib::Sym3 c{}, v{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      for (size_t k = 0; k < 3; ++k)
        for (size_t m = 0; m < 3; ++m) c[i][j] += M[i][k] * U[k][m] * M[j][m];
  std::array<double, 3> w{};
  ASSERT_TRUE(zlib::sym_eigen3(c, w, v));
  EXPECT_NEAR(w[0], kLeastPrincipalU, 1e-6);
}

TEST(Electroneutrality, ChargesInTypeNames) {
  const std::pair<const char*, int> cases[] = {{"O2-", -2}, {"Na+", 1}, {"Fe3+", 3}, {"Cl-", -1}, {"O--", -2},
                                               {"N3-", -3}, {"Mg++", 2}, {"C", 0},    {"S+-", -1}};
  for (const auto& [chem, q] : cases) EXPECT_EQ(ionic_charge(chem), q) << chem;
}

TEST(Electroneutrality, FractionalChargeIsReported) {
  struct Case {
    float excess;  // Spop - Snval
    bool warned;
  };
  for (const Case& c : {Case{0.0f, false}, Case{1.0f, false}, Case{0.30f, true}, Case{-0.04f, false},
                        Case{2.06f, true}}) {
    SCOPED_TRACE(c.excess);
    ModelDir d;
    make_model(d, 2);
    ZernaState& st = d.st();
    st.param_ref.PARZ = {{2.0f, 2.0f}};
    for (auto& a : st.params.ATOME) {
      a.CHEMNO = 1;
      a.PVAL = 4.0f;
    }
    st.params.ATOME[1].PVAL += c.excess;
    checkvalence(st);
    const std::string l = d.listing();
    EXPECT_EQ(l.find("molecule is not neutral electrically") != std::string::npos, c.warned);
    EXPECT_EQ(l.find("sum(Pval)=") != std::string::npos, c.warned);  // summary follows the warning
  }
}

TEST(Electroneutrality, IonsAndTheSummaryDestination) {
  ModelDir d;
  make_model(d, 3);
  ZernaState& st = d.st();
  st.param_ref.PARZ = {{2.0f, 5.0f}, {0.0f, 1.0f}};
  Params& p = st.params;
  p.ATOME[0].CHEM = "Cl-";
  p.ATOME[0].CHEMNO = 1;
  p.ATOME[0].OCC = 0.5f;
  p.ATOME[0].PVAL = 4.0f;  // populations already carry OCC/MULT
  p.ATOME[1] = p.ATOME[0];
  p.ATOME[2].CHEM = "Na+";
  p.ATOME[2].CHEMNO = 2;
  p.ATOME[2].PVAL = 0.0f;
  checkvalence(st);
  EXPECT_NE(d.listing().find("Neutral Molecule,  number of valence electrons :    8.000"), std::string::npos);
  EXPECT_NE(d.check().find("Negative_Ion_Charges: -1.000  Positive_Ion_Charges:  1.000"), std::string::npos);
  // After a non-neutral model every summary goes to the listing.
  p.ATOME[2].PVAL = 0.3f;
  checkvalence(st);
  p.ATOME[2].PVAL = 0.0f;
  checkvalence(st);
  EXPECT_EQ(count_of(d.listing(), "sum(Pval)="), 2);
}

}  // namespace
}  // namespace zerna::testing
