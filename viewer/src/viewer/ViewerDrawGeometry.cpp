/*
 * Computes the numbers that the scene code turns into GL calls: basin quads and triangle tags,
 * gradient lines, cartoon rings and snapshot tile sizes. For basins, basinQuadCount bounds the
 * index passed to basinQuadCorners. Gradient lines go from a fan direction through a single trace
 * to the threaded fan, which primaryBundle filters by end point. The cartoon takes two stages,
 * frames and then tubes, and both should be given the same smoothing, because arrow heads are
 * measured in frames.
 */
#include "viewer/ViewerDrawGeometry.h"

#include <QDebug>
#include <QRegularExpression>

#include <QGLViewer/keyFrameInterpolator.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "maps/map3d.h"
#include "molecule/Molecule.h"

namespace drawgeom {

namespace {

qglviewer::Vec vec(const arma::fvec3& v) { return qglviewer::Vec(v(0), v(1), v(2)); }

}  // namespace

qglviewer::Quaternion basisRotation(const arma::fvec3& x, const arma::fvec3& y, const arma::fvec3& z) {
  qglviewer::Quaternion q;
  q.setFromRotatedBasis(vec(x), vec(y), vec(z));
  return q;
}

// ---- radial basins

int basinQuadCount(int n, int d) { return d < 1 ? 0 : std::max(0, n - d - 1); }

// Needs d >= 1. Corners that land on a multiple of d step back one ring, which closes the ring:
// with d = 4, i = 3 starts as {3, 7, 8, 4} and becomes {3, 7, 4, 0}. When i itself starts a ring,
// its multiples of d are true corners and stay, so i = 4 gives {4, 8, 9, 5}.
std::array<int, 4> basinQuadCorners(int i, int d) {
  std::array<int, 4> c = {i, i + d, i + d + 1, i + 1};
  if (i % d != 0)
    for (int& k : c)
      if (k != 0 && k % d == 0) k -= d;
  return c;
}

// A tag shared by two corners wins unless it is empty or the basin's own; then a non-empty third
// corner decides. With own = 3, (5, 5, 3) and (3, 3, 5) both give 5. If all three differ, the last
// one that is neither -2 nor own wins, so (3, 5, 7) gives 7 and argument order matters.
int neighbourTag(int x, int y, int z, int own, int fallback) {
  int r = -2;
  if (x == y) {
    r = x;
    if (x != z) {
      if (r == -2)
        r = z;
      else if (r == own && z != -2)
        r = z;
    }
  } else if (x == z) {
    r = x;
    if (r == -2)
      r = y;
    else if (r == own && y != -2)
      r = y;
  } else if (y == z) {
    r = y;
    if (r == -2)
      r = x;
    else if (r == own && x != -2)
      r = x;
  } else {
    for (int t : {x, y, z})
      if (t != -2 && t != own) r = t;
  }
  // Only three empty corners leave r at -2 here.
  if (r == -2) r = fallback;
  return r;
}

QList<int> basinNumbersOfLabel(const QString& label) {
  static const QRegularExpression re("^(\\d+)-?(\\d+)?$");
  QList<int> out;
  const QRegularExpressionMatch m = re.match(label);
  if (!m.hasMatch()) return out;
  out << m.captured(1).toInt();
  if (!m.captured(2).isEmpty()) out << m.captured(2).toInt();
  return out;
}

// ---- gradient lines

arma::fvec3 fanDirection(int t, int k, int L) {
  // The rows t = 0 and t = L are the poles, where phi has no effect. With L = 4, t = 1 and k = 1
  // give 45 and 90 degrees, about (0, 0.71, 0.71).
  const double theta = t * (M_PI / L), phi = k * (2.0 * M_PI / L);
  return {float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)), float(std::cos(theta))};
}

GradientLine traceGradientLine(const map3d& map, const arma::fvec3& start, const arma::fvec3& u, float step,
                               float minCosine) {
  GradientLine line;
  arma::fvec3 x = start + 0.1f * u;
  arma::fvec3 gPrev(arma::fill::zeros);
  for (int j = 1; j <= 9999; ++j) {
    arma::fvec3 g = map.getGradientVector(x, 1, true);
    const float n = arma::norm(g);
    if (n != 0.f) g /= n;
    // gPrev is still zero on the first pass, so the turn test starts with the second.
    if (j > 1 && arma::dot(g, gPrev) < minCosine) break;
    // The negated comparison also stops the walk on a NaN length.
    if (!(n > 1e-6f)) break;
    // A negative step walks downhill. The volume test follows the move, so a line leaving the map
    // has its outside position in end but not in points.
    x += step * g;
    if (!map.is_inMapVolume(x)) break;
    line.points << x;
    gPrev = g;
  }
  line.end = x;
  return line;
}

