// The van der Waals surface worker driven as the dialog drives it: a model,
// box and option snapshot, a run on its thread, the maps it sends.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "maps/vz3dVdw.h"
#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer_test_support.h"

namespace {

// One map as the worker emits it. The values run with x fastest, so point i, j, k of an n-point
// cube sits at i + n * (j + n * k).
struct SentMap {
  QString name, remark;
  arma::ivec3 perCell, first, last;
  std::vector<float> values;
  bool integer = false;
};

// Everything a run emitted, in order of arrival. The slots in runJob fill it while the worker
// runs, so it is complete only once the run has ended.
struct Result {
  std::vector<SentMap> maps;
  std::vector<int> progress;
  QStringList debug;
  int finished = 0;
};

// Only the fractional position is set here; cubicModel fills in orth itself. Without a name the
// atom is called after its element, as in "C1".
VdwAtom atomAt(const arma::fvec3& frac, const QString& chem, float radius, const QString& name = QString()) {
  VdwAtom a;
  a.frac = frac;
  a.chem = chem;
  a.name = name.isEmpty() ? chem + "1" : name;
  a.vdwRadius = a.elementRadius = radius;
  return a;
}

// An orthogonal cell of edge L; atoms given in angstrom.
VdwModel cubicModel(float L, const QList<std::pair<arma::fvec3, float>>& atoms, const QString& workdir) {
  VdwModel m;
  m.loaded = true;
  m.cell = arma::fvec6{L, L, L, 90.f, 90.f, 90.f};
  // The matrix is L times the identity, so a position in angstrom divided by L is its fractional
  // one. For L = 20, an atom at 10 angstrom has fraction 0.5.
  m.fracToOrth = arma::eye<arma::fmat>(3, 3) * L;
  m.name = workdir + "/model.zerna";
  m.workdir = workdir;
  for (const auto& a : atoms) {
    VdwAtom v = atomAt(a.first / L, "C", a.second);
    v.orth = a.first;
    m.atoms.append(v);
  }
  return m;
}

VdwBox cubeBox(float lo, float hi, float step) {
  VdwBox b;
  // Both ends of the range are samples, hence the 1 added: 6 to 14 in steps of 0.2 gives 41.
  // Rounding is needed because a float quotient just under 40 would be truncated to 39.
  const int n = int(std::lround((hi - lo) / step)) + 1;
  for (int a = 0; a < 3; ++a) b.min[a] = lo, b.max[a] = hi, b.step[a] = step, b.samples[a] = n;
  return b;
}

// Runs one job from setup to end and returns what it sent. The slots write to r without a lock,
// which works because the calling thread doesn't read r until wait has returned.
Result runJob(const VdwModel& model, const VdwBox& box, const VdwOptions& options, bool onThread = true,
              const std::function<void(vz3dVdw&, int)>& onProgress = {}, int threads = 0) {
  Result r;
  vz3dVdw worker;
  worker.setThreadCount(threads);
  worker.setModel(model);
  worker.setBox(box);
  worker.setOptions(options);
  worker.setShouldStop(false);
  // The connection must be direct. The worker object belongs to the calling thread, which sits in
  // wait and handles no events, so a queued signal would not reach r before it is returned.
  QObject::connect(&worker, &vz3dVdw::readyToLoadMap, &worker,
                   [&](QString, QString name, QString remark, arma::fvec6, arma::ivec3 pc, arma::ivec3 first,
                       arma::ivec3 last, std::vector<float> v, bool integer) {
                     r.maps.push_back(SentMap{name, remark, pc, first, last, std::move(v), integer});
                   },
                   Qt::DirectConnection);
  QObject::connect(&worker, &vz3dVdw::progressBarChanged, &worker,
                   [&](int p) {
                     r.progress.push_back(p);
                     // The callback runs inside the emission, in the middle of the job, so it can
                     // ask the worker to stop at a known progress.
                     if (onProgress) onProgress(worker, p);
                   },
                   Qt::DirectConnection);
  QObject::connect(&worker, &vz3dVdw::debug, &worker, [&](QString s) { r.debug << s; }, Qt::DirectConnection);
  // QThread emits finished only for a started thread, so the count stays 0 when run is called
  // directly.
  QObject::connect(&worker, &QThread::finished, &worker, [&] { ++r.finished; }, Qt::DirectConnection);
  if (onThread) {
    worker.start();
    // After a successful wait the thread has ended, so r is complete and the worker may be
    // destroyed. EXPECT is used since ASSERT needs a function that returns void.
    EXPECT_TRUE(worker.wait(120000));
  } else {
    worker.run();
  }
  return r;
}

// Grid point positions of a cube box whose minimum lies on the grid.
struct Grid {
  float min, step;
  int n;
  arma::fvec3 at(std::size_t p) const {
    // Splits the running index with x fastest. For n = 41, p = 1724 is 1681 + 41 + 2, so k = 1, j
    // = 1 and i = 2.
    const int i = int(p % std::size_t(n)), j = int(p / std::size_t(n) % std::size_t(n)),
              k = int(p / std::size_t(n) / std::size_t(n));
    return arma::fvec3{min + float(i) * step, min + float(j) * step, min + float(k) * step};
  }
  // Adds up the 0 and 1 values of the inside map and multiplies by the volume of one grid cube.
  // The sum is a double so that many small additions don't lose digits.
  double volume(const std::vector<float>& inOut) const {
    double c = 0;
    for (float v : inOut) c += v;
    return c * double(step) * step * step;
  }
};

const double kPi = 3.14159265358979323846;

}  // namespace

