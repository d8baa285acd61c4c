// Fourier coefficients from the refinement program's own files: the FDEF
// parts combined by the density dialogue against the FCAL file of the same
// model (the deformation plus the neutral spherical atoms is the total).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <sstream>

#include "fourier_zerna_fixture.h"
#include "properties/grids/reflections.h"
#include "properties/model/param_reader.h"
#include "properties/state/vzerna_state.h"

namespace vzerna::vztest {
namespace {

using Key = std::array<int, 3>;

// Keeps only the third amplitude and phase of each row, as a complex number with the phase taken
// in degrees: 2.0 at 90 gives 0 + 2i. A row with fewer than ten readable numbers is dropped, and a
// repeated index keeps its last row.
std::map<Key, std::complex<double>> read_fdef_part3(const std::string& text) {
  std::map<Key, std::complex<double>> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '!') continue;
    std::istringstream w(l);
    Key h{};
    double s, f1, p1, f2, p2, f3, p3;
    if (w >> h[0] >> h[1] >> h[2] >> s >> f1 >> p1 >> f2 >> p2 >> f3 >> p3) out[h] = std::polar(f3, p3 * M_PI / 180.0);
  }
  return out;
}

TEST(ZernaFiles, DeformationPartsAddUpToTheTotal) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr) << "the refinement program did not write its files";
  Session s;
  s.dir().write("m.par", z->slurp("mol_01.par"));
  s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
  readpar(s.st(), false);
  std::map<Key, std::complex<double>> fcal;
  {
    std::fstream f(z->file("mol_02_STAT.FCAL"), std::ios::in);
    readdatafcal(s.st(), f);
    const DataModule& d = s.st().datamodule;
    ASSERT_GT(d.noall, 1000);
    // Here fobs and fcal carry the real and imaginary parts of one coefficient, not two
    // amplitudes.
    for (int i = 0; i < d.noall; ++i) fcal[d.observ[static_cast<size_t>(i)].hkl] = {d.observ[static_cast<size_t>(i)].fobs, d.observ[static_cast<size_t>(i)].fcal};
  }
  const auto part3 = read_fdef_part3(z->slurp("mol_02_STAT.FDEF"));
  std::map<std::string, std::map<Key, std::complex<double>>> kinds;
  for (const char* k : {"DEF", "MUL", "SPH"}) {
    // The answer must be waiting in the session's input before the reader runs. Each pass reopens
    // the file and copies the result out, since the next pass reads into the same datamodule.
    s.feed(std::string(k) + "\n");
    std::fstream f(z->file("mol_02_STAT.FDEF"), std::ios::in);
    std::string coef;
    readdata_fdef(s.st(), f, "DEN", coef);
    const DataModule& d = s.st().datamodule;
    for (int i = 0; i < d.noall; ++i) kinds[k][d.observ[static_cast<size_t>(i)].hkl] = {d.observ[static_cast<size_t>(i)].fobs, d.observ[static_cast<size_t>(i)].fcal};
  }
  int compared = 0;
  double worst = 0.0;
  for (const auto& [h, def] : kinds["DEF"]) {
    const auto t = fcal.find(h);
    const auto c = part3.find(h);
    if (t == fcal.end() || c == part3.end()) continue;
    // An absolute floor plus a relative part: a total of 50 allows 0.002 + 0.01 = 0.012.
    const double tol = 2e-3 + 2e-4 * std::abs(t->second);
    // DEF + core and neutral valence = FCAL, and DEF = MUL + SPH.
    const double e = std::abs(def + c->second - t->second);
    worst = std::max(worst, e / tol);
    EXPECT_LT(e, tol) << h[0] << " " << h[1] << " " << h[2];
    // A reflection absent from MUL or SPH is inserted by operator[] as zero, so it counts as no
    // contribution.
    EXPECT_LT(std::abs(kinds["MUL"][h] + kinds["SPH"][h] - def), 1e-5 + 1e-6 * std::abs(def));
    ++compared;
  }
  // Unmatched reflections are skipped above, so this count keeps the test from passing on few or
  // no comparisons.
  EXPECT_GT(compared, 1000) << worst;
}

}  // namespace
}  // namespace vzerna::vztest
