// Critical points of a VZerna job judged by the independent search of
// numpy_cps.py (its own reading of the model, analytic derivatives, dense
// seeds, its own Newton steps and scipy's root finder): the reference set
// of one point per orbit, the atoms each reference bond path joins, and
// which reference point each listed point is.
#pragma once

#include <array>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "measured_fixture.h"

namespace vzerna::vztest {

// The shipped CRIT dialogue: field, density type, symmetry, file, kind,
// atoms and iterations by default.
inline std::string crit_commands(const std::string& codes, const std::string& kind = "A") {
  return "CRIT\nSTAT\nTOT\n" + codes + "\ncp.dat\n" + kind + "\n\n\n";
}

// One reference point, with the two atoms of its bond path for a saddle.
struct RefPoint {
  Vec3 frac{};
  int sig = 0;
  double rho = 0.0, lapl = 0.0;
  std::string nearest;            // the nearest nucleus, at `nucleus` A
  double nucleus = 0.0;
  bool ends = false;              // the path's two nuclei are known
  std::string name1, code1, el1, name2, code2, el2;
  bool same_molecule = false;
  double distance = 0.0;          // between the two nuclei
};

// The judgement of numpy_cps.py on a finished job.
struct Judgement {
  std::string text;
  int matched = -1, refs = 0;
  std::array<double, 4> sum{};  // n b r c of the reference set
  std::vector<std::string> faults, missing;
  std::vector<RefPoint> points;
  std::map<std::string, int> match;  // listed label -> reference point
};

// paths: the atoms of the reference bond paths too; reuse: a file that keeps
// the reference set for later judgements of the same model and mode. The
// sets of the shipped models are stored (scripts/make_crit_references.sh
// makes them), since the search takes minutes; a set not stored, as after
// a change of model or script, is searched here.
inline Judgement judge(const VZernaJob& job, const std::string& mode, bool paths = false, const std::string& reuse = "") {
  std::string out;
  int status = 0;
  // One BLAS thread: the batched 3 x 3 solves gain nothing from more.
  capture("OPENBLAS_NUM_THREADS=1 " + std::string(ZERNA_PYTHON) + " '" + source_file("properties/tests/numpy_cps.py") + "' '" +
              job.dir.file("m.par") + "' '" + data_file("zerna.tab") + "' '" + data_file("WAVEF") + "' " + mode + " '" +
              job.dir.file("cp.dat") + "' '" + job.dir.file("judge.txt") + "'" + (paths ? " --paths" : "") +
              (reuse.empty() ? "" : " --reuse '" + reuse + "'") + " --store '" +
              source_file("properties/tests/data/crit-references") + "' 2>&1",
          out, status);
  Judgement j;
  j.text = job.dir.slurp("judge.txt") + out;
  std::istringstream in(job.dir.slurp("judge.txt"));
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string key;
    w >> key;
    if (key == "REF") {
      ++j.refs;
      RefPoint p;
      w >> p.frac[0] >> p.frac[1] >> p.frac[2] >> p.sig >> p.rho >> p.lapl >> p.nearest >> p.nucleus;
      j.points.push_back(p);
    }
    if (key == "ENDS") {
      size_t k = 0;
      int same = 0;
      RefPoint e;
      w >> k >> e.name1 >> e.code1 >> e.el1 >> e.name2 >> e.code2 >> e.el2 >> same >> e.distance;
      if (k < j.points.size() && e.name1 != "?") {
        RefPoint& p = j.points[k];
        p.ends = true;
        p.name1 = e.name1, p.code1 = e.code1, p.el1 = e.el1, p.name2 = e.name2, p.code2 = e.code2, p.el2 = e.el2;
        p.same_molecule = same != 0;
        p.distance = e.distance;
      }
    }
    if (key == "MATCH") {
      std::string label;
      int k = -1;
      w >> label >> k;
      j.match[label] = k;
    }
    if (key == "SUM") w >> j.sum[0] >> j.sum[1] >> j.sum[2] >> j.sum[3];
    if (key == "MATCHED") w >> j.matched;
    if (key == "MISSING") j.missing.push_back(l);
    if (key == "MISSING" || key == "EXTRA" || key == "TWICE" || key == "DIFFERS") j.faults.push_back(l);
  }
  return j;
}

// The count line of the listing: its four counts and the sum.
inline std::array<double, 5> count_line(const std::string& listing, const std::string& head) {
  const size_t at = listing.find(head);
  std::array<double, 5> v{-99, -99, -99, -99, -99};
  if (at == std::string::npos) return v;
  const std::string l = listing.substr(at + head.size(), listing.find('\n', at) - at - head.size());
  std::istringstream w(std::regex_replace(l, std::regex("n - b \\+ r - c ="), " "));
  for (double& x : v) w >> x;
  return v;
}

// Every reference point listed once with its kind, density and Laplacian,
// nothing else listed, the reference's count the listing's and `want`.
inline Judgement expect_agreement(const VZernaJob& job, const std::string& mode, const std::string& head, double want,
                                  bool paths = false, const std::string& reuse = "") {
  Judgement j;
  EXPECT_EQ(job.run.status, 0) << job.run.console;
  if (job.run.status != 0) return j;
  j = judge(job, mode, paths, reuse);
  EXPECT_GT(j.refs, 0) << j.text;
  EXPECT_TRUE(j.faults.empty()) << j.text;
  EXPECT_EQ(j.matched, j.refs) << j.text;
  EXPECT_NEAR(j.sum[0] - j.sum[1] + j.sum[2] - j.sum[3], want, 1e-6) << j.text;
  // The listing's count is the reference's.
  const std::array<double, 5> c = count_line(job.listing(), head);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[static_cast<size_t>(k)], j.sum[static_cast<size_t>(k)], 1e-3) << head << k;
  EXPECT_NEAR(c[4], want, 1e-6) << head;
  return j;
}

// The critical-point file of CRIT kind A of a model under `codes` on a
// number of threads, without its first line (which holds the date).
inline std::string cp_points(const std::string& model, const std::string& codes, const std::string& threads) {
  VZernaJob job(model, crit_commands(codes), "ZERNA_THREADS=" + threads);
  EXPECT_EQ(job.run.status, 0) << job.run.console;
  const std::string cp = job.dir.slurp("cp.dat");
  return cp.substr(cp.find('\n'));
}

inline const char* kMorse = " Morse sum of the crystal per asymmetric unit  n b r c :";
inline const char* kFaint = " Points of density below 1e-4 e/A^3, not listed  n b r c :";
inline const char* kPoincare = " Poincare-Hopf  n b r c :";

}  // namespace vzerna::vztest