TEST(VdwSurface, OneAtomIsItsSphereAndTheMapsAreNamed) {
  QTemporaryDir dir;
  const float R = 1.7f;
  // The centre lies off the grid in x, y and z, so no sample coincides with it and the depths
  // don't repeat by symmetry.
  const arma::fvec3 c{10.05f, 9.93f, 10.11f};
  const Grid g{6.f, 0.2f, 41};
  const VdwModel model = cubicModel(20.f, {{c, R}}, dir.path());
  const Result r = runJob(model, cubeBox(6.f, 14.f, 0.2f), VdwOptions{});
  ASSERT_EQ(r.maps.size(), 2u);
  EXPECT_EQ(r.finished, 1);
  EXPECT_EQ(r.maps[0].name, "map_int1_ext0.xplor");
  EXPECT_TRUE(r.maps[0].integer);
  EXPECT_EQ(r.maps[1].name, "map.xplor");
  EXPECT_FALSE(r.maps[1].integer);
  // The remark ends with the model's name past the working directory's length, less one.
  EXPECT_EQ(r.maps[1].remark, "REMARK Van der Waals Surface, with" + model.name.right(QString("/model.zerna").size() + 1));
  // "/model.zerna" has 12 characters, so taking 13 includes the last character of the directory as
  // well.
  EXPECT_EQ(r.maps[0].remark, "REMARK inside outside of Van der Waals Surface, with" + model.name.right(13));
  // The numbers are grid steps: the cell edge is 20 / 0.2 = 100 of them, and the box runs from 6 /
  // 0.2 = 30 to 14 / 0.2 = 70, both ends included.
  EXPECT_EQ(r.maps[1].perCell(0), 100);
  EXPECT_EQ(r.maps[1].first(0), 30);
  EXPECT_EQ(r.maps[1].last(0), 70);
  EXPECT_EQ(r.progress.back(), 100);
  const auto& depth = r.maps[1].values;
  const auto& inOut = r.maps[0].values;
  ASSERT_EQ(depth.size(), std::size_t(41 * 41 * 41));
  for (std::size_t p = 0; p < depth.size(); ++p) {
    const float d = arma::norm(g.at(p) - c);
    // Depth is positive inside the sphere and negative outside. It is compared up to 3 angstrom
    // from the centre, which leaves the values farther out open.
    if (d <= 3.0f) {
      ASSERT_NEAR(depth[p], R - d, 1e-4) << p;
    }
    // Points within 1e-4 of the surface are left out, because rounding alone decides whether they
    // count as inside.
    if (std::fabs(d - R) > 1e-4f) {
      ASSERT_EQ(inOut[p], d < R ? 1.f : 0.f) << p;
    }
  }
  const double sphere = 4.0 / 3.0 * kPi * R * R * R;
  EXPECT_NEAR(g.volume(inOut), sphere, 0.02 * sphere);
}

