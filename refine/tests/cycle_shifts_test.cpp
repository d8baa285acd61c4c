// Shifts, damping and standard uncertainties of one cycle on small synthetic
// normal systems whose least-squares solution numpy computes independently;
// the electroneutrality projection; the shift statistics; the reporting
// scale of the Gram-Charlier terms; the class corrections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_threads.h"
#include "cycle/cycle.h"
#include "cycle/dense_spd.h"
#include "model_fixture.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {
namespace {

using testing::ModelDir;

// Three atoms in P1: an anisotropic O, isotropic C and H; two kappa sets.
// Positions: scale 1, FMULT 2, overall 3..17, kappa 18..31, atom 1 from 32,
// atom 2 from 79, atom 3 from 126 (47 each).
const std::string kModel = std::string(R"(! shift tests
CELL 6.0 7.0 8.0 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
KAPPA 2
 1.00 1.00
 1.02 0.95
ATOMS 3
)") + testsupport::kOchAtomRecords + "STOP\n";

constexpr int kScale = 1, kX1 = 32, kU2 = 83, kPval1 = 42, kPval2 = 89, kPval3 = 136;

// Marks the given positions (ascending) as the refined variables 1..n, in
// full storage, with the arrays of one refinement step.
void select(ZernaState& st, const std::vector<int>& pos) {
  Refinement& r = st.refinement;
  const size_t npar = r.PARM.size();
  r.KIREF01.assign(npar, 0);
  r.KIREF.assign(npar, 0);
  st.refvars.IKREF.clear();
  st.refvars.KIATO.assign(npar, 0);
  int v = 0;
  for (int p : pos) {
    r.KIREF01[static_cast<size_t>(p - 1)] = 1;
    r.KIREF[static_cast<size_t>(p - 1)] = ++v;
    st.refvars.IKREF.push_back(p);
  }
  r.NVAR = v;
  st.labelref.KILAB.assign(static_cast<size_t>(v + 1), std::string(8, ' '));
  for (int i = 1; i <= v; ++i) st.labelref.KILAB[static_cast<size_t>(i)] = "VAR" + std::to_string(i) + "    ";
  NormalMatrix& nm = st.normal_matrix;
  nm.COL.clear();
  nm.LIN.clear();
  for (int j = 1; j <= v; ++j)
    for (int i = j; i <= v; ++i) {
      nm.COL.push_back(j);
      nm.LIN.push_back(i);
    }
  nm.NSPA = static_cast<int64_t>(nm.COL.size());
  alloc_normal_matrix(st);
  st.refi_options.shift_damping = 1.0f;
  st.options.METHOD = "LS";
}

// Runs a numpy script; returns the numbers it prints.
std::vector<double> numpy(const std::string& body, const std::string& dir) {
  const std::string py = dir + "/ref.py";
  std::ofstream(py) << "import numpy as np\n" << body;
  const std::string out = dir + "/ref.txt";
  const std::string cmd = std::string(ZERNA_PYTHON) + " " + py + " > " + out;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(out);
  std::vector<double> v;
  double x;
  while (f >> x) v.push_back(x);
  return v;
}

std::string list_of(const std::vector<double>& v) {
  std::ostringstream s;
  s.precision(17);
  s << "[";
  for (size_t i = 0; i < v.size(); ++i) s << (i ? "," : "") << v[i];
  s << "]";
  return s.str();
}

// The numbers of a listing line that starts with `head`.
std::vector<double> numbers_of_line(const std::string& listing, const std::string& head) {
  std::istringstream in(listing);
  std::string l;
  while (std::getline(in, l))
    if (l.compare(0, head.size(), head) == 0) {
      std::istringstream w(l.substr(head.size()));
      std::vector<double> v;
      double x;
      while (w >> x) v.push_back(x);
      return v;
    }
  return {};
}

// A random weighted linear least-squares problem, m observations and n
// unknowns: design D (row-major), weights w, observations y.
struct Problem {
  int m, n;
  std::vector<double> d, w, y;
};

Problem make_problem(int m, int n, unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> nd;
  Problem p{m, n, {}, {}, {}};
  for (int i = 0; i < m * n; ++i) p.d.push_back(nd(g) * (1.0 + (i % n)));
  for (int i = 0; i < m; ++i) p.w.push_back(0.5 + (i % 3));
  for (int i = 0; i < m; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += p.d[static_cast<size_t>(i) * n + j] * 0.01 * (j + 1);
    p.y.push_back(s + 0.02 * nd(g));
  }
  return p;
}

// Normal equations of the problem into the state (packed, column order);
// returns the weighted sum of squared observations (the residual sum of a
// zero shift).
float load_normal_equations(ZernaState& st, const Problem& p) {
  NormalMatrix& nm = st.normal_matrix;
  const int n = p.n;
  for (int k = 0; k < static_cast<int>(nm.NSPA); ++k) {
    const int i = nm.LIN[static_cast<size_t>(k)] - 1, j = nm.COL[static_cast<size_t>(k)] - 1;
    double s = 0;
    for (int r = 0; r < p.m; ++r) s += p.w[r] * p.d[static_cast<size_t>(r) * n + i] * p.d[static_cast<size_t>(r) * n + j];
    nm.CGAM[static_cast<size_t>(k)] = static_cast<float>(s);
  }
  double s0 = 0;
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (int r = 0; r < p.m; ++r) v += p.w[r] * p.d[static_cast<size_t>(r) * n + i] * p.y[r];
    nm.VDFOC[static_cast<size_t>(i)] = static_cast<float>(v);
  }
  for (int r = 0; r < p.m; ++r) s0 += p.w[r] * p.y[r] * p.y[r];
  return static_cast<float>(s0);
}

