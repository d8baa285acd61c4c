// One density in both programs: the Fourier transform of VZerna's density
// of one atom, by radial Gauss-Legendre quadrature times a Lebedev grid,
// equals that atom's scattering computed by the refinement program's own
// scattering routines (same model file, same atomic table, its local
// frames), core, valence, P00 and every multipole order, every axes kind,
// LEVEL kappa' sets and a copy by a rotoinversion. The refinement
// program's radial terms are taken exactly (its Slater transforms at any
// scattering vector, its tabulated wave-function transforms on their own
// grid points), so that nothing is interpolated.
#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <sstream>

#include "grid_fixture.h"
#include "properties/core/angles.h"
#include "localaxes/local_frames.h"
#include "properties/density/density.h"
#include "properties/density/density_model.h"
#include "properties/model/library.h"
#include "scattering/deformation.h"
#include "scattering/radial_functions.h"
#include "scattering/scafacts.h"
#include "sfloops/pass_model.h"
#include "sfloops_fixture.h"
#include "cross_fixture.h"
#include "lebedev_grid.h"

namespace vzerna::vztest {
namespace {

using cplx = std::complex<double>;

// ---- quadrature -----------------------------------------------------------------

struct Quadrature {
  std::vector<Vec3> p;
  std::vector<double> w;
};

// Points and weights of a ball of 7.5 A: radial Gauss-Legendre on
// segments, a Lebedev grid of n points on every shell (3074 points, exact
// to degree 95, for the diffuse spherical densities; 1730, degree 71, for
// the compact multipole functions).
const Quadrature& ball(int n) {
  static std::map<int, Quadrature> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  const Quadrature q = [n] {
    Quadrature b;
    const auto leb = lebedev(n);
    std::vector<double> gx, gw;
    gauss_legendre(16, gx, gw);
    const double edges[] = {0, 0.05, 0.15, 0.3, 0.5, 0.8, 1.2, 1.8, 2.6, 3.6, 5.0, 7.5};
    for (size_t s = 0; s + 1 < std::size(edges); ++s) {
      const double a = edges[s], c = edges[s + 1];
      for (size_t i = 0; i < gx.size(); ++i) {
        const double r = 0.5 * (c - a) * gx[i] + 0.5 * (c + a);
        const double wr = 0.5 * (c - a) * gw[i] * r * r * 4.0 * 3.141592653589793;
        for (const auto& [u, wu] : leb) {
          b.p.push_back({r * u[0], r * u[1], r * u[2]});
          b.w.push_back(wr * wu);
        }
      }
    }
    return b;
  }();
  return cache.emplace(n, q).first->second;
}

// Scattering vectors: six directions, magnitudes 0.1 q scale (so that the
// tabulated functions are read on their own grid points), the six of a
// direction in a row.
constexpr int kSteps[6] = {1, 3, 6, 10, 15, 20};
std::vector<Vec3> vectors(double scale) {
  const Vec3 dirs[] = {{1, 2, 3}, {-2, 1, 0.5}, {0.3, -1, 2}, {1, -1, -1}, {2, 0.5, -1.5}, {-0.7, -0.4, 1.1}};
  std::vector<Vec3> H;
  for (const Vec3& d : dirs) {
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int q : kSteps) {
      const double m = 0.1 * q * scale;
      H.push_back({d[0] / n * m, d[1] / n * m, d[2] / n * m});
    }
  }
  return H;
}

// ---- VZerna ---------------------------------------------------------------------

struct VSide {
  Session s;
  VSide(const std::string& model, const std::string& table) {
    load_model(s, model);
    s.st().filemodule.tablfil = table;
    s.st().filemodule.wavefil = data_file("WAVEF");
    set_library(s.st());
  }
  // The one copy of atom a (1-based) by the fractional operator (R, t).
  AtomContrib copy(int a, const Mat3& R = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, const Vec3& t = {0, 0, 0}) {
    const Molecule& m = s.st().params.dens_molecul;
    const AtomType& at = m.atom[static_cast<size_t>(a - 1)];
    AtomContrib e;
    Vec3 f = mat_vec(R, at.xyz);
    for (int k = 0; k < 3; ++k) f[k] += t[k];
    e.atomuv = mat_vec(m.fract2orth, f);
    e.id_nsym = 1;
    e.id_rot = R;
    e.id_trans = t;
    e.id_nato = a;
    e.id_nchem = at.nsf;
    e.id_nchem_val = valence_species(m, a);
    return e;
  }
  // Density values of one copy for a density type on the ball around it.
  std::vector<double> sample(const AtomContrib& e, const std::string& type, int nleb) {
    s.st().calcul_option.denstype = type;
    density_setup(s.st(), {e}, 1);
    const DensityModel& dm = s.st().densitymodule.model;
    const Quadrature& q = ball(nleb);
    std::vector<double> v(q.p.size());
    for (size_t i = 0; i < q.p.size(); ++i)
      v[i] = eval_density_value(dm, {e.atomuv[0] + q.p[i][0], e.atomuv[1] + q.p[i][1], e.atomuv[2] + q.p[i][2]});
    return v;
  }
};

// The sum over the ball of w rho exp(2 pi i H.r) for the vectors of
// vectors(): along one direction the phase factors of the six magnitudes
// are powers of the first, so one cosine and sine per point and direction
// do (the powers lose some 20 ulps, far below the comparison's tolerance).
std::vector<cplx> transform(const std::vector<double>& rho, const std::vector<Vec3>& H, int nleb) {
  static_assert(kSteps[0] == 1 && kSteps[1] == 3 && kSteps[2] == 6 && kSteps[3] == 10 && kSteps[4] == 15 &&
                kSteps[5] == 20, "the powers below");
  struct Z {
    double re, im;
    Z operator*(const Z& o) const { return {re * o.re - im * o.im, re * o.im + im * o.re}; }
  };
  const Quadrature& q = ball(nleb);
  std::vector<cplx> F(H.size());
  for (size_t g = 0; g + 6 <= H.size(); g += 6) {
    const double k0 = 2 * 3.141592653589793 * H[g][0], k1 = 2 * 3.141592653589793 * H[g][1],
                 k2 = 2 * 3.141592653589793 * H[g][2];
    double re[6] = {}, im[6] = {};
    for (size_t i = 0; i < rho.size(); ++i) {
      if (rho[i] == 0.0) continue;
      const double ph = k0 * q.p[i][0] + k1 * q.p[i][1] + k2 * q.p[i][2];
      const double f = q.w[i] * rho[i];
      const Z z1{std::cos(ph), std::sin(ph)}, z2 = z1 * z1, z3 = z2 * z1, z6 = z3 * z3, z10 = z6 * z3 * z1;
      const Z z[6] = {z1, z3, z6, z10, z10 * z3 * z2, z10 * z10};
      for (int j = 0; j < 6; ++j) {
        re[j] += f * z[j].re;
        im[j] += f * z[j].im;
      }
    }
    for (int j = 0; j < 6; ++j) F[g + static_cast<size_t>(j)] = {re[j], im[j]};
  }
  return F;
}

// ---- the refinement program ------------------------------------------------------

struct ZSide {
  zerna::sftest::LoopDir z;
  zerna::sf::Model m;
  explicit ZSide(const std::string& model, const std::string& table) {
    z.write("model.par", model);
    const std::string err = zerna::testsupport::fatal_message([&] {
      zerna::file_para(z.st(), "model.par");
      z.st().runfiles.TABLFILE = table;
      z.st().runfiles.WAVEFILE = data_file("WAVEF");
      z.st().runfiles.ANOMFILE = data_file("asf_Kissel.dat");
      zerna::readtab(z.st());
      zerna::coordsys_zerna(z.st());
    });
    EXPECT_EQ(err, "");
    zerna::sf::build_model(z.st(), {}, m);
  }
};

enum class Part { core, valence, p00, order };

// Scattering of atom a (0-based) about its own centre at the Cartesian
// vector H (1/A), the copy's index transform S = R^T applied, for one part
// (order l for Part::order; l = 0 there sums orders 1 to 5).
cplx zerna_part(ZSide& zs, const Mat3& F, int a, Part part, int l, const Vec3& H, const Mat3& R) {
  const zerna::sf::Model& m = zs.m;
  const zerna::ScaFacts& sf = zs.z.st().scafacts;
  const zerna::sf::Atom& at = m.atom[static_cast<size_t>(a)];
  // h = F^T H, then hr = R^T h.
  Vec3 h{}, hr{};
  for (int i = 0; i < 3; ++i) h[i] = F[0][i] * H[0] + F[1][i] * H[1] + F[2][i] * H[2];
  for (int i = 0; i < 3; ++i) hr[i] = R[0][i] * h[0] + R[1][i] * h[1] + R[2][i] * h[2];
  const double Hn = std::sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2]);
  const double s = 0.5 * Hn;
  const float* P = &m.pop[static_cast<size_t>(a) * 37];
  const double w = at.occ / at.mult;
  if (part == Part::core) return w * zerna::radial_interp(sf.core_row(at.type), static_cast<float>(20 * s + 1));
  const int q = at.kset;
  const int tv = m.set_type[static_cast<size_t>(q)];
  auto kprime = [&](int lev) {
    int k = m.level_mode ? lev - 3 : 0;
    if (k >= m.nkp) k = m.nkp - 1;
    return static_cast<double>(m.kprime[static_cast<size_t>(q) * m.nkp + k]);
  };
  // Exact radial factor of table row r (1 P00, 2.. orders) at s / kappa'.
  auto radial = [&](int row, int lorder, double kp) {
    const int n = sf.nxr[static_cast<size_t>(tv) * 7 + row];
    double v;
    if (n >= 0)
      v = zerna::gint(n + 2, lorder, static_cast<float>(sf.zeta[static_cast<size_t>(tv) * 7 + row] * 1.8897268),
                      static_cast<float>(2 * 3.141592653589793 * Hn / kp));
    else
      v = zerna::radial_interp(sf.fz_row(tv, row), static_cast<float>(20 * s / kp + 1));
    return v / std::pow(kp, lorder);
  };
  if (part == Part::valence)
    return P[0] * zerna::radial_interp(sf.fz_row(tv, 0), static_cast<float>(20 * s / m.kappa[static_cast<size_t>(q)] + 1));
  if (part == Part::p00) return P[1] * radial(1, 0, kprime(3));
  float Pl[37] = {};
  float Rl[8] = {}, Kd[8] = {};
  for (int lo = 1; lo <= 5; ++lo) {
    if (l != 0 && lo != l) continue;
    for (int j = lo * lo + 1; j < (lo + 1) * (lo + 1) + 1; ++j) Pl[j] = P[j];
    Rl[lo + 2] = static_cast<float>(radial(lo + 1, lo, kprime(lo + 3)));
  }
  float M[9];
  const float* ax = &m.axes[static_cast<size_t>(a) * 9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[j * 3 + i] = ax[3 * i + j];
  const float v[3] = {static_cast<float>(hr[0]), static_cast<float>(hr[1]), static_cast<float>(hr[2])};
  zerna::DeformArgs d;
  d.L = std::min(at.L, 8);
  d.P = Pl;
  d.M = M;
  d.v = v;
  d.R = Rl;
  d.Kd = Kd;
  d.angular = m.angular.data();
  d.level_mode = m.level_mode;
  d.nkp = m.nkp;
  zerna::DeformOut o;
  float Kpr[7], Kpi[7];
  zerna::fcalc_deformation(d, o, Kpr, Kpi);
  return {o.Dr, o.Di};
}