TEST(VdwSurface, ObliqueCellUsesTheCellMetric) {
  QTemporaryDir dir;
  VdwModel m = cubicModel(20.f, {}, dir.path());
  // fracToOrth still holds the scaling of the 20 angstrom cube and the atom's orth is not set. The
  // expected depths can therefore come only from the lengths and angles in cell.
  m.cell = arma::fvec6{18.f, 21.f, 16.f, 90.f, 112.f, 90.f};
  const arma::fvec3 frac{0.55f, 0.48f, 0.6f};
  m.atoms.append(atomAt(frac, "O", 1.52f));
  VdwBox b;
  const float lo[3] = {6.f, 6.f, 6.f};
  // A step of 0.25 divides all three edges evenly (72, 84 and 64 steps), so the samples fall
  // exactly at 6 + 0.25 i along each axis.
  for (int a = 0; a < 3; ++a) b.min[a] = lo[a], b.step[a] = 0.25f, b.samples[a] = 33;
  const Result r = runJob(m, b, VdwOptions{});
  ASSERT_EQ(r.maps.size(), 2u);
  // Orthogonal positions from cell-axis ones, b along y and a, c in the xz plane.
  const double beta = 112.0 * kPi / 180.0;
  auto orth = [&](const arma::vec3& u) {
    return arma::vec3{u(0) + u(2) * std::cos(beta), u(1), u(2) * std::sin(beta)};
  };
  const arma::vec3 atom = orth(arma::vec3{0.55 * 18, 0.48 * 21, 0.6 * 16});
  const auto& depth = r.maps[1].values;
  int checked = 0;
  for (int k = 0; k < 33; ++k)
    for (int j = 0; j < 33; ++j)
      for (int i = 0; i < 33; ++i) {
        const double d = arma::norm(orth(arma::vec3{6 + 0.25 * i, 6 + 0.25 * j, 6 + 0.25 * k}) - atom);
        if (d > 2.5) continue;
        ASSERT_NEAR(depth[std::size_t(i + 33 * (j + 33 * k))], 1.52 - d, 2e-4);
        ++checked;
      }
  // Makes sure the loop did not skip its way to success; a sphere of radius 2.5 holds about 4500
  // of these points.
  EXPECT_GT(checked, 1000);
}

TEST(VdwSurface, TwoAtomsGiveTheUnionOfTwoSpheres) {
  QTemporaryDir dir;
  const float R = 1.7f, d = 2.0f;
  const Grid g{6.f, 0.1f, 81};
  const Result r = runJob(cubicModel(20.f, {{{9.f, 10.f, 10.f}, R}, {{9.f + d, 10.f, 10.f}, R}}, dir.path()),
                          cubeBox(6.f, 14.f, 0.1f), VdwOptions{});
  ASSERT_EQ(r.maps.size(), 2u);
  // The volume shared by two equal spheres, which would otherwise be counted twice. With R = 1.7
  // and d = 2 it is about 4.52, so the union is 41.16 - 4.52 = 36.64.
  const double lens = kPi * (4 * R + d) * (2 * R - d) * (2 * R - d) / 12.0;
  const double expected = 2 * 4.0 / 3.0 * kPi * R * R * R - lens;
  EXPECT_NEAR(g.volume(r.maps[0].values), expected, 0.01 * expected);
}

TEST(VdwSurface, HydrogenByTheBoxEdgeStaysRound) {
  QTemporaryDir dir;
  VdwModel m = cubicModel(20.f, {}, dir.path());
  const arma::fvec3 c{5.4f, 5.4f, 5.4f};
  // The atom is given the bare name "H" in place of the default "H1".
  m.atoms.append(atomAt(c / 20.f, "H", 1.2f, "H"));
  const Grid g{0.f, 0.5f, 21};
  const Result r = runJob(m, cubeBox(0.f, 10.f, 0.5f), VdwOptions{});
  ASSERT_EQ(r.maps.size(), 2u);
  for (std::size_t p = 0; p < r.maps[1].values.size(); ++p) {
    const float dist = arma::norm(g.at(p) - c);
    // The limit is 0.3 beyond the radius, so depths of both signs are checked even on this coarse
    // grid.
    if (dist < 1.5f) {
      ASSERT_NEAR(r.maps[1].values[p], 1.2f - dist, 1e-4) << p;
    }
  }
}

