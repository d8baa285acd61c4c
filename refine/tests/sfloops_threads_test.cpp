// Results that do not depend on how the work is shared out: a refinement
// run by the built Zerna on one thread (zerna.ini) and on two and eight
// (ZERNA_THREADS), by inversion, by eigenvalue filtering and by conjugate
// gradients on the diagonal, writes the same numbers, and on one thread
// keeps to one core; the baseline and the AVX2
// builds of the kernels give the same sums; the tiled accumulation of the
// normal matrix gives the same sums on any team and the plain sums of the
// one-vector update.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/thread_team.h"
#include "sfloops/lanes.h"
#include "sfloops/normal_accum.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

namespace fs = std::filesystem;
using sftest::LoopDir;

// Twelve multipolar atoms (C and O to the hexadecapoles, anisotropic) in
// P 21 21 21: some 400 variables, so that the normal matrix has several
// tiles, and some 3,300 reflections, so that a pass has several chunks.
// With `elliptical` the oxygen atoms' kappa set is an elliptical one.
std::string twelve_atoms(float shift, bool elliptical = false) {
  std::mt19937 g(99);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::ostringstream t;
  t.setf(std::ios::fixed);
  t.precision(5);
  t << "CELL 8.26 8.92 8.96 90.0 90.0 90.0 0.71073\nSYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n"
       " -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\nSCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\n"
       "KAPPA 2\n 0.98 1.05\n"
    << (elliptical ? "E 1.01 0.97 1.04 0.02 -0.01 0.03 0.96" : " 1.01 0.96") << "\nATOMS 12\n";
  for (int a = 0; a < 12; ++a) {
    const bool c = a % 2 == 0;
    t << "ATOM " << a + 1 << (c ? " C" : " O") << a + 1 << " MOL 1";
    for (int k = 0; k < 3; ++k) {
      const float x = 0.1f + 0.8f * u(g);
      t << " " << x + shift * (u(g) - 0.5f);
    }
    t << " 1.0 1 " << (c ? "C" : "O") << "\nZX " << (a + 1) % 12 + 1 << " " << (a + 5) % 12 + 1 << " HEX K"
      << (c ? 1 : 2) << "\nUANI " << 0.012f + 0.004f * u(g) << " " << 0.014f + 0.004f * u(g) << " "
      << 0.013f + 0.004f * u(g) << " 0.001 -0.0005 0.0008\n"
      << (c ? 4.0f : 6.0f);
    for (int j = 1; j < 26; ++j) {
      const float p = 0.1f * (u(g) - 0.5f);  // drawn in both models, so that they share their coordinates
      t << (j % 10 == 0 ? "\n" : " ") << (shift != 0.0f || j == 1 ? 0.0f : p);
    }
    t << "\n";
  }
  t << "STOP\n";
  return t.str();
}

// Every number of a text, with the lines that carry a date, a time or the
// run's folder left out.
std::vector<std::string> numbers(const std::string& text, const std::string& folder) {
  static const std::regex number(R"([-+]?(\d+\.?\d*|\.\d+)([EeDd][-+]?\d+)?)");
  static const std::regex clock(R"(\d\d:\d\d:\d\d|\d\d/\d\d/\d{4}|(?:CPU|[Tt]ime|[Ss]econds?)\b)");
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (std::regex_search(line, clock) || line.find(folder) != std::string::npos) continue;
    for (std::sregex_iterator i(line.begin(), line.end(), number), e; i != e; ++i) out.push_back(i->str());
  }
  return out;
}

// The parameter files a run wrote (by name) and its listing and check file.
struct RunFiles {
  std::vector<std::string> names, pars;
  std::string listing, check;
};

// Processor seconds of the children that have ended so far.
double children_cpu() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