// ---- one comparison ------------------------------------------------------------------

struct Compare {
  double maxF = 0.0, maxD = 0.0;
  std::string worst;
};

Compare compare(const std::vector<cplx>& FV, ZSide& zs, const Mat3& F, int a, Part part, int l,
                const std::vector<Vec3>& H, const Mat3& R) {
  Compare c;
  for (size_t i = 0; i < H.size(); ++i) {
    const cplx FZ = zerna_part(zs, F, a, part, l, H[i], R);
    c.maxF = std::max(c.maxF, std::abs(FZ));
    const double d = std::abs(FV[i] - FZ);
    if (d > c.maxD) {
      c.maxD = d;
      std::ostringstream o;
      o << "H=(" << H[i][0] << "," << H[i][1] << "," << H[i][2] << ") VZerna " << FV[i] << " Zerna " << FZ;
      c.worst = o.str();
    }
  }
  return c;
}

const char* kOrderType[6] = {"MUL", "DIP", "QUA", "OCT", "HEX", "32P"};

// The parts of atom a of a model (1-based) by both programs.
void check_atom(VSide& vs, ZSide& zs, int a, const std::vector<std::pair<Part, int>>& parts, const std::string& what,
                const Mat3& R = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, const Vec3& t = {0, 0, 0}) {
  const Molecule& mol = vs.s.st().params.dens_molecul;
  const AtomType& at = mol.atom[static_cast<size_t>(a - 1)];
  const AtomContrib e = vs.copy(a, R, t);
  const KappaType& ks = mol.kappa[static_cast<size_t>(std::max(at.nfk, 1) - 1)];
  for (const auto& [part, l] : parts) {
    std::vector<double> rho;
    double scale = 1.0;
    const int nleb = part == Part::order ? 1730 : 3074;
    if (part == Part::core) {
      rho = vs.sample(e, "COR", nleb);
    } else if (part == Part::valence) {
      rho = vs.sample(e, "VAL", nleb);
      const auto p00 = vs.sample(e, "P00", nleb), mul = vs.sample(e, "MUL", nleb);
      for (size_t i = 0; i < rho.size(); ++i) rho[i] -= p00[i] + mul[i];
      scale = ks.kap1;
    } else if (part == Part::p00) {
      rho = vs.sample(e, "P00", nleb);
      scale = ks.kap2[0];
    } else {
      rho = vs.sample(e, kOrderType[l], nleb);
    }
    const std::vector<Vec3> H = vectors(scale);
    const Compare c = compare(transform(rho, H, nleb), zs, mol.fract2orth, a - 1, part, l, H, R);
    const std::string label = what + " atom " + at.atom + " part " + std::to_string(static_cast<int>(part)) +
                              " order " + std::to_string(l);
    EXPECT_GT(c.maxF, 1e-3) << label;
    EXPECT_LE(c.maxD, 1e-4 * c.maxF) << label << ": " << c.worst << " max|F| " << c.maxF;
  }
}