TEST(VdwSurface, ShellKeepsAThinSkin) {
  QTemporaryDir dir;
  const float R = 1.7f, t = 0.3f;
  const arma::fvec3 c{10.f, 10.f, 10.f};
  const Grid g{7.f, 0.1f, 61};
  VdwOptions o;
  // A shell folds the depth at half the thickness: a point deeper than t / 2 gets t - depth. The
  // map is then positive only for depths between 0 and 0.3, and the atom's centre changes from 1.7
  // to 0.3 - 1.7 = -1.4.
  o.shell = true;
  o.thickness = t;
  const Result r = runJob(cubicModel(20.f, {{c, R}}, dir.path()), cubeBox(7.f, 13.f, 0.1f), o);
  ASSERT_EQ(r.maps.size(), 2u);
  for (std::size_t p = 0; p < r.maps[1].values.size(); ++p) {
    const float depth = R - arma::norm(g.at(p) - c);
    if (depth < -1.f) continue;
    // The fold is continuous, since at depth t / 2 both branches give 0.15.
    ASSERT_NEAR(r.maps[1].values[p], depth > t / 2 ? t - depth : depth, 1e-4) << p;
  }
}

TEST(VdwSurface, CutPlanesKeepTheChosenSide) {
  // h, a, "<" and the side kept: x < 10 or x > 10.
  struct Case {
    float h, a;
    bool inf, keepBelow;
  } cases[] = {{1, 10, true, true}, {2, 20, true, true}, {-1, -10, true, false}, {1, 10, false, false},
               {0.5f, 5, false, false}};
  QTemporaryDir dir;
  const float R = 1.7f;
  const arma::fvec3 c{10.2f, 10.f, 10.f};
  const Grid g{7.f, 0.1f, 61};
  for (const Case& cs : cases) {
    VdwOptions o;
    o.cut1 = true;
    o.inf1 = cs.inf;
    o.plane1[0] = cs.h, o.plane1[3] = cs.a;
    const Result r = runJob(cubicModel(20.f, {{c, R}}, dir.path()), cubeBox(7.f, 13.f, 0.1f), o);
    ASSERT_EQ(r.maps.size(), 2u);
    for (std::size_t p = 0; p < r.maps[1].values.size(); ++p) {
      const arma::fvec3 x = g.at(p);
      const float kept = cs.keepBelow ? 10.f - x(0) : x(0) - 10.f;  // distance on the kept side
      const float v = r.maps[1].values[p];
      if (kept < -1e-4f) {
        // On the removed side the value may be no higher than minus the distance to the plane.
        // With x < 10 kept, a point at x = 10.5 must be at or below -0.5.
        ASSERT_LE(v, std::min(kept, 0.f) + 1e-4f) << cs.h << " " << p;
      }
      // More than 0.5 inside the kept side the cut must leave the sphere's depth as it was. The
      // strip between 0 and 0.5 is not checked.
      if (kept > 0.5f + 1e-4f && arma::norm(x - c) < 2.5f) {
        ASSERT_NEAR(v, R - arma::norm(x - c), 1e-4) << cs.h << " " << p;
      }
    }
  }
}