RunFiles run(const fs::path& dir, const std::string& env, double* cpu_per_wall = nullptr) {
  const std::string cmd = "cd '" + dir.string() + "' && HOME='" + dir.string() + "' " + env + " '" + ZERNA_EXE +
                          "' run.inp < /dev/null > console.txt 2>&1";
  const double cpu0 = children_cpu();
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  if (cpu_per_wall)
    *cpu_per_wall = (children_cpu() - cpu0) / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const std::string listing = testsupport::slurp_file(dir / "zerna.out");
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0)
      << testsupport::slurp_file(dir / "console.txt") << listing.substr(listing.size() > 3000 ? listing.size() - 3000 : 0);
  RunFiles f;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".par" && e.path().filename() != "start.par")
      f.names.push_back(e.path().filename().string());
  std::sort(f.names.begin(), f.names.end());
  for (const std::string& n : f.names) f.pars.push_back(testsupport::slurp_file(dir / n));
  f.listing = testsupport::slurp_file(dir / "zerna.out");
  f.check = testsupport::slurp_file(dir / "zerna.check");
  return f;
}

class SfloopsThreadCounts : public ::testing::TestWithParam<bool> {};

TEST_P(SfloopsThreadCounts, OneTwoAndEightThreadsWriteTheSameNumbers) {
  const bool elliptical = GetParam();
  LoopDir d;
  ZernaState& st = d.st();
  ASSERT_EQ(d.model(twelve_atoms(0.0f, elliptical)), "");
  st.options.NREFMODE = 2;
  d.reflection_sphere(9, 0.72f);
  ASSERT_GT(st.data.nobs, 1100);
  l_loof(st);
  std::ostringstream hkl;
  for (const Reflection& r : st.data.refl) {
    char line[80];
    std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                  static_cast<int>(r.l), r.ycalc, 0.02f * r.ycalc + 0.5f);
    hkl << line;
  }
  const std::string data = ZERNA_DATA_DIR;
  const std::string inp = "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                          "/asf_Kissel.dat\nFILE PARA start.par\nFILE DATA data.hkl\nSELE SCA XYZ UIJ VAL PLM KP1 KP2\n"
                          "REFI LS 2\nFILT EIGN 0.0001\nREFI LS 1\nREFI CG 2 DIAG\nWRIT RFAC\nEXIT\n";
  std::vector<RunFiles> runs;
  double cpu_per_wall = 0.0;
  const char* const folders[] = {"run_one", "run_two", "run_eight"};
  const char* const envs[] = {"", "ZERNA_THREADS=2", "ZERNA_THREADS=8"};
  for (int t = 0; t < 3; ++t) {
    const char* env = envs[t];
    const fs::path dir = d.dir() / folders[t];
    fs::create_directories(dir / ".config" / "zerna");
    testsupport::write_file(dir / ".config" / "zerna" / "zerna.ini", "! settings\nthreads 1\n");
    testsupport::write_file(dir / "start.par", twelve_atoms(0.004f, elliptical));
    testsupport::write_file(dir / "data.hkl", hkl.str());
    testsupport::write_file(dir / "run.inp", inp);
    runs.push_back(run(dir, env, *env ? nullptr : &cpu_per_wall));
    if (::testing::Test::HasFailure()) return;
  }
  // A run on one thread keeps to one core: no pool of threads (the
  // team's or OpenBLAS's) watches for work beside it. A busy machine only
  // lengthens the wall time.
  EXPECT_LT(cpu_per_wall, 1.5);
  EXPECT_NE(runs[0].check.find("threads of the reflection passes: 1 (zerna.ini)"), std::string::npos);
  EXPECT_NE(runs[1].check.find("threads of the reflection passes: 2 (ZERNA_THREADS)"), std::string::npos);
  EXPECT_NE(runs[2].check.find("threads of the reflection passes: 8 (ZERNA_THREADS)"), std::string::npos);
  ASSERT_NE(runs[0].listing.find("FILTEIGV finished"), std::string::npos) << "no eigenvalue filtering";
  ASSERT_NE(runs[0].listing.find("Normal Matrix mode               :  DIAG"), std::string::npos) << "no diagonal pass";
  ASSERT_FALSE(runs[0].names.empty()) << "no parameter file written";
  if (elliptical) {
    ASSERT_NE(runs[0].listing.find("RKappaE 6  set   2"), std::string::npos) << "tensor not refined";
  }
  for (const RunFiles& r : runs) ASSERT_EQ(runs[0].names, r.names);
  runs[0].names.push_back("listing");
  for (RunFiles& r : runs) r.pars.push_back(r.listing);
  for (int t = 1; t < 3; ++t) {
    for (size_t k = 0; k < runs[0].pars.size(); ++k) {
      const std::vector<std::string> na = numbers(runs[0].pars[k], folders[0]);
      const std::vector<std::string> nb = numbers(runs[static_cast<size_t>(t)].pars[k], folders[t]);
      ASSERT_EQ(na.size(), nb.size()) << folders[t] << ": " << runs[0].names[k];
      ASSERT_GT(na.size(), 100u) << runs[0].names[k];
      for (size_t i = 0; i < na.size(); ++i)
        ASSERT_EQ(na[i], nb[i]) << folders[t] << ": " << runs[0].names[k] << ", number " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, SfloopsThreadCounts, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "elliptical" : "spherical"; });

