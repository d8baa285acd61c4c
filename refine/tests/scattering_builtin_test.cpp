// Built-in tables: six-Gaussian spherical scatterers and neutron lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "scattering/gaussian_scatterers.h"
#include "scattering/neutron_lengths.h"
#include "scattering/radial_functions.h"
#include "scattering_fixture.h"

namespace zerna {
namespace {

using scattest::ScatDir;

// The order is part of the test: the index checks below rely on H sitting at 3, Xe at 56, Q at 57
// and the three ions at 58 to 60. A key inserted in the middle shifts those ranges.
const char* kKeys[] = {"C_it", "H_it", "Clit", "H",  "He", "Li", "Be", "B",  "C",  "N",   "O",    "F",   "Ne",
                       "Na",   "Mg",   "Al",   "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca",  "Sc",   "Ti",  "V",
                       "Cr",   "Mn",   "Fe",   "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",  "Se",   "Br",  "Kr",
                       "Rb",   "Sr",   "Y",    "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd",  "Ag",   "Cd",  "In",
                       "Sn",   "Sb",   "Te",   "I",  "Xe", "Q",  "Cl-", "Ca2+", "Ca++"};

TEST(ScatteringGaussians, TableOrderAndElectronCounts) {
  ASSERT_EQ(gaussian_table_size(), 61);
  for (int i = 0; i < 61; ++i) {
    EXPECT_STREQ(gaussian_key(i), kKeys[i]);
    const float* c = gaussian_coefs(i);
    double sum = 0;
    // The first six coefficients are the Gaussian amplitudes. At zero scattering angle each
    // exponential is 1, so their sum is the electron count.
    for (int j = 0; j < 6; ++j) sum += c[j];
    // H to Xe lie in order of atomic number, so Z is the index minus 2: H at 3 gives 1, Xe at 56
    // gives 54.
    if (i >= 3 && i <= 56) {
      EXPECT_NEAR(sum, i - 2, 0.01) << kKeys[i];  // H .. Xe
    }
    // Cl- (17 + 1) and Ca2+ (20 - 2), the latter under two spellings, each have 18 electrons. Q at
    // 57 falls in neither range, as its sum follows no atomic number.
    if (i >= 58) {
      EXPECT_NEAR(sum, 18.0, 0.005) << kKeys[i];
    }
  }
}

TEST(ScatteringGaussians, LookUpCleansNamesAndRecordsMissingOnes) {
  ScatDir d;
  float c1[12] = {}, c2[12] = {};
  // Four blanks mean that no name has been missed; a failed look-up puts the name here, padded to
  // four characters.
  std::string missing = "    ";
  std::string a = "Ca2+", b = "Ca++";
  get_scat_sph(d.st(), a, c1, missing);
  get_scat_sph(d.st(), b, c2, missing);
  for (int j = 0; j < 12; ++j) EXPECT_EQ(c1[j], c2[j]);
  // The name is passed as a variable because the look-up cleans it in place.
  std::string q = " Q";  // a leading blank is cleaned away
  get_scat_sph(d.st(), q, c1, missing);
  EXPECT_EQ(q.substr(0, 1), "Q");
  EXPECT_FLOAT_EQ(c1[0], 0.43028f);
  EXPECT_EQ(missing, "    ");
  // Six unit amplitudes with zero exponents sum to 6 at any angle, which is the number looked for
  // in the warning below.
  float keep[12] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  // Case matters: "ca" does not find the Ca row.
  std::string ca = "ca";
  get_scat_sph(d.st(), ca, keep, missing);
  EXPECT_EQ(missing, "ca  ");
  EXPECT_EQ(keep[0], 1.0f);  // unchanged
  const std::string chk = d.check();
  EXPECT_NE(chk.find("#### WARNING !!!!!!! Gauss_Sph"), std::string::npos);
  EXPECT_NE(chk.find("Q Cl- Ca2+ Ca++"), std::string::npos);
  EXPECT_NE(chk.find("  6.00000"), std::string::npos);  // the sum of the unchanged coefficients at 0
}

TEST(ScatteringGaussians, InternationalTablesRowsAgainstGemmi) {
  ScatDir d;
  const std::string out = scattest::run_python(
      "import gemmi\n"
      "for el in ('C', 'H', 'Cl'):\n"
      "    it = gemmi.Element(el).it92\n"
      "    print(el, *[it.calculate_sf(x) for x in (0.0, 0.05, 0.3, 1.0, 2.5)])\n",
      d.dir());
  std::istringstream is(out);
  std::string el;
  int n = 0;
  while (is >> el) {
    // Rows 0 to 2 are C_it, H_it and Clit, not the plain C, H and Cl rows further down.
    const int idx = el == "C" ? 0 : (el == "H" ? 1 : 2);
    for (float x : {0.0f, 0.05f, 0.3f, 1.0f, 2.5f}) {
      double ref;
      is >> ref;
      EXPECT_NEAR(fdifus(x, gaussian_coefs(idx)), ref, 2e-5) << el << " " << x;
    }
    ++n;
  }
  // An empty or cut-off reference output would end the loop without a failure, so the count proves
  // that all three elements were compared.
  EXPECT_EQ(n, 3) << out;
}

TEST(ScatteringNeutron, LengthsOfTheTable) {
  const std::map<std::string, float> cases = {{"Q", 0.0f},      {"D", 6.671f},   {"H", -3.739f}, {"Fe", 9.45f},
                                              {"Fe2+", 9.45f},  {"Fe3+", 9.45f}, {"Cs+", 5.42f}, {"Si0", 4.1491f},
                                              {"Cv", 6.646f},   {"Xe", 4.92f},   {"V5+", -0.3824f}};
  for (const auto& [name, b] : cases) {
    // A start value that no case expects, so that Q's length of 0 has to be written by the
    // look-up.
    float v = 99.0f;
    ASSERT_TRUE(neutron_length(name, v)) << name;
    EXPECT_FLOAT_EQ(v, b) << name;
  }
  ScatDir d;
  // Names must match exactly: Cs is known only as "Cs+", and a leading blank is not cleaned away
  // as it is for the Gaussians.
  for (const char* bad : {"Cs", " H", "fe", "Ba"}) {
    float v = 0.0f;
    const std::string msg = d.fatal([&] { get_scat_neutron(d.st(), bad, v); });
    EXPECT_NE(msg.find("NO NEUTRON SCATTERING LENGTH AVAILABLE in Zerna for atom: "), std::string::npos) << bad;
  }
}

TEST(ScatteringNeutron, AgreesWithGemmisNeutronTable) {
  ScatDir d;
  const std::string out = scattest::run_python(
      "import gemmi\n"
      "for z in range(1, 55):\n"
      "    el = gemmi.Element(z)\n"
      "    print(el.name, el.neutron92.calculate_sf(0))\n",
      d.dir());
  std::istringstream is(out);
  std::string el;
  double ref;
  int n = 0;
  while (is >> el >> ref) {
    float b = 0;
    ASSERT_TRUE(neutron_length(el, b)) << el;
    // The same compilation with every digit it has (H -3.7390, Si 4.1491,
    // V -0.3824 were rounded off): equal to the float's precision.
    EXPECT_NEAR(b, ref, 1e-6 * std::max(1.0, std::fabs(ref))) << el;
    ++n;
  }
  // Output that does not begin with a name and a number leaves n at 0, and the test is skipped
  // instead of failing.
  if (n == 0) GTEST_SKIP() << "no neutron table in this gemmi: " << out;
}

}  // namespace
}  // namespace zerna