void diag_of_inverse(ZernaState& st) {
  NormalMatrix& nm = st.normal_matrix;
  for (size_t k = 0; k < static_cast<size_t>(nm.NSPA); ++k)
    if (nm.LIN[k] == nm.COL[k]) nm.DIAG[static_cast<size_t>(nm.LIN[k] - 1)] = nm.CGAM[k];
}

// Least squares with the electroneutrality constraint, through full-matrix
// inversion, the shift vector, the projection and the shift step, against
// numpy's solution of the constrained problem.
TEST(CycleShifts, ConstrainedLeastSquaresAgainstNumpy) {
  ModelDir md;
  ASSERT_EQ(md.read_text(kModel), "");
  ZernaState& st = md.st();
  const std::vector<int> pos = {kScale, kX1, kPval1, kU2, kPval2, kPval3};
  select(st, pos);
  st.refvars.nref_pval = 3;
  st.refi_options.shift_damping = 0.5f;
  const Problem pb = make_problem(40, 6, 7);
  st.stats.sum_wres2 = load_normal_equations(st, pb);
  const std::vector<float> parm0 = st.refinement.PARM;

  std::vector<float> shift(6, 0.0f);
  mat_inv(st);
  parsh_mat(st, shift, st.stats.sum_wres2);
  pvconstr(st, shift, st.stats.sum_wres2);
  diag_of_inverse(st);

  // numpy: minimise the weighted residual with c.x = 0, c = 1 on the Pval
  // variables (occupancy 1, multiplicity 1); covariance of the constrained
  // solution; goodness of fit with nobs - nvar + 1 degrees of freedom.
  std::ostringstream py;
  py << "m,n=" << pb.m << "," << pb.n << "\n"
     << "D=np.array(" << list_of(pb.d) << ").reshape(m,n)\n"
     << "w=np.array(" << list_of(pb.w) << ")\n"
     << "y=np.array(" << list_of(pb.y) << ")\n"
     << "c=np.array([0,0,1,0,1,1.0])\n"
     << "A=D.T@(w[:,None]*D); b=D.T@(w*y)\n"
     << "K=np.zeros((n+1,n+1)); K[:n,:n]=A; K[:n,n]=c; K[n,:n]=c\n"
     << "x=np.linalg.solve(K,np.concatenate([b,[0]]))[:n]\n"
     << "S=np.sum(w*(y-D@x)**2)\n"
     << "C=np.linalg.inv(A); u=C@c; Cc=C-np.outer(u,u)/(c@u)\n"
     << "g=np.sqrt(S/(m-n+1))\n"
     << "print(*x); print(S); print(*(np.sqrt(np.diag(Cc))*g))\n";
  const std::vector<double> ref = numpy(py.str(), md.dir().string());
  ASSERT_EQ(ref.size(), 13u);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(shift[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], 2e-5 + 1e-4 * std::fabs(ref[static_cast<size_t>(i)])) << i;
  EXPECT_NEAR(shift[2] + shift[4] + shift[5], 0.0, 1e-6);
  EXPECT_NEAR(st.stats.sum_wres2, ref[6], 1e-4 * ref[6] + 1e-6);

  parshift(st, shift, pb.m);
  const float gof = st.stats.gof_shift;
  EXPECT_NEAR(gof, std::sqrt(ref[6] / (pb.m - pb.n + 1)), 1e-3 * gof);
  // Damped shifts reach the parameter vector (rebuilt from the model).
  const std::vector<float>& parm = st.refinement.PARM;
  EXPECT_NEAR(parm[kScale - 1] - parm0[kScale - 1], 0.5 * ref[0], 1e-5);
  EXPECT_NEAR(parm[kX1 - 1] - parm0[kX1 - 1], 0.5 * ref[1], 1e-5);
  EXPECT_NEAR(parm[kU2 - 1] - parm0[kU2 - 1], 0.5 * ref[3], 1e-5);
  EXPECT_NEAR(parm[kPval1 - 1] - parm0[kPval1 - 1], 0.5 * ref[2], 1e-5);
  // The scale line lists old, shift, new, sigma, ratio.
  const std::vector<double> line = numbers_of_line(md.listing(), "  SCAle factor No.");
  ASSERT_EQ(line.size(), 6u);
  EXPECT_NEAR(line[2], 0.5 * ref[0], 2e-6);
  EXPECT_NEAR(line[4], ref[7], 2e-6 + 1e-3 * ref[7]);
  // Largest |shift|/s.u. over the variables.
  double best = 0;
  for (int i = 0; i < 6; ++i) best = std::max(best, std::fabs(0.5 * ref[static_cast<size_t>(i)] / ref[static_cast<size_t>(7 + i)]));
  EXPECT_NEAR(st.cycle.max_shift_su, best, 2e-3 * best) << md.listing();
}