QVector<GradientLine> traceGradientFan(const map3d& map, const arma::fvec3& start, float step, int L,
                                       float minCosine) {
  if (L < 1) return {};
  const int count = (L + 1) * L;
  QVector<GradientLine> lines(count);
  // The counter hands each q to one thread, and lines already has its full size, so no two threads
  // write the same element. The map is read concurrently and must not change meanwhile.
  std::atomic<int> next{0};
  auto work = [&]() {
    for (int q = next++; q < count; q = next++)
      lines[q] = traceGradientLine(map, start, fanDirection(q / L, q % L, L), step, minCosine);
  };
  // hardware_concurrency may return 0, which the clamp raises to 1. The calling thread works too,
  // so the pool holds one fewer.
  const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return lines;
}

QList<GradientLine> primaryBundle(const map3d& map, const arma::fvec3& start, const arma::fvec3& target, float step,
                                  int L) {
  QList<GradientLine> out;
  for (const GradientLine& l : traceGradientFan(map, start, step, L, 0.3f))
    if (arma::norm(l.end - target) < 0.2f) out << l;
  return out;
}

// ---- protein cartoon

EllipseForm::EllipseForm(float a, float b) {
  // Cosines of the first six corners; the other six are their opposites. With a = 1 and b = 2,
  // corner 1 is (1.6, 0.6) and corner 7 is (-1.6, -0.6).
  static const double c[6] = {1.0, 0.8, 0.5, 0.0, -0.5, -0.8};
  shape = QChar('E');
  for (int j = 0; j < 6; ++j) {
    const double x = c[j] * b;
    const double y = a * std::sqrt(std::max(0.0, 1.0 - c[j] * c[j]));
    points[std::size_t(j)] = {x, y, 0.0};
    points[std::size_t(j + 6)] = {-x, -y, 0.0};
  }
  for (int j = 0; j < kPoints; ++j) {
    arma::vec3& n = normals[std::size_t(j)];
    const arma::vec3& p = points[std::size_t(j)];
    if (j % 3 == 0) {
      // On the axes the normal is the axis itself.
      const int q = j / 3;
      n = {q == 0 ? 1.0 : q == 2 ? -1.0 : 0.0, q == 1 ? 1.0 : q == 3 ? -1.0 : 0.0, 0.0};
    } else {
      // A zero radius would divide by zero: that side's normal is flat.
      n = {b != 0.f ? p(0) / (double(b) * b) : 0.0, a != 0.f ? p(1) / (double(a) * a) : 0.0, 0.0};
      const double l = arma::norm(n);
      if (l > 0) n /= l;
    }
    if (arma::dot(n, p) < 0) n = -n;
  }
}