std::string table() { return data_file("zerna.tab"); }

// ---- the cases -----------------------------------------------------------------------

TEST(DensityTransform, RefinedAlanineAtoms) {
  const std::string model = refined_alanine();
  ASSERT_FALSE(model.empty());
  VSide vs(model, table());
  ZSide zs(model, table());
  const std::vector<std::pair<Part, int>> parts = {{Part::core, 0},  {Part::valence, 0}, {Part::order, 1},
                                                   {Part::order, 2}, {Part::order, 3},   {Part::order, 4}};
  for (int a : {1, 3, 7}) check_atom(vs, zs, a, parts, "refined L-alanine");
}

// A monoclinic cell (beta = 100) in P 1 21 1: atom 1 is the multipolar
// atom, atoms 2 to 4 and the dummy its axis atoms.
std::string monoclinic(const std::string& axes, const std::string& level, const std::string& pops,
                       const std::string& kappa = "KAPPA 1\n 0.98 1.05\n") {
  return "CELL 7.1 8.3 9.2 90.0 100.0 90.0 0.71073\nSYMM 2 P\n X,Y,Z\n -X,Y+1/2,-Z\nSCALE 1 1.0\nFMULT 1.0\n"
         "BOVER 0.0 ISO\n" + kappa +
         "DUMMY 1\nDUMY 0.40 0.35 0.20 DQ1\nATOMS 4\n" +
         atom_block(1, "O1", 1, "0.300 0.250 0.350", "O", axes + " " + level + " K1", pops) +
         atom_block(2, "C1", 1, "0.420 0.310 0.410", "C", "ZX O1 C2 MON K1") +
         atom_block(3, "C2", 1, "0.250 0.380 0.280", "C", "ZX O1 C1 MON K1") +
         atom_block(4, "C3", 1, "0.220 0.180 0.470", "C", "ZX O1 C1 MON K1");
}