// A matrix large enough for the team: the shift vector is the product of
// the stored (symmetric) matrix and the right-hand side, with the same bits
// on any number of threads.
TEST(CycleShifts, ShiftVectorOfALargeMatrixSameForAnyThreadCount) {
  constexpr int n = 300;
  ZernaState st;
  st.refinement.NVAR = n;
  sparse_all(st);
  NormalMatrix& nm = st.normal_matrix;
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  nm.CGAM.resize(static_cast<size_t>(nm.NSPA));
  for (float& c : nm.CGAM) c = u(gen);
  nm.VDFOC.resize(n);
  for (float& v : nm.VDFOC) v = u(gen);
  // C(i, j) of the column-ordered upper triangle, i and j from 0.
  auto el = [&](int i, int j) {
    const int a = std::min(i, j), b = std::max(i, j);
    return static_cast<double>(nm.CGAM[static_cast<size_t>(a) * n - static_cast<size_t>(a) * (a - 1) / 2 + (b - a)]);
  };
  std::vector<float> one;
  for (int threads : {1, 3, 8}) {
    set_run_threads(st, threads);
    std::vector<float> shift(n, 0.0f);
    float resid = 10.0f;
    parsh_mat(st, shift, resid);
    if (threads == 1) {
      one = shift;
      double d = 0.0;
      for (int t = 0; t < n; ++t) {
        double ref = 0.0;
        for (int k = 0; k < n; ++k) ref += el(t, k) * nm.VDFOC[static_cast<size_t>(k)];
        EXPECT_NEAR(shift[static_cast<size_t>(t)], ref, 1e-5 * (1.0 + std::fabs(ref))) << t;
        d += ref * nm.VDFOC[static_cast<size_t>(t)];
      }
      EXPECT_NEAR(resid, 10.0 - d, 1e-3 * (1.0 + std::fabs(d)));
    } else {
      EXPECT_EQ(shift, one) << threads;
    }
  }
}