// Without a setting a run takes every core it may run on: under taskset or
// a batch queue's cpuset those are fewer than the machine's, and a team of
// every core of the machine would wait on its own threads.
TEST(SfloopsThreads, WithoutASettingARunTakesTheCoresItMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) cores.push_back(c);
  const int want = std::min<int>(2, static_cast<int>(cores.size()));
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int k = 0; k < want; ++k) CPU_SET(cores[static_cast<size_t>(k)], &some);
  LoopDir d;
  const fs::path dir = d.dir() / "run_default";
  fs::create_directories(dir);
  testsupport::write_file(dir / "run.inp", "EXIT\n");
  // The run inherits the narrowed affinity.
  ASSERT_EQ(sched_setaffinity(0, sizeof(some), &some), 0);
  const RunFiles r = run(dir, "env -u ZERNA_THREADS");
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  EXPECT_NE(r.check.find("threads of the reflection passes: " + std::to_string(want) + " (every core)"),
            std::string::npos)
      << r.check;
}

// The pass with derivatives in the baseline and in the AVX2 build: the
// same sums, bit for bit (neither fuses a multiply and an add), with
// spherical and with elliptical kappa sets.
class SfloopsKernelBuilds : public ::testing::TestWithParam<bool> {};

TEST_P(SfloopsKernelBuilds, BaselineAndAvx2KernelsAgreeBitForBit) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  LoopDir d;
  ZernaState& st = d.st();
  sftest::ModelOptions o;
  o.anharmonic = true;
  o.elliptical = GetParam();
  ASSERT_EQ(d.model(sftest::model_text(o)), "");
  sftest::strong_anomalous(st);
  d.reflection_sphere(4, 0.6f);
  d.observed(1.05f, 1.0f);
  const Indices& x = st.indices;
  std::vector<int> pos{x.scale[0], x.fmult[0]};
  for (const auto* list : {&x.xyz, &x.occ, &x.uij, &x.ind_plm, &x.p_kappa1, &x.p_kappa2, &x.anhar})
    pos.insert(pos.end(), list->begin(), list->end());
  d.select(pos);
  // One pass in the chosen build: the kept rows, the stored elements and
  // the calculated values, or (rows not kept) the stored elements and the
  // right-hand side.
  auto pass = [&st](bool baseline) {
    if (baseline)
      setenv("ZERNA_SIMD_BASELINE", "1", 1);
    else
      unsetenv("ZERNA_SIMD_BASELINE");
    loof(st);
    const LoofModule& lm = st.loofmodule;
    const NormalMatrix& nm = st.normal_matrix;
    std::vector<float> v = lm.kept_rows;
    v.insert(v.end(), nm.CGAM.begin(), nm.CGAM.end());
    if (lm.keep_rows)
      for (const Reflection& r : st.data.refl) v.push_back(r.ycalc);
    else
      v.insert(v.end(), nm.VDFOC.begin(), nm.VDFOC.end());
    return v;
  };
  st.loofmodule.keep_rows = true;
  const std::vector<float> base = pass(true), avx2 = pass(false);
  ASSERT_EQ(base.size(), avx2.size());
  for (size_t i = 0; i < base.size(); ++i) ASSERT_EQ(base[i], avx2[i]) << i;
  // The pass in parts (enough reflections for them) with the diagonal
  // storage alone, whose diagonal and right-hand side have sums of their own.
  d.reflection_sphere(8, 0.9f);
  d.observed(1.05f, 1.0f);
  d.select(pos, false);
  st.loofmodule.keep_rows = false;
  const std::vector<float> base_sums = pass(true), avx2_sums = pass(false);
  unsetenv("ZERNA_SIMD_BASELINE");
  ASSERT_GT(st.loofmodule.accum.part_count(st.data.nobs), 0);
  ASSERT_EQ(base_sums.size(), 2 * pos.size());
  for (size_t i = 0; i < base_sums.size(); ++i) ASSERT_EQ(base_sums[i], avx2_sums[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Sets, SfloopsKernelBuilds, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "elliptical" : "spherical"; });