// Population lines of a 32-pole atom with function k (0..34: dipoles,
// quadrupoles ... 32-poles) set to 1 and Pval 6.
std::string single_function(int k) {
  std::vector<double> v(37, 0.0);
  v[0] = 6.0;
  v[static_cast<size_t>(k + 2)] = 1.0;
  std::string out;
  const int cut[5] = {10, 17, 26, 37, 37};
  int from = 0;
  for (int c : cut) {
    if (c == from) continue;
    for (int i = from; i < c; ++i) out += (i > from ? " " : "") + std::to_string(v[static_cast<size_t>(i)]);
    out += "\n";
    from = c;
  }
  out.pop_back();
  return out;
}

const std::string kHexPops =
    "6.1 0.0 0.05 -0.08 0.11 0.07 -0.06 0.09 0.04 -0.12\n0.03 -0.05 0.08 0.06 -0.04 0.09 -0.07\n"
    "0.05 -0.03 0.07 0.02 -0.06 0.04 0.08 -0.02 0.03";

TEST(DensityTransform, EachMultipoleFunctionAlone) {
  for (int k = 0; k < 35; ++k) {
    const int l = k < 3 ? 1 : k < 8 ? 2 : k < 15 ? 3 : k < 24 ? 4 : 5;
    const std::string model = monoclinic("ZX C1 C2", "32P", single_function(k));
    VSide vs(model, table());
    ZSide zs(model, table());
    check_atom(vs, zs, 1, {{Part::order, l}}, "function " + std::to_string(k + 1));
  }
}