TEST(VdwSurface, ProbeSurfaceOfOneAtomIsItsSphereRolledAtRPlusProbe) {
  QTemporaryDir dir;
  const float R = 1.7f, probe = 1.4f;
  const arma::fvec3 c{10.f, 10.f, 10.f};
  // The box reaches 6 angstrom from the atom on each side, enough for probe centres at 1.7 + 1.4 =
  // 3.1 and the probes' far side at 4.5.
  const Grid g{4.f, 0.2f, 61};
  VdwOptions o;
  o.probe = true;
  o.probeRadius = probe;
  const Result r = runJob(cubicModel(20.f, {{c, R}}, dir.path()), cubeBox(4.f, 16.f, 0.2f), o);
  ASSERT_EQ(r.maps.size(), 2u);
  // The probe centres lie on the sphere of radius R + probe.
  const QStringList lines = readText(dir.path() + "/pointSVDW.xyz").split('\n', Qt::SkipEmptyParts);
  ASSERT_GT(lines.size(), 100);
  // The first line holds the number of entries and the second is not read here. The count includes
  // the closing N line, which is the atom itself, so the loop below stops one line early.
  EXPECT_EQ(lines[0].trimmed().toInt(), lines.size() - 2);
  for (int i = 2; i + 1 < lines.size(); ++i) {
    const QStringList w = lines[i].split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(w[0], "O");
    const arma::fvec3 x{w[1].toFloat(), w[2].toFloat(), w[3].toFloat()};
    ASSERT_NEAR(arma::norm(x - c), R + probe, 0.05) << i;
  }
  EXPECT_TRUE(lines.last().startsWith("N      10      10      10"));
  // The surface itself is the atom's sphere: one probe cannot reach closer.
  const auto& s = r.maps[1].values;
  for (std::size_t p = 0; p < s.size(); ++p) {
    const float depth = R - arma::norm(g.at(p) - c);
    if (std::fabs(depth) < 0.5f) {
      ASSERT_NEAR(s[p], depth, 0.05) << p;
    }
  }
  const double sphere = 4.0 / 3.0 * kPi * R * R * R;
  EXPECT_NEAR(g.volume(r.maps[0].values), sphere, 0.05 * sphere);
}

TEST(VdwSurface, ProbeBetweenTwoAtomsFillsTheCrevice) {
  // The re-entrant surface of two touching spheres: a probe resting on both
  // has its centre at height h over the axis and the surface at h - probe.
  QTemporaryDir dir;
  const float R = 1.5f, probe = 1.2f, half = 1.4f;
  VdwOptions o;
  o.probe = true;
  o.probeRadius = probe;
  const arma::fvec3 a{10.f - half, 10.f, 10.f}, b{10.f + half, 10.f, 10.f};
  const Result r = runJob(cubicModel(20.f, {{a, R}, {b, R}}, dir.path()), cubeBox(5.f, 15.f, 0.2f), o);
  ASSERT_EQ(r.maps.size(), 2u);
  // A right triangle from an atom to the probe centre: the longer side is R + probe = 2.7 and the
  // base 1.4, so h is about 2.31 and the surface lies about 1.11 from the axis. The bare spheres
  // reach only 0.54 there.
  const double h = std::sqrt((R + probe) * (R + probe) - half * half);
  const double torus = h - probe;  // surface's distance from the axis at the middle
  // On the middle plane the surface crosses zero at the torus, within a step.
  const auto& s = r.maps[1].values;
  // Sample 25 is at 5 + 25 * 0.2 = 10, the plane halfway between the atoms.
  const int mid = 25, n = 51;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j) {
      const double rho = std::hypot(5.0 + 0.2 * j - 10.0, 5.0 + 0.2 * k - 10.0);
      const float v = s[std::size_t(mid + n * (j + n * k))];
      if (rho < torus - 0.2) {
        ASSERT_GT(v, 0.f) << j << " " << k;
      }
      if (rho > torus + 0.2 && rho < torus + 1.0) {
        ASSERT_LT(v, 0.f) << j << " " << k;
      }
    }
}