// A pass over several chunks of reflections, on one thread and on four,
// with the full storage and with the diagonal alone: the normal matrix and
// the right-hand side are the sums over every accepted reflection's
// weighted derivatives, each chunk added once; the pass in parts (rows not
// kept) gives the same sums, and each form the same bits on either team.
TEST(SfloopsThreads, PassSumsEveryChunkOnceIntoTheNormalEquations) {
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "full storage" : "diagonal storage");
    std::vector<std::vector<float>> chunked, parts;
    for (int threads : {1, 4}) {
      LoopDir d;
      ZernaState& st = d.st();
      ASSERT_EQ(d.model(sftest::model_text(sftest::ModelOptions{})), "");
      d.reflection_sphere(14, 1.1f);
      ASSERT_GT(st.data.nobs, 1600);  // four chunks or more
      d.observed(1.02f, 0.5f);
      d.select({st.indices.xyz[0], st.indices.xyz[1], st.indices.uij[0], st.indices.ind_plm[2], st.indices.scale[0]},
               full);
      st.options.THREADS = threads;
      st.loofmodule.keep_rows = true;
      loof(st);
      const NormalMatrix& nm = st.normal_matrix;
      const int n = st.refinement.NVAR;
      const std::vector<float>& rows = st.loofmodule.kept_rows;
      const std::vector<float>& res = st.loofmodule.kept_residuals;
      ASSERT_EQ(rows.size(), res.size() * static_cast<size_t>(n));
      ASSERT_GT(res.size(), 1600u);
      auto sum = [&](int i, const float* other, int j) {
        double s = 0.0;
        for (size_t r = 0; r < res.size(); ++r)
          s += static_cast<double>(rows[r * n + i]) * (other ? other[r] : rows[r * n + j]);
        return s;
      };
      for (size_t k = 0; k < nm.CGAM.size(); ++k) {
        const int i = nm.COL[k] - 1, j = nm.LIN[k] - 1;
        const double scale = std::sqrt(sum(i, nullptr, i) * sum(j, nullptr, j));
        EXPECT_NEAR(nm.CGAM[k], sum(i, nullptr, j), 1e-5 * scale) << threads << " threads, pair " << i << " " << j;
      }
      double rr = 0.0;
      for (float r : res) rr += static_cast<double>(r) * r;
      for (int v = 0; v < n; ++v)
        EXPECT_NEAR(nm.VDFOC[static_cast<size_t>(v)], sum(v, res.data(), 0), 1e-5 * std::sqrt(sum(v, nullptr, v) * rr))
            << threads << " threads, variable " << v;
      chunked.push_back(nm.CGAM);
      chunked.back().insert(chunked.back().end(), nm.VDFOC.begin(), nm.VDFOC.end());
      st.loofmodule.keep_rows = false;
      ASSERT_GT(st.loofmodule.accum.part_count(st.data.nobs), 0);
      loof(st);
      parts.push_back(nm.CGAM);
      parts.back().insert(parts.back().end(), nm.VDFOC.begin(), nm.VDFOC.end());
      for (size_t k = 0; k < parts.back().size(); ++k)
        EXPECT_NEAR(parts.back()[k], chunked.back()[k], 1e-5 * std::fabs(chunked.back()[k]) + 1e-6) << k;
    }
    EXPECT_EQ(chunked[0], chunked[1]);
    EXPECT_EQ(parts[0], parts[1]);
  }
}