TEST(DensityTransform, P00FromSlaterAndWaveFunctions) {
  const std::string model = monoclinic("ZX C1 C2", "MON", "4.1 0.4", "KAPPA 1\n 0.97 1.10\n");
  const std::string atom_c = model.substr(0, model.find("ATOM 1")) + "ATOMS 2\n";
  std::string m = model;
  // The multipolar atom is a carbon here: its table lines decide.
  m.replace(m.find("1.0 1 O\n"), 8, "1.0 1 C\n");
  for (bool wave : {false, true}) {
    TempDir d;
    std::string tab = slurp(table());
    if (wave) {
      const size_t c = tab.find("\nCHEM C\n");
      const size_t mono = tab.find("MONO 0.0 SLAT 2 3.000", c);
      tab.replace(mono, 21, "MONO 0.0 WAVE 2s2 2p2");
    }
    d.write("zerna.tab", tab);
    VSide vs(m, d.file("zerna.tab"));
    ZSide zs(m, d.file("zerna.tab"));
    check_atom(vs, zs, 1, {{Part::p00, 0}, {Part::valence, 0}}, wave ? "MONO WAVE" : "MONO SLAT");
  }
}

TEST(DensityTransform, LevelKappaPrimes) {
  std::string pops = kHexPops + "\n0.04 -0.02 0.05 0.01 -0.03 0.02 0.06 -0.01 0.02 0.03 -0.04";
  pops.replace(0, 7, "6.1 0.3");
  const std::string model =
      monoclinic("ZX C1 C2", "32P", pops, "KAPPA 1 LEVEL\n 0.97 0.90 0.95 1.00 1.05 1.10 1.15 1.20\n");
  VSide vs(model, table());
  ZSide zs(model, table());
  check_atom(vs, zs, 1,
             {{Part::valence, 0}, {Part::p00, 0}, {Part::order, 1}, {Part::order, 2}, {Part::order, 3},
              {Part::order, 4}, {Part::order, 5}},
             "LEVEL");
}

TEST(DensityTransform, EveryAxesKind) {
  const char* kinds[] = {"ZX C1 C2",     "XY C1 C2",      "YZ C1 C2",      "XZ C1 C2",  "bXY C1 C2",
                         "mYZ C1 C2",    "nZX C1 C2",     "iZX C1 C2",     "-XY C1 C2", "3ZX C1 C2 C3",
                         "3ZB C1 C2 C3", "3BZ C1 C2 C3",  "ZX -C1 C2",     "ZX C1 DQ1", "ZX C1 C2_SYM55502"};
  for (const char* axes : kinds) {
    const std::string model = monoclinic(axes, "HEX", kHexPops);
    VSide vs(model, table());
    ZSide zs(model, table());
    check_atom(vs, zs, 1, {{Part::order, 0}}, axes);
  }
  // A dipole atom without its second axis atom takes the substitute.
  const std::string model = monoclinic("ZX C1 0", "DIP", "6.1 0.0 0.07 -0.05 0.09");
  VSide vs(model, table());
  ZSide zs(model, table());
  check_atom(vs, zs, 1, {{Part::order, 1}}, "DIP without second axis atom");
}

TEST(DensityTransform, CopyByTheFourfoldRotoinversion) {
  const std::string urea = R"(CELL 5.5780 5.5780 4.6860 90.0 90.0 90.0 0.5996
SYMM 8 P
 X, Y, Z
 -X, -Y, Z
 Y, -X, -Z
 -Y, X, -Z
 1/2-X, 1/2+Y, -Z
 1/2+X, 1/2-Y, -Z
 1/2-Y, 1/2-X, Z
 1/2+Y, 1/2+X, Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 1.00 1.00
 0.98 0.95
DUMMY 0
ATOMS 3
ATOM 1 O UREA 1 0.000000 0.500000 0.59672 1.0 4 O
ZX C N HEX K1
UISO 0.02
6.0 0.0 0.0 0.0 0.1 0.02 0.0 0.0 0.0 0.03
0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.01
ATOM 2 N UREA 1 0.14465 0.64465 0.17896 1.0 2 N
ZX C O HEX K2
UISO 0.02
5.0 0.0 0.06 -0.04 0.1 0.02 0.03 -0.05 0.04 0.03
0.02 -0.03 0.04 0.05 -0.02 0.01 0.03
0.01 0.02 -0.03 0.02 0.01 -0.02 0.03 0.01 0.02
ATOM 3 C UREA 1 0.000000 0.500000 0.32823 1.0 4 C
ZX O N HEX K1
UISO 0.02
4.0 0.0 0.0 0.0 0.1 0.02 0.0 0.0 0.0 0.03
0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
)";
  VSide vs(urea, table());
  ZSide zs(urea, table());
  const Mat3 R{{{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}};
  check_atom(vs, zs, 2, {{Part::order, 0}}, "N under Y,-X,-Z", R, {0, 0, 0});
}