TEST(VdwSurface, FlattenedCarbonylOxygen) {
  QTemporaryDir dir;
  VdwModel m = cubicModel(20.f, {}, dir.path());
  VdwAtom o8 = atomAt(arma::fvec3{10.f, 10.f, 10.f} / 20.f, "O", 1.52f);
  // The bonded carbon gives the direction of the flattening. It is only a neighbour entry, not an
  // atom of the model, so it adds no sphere of its own.
  o8.neighbours.append(VdwNeighbour{"C", arma::fvec3{11.22f, 10.f, 10.f} / 20.f});
  m.atoms.append(o8);
  VdwOptions opt;
  opt.flat = true;
  const Result r = runJob(m, cubeBox(7.f, 13.f, 0.05f), opt);
  ASSERT_EQ(r.maps.size(), 2u);
  const int n = 121;
  // Reads along the line through both atoms: index 60 in y and z is 7 + 60 * 0.05 = 10.
  auto at = [&](float x) { return r.maps[1].values[std::size_t(int(std::lround((x - 7.f) / 0.05f)) + n * (60 + n * 60))]; };
  // Towards the carbon the sphere; away from it the pole moves in by 0.5.
  EXPECT_NEAR(at(11.f), 1.52f - 1.f, 1e-4);
  // On the far side the axial distance is stretched by k = 1.52 / 1.02, about 1.49, so the depth
  // reaches zero at 1.02 instead of 1.52. At x = 9 it is about 0.03.
  const float k = float(1.52 / (1.52 - 0.5));
  EXPECT_NEAR(at(9.f), 1.52f - k * 1.f, 1e-4);
  const float v0 = at(8.95f), v1 = at(9.f);
  // Finds the zero between two samples by linear interpolation, about -0.045 at 8.95 and 0.030 at
  // 9, which gives 8.98.
  EXPECT_NEAR(8.95f + 0.05f * (-v0) / (v1 - v0), 10.f - 1.02f, 1e-3);

  // A shell carved on the flat face: a bore of radius 0.3 down the axis,
  // walled by a tube of the shell's thickness.
  opt.shell = true;
  opt.carve = true;
  const Result c = runJob(m, cubeBox(7.f, 13.f, 0.05f), opt);
  // The same job without the carving, so that a difference between the two maps comes from the
  // carving alone.
  const Result plain = [&] {
    VdwOptions o = opt;
    o.carve = false;
    return runJob(m, cubeBox(7.f, 13.f, 0.05f), o);
  }();
  ASSERT_EQ(c.maps.size(), 2u);
  ASSERT_EQ(plain.maps.size(), 2u);
  auto value = [&](const Result& res, float x, float y) {
    return res.maps[1].values[std::size_t(std::lround((x - 7.f) / 0.05f) + n * (std::lround((y - 7.f) / 0.05f) + n * 60))];
  };
  // The stretched distance at x = 9.5, about 0.745. The depth there is 0.775, which the shell
  // turns into 0.3 - 0.775 = -0.475.
  const double axial = 0.5 * k;
  EXPECT_NEAR(value(plain, 9.5f, 10.f), 0.3 - (1.52 - axial), 1e-4);
  EXPECT_NEAR(value(c, 9.5f, 10.f), -0.3, 1e-4);  // inside the bore
  EXPECT_NEAR(value(plain, 9.5f, 10.5f), 0.3 - (1.52 - std::sqrt(axial * axial + 0.25)), 1e-4);
  // The tube runs from 0.3 to 0.3 + 0.3 = 0.6 off the axis, so a point 0.5 off it is 0.1 from the
  // outer wall.
  EXPECT_NEAR(value(c, 9.5f, 10.5f), 0.1, 1e-4);  // in its wall
  EXPECT_EQ(value(c, 11.f, 10.f), value(plain, 11.f, 10.f));  // the bonded side is untouched
}

TEST(VdwSurface, StopEndsTheRunWithoutMaps) {
  QTemporaryDir dir;
  VdwOptions o;
  o.probe = true;
  const VdwModel m = cubicModel(20.f, {{{10.f, 10.f, 10.f}, 1.7f}, {{11.f, 10.f, 10.f}, 1.5f}}, dir.path());
  // The four values stop the run at different points of its progress. The comparison is >= so that
  // it still works when the exact number is never reported.
  for (int at : {5, 20, 52, 70}) {
    const Result r = runJob(m, cubeBox(4.f, 16.f, 0.2f), o, true, [at](vz3dVdw& w, int p) {
      if (p >= at) w.setShouldStop(true);
    });
    EXPECT_TRUE(r.maps.empty()) << at;
    // A stopped run still ends its thread in the normal way, but sends no map and never reports
    // 100.
    EXPECT_EQ(r.finished, 1);
    EXPECT_NE(r.progress.back(), 100);
  }
}