QList<QList<SsFrame>> buildCartoonFrames(Molecule& mol, int smoothing, double helixMargin, double sheetMargin) {
  QList<QList<SsFrame>> out;
  if (smoothing < 1) return out;
  mol.checkSecondaryStructure(float(helixMargin), float(sheetMargin));
  const QList<AminoAcid*> res = mol.getAminos();
  const int n = res.size();
  QStringList chains;
  if (n > 0) chains << res[0]->getChain();
  for (int i = 0; i + 1 < n; ++i)
    if (!chains.contains(res[i]->getChain())) chains << res[i]->getChain();
  arma::fvec3 xPrev(arma::fill::zeros);
  for (const QString& chain : chains) {
    qglviewer::Frame moving;
    qglviewer::KeyFrameInterpolator kfi(&moving);
    QList<SEC_STRUCT> kinds;
    int count = 0;
    for (int i = 0; i + 2 < n; ++i) {
      Atom* a0 = res[i]->getAlphaCarbon();
      Atom* a1 = res[i + 1]->getAlphaCarbon();
      Atom* a2 = res[i + 2]->getAlphaCarbon();
      if (!a0 || !a1 || !a2 || res[i + 1]->getChain() != chain) continue;
      const arma::fvec3 p1 = a1->getCoords();
      const arma::fvec3 a = a0->getCoords() - p1, b = a2->getCoords() - p1;
      arma::fvec3 Y = arma::normalise(a + b), Z = arma::normalise(a - b);
      arma::fvec3 X = arma::normalise(arma::cross(Y, Z));
      // Turning X and Y together is a half turn about Z: the basis stays right-handed and the
      // ribbon does not flip between neighbouring residues.
      if (arma::dot(X, xPrev) < 0) {
        X = -X;
        Y = -Y;
      }
      kinds << res[i + 1]->getSecondaryStructure();
      // Key times are the indices of kinds, so a sample at t = 1.3 takes its structure from
      // kinds[1].
      kfi.addKeyFrame(qglviewer::Frame(vec(p1), basisRotation(X, Y, Z)), qreal(count));
      xPrev = X;
      ++count;
    }
    if (count == 0) {
      qCritical() << " Unable to find any C alpha atom in chain " << chain;
      continue;
    }
    QList<SsFrame> frames;
    const float step = 1.0f / float(smoothing);
    for (float t = 0.f; t <= float(count - 1); t += step) {
      kfi.interpolateAtTime(qreal(t));
      SsFrame f;
      f.setPosition(moving.position());
      f.setOrientation(moving.orientation());
      f.ss = kinds[std::min(int(std::floor(t)), kinds.size() - 1)];
      frames << f;
    }
    out << frames;
  }
  return out;
}

QList<CartoonTube> buildCartoonTubes(const QList<QList<SsFrame>>& chains, const CartoonStyle& style) {
  QList<CartoonTube> tubes;
  const int s = std::max(1, style.smoothing);
  const int h = s / 2;
  const float arrowStep = 5.0f / float(s);
  int c = 0;  // arrow counter, shared by the chains as drawn before
  for (const QList<SsFrame>& frames : chains) {
    CartoonTube tube;
    const int F = frames.size();
    for (int k = 0; k < F; ++k) {
      const SsFrame& fr = frames[k];
      int kind = fr.ss;
      if (kind < 0 || kind > 3) kind = SEC_NONE;
      float width = style.bigRadius[kind];
      // The head covers the last h frames before a sheet ends. With s = 10, h is 5 and the width
      // factors are 2.5, 2, 1.5, 1 and 0.5. A sheet running to the chain's end has no later frame
      // to differ from and gets no head.
      if (kind == SEC_SHEET && k < F - h && frames[k + h].ss != SEC_SHEET) {
        ++c;
        width = (3.0f - float(c) * arrowStep) * style.bigRadius[kind];
        if (c == h) c = 0;
      }
      const EllipseForm form(style.smallRadius[kind], width);
      // The frame's origin in world coordinates; subtracting it from a transformed normal leaves
      // the rotation alone.
      const qglviewer::Vec o = fr.inverseCoordinatesOf(qglviewer::Vec(0, 0, 0));
      for (int j = 0; j < Form::kPoints; ++j) {
        const arma::vec3& p = form.points[std::size_t(j)];
        const arma::vec3& nn = form.normals[std::size_t(j)];
        const qglviewer::Vec w = fr.inverseCoordinatesOf(qglviewer::Vec(p(0), p(1), p(2)));
        qglviewer::Vec m = fr.inverseCoordinatesOf(qglviewer::Vec(nn(0), nn(1), nn(2))) - o;
        if (m.norm() > 0) m.normalize();
        tube.points.push_back({w.x, w.y, w.z});
        tube.normals.push_back({m.x, m.y, m.z});
      }
      tube.colours << style.colour[kind];
    }
    tubes << tube;
  }
  return tubes;
}

// ---- snapshot tiles

SnapshotTiles snapshotTiles(int W, int H) {
  SnapshotTiles t;
  t.w = std::max(1, W / kSnapshotOversampling);
  t.h = std::max(1, H / kSnapshotOversampling);
  // Rounds up: W = 1000 gives w = 333, and three columns cover 999 pixels, so a fourth is added.
  t.nx = W / t.w + (W / t.w * t.w < W ? 1 : 0);
  t.ny = H / t.h + (H / t.h * t.h < H ? 1 : 0);
  return t;
}

}  // namespace drawgeom