// The example of the electroneutrality projection: two Pval variables,
// unit inverse matrix, shifts 0.3 and 0.1.
TEST(CycleShifts, ElectroneutralityProjection) {
  ModelDir md;
  ASSERT_EQ(md.read_text(kModel), "");
  ZernaState& st = md.st();
  select(st, {kPval1, kPval2});
  st.refvars.nref_pval = 2;
  NormalMatrix& nm = st.normal_matrix;
  nm.CGAM = {1.0f, 0.0f, 1.0f};
  std::vector<float> shift = {0.3f, 0.1f};
  float s = 1.0f;
  pvconstr(st, shift, s);
  EXPECT_NEAR(shift[0], 0.1f, 1e-6);
  EXPECT_NEAR(shift[1], -0.1f, 1e-6);
  EXPECT_NEAR(s, 1.08f, 1e-6);
  EXPECT_NEAR(nm.CGAM[0], 0.5f, 1e-6);
  EXPECT_NEAR(nm.CGAM[1], -0.5f, 1e-6);
  EXPECT_NEAR(nm.CGAM[2], 0.5f, 1e-6);

  // Already neutral within 1e-4, or no monopole refined: nothing changes.
  struct Case {
    std::vector<float> shift;
    int nref;
  };
  for (const Case& c : {Case{{0.2f, -0.19995f}, 2}, Case{{0.3f, 0.1f}, 0}}) {
    nm.CGAM = {1.0f, 0.0f, 1.0f};
    nm.VDFOC = {7.0f, 7.0f};
    std::vector<float> sh = c.shift;
    float r = 1.0f;
    st.refvars.nref_pval = c.nref;
    pvconstr(st, sh, r);
    EXPECT_EQ(sh, c.shift);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(nm.CGAM[1], 0.0f);
    if (c.nref == 0) {
      EXPECT_EQ(nm.VDFOC[0], 7.0f);
    }
  }
}

// The uncertainty of the monopole that electroneutrality determines has a
// place of its own: with the dependent atom's number inside the variable
// range it must not replace that variable's uncertainty.
TEST(CycleShifts, DependentMonopoleUncertaintyKeptApart) {
  ModelDir md;
  ASSERT_EQ(md.read_text(kModel), "");
  ZernaState& st = md.st();
  select(st, {kScale, kX1, kPval2});
  st.options.METHOD = "CG";
  st.refvars.nref_pval = 1;
  st.refvars.ref_atom = 1;  // Pval of atom 1 follows from electroneutrality
  st.refvars.ref_param = kPval1;
  st.loofmodule.SMONO = 400.0f;
  NormalMatrix& nm = st.normal_matrix;
  nm.DIAG = {100.0f, 400.0f, 25.0f};  // CG: diagonal of the normal matrix
  st.stats.sum_wres2 = 18.0f;         // gof = sqrt(18 / (20 - 3 + 1)) = 1
  std::vector<float> shift = {0.01f, 0.002f, 0.04f};
  const float pval1 = st.params.ATOME[0].PVAL;
  parshift(st, shift, 20);
  EXPECT_NEAR(st.stats.gof_shift, 1.0f, 1e-6);
  // Scale: s.u. = sqrt(1/100) = 0.1, untouched by the dependent monopole.
  const std::vector<double> line = numbers_of_line(md.listing(), "  SCAle factor No.");
  ASSERT_EQ(line.size(), 6u);
  EXPECT_NEAR(line[4], 0.1, 1e-6);
  // Dependent population: moved by -(occ/mult) * shift of atom 2's Pval,
  // its s.u. sqrt(dep_weight / SMONO) = sqrt(1/400).
  EXPECT_NEAR(st.params.ATOME[0].PVAL, pval1 - 0.04f, 1e-6);
  EXPECT_NEAR(st.cycle.dep_su, 0.05f, 1e-6);
  EXPECT_NE(md.listing().find("Refer VAL"), std::string::npos);
}