TEST(VdwSurface, SameMapsOnAnyThreadAndBesideAnotherJob) {
  QTemporaryDir dir;
  VdwOptions o;
  o.probe = true;
  o.smooth = true;
  o.probeRadius = 1.2f;
  const VdwModel m = cubicModel(
      20.f, {{{9.f, 10.f, 10.f}, 1.7f}, {{10.4f, 10.6f, 10.f}, 1.5f}, {{10.f, 9.f, 11.f}, 1.2f}}, dir.path());
  const VdwBox b = cubeBox(5.f, 15.f, 0.2f);
  // The reference runs on the calling thread with a thread count of 1.
  const Result here = runJob(m, b, o, false, {}, 1);
  ASSERT_EQ(here.maps.size(), 2u);
  Result a, c, d;
  // This job overlaps the next one. No ASSERT may stand between here and the join, because
  // returning with a joinable std::thread terminates the program.
  std::thread t1([&] { a = runJob(m, b, o, true, {}, 3); });
  c = runJob(m, b, o, true, {}, 8);
  t1.join();
  d = runJob(m, b, o, true, {}, 2);
  for (const Result* r : {&a, &c, &d}) {
    ASSERT_EQ(r->maps.size(), 2u);
    // The floats are compared for exact equality, so neither the split among threads nor the order
    // in which they finish may change a single rounding.
    EXPECT_EQ(r->maps[0].values, here.maps[0].values);
    EXPECT_EQ(r->maps[1].values, here.maps[1].values);
  }
}

TEST(VdwSurface, SmallOperations) {
  vz3dVdw w;
  w.cosAlpha = w.cosBeta = 0.f;
  w.cosGamma = 0.5f;
  // The result is the squared length, without a root: 1 + 1 + 2 * 0.5 = 3.
  EXPECT_FLOAT_EQ(w.getDist(arma::fvec3{1, 1, 0}), 3.f);
  EXPECT_FLOAT_EQ(vz3dVdw::smoothenSurface({1.f}, 0.027f, 1.f, 0.3f), 1.f);
  // A single value comes back unchanged, while two equal ones add 0.027 to the power 0.67, about
  // 0.089.
  EXPECT_NEAR(vz3dVdw::smoothenSurface({1.f, 1.f}, 0.027f, 1.f, 0.3f), 1.0 + std::pow(0.027, 0.67), 1e-5);
  std::vector<float> shell{0.8f, 0.4f, -0.3f};
  vz3dVdw::makeShell(shell, 1.f);
  // With thickness 1 only values above 0.5 are folded: 0.8 becomes 0.2, while 0.4 and the outside
  // value stay.
  EXPECT_NEAR(shell[0], 0.2f, 1e-6);
  EXPECT_EQ(shell[1], 0.4f);
  EXPECT_EQ(shell[2], -0.3f);
  const float e1[5] = {1, 3, 3, 2, 0}, e2[5] = {1, 1, 1, 1, 1};
  // On a tie the last index wins: 3 stands at 1 and 2 and gives 2, and five equal values give 4.
  EXPECT_EQ(vz3dVdw::getIndexFromMax(e1), 2);
  EXPECT_EQ(vz3dVdw::getIndexFromMax(e2), 4);
  EXPECT_FLOAT_EQ(vz3dVdw::getCarvedPoint(0.f, 0.3f, 0.3f, {1.5f}, 0.f, 0.4f, 1.2f, 0.1f, 0, nullptr), 0.1f);
  // The exterior walk of one line stops at the first point near a probe centre.
  w.sizeX = 20, w.sizeY = 1, w.sizeZ = 1;
  std::vector<float> line(20, 20.f);
  // The walk comes in from both ends and flips the sign of what it passes. Points 0, 1 and 19 turn
  // negative, and those between the two small values keep theirs.
  line[2] = 0.5f, line[18] = 0.5f;
  w.removeExternalShell(1, 1, 20, 1.5f, 0, line);
  EXPECT_EQ(line[0], -20.f);
  EXPECT_EQ(line[1], -20.f);
  EXPECT_EQ(line[3], 20.f);
  EXPECT_EQ(line[19], -20.f);
  EXPECT_EQ(line[17], 20.f);
}