TEST(SfloopsThreads, TiledAccumulationIsTheSameOnAnyTeamAndSumsLikeTheOneVectorUpdate) {
  const int n = 201, nref = 300;
  std::mt19937 g(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<std::vector<float>> rows(nref, std::vector<float>(n));
  for (auto& r : rows)
    for (float& x : r) x = u(g) > 0.7f ? 0.0f : u(g);
  const int ld = n + 3;  // rows padded, as the passes pad them
  std::vector<float> B(static_cast<size_t>(nref) * ld, 0.0f);
  for (int r = 0; r < nref; ++r) std::copy(rows[r].begin(), rows[r].end(), B.begin() + static_cast<size_t>(r) * ld);
  // Full triangle, and a band through the element lists.
  std::vector<int32_t> lin, col;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= std::min(n, i + 3); ++j) {
      col.push_back(i);
      lin.push_back(j);
    }
  for (bool full : {true, false}) {
    const size_t size = full ? static_cast<size_t>(n) * (n + 1) / 2 : lin.size();
    std::vector<std::vector<float>> M;
    for (int threads : {1, 3, 4}) {
      std::vector<float> m(size, 0.0f);
      zlib::ThreadTeam team(threads);
      NormalAccumulator acc;
      acc.start(n, full, static_cast<int64_t>(size), full ? nullptr : lin.data(), full ? nullptr : col.data(),
                m.data());
      acc.add_rows(B.data(), nref, ld, threads == 1 ? nullptr : &team);
      M.push_back(m);
    }
    for (size_t t = 1; t < M.size(); ++t)
      for (size_t k = 0; k < size; ++k) ASSERT_EQ(M[0][k], M[t][k]) << (full ? "full" : "lists") << " element " << k;
    if (!full) continue;
    std::vector<float> one(size, 0.0f);
    for (const auto& r : rows) normal_update_one(one.data(), n, r.data());
    for (size_t k = 0; k < size; ++k) ASSERT_NEAR(M[0][k], one[k], 2e-5f * (1.0f + std::fabs(one[k]))) << k;
  }
}

// The lane functions against the double-precision library.
TEST(SfloopsThreads, LaneSineCosineAndExponentialAreExactToFloatRounding) {
  std::mt19937 g(5);
  std::uniform_real_distribution<double> turns(-80.0, 80.0), ex(-87.0, 88.0);
  double ec = 0.0, ee = 0.0;
  for (int it = 0; it < 2000; ++it) {
    sf::vf f, c, s, x, e;
    for (int i = 0; i < sf::kLanes; ++i) {
      f[i] = static_cast<float>(turns(g));
      x[i] = static_cast<float>(ex(g));
    }
    sf::sincos_turns(f, c, s);
    sf::vexp(x, e);
    for (int i = 0; i < sf::kLanes; ++i) {
      const double ph = 6.283185307179586 * f[i];
      ec = std::max({ec, std::fabs(c[i] - std::cos(ph)), std::fabs(s[i] - std::sin(ph))});
      ee = std::max(ee, std::fabs(e[i] / std::exp(static_cast<double>(x[i])) - 1.0));
    }
  }
  EXPECT_LT(ec, 2.5e-7);
  EXPECT_LT(ee, 2.5e-7);
}

}  // namespace
}  // namespace zerna
