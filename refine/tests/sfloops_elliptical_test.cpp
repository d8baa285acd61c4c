// Elliptical kappa sets in the reflection loops: a set whose tensor is
// kappa times the identity is the spherical set kappa in every calculated
// value and derivative, and an anisotropic set's valence factor is the
// Fourier transform of the valence density turned by the tensor (numpy,
// from the published wave functions).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "sfloops/atom_sum.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using sftest::LoopDir;
using sftest::model_text;
using sftest::ModelOptions;
using sftest::strong_anomalous;

using sftest::LoopCase;
using testing::replaced;

class SfloopsIsotropicTensor : public ::testing::TestWithParam<LoopCase> {};

// Set 2 (C1, up to the hexadecapoles, with Gram-Charlier terms) written
// once as kappa 1.02 and once as the tensor 1.02 I: the same calculated
// values, the same derivatives of every class, and the tensor's diagonal
// derivatives sum to the kappa derivative: dY/dkappa = -(dY/dM11 + dY/dM22
// + dY/dM33) / kappa^2 with M = I / kappa.
TEST_P(SfloopsIsotropicTensor, IsTheSphericalSetInEveryValueAndDerivative) {
  const LoopCase& ic = GetParam();
  ModelOptions o;
  o.centro = ic.centro;
  o.level = ic.level;
  o.anharmonic = true;
  const std::string plain = model_text(o);
  const std::string ell =
      ic.level ? replaced(plain, " 1.02 0.95 1.03", "E 1.02 1.02 1.02 0 0 0 0.95 1.03")
               : replaced(plain, " 1.02 0.95\n", "E 1.02 1.02 1.02 0.0 0.0 0.0 0.95\n");
  LoopDir ds, de;
  ASSERT_EQ(ds.model(plain), "");
  ASSERT_EQ(de.model(ell), "");
  ASSERT_EQ(de.st().params.KAPEL[1], 'E');
  for (LoopDir* d : {&ds, &de}) {
    strong_anomalous(d->st());
    d->st().options.NREFMODE = ic.refmode;
    d->reflection_sphere(3, 0.6f);
  }
  const int nobs = ds.st().data.nobs;
  ASSERT_EQ(de.st().data.nobs, nobs);
  // Calculated values.
  l_loof(ds.st());
  l_loof(de.st());
  std::vector<float> yobs;
  for (int i = 0; i < nobs; ++i) {
    const float a = ds.st().data.refl[static_cast<size_t>(i)].ycalc, b = de.st().data.refl[static_cast<size_t>(i)].ycalc;
    EXPECT_NEAR(a, b, 2e-6f * std::fabs(a) + 1e-6f) << "reflection " << i;
    yobs.push_back(a * (1.0f + 0.02f * static_cast<float>(i % 7 - 3)));
  }
  for (LoopDir* d : {&ds, &de})
    for (int i = 0; i < nobs; ++i) d->st().data.refl[static_cast<size_t>(i)].yobs = yobs[static_cast<size_t>(i)];

  // Derivatives: every class of C1 and O1, kappa' of set 2, the scale.
  const Indices& x = ds.st().indices;
  const int c1 = x.xyz[3], o1 = x.xyz[0], k2 = x.p_kappa1[1];
  std::vector<int> common = {o1,      o1 + 4,  o1 + 10, c1,      c1 + 1,  c1 + 3, c1 + 4, c1 + 10,
                             c1 + 11, c1 + 13, c1 + 22, c1 + 30, x.p_kappa2[1], x.scale[0], x.anhar[0], x.anhar[12]};
  std::vector<int> ps = common, pe = common;
  ps.push_back(k2);
  for (int c = 0; c < 3; ++c) pe.push_back(k2 + c);
  ds.select(ps);
  de.select(pe);
  for (LoopDir* d : {&ds, &de}) {
    d->st().loofmodule.keep_rows = true;
    if (ic.centro)
      loof_cent(d->st());
    else
      loof(d->st());
  }
  const ZernaState& a = ds.st();
  const ZernaState& b = de.st();
  ASSERT_EQ(a.loofmodule.kept_residuals.size(), static_cast<size_t>(nobs));
  ASSERT_EQ(b.loofmodule.kept_residuals.size(), static_cast<size_t>(nobs));
  const int na = a.refinement.NVAR, nb = b.refinement.NVAR;
  auto row = [](const ZernaState& s, int n, int r, int pos) {
    return s.loofmodule.kept_rows[static_cast<size_t>(r) * n + s.refinement.KIREF[static_cast<size_t>(pos - 1)] - 1];
  };
  auto compare = [&](const std::string& what, const std::function<float(int)>& fs, const std::function<float(int)>& fe) {
    float dmax = 0.0f;
    for (int r = 0; r < nobs; ++r) dmax = std::max(dmax, std::fabs(fs(r)));
    EXPECT_GT(dmax, 0.0f) << what;
    int bad = 0;
    for (int r = 0; r < nobs && bad < 3; ++r)
      if (std::fabs(fs(r) - fe(r)) > 2e-5f * dmax + 1e-7f) {
        ++bad;
        ADD_FAILURE() << what << " reflection " << r << ": spherical " << fs(r) << " tensor " << fe(r);
      }
  };
  for (int p : common)
    compare("position " + std::to_string(p), [&](int r) { return row(a, na, r, p); },
            [&](int r) { return row(b, nb, r, p); });
  const float kappa = 1.02f;
  compare("kappa from the tensor diagonal", [&](int r) { return row(a, na, r, k2); },
          [&](int r) { return -(row(b, nb, r, k2) + row(b, nb, r, k2 + 1) + row(b, nb, r, k2 + 2)) / (kappa * kappa); });
  // The residuals, and so the agreement, are the same (unit weights).
  for (int r = 0; r < nobs; ++r)
    EXPECT_NEAR(a.loofmodule.kept_residuals[static_cast<size_t>(r)], b.loofmodule.kept_residuals[static_cast<size_t>(r)],
                4e-6f * std::fabs(a.data.refl[static_cast<size_t>(r)].ycalc) + 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Loops, SfloopsIsotropicTensor, ::testing::ValuesIn(sftest::kLoopCases), sftest::loop_case_name);

// The structure-factor components of the deformation maps (spherical,
// multipolar and independent-atom parts of generated reflections) do not
// see the difference either.
TEST(SfloopsIsotropicTensorComponents, DeformationComponentsAreTheSphericalSets) {
  ModelOptions o;
  const std::string plain = model_text(o);
  const std::string ell = replaced(plain, " 1.02 0.95\n", "E 1.02 1.02 1.02 0.0 0.0 0.0 0.95\n");
  std::vector<GenRefl> out[2];
  int k = 0;
  for (const std::string* text : {&plain, &ell}) {
    LoopDir d;
    ASSERT_EQ(d.model(*text), "");
    Data& data = d.st().data;
    for (int h = -2; h <= 2; ++h)
      for (int l = 0; l <= 3; ++l) {
        GenRefl g;
        g.gen_h = h;
        g.gen_k = 1;
        g.gen_l = l;
        g.gen_sint = refl::sint_of(d.st().cellmodule, static_cast<float>(h), 1.0f, static_cast<float>(l));
        data.gen_refl.push_back(g);
      }
    data.ngen = static_cast<int32_t>(data.gen_refl.size());
    l_loof_fdef(d.st(), 0);
    out[k++] = data.gen_refl;
  }
  ASSERT_EQ(out[0].size(), out[1].size());
  for (size_t i = 0; i < out[0].size(); ++i) {
    const GenRefl &a = out[0][i], &b = out[1][i];
    for (auto f : {&GenRefl::gen_a1, &GenRefl::gen_b1, &GenRefl::gen_a2, &GenRefl::gen_b2, &GenRefl::gen_a3,
                   &GenRefl::gen_b3})
      EXPECT_NEAR(a.*f, b.*f, 2e-5f * (std::fabs(a.gen_a3) + std::fabs(a.gen_b3)) + 1e-6f) << i;
  }
}

// One carbon atom of an elliptical set in P 21 with a monoclinic cell: the
// valence part of its structure factor (the difference of Pval 4.2 and
// Pval 0) against the Fourier transform, by quadrature in real space, of
// the density det(K) Pval rho(|A K x|), rho the 2s2 2p2 density of the
// wave functions of WAVEF, summed over the two operators with their
// phases; and the same for the copy of the atom in the calculated-values
// pass of the program, with a spherical oxygen beside it.
TEST(SfloopsEllipticalTransform, ValenceFactorIsTheTransformOfTheTurnedDensity) {
  const std::string text =
      "CELL 6.30 7.10 5.90 90.0 104.0 90.0 0.71073\nSYMM 2 P\n X, Y, Z\n -X, 1/2+Y, -Z\n"
      "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\n"
      "KAPPA 2\nE 1.12 0.91 1.03 0.06 -0.04 0.08 1.0\n 1.0 1.0\n"
      "ATOMS 2\n"
      "ATOM 1 C1 MOL 1 0.13 0.27 0.38 1.0 1 C\nZX 2 2 MON K1 V0 M0 Q0\nUISO 0.0\n4.2 0.0\n"
      "ATOM 2 O1 MOL 1 0.41 0.09 0.22 1.0 1 O\nZX 1 1 MON K2 V0 M0 Q0\nUISO 0.01\n6.0 0.0\n"
      "STOP\n";
  LoopDir d;
  ASSERT_EQ(d.model(text), "");
  ZernaState& st = d.st();
  std::vector<std::array<int, 3>> hkl;
  for (int h = -3; h <= 3; ++h)
    for (int k = -3; k <= 3; ++k)
      for (int l = 0; l <= 3; ++l) {
        if ((h == 0 && k == 0 && l == 0) || (h * 7 + k * 3 + l * 5) % 4 != 0) continue;
        if (refl::sint_of(st.cellmodule, static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)) < 0.55f)
          hkl.push_back({h, k, l});
      }
  d.reflections(hkl);
  const int n = st.data.nobs;
  ASSERT_GT(n, 30);

  sf::Model m;
  sf::BuildRules rules;
  sf::build_model(st, rules, m);
  ASSERT_TRUE(m.atom[0].ell);
  ASSERT_FALSE(m.atom[1].ell);
  sf::ReflBlock b;
  sf::RadialBlock rad;
  rad.size_for(m);
  sf::AtomTerms t;
  sf::Switches sw;
  std::vector<double> fa(static_cast<size_t>(n)), fb(static_cast<size_t>(n));
  const float pval = m.atom[0].pval;
  ASSERT_FLOAT_EQ(pval, 4.2f);
  for (int r0 = 0; r0 < n; r0 += sf::kLanes) {
    const int nb = std::min(sf::kLanes, n - r0);
    sf::block_of(m, st.scafacts, st.data.refl.data() + r0, nb, false, b, &rad);
    double A[2][sf::kLanes], B[2][sf::kLanes];
    for (int pass = 0; pass < 2; ++pass) {
      m.atom[0].pval = pass == 0 ? pval : 0.0f;
      sf::BlockSums sums;
      sf::atom_terms(m.atom[0], rad, b.s2, 1.0f, true, 1.0f, t);
      sf::atom_block<false, false, false>(m, 0, b, t, sw, sums, nullptr, 1.0f);
      for (int i = 0; i < nb; ++i) {
        A[pass][i] = sums.A[i];
        B[pass][i] = sums.B[i];
      }
    }
    for (int i = 0; i < nb; ++i) {
      fa[static_cast<size_t>(r0 + i)] = A[0][i] - A[1][i];
      fb[static_cast<size_t>(r0 + i)] = B[0][i] - B[1][i];
    }
  }
  m.atom[0].pval = pval;

  std::ostringstream py;
  py << "import numpy as np\nfrom math import factorial, sqrt, pi\n"
        "bohr = 1.0 / 1.8897161\n"
        "def shells(path, name):\n"
        "    lines = [l for l in open(path) if not l.startswith('!')]\n"
        "    out = {}\n"
        "    i = 0\n"
        "    while i < len(lines):\n"
        "        w = lines[i].split()\n"
        "        if len(w) == 3 and w[0] == 'ATOM' and w[1] == name:\n"
        "            l, nsto, nao = map(int, lines[i + 1].split())\n"
        "            rows = [lines[i + 2 + j].split() for j in range(nsto)]\n"
        "            out[l] = [(int(r[0]), float(r[1]), [float(c) for c in r[2:2 + nao]]) for r in rows]\n"
        "            i += 2 + nsto\n"
        "        else:\n"
        "            i += 1\n"
        "    return out\n"
        "sh = shells('"
     << ZERNA_DATA_DIR
     << "/WAVEF', 'C')\n"
        "def orbital(l, k, r):\n"
        "    s = 0.0\n"
        "    for n, z, c in sh[l]:\n"
        "        s = s + c[k] * (2 * z) ** (n + 0.5) / sqrt(factorial(2 * n)) * r ** (n - 1) * np.exp(-z * r)\n"
        "    return s\n"
        "def rho(d):\n"
        "    r = d / bohr\n"
        "    return (2 * orbital(0, 1, r) ** 2 + 2 * orbital(1, 0, r) ** 2) / (4 * pi * 4) / bohr ** 3\n"
        "a, b, c, beta = 6.30, 7.10, 5.90, np.radians(104.0)\n"
        "A = np.array([[a, 0, c * np.cos(beta)], [0, b, 0], [0, 0, c * np.sin(beta)]])\n"
        "K = np.array([[1.12, 0.06, -0.04], [0.06, 0.91, 0.08], [-0.04, 0.08, 1.03]])\n"
        "B = A @ K @ np.linalg.inv(A)\n"
        "x0 = np.array([0.13, 0.27, 0.38])\n"
        "ops = [(np.eye(3), np.zeros(3)), (np.diag([-1.0, 1.0, -1.0]), np.array([0.0, 0.5, 0.0]))]\n"
        "# Quadrature about the atom: Gauss-Legendre in three radial pieces, in\n"
        "# cos(theta), and the trapezoid rule in phi.\n"
        "rs, wr = [], []\n"
        "for lo, hi in ((0.0, 0.4), (0.4, 1.6), (1.6, 5.0), (5.0, 12.0)):\n"
        "    x, w = np.polynomial.legendre.leggauss(24)\n"
        "    rs.append(lo + (hi - lo) * (x + 1) / 2)\n"
        "    wr.append(w * (hi - lo) / 2)\n"
        "rs, wr = np.concatenate(rs), np.concatenate(wr)\n"
        "ct, wt = np.polynomial.legendre.leggauss(24)\n"
        "ph = np.arange(48) * 2 * pi / 48\n"
        "st = np.sqrt(1 - ct ** 2)\n"
        "u = np.stack([np.outer(st, np.cos(ph)), np.outer(st, np.sin(ph)), np.outer(ct, np.ones(48))], -1).reshape(-1, 3)\n"
        "wu = np.repeat(wt, 48) * 2 * pi / 48\n"
        "stretch = np.linalg.norm(u @ B.T, axis=1)\n"
        "dens = np.linalg.det(K) * 4.2 * rho(np.outer(rs, stretch)) * np.outer(wr * rs ** 2, wu)\n"
        "print('norm %.8f' % dens.sum())\n"
        "pts = np.einsum('r,uk->ruk', rs, u)\n"
        "frac = np.einsum('ij,ruj->rui', np.linalg.inv(A), pts)\n"
        "for h in [";
  for (const Reflection& r : st.data.refl)
    py << "(" << static_cast<int>(r.h) << "," << static_cast<int>(r.k) << "," << static_cast<int>(r.l) << "),";
  py << "]:\n"
        "    h = np.array(h, float)\n"
        "    F = 0j\n"
        "    for R, tr in ops:\n"
        "        hp = R.T @ h\n"
        "        F += np.exp(2j * pi * h @ (R @ x0 + tr)) * (dens * np.exp(2j * pi * (frac @ hp))).sum()\n"
        "    print('%.8f %.8f' % (F.real, F.imag))\n";
  const std::string out = sftest::run_python(py.str(), d.dir());
  std::istringstream in(out);
  std::string word;
  double norm = 0.0;
  ASSERT_TRUE(in >> word >> norm) << out.substr(0, 600);
  EXPECT_NEAR(norm, 4.2, 1e-4) << "the quadrature holds Pval";
  double fmax = 0.0;
  for (int i = 0; i < n; ++i) fmax = std::max(fmax, std::hypot(fa[static_cast<size_t>(i)], fb[static_cast<size_t>(i)]));
  EXPECT_GT(fmax, 3.0);
  for (int i = 0; i < n; ++i) {
    double re = 0.0, im = 0.0;
    ASSERT_TRUE(in >> re >> im) << out.substr(0, 600);
    const Reflection& r = st.data.refl[static_cast<size_t>(i)];
    // The tabulated factor is interpolated by parabolas on steps of 0.05
    // in s, which costs up to 0.3 % where it falls fastest.
    EXPECT_NEAR(fa[static_cast<size_t>(i)], re, 5e-3 * fmax) << r.h << " " << r.k << " " << r.l;
    EXPECT_NEAR(fb[static_cast<size_t>(i)], im, 5e-3 * fmax) << r.h << " " << r.k << " " << r.l;
  }
}

}  // namespace
}  // namespace zerna