// L-alanine as the dialog hands it over: a copy of the model, which then
// goes away before the job runs. The surface is the largest radius minus
// distance over the atoms, taken here in orthogonal angstrom.
TEST(VdwSurface, AlanineFromACopyOfTheModel) {
  QTemporaryDir dir;
  std::unique_ptr<Molecule> mol(Molecule::readZerna(sourceFile("examples/first-run/true.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  advancedSelection selection(nullptr, mol.get());
  // The indices are out of order on purpose: the snapshot must keep the order of the selection.
  selection.getAll()->append({5, 9, 2});
  const VdwModel picked = vz3dVdw::snapshotModel(mol.get(), &selection, dir.path());
  ASSERT_EQ(picked.atoms.size(), 3);
  EXPECT_EQ(picked.atoms[0].number, mol->getAtom(5)->getNumber());
  EXPECT_EQ(picked.atoms[1].name, mol->getAtom(9)->getName());
  EXPECT_EQ(picked.atoms[2].chem, mol->getAtom(2)->getChem());

  // A null selection takes every atom of the molecule.
  const VdwModel m = vz3dVdw::snapshotModel(mol.get(), nullptr, dir.path());
  ASSERT_EQ(m.atoms.size(), mol->getNbAtoms());
  struct Ref {
    arma::fvec3 orth;
    float radius;
  };
  std::vector<Ref> atoms;
  arma::fvec3 lo(arma::fill::value(1e9f)), hi(arma::fill::value(-1e9f));
  const arma::fvec3 cell{m.cell(0), m.cell(1), m.cell(2)};
  for (int i = 0; i < mol->getNbAtoms(); ++i) {
    const Atom* a = mol->getAtom(i);
    atoms.push_back({a->getCoords(), a->getVdwRad()});
    // In Armadillo % multiplies element by element, so this is the position along the cell axes in
    // angstrom, the measure the box uses.
    lo = arma::min(lo, arma::fvec3(a->getFracCoords() % cell));
    hi = arma::max(hi, arma::fvec3(a->getFracCoords() % cell));
  }
  // The matrix and the reference atoms are copied before the molecule is released, since the
  // checks below still need them.
  const arma::fmat33 f2o = mol->getFracToOrth();
  mol.reset();  // unloaded: the job only has its copy
  VdwBox b;
  for (int a = 0; a < 3; ++a) {
    b.min[a] = lo(a) - 3.5f, b.max[a] = hi(a) + 3.5f, b.step[a] = 0.25f;
    // The cast rounds down, so the last sample lies at or before the box maximum.
    b.samples[a] = int((b.max[a] - b.min[a]) / 0.25f) + 1;
  }
  const Result r = runJob(m, b, VdwOptions{});
  ASSERT_EQ(r.maps.size(), 2u);
  const SentMap& s = r.maps[1];
  int checked = 0;
  for (int k = 0; k < b.samples[2]; ++k)
    for (int j = 0; j < b.samples[1]; ++j)
      for (int i = 0; i < b.samples[0]; ++i) {
        // Point i of the map lies i steps of the cell edge over perCell on.
        const arma::fvec3 axes{float(s.first(0) + i) * cell(0) / float(s.perCell(0)),
                               float(s.first(1) + j) * cell(1) / float(s.perCell(1)),
                               float(s.first(2) + k) * cell(2) / float(s.perCell(2))};
        const arma::fvec3 x = f2o * (axes / cell);
        // Starts below the -0.3 limit, so a point far from all atoms is skipped.
        float best = -4.f;
        for (const Ref& a : atoms) best = std::max(best, a.radius - float(arma::norm(x - a.orth)));
        if (best < -0.3f) continue;
        const float v = s.values[std::size_t(i + b.samples[0] * (j + b.samples[1] * k))];
        ASSERT_NEAR(v, best, 2e-3) << i << " " << j << " " << k;
        ++checked;
      }
  EXPECT_GT(checked, 5000);
}
