// The run's thread limit (ZERNA_THREADS, else THREADS of zerna.ini) holds
// for the maps: one allowed thread means every point on the calling thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "properties/density/density_maps.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// The threads a plane sweep of 16 x 4 points ran on.
size_t sweep_threads(Session& s) {
  GridModule& g = s.st().gridmodule;
  g.nnx = 16;
  g.nny = 4;
  g.nnz = 1;
  g.dpuv = 0.1;
  g.allocate(s.st(), g.nnx, g.nny, g.nnz, "test");
  std::mutex mu;
  std::set<std::thread::id> ids;
  grid_sweep(
      s.st(),
      [&](const Vec3& p) {
        // Long enough per point that idle threads would take a share.
        double x = p[0];
        for (int i = 0; i < 20000; ++i) x = x * 0.999 + 1e-3;
        std::lock_guard<std::mutex> lock(mu);
        ids.insert(std::this_thread::get_id());
        return x;
      },
      true, 0);
  return ids.size();
}

TEST(ThreadLimit, MapsKeepToZernaThreadsAndTheInitialisationFile) {
  TempDir home;
  HomeGuard h(home.path());
  const char* old = std::getenv("ZERNA_THREADS");
  const std::string saved = old ? old : "";
  {
    ::setenv("ZERNA_THREADS", "1", 1);
    Session s;
    EXPECT_EQ(sweep_threads(s), 1u);
  }
  {
    ::unsetenv("ZERNA_THREADS");
    h.write_ini("THREADS 1\n");
    Session s;
    s.st().filemodule.zerna_fil_ini = h.ini().string();
    EXPECT_EQ(sweep_threads(s), 1u);
    h.write_ini("THREADS 2\n");
    EXPECT_LE(sweep_threads(s), 2u);
  }
  if (old)
    ::setenv("ZERNA_THREADS", saved.c_str(), 1);
  else
    ::unsetenv("ZERNA_THREADS");
}

// The built program says in its check file which limit it keeps to.
TEST(ThreadLimit, TheProgramTellsItsCountAndWhereItComesFrom) {
  TempDir d;
  d.write("m.par", kPeptide);
  d.write("run.inp", "m.par\nEND\n");
  d.write("home/.config/zerna/zerna.ini", "THREADS 3\n");
  ExeRun r = run_vzerna(d, d.file("run.inp"), "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("vzerna.check").find("threads of the parallel passes: 3 (zerna.ini)"), std::string::npos);
  r = run_vzerna(d, d.file("run.inp"), "", true, "ZERNA_THREADS=1 ");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("vzerna.check").find("threads of the parallel passes: 1 (ZERNA_THREADS)"), std::string::npos);
}

}  // namespace
}  // namespace vzerna::vztest