// The valence shell of an elliptical kappa set: VZerna's density |det K|
// rho(|A K x|) of a copy by (R, t), transformed, against the refinement
// program's valence factor at s = 1/2 sqrt(h'.KRK.h'), h' = R^T h. The
// vectors are chosen so that s falls on the table's own points.
TEST(DensityTransform, EllipticalValenceShell) {
  const std::string model =
      monoclinic("ZX C1 C2", "MON", "4.3 0.0", "KAPPA 1\nE 1.07 0.94 1.02 0.04 -0.05 0.03 1.05\n");
  VSide vs(model, table());
  ZSide zs(model, table());
  const Molecule& mol = vs.s.st().params.dens_molecul;
  ASSERT_TRUE(mol.kappa[0].ell);
  const zerna::sf::Model& m = zs.m;
  ASSERT_TRUE(m.atom[0].ell);
  const zerna::ScaFacts& sf = zs.z.st().scafacts;
  const int tv = m.set_type[0];
  const float* eq = &m.ell_q[0];
  const Mat3& F = mol.fract2orth;
  Mat3 Mi{};
  inverse_matrice3_3(vs.s.st(), kappa_tensor(mol.kappa[0]), Mi);
  const Mat3 Rs[3] = {Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, Mat3{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
                      Mat3{{{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}}};
  const Vec3 ts[3] = {{0, 0, 0}, {0, 0.5, 0}, {0, 0, 0}};
  for (int c = 0; c < 3; ++c) {
    const Mat3& R = Rs[c];
    // s = 1/2 |W H| with W = F^-T K^-1 R^T F^T.
    Mat3 Ft{}, Rt{}, Fit{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        Ft[i][j] = F[j][i];
        Rt[i][j] = R[j][i];
        Fit[i][j] = mol.orth2fract[j][i];
      }
    const Mat3 W = mat_mul(mat_mul(mat_mul(Fit, Mi), Rt), Ft);
    Mat3 Wi{};
    inverse_matrice3_3(vs.s.st(), W, Wi);
    std::vector<Vec3> H;
    for (const Vec3& k : vectors(1.0)) H.push_back(mat_vec(Wi, k));
    const AtomContrib e = vs.copy(1, R, ts[c]);
    const std::vector<cplx> FV = transform(vs.sample(e, "VAL", 3074), H, 3074);
    double maxF = 0.0, maxD = 0.0;
    for (size_t i = 0; i < H.size(); ++i) {
      Vec3 h{}, hr{};
      for (int a = 0; a < 3; ++a) h[a] = F[0][a] * H[i][0] + F[1][a] * H[i][1] + F[2][a] * H[i][2];
      for (int a = 0; a < 3; ++a) hr[a] = R[0][a] * h[0] + R[1][a] * h[1] + R[2][a] * h[2];
      const double s2 = 0.25 * (eq[0] * hr[0] * hr[0] + eq[1] * hr[1] * hr[1] + eq[2] * hr[2] * hr[2] +
                                eq[3] * hr[0] * hr[1] + eq[4] * hr[0] * hr[2] + eq[5] * hr[1] * hr[2]);
      const double FZ = m.pop[0] * zerna::radial_interp(sf.fz_row(tv, 0), static_cast<float>(20 * std::sqrt(s2) + 1));
      maxF = std::max(maxF, std::fabs(FZ));
      maxD = std::max(maxD, std::abs(FV[i] - cplx(FZ, 0.0)));
    }
    EXPECT_GT(maxF, 1.0) << "copy " << c;
    EXPECT_LE(maxD, 1e-4 * maxF) << "copy " << c;
  }
}

}  // namespace
}  // namespace vzerna::vztest