// nobs - NVAR + 1 <= 0 (the filter kept fewer variables): no root of a
// negative number; a warning, and the goodness of fit of the current model.
TEST(CycleShifts, NoDegreesOfFreedomWarns) {
  ModelDir md;
  ASSERT_EQ(md.read_text(kModel), "");
  ZernaState& st = md.st();
  select(st, {kScale, kX1, kU2});
  st.options.FILTDIAG = 1;
  st.refvars.nvar_independent = 1;
  st.normal_matrix.DIAG = {0.01f, 0.01f, 0.01f};
  st.stats.sum_wres2 = 5.0f;
  std::vector<float> shift = {0.001f, 0.001f, 0.001f};
  parshift(st, shift, 1);
  EXPECT_TRUE(std::isfinite(st.stats.gof_shift));
  EXPECT_NE(md.listing().find("no degree of freedom left"), std::string::npos);
}

// Statistics of the shifts: ties go to the later parameter, the sign is
// kept, variables without a positive uncertainty do not count, and a cycle
// where none has one is marked.
TEST(CycleShifts, ShiftStatistics) {
  ModelDir md;
  ASSERT_EQ(md.read_text(kModel), "");
  ZernaState& st = md.st();
  select(st, {kScale, kX1, kU2});
  parshmax(st, {0.2f, -0.4f, 0.4f}, {0.1f, 0.1f, 0.1f}, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(st.cycle.shift_su_max, 4.0f);
  EXPECT_FLOAT_EQ(st.cycle.max_shift_su, 4.0f);
  EXPECT_NEAR(st.cycle.shift_su_mean, 10.0f / 3.0f, 1e-5);
  EXPECT_EQ(st.cycle.no_positive_su, 0);
  parshmax(st, {0.2f, -0.5f, 0.4f}, {0.1f, 0.1f, 0.0f}, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(st.cycle.shift_su_max, -5.0f);
  EXPECT_FLOAT_EQ(st.cycle.max_shift_su, 5.0f);
  parshmax(st, {0.2f, -0.5f, 0.4f}, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
  EXPECT_EQ(st.cycle.max_shift_su, 0.0f);
  EXPECT_EQ(st.cycle.no_positive_su, 1);
}

// Gram-Charlier entries: every order-n entry of PARM and of the old copy is
// multiplied by n! 10^n / (2 pi)^n, a shared variable once.
TEST(CycleShifts, GramCharlierReportingScale) {
  ZernaState st;
  ParamAnh& h = st.param_anh;
  h.ANHSWITCH = 1;
  h.NANH = 1;
  h.MAXO = 4;
  h.MAXANH = 25;
  st.indices.anhar.clear();
  for (int c = 0; c < 25; ++c) st.indices.anhar.push_back(101 + c);
  st.refinement.PARM.assign(130, 1.0f);
  st.refinement.KIREF.assign(130, 0);
  st.refinement.KIREF[100] = 1;  // first third-order term
  st.refinement.KIREF[101] = 1;  // second one shares the variable
  st.refinement.KIREF[110] = 2;  // first fourth-order term
  std::vector<float> old(130, 2.0f), shift = {1.0f, 1.0f}, sigma = {1.0f, 1.0f};
  parshanharm(st, shift, old, sigma);
  const double twopi = 6.283185307179586;
  const double c3 = 6.0 * 1000.0 / std::pow(twopi, 3), c4 = 24.0 * 1e4 / std::pow(twopi, 4);
  EXPECT_NEAR(st.refinement.PARM[100], c3, 1e-4);
  EXPECT_NEAR(st.refinement.PARM[109], c3, 1e-4);
  EXPECT_NEAR(st.refinement.PARM[110], c4, 1e-3);
  EXPECT_NEAR(old[124], 2.0 * c4, 2e-3);
  EXPECT_EQ(st.refinement.PARM[99], 1.0f);
  EXPECT_NEAR(shift[0], c3, 1e-4);
  EXPECT_NEAR(sigma[1], c4, 1e-3);
}

// Occupancy rescaling of the populations and the kappa floor of the
// derived values.
TEST(CycleShifts, ClassCorrections) {
  ModelDir md;
  ASSERT_EQ(md.read_text(kModel), "");
  ZernaState& st = md.st();
  select(st, {kX1 + 3});  // occupancy of atom 1
  AtomRec& a = st.params.ATOME[0];
  st.param_ref.OCCOLD[0] = 0.5f;
  a.OCC = 0.6f;
  const float pval = a.PVAL, p3 = a.PLM[3];
  parshiftocc(st);
  EXPECT_NEAR(a.PVAL, 1.2f * pval, 1e-5);
  EXPECT_NEAR(a.PLM[3], 1.2f * p3, 1e-6);
  EXPECT_FLOAT_EQ(st.param_ref.OCCOLD[0], 0.6f);

  st.params.KAPA1[0][0] = -0.2f;
  st.params.KAPA2[1][0] = 2.0f;
  parshkappa(st);
  EXPECT_FLOAT_EQ(st.param_ref.KAP2INV[0][0], -10000.0f);
  EXPECT_FLOAT_EQ(st.param_ref.KAP2INV[1][1], -0.25f);
  EXPECT_FLOAT_EQ(st.params.KAPA1[0][0], -0.2f);
}

// Limits the listing enforces on the new values, in the parameter vector:
// kappa within 0.3 .. 3, no negative Uiso; each with its warning. A
// non-positive Uii is told and left to the check of the tensor, which
// keeps its other components. A kappa line under the print threshold is neither listed
// nor limited.
TEST(CycleShifts, ListingLimits) {
  struct Case {
    int pos;          // parameter position
    float value;      // new value in the vector
    float threshold;  // VERB SHIFT
    float expect;     // value afterwards
    const char* warning;
  };
  const int kKappa1 = 18, kU11 = 36;
  const std::vector<Case> cases = {
      {kKappa1, 3.5f, 0.0f, 3.0f, "#### WARNING !!!!!!! KAPPA1>3"},
      {kKappa1, 0.2f, 0.0f, 0.3f, "#### WARNING !!!!!!! KAPPA1<0.3"},
      {kKappa1, 0.2f, 100.0f, 0.2f, nullptr},
      {kKappa1, 3.0f, 0.0f, 3.0f, nullptr},
      {kU2, -0.5f, 100.0f, 0.0f, "#### WARNING !!!!!!! Uiso="},
      {kU11, -0.001f, 0.0f, -0.001f, "#### WARNING !!!!!!! new Uii="},
  };
  // Atom 1 under a name of five characters, which the warning names whole.
  const std::string model = std::regex_replace(kModel, std::regex(R"(\bO1\b)"), "O1AB1");
  for (const Case& c : cases) {
    ModelDir md;
    ASSERT_EQ(md.read_text(model), "");
    ZernaState& st = md.st();
    select(st, {c.pos});
    st.options.SHIFTCUT = c.threshold;
    std::vector<float> old = st.refinement.PARM;
    st.refinement.PARM[static_cast<size_t>(c.pos - 1)] = c.value;
    std::vector<float> shift = {c.value - old[static_cast<size_t>(c.pos - 1)]}, sigma = {0.5f};
    std::vector<std::string> note(1, std::string(24, ' '));
    const size_t before = md.listing().size();
    parshprt(st, shift, sigma, old, 0.0f, 0.0f, 0.0f, note);
    EXPECT_FLOAT_EQ(st.refinement.PARM[static_cast<size_t>(c.pos - 1)], c.expect) << c.pos << " " << c.value;
    const std::string l = md.listing().substr(before);  // the table and its warnings
    if (c.warning) {
      // In its place in the table: after the heading, before the line of
      // the parameter it limits (when that is listed).
      const size_t w = l.find(c.warning);
      ASSERT_NE(w, std::string::npos) << c.warning;
      if (c.pos == kU11) {
        EXPECT_NE(l.substr(w, l.find('\n', w) - w).find(" MOL O1AB1"), std::string::npos) << l;
      }
      EXPECT_LT(l.find("OLD VALUE"), w) << c.warning;
      if (c.threshold == 0.0f) {
        EXPECT_TRUE(std::regex_search(l.substr(w), std::regex("\n[^\n]*\\.[0-9]{6} [^\n]*\n"))) << l;
      }
    } else
      EXPECT_EQ(l.find("#### WARNING"), std::string::npos) << c.pos << " " << c.value;
  }
}

}  // namespace
}  // namespace zerna
