/*
 * Finds the corners of a mesh face, merges equal corners of a triangle list into points with a
 * file order, and finds the spheres overlapping a given one. Merging hashes exact float values
 * into an open-addressing table, while the sphere search hashes cell coordinates into buckets. In
 * both, a hash only proposes candidates and the real values decide, so a collision costs time but
 * does not change the result.
 */
#include "vrml/dPoint3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Scanning by ring yields a quad numbered by vrmlMakeFaces as two upper corners, then two lower
// ones, not as a walk round its edge. In the quad that wraps to column 0, that column comes first
// in each ring.
QList<dPoint3D> dPoint3D::getSameFace(QList<QList<dPoint3D>>& rings, int face, int ringCount) {
  QList<dPoint3D> out;
  const int n = std::min(ringCount, int(rings.size()));
  for (int r = 0; r < n; ++r)
    for (const dPoint3D& p : rings[r])
      for (int f : p.faces)
        if (f == face) out << p;
  return out;
}

// The index keeps pointers into the caller's rings, so the mesh must outlive it and its lists must
// not be changed meanwhile. Face numbers outside 0..faceCount-1 are passed over.
VrmlFaceIndex::VrmlFaceIndex(const VrmlRings& rings, int ringCount, int faceCount)
    : faces_(std::size_t(std::max(faceCount, 0))) {
  const int n = std::min(ringCount, int(rings.size()));
  for (int r = 0; r < n; ++r)
    for (const dPoint3D& p : rings[r])
      for (int f : p.faces)
        if (f >= 0 && f < faceCount) faces_[std::size_t(f)].push_back(&p);
}

namespace {

// Exact float triple as a hash key; -0 is folded onto +0 since they compare
// equal.
struct Triple {
  float x, y, z;
};
std::uint32_t bitsOf(float f) {
  f += 0.0f;
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
struct TripleHash {
  std::size_t operator()(const Triple& t) const {
    std::uint64_t h = bitsOf(t.x);
    h = h * 0x9E3779B97F4A7C15ULL ^ bitsOf(t.y);
    h = h * 0x9E3779B97F4A7C15ULL ^ bitsOf(t.z);
    return std::size_t(h ^ (h >> 29));
  }
};
struct FloatHash {
  std::size_t operator()(float f) const {
    const std::uint64_t h = std::uint64_t(bitsOf(f)) * 0x9E3779B97F4A7C15ULL;
    return std::size_t(h ^ (h >> 31));
  }
};

}  // namespace

namespace {

// Open addressing over point numbers: the table holds indices into the
// caller's list, -1 for an empty slot.
class IndexTable {
 public:
  explicit IndexTable(std::size_t n) {
    // A power of two lets the mask stand in for a modulo, and at least twice n slots leave free
    // ones, without which a probe for a missing entry would never end. For n = 10 the size is 32.
    std::size_t size = 16;
    while (size < 2 * n) size <<= 1;
    slots_.assign(size, -1);
    mask_ = size - 1;
  }
  // The slot where the entry equal to the probe lies, or the empty slot
  // where it would go.
  template <class Equal>
  int& find(std::size_t hash, Equal equal) {
    std::size_t i = hash & mask_;
    while (slots_[i] >= 0 && !equal(slots_[i])) i = (i + 1) & mask_;
    // The caller claims an empty slot by writing through this reference; it stays valid because
    // the table never grows.
    return slots_[i];
  }

 private:
  std::vector<int> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

VrmlMergedSurface vrmlMergeCorners(const std::vector<float>& t) {
  VrmlMergedSurface s;
  // Floats after the last whole triangle are ignored: 40 floats give 2 triangles.
  s.triangles = t.size() / 18;
  const std::size_t corners = 3 * s.triangles;
  IndexTable seen(corners);
  // Holds point numbers in first-met order; they become file positions only at the end, once the
  // groups are known.
  std::vector<int> cornerPoint(corners);
  s.points.reserve(corners / 4);
  s.normals.reserve(corners / 4);
  for (std::size_t c = 0; c < corners; ++c) {
    const float* p = &t[6 * c];
    // A corner with a NaN never equals anything: it stays a point of its own.
    if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
      cornerPoint[c] = int(s.points.size());
      s.points.push_back({p[0], p[1], p[2]});
      s.normals.push_back({p[3], p[4], p[5]});
      continue;
    }
    const Triple key{p[0], p[1], p[2]};
    int& slot = seen.find(TripleHash()(key), [&](int i) {
      const arma::fvec3& q = s.points[std::size_t(i)];
      return q(0) == p[0] && q(1) == p[1] && q(2) == p[2];
    });
    if (slot < 0) {
      slot = int(s.points.size());
      s.points.push_back({p[0], p[1], p[2]});
      s.normals.push_back({p[3], p[4], p[5]});
    }
    cornerPoint[c] = slot;
  }
  // Groups of equal x in the order their first point was met; a NaN x is a
  // group of its own.
  const std::size_t n = s.points.size();
  IndexTable groupOf(n);
  std::vector<int> group(n), groupSize, groupFirst;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = s.points[i](0);
    if (std::isnan(x)) {
      group[i] = int(groupSize.size());
      groupSize.push_back(1);
      groupFirst.push_back(int(i));
      continue;
    }
    // A group is compared through its first point, so the table needs to store no x of its own.
    int& slot = groupOf.find(FloatHash()(x), [&](int g) { return s.points[std::size_t(groupFirst[std::size_t(g)])](0) == x; });
    if (slot < 0) {
      slot = int(groupSize.size());
      groupSize.push_back(0);
      groupFirst.push_back(int(i));
    }
    group[i] = slot;
    ++groupSize[std::size_t(slot)];
  }
  // Running totals turn group sizes into first file positions: x values 1, 2, 3, 1 give sizes 2,
  // 1, 1 and starts 0, 2, 3.
  std::vector<int> start(groupSize.size() + 1, 0);
  for (std::size_t g = 0; g < groupSize.size(); ++g) start[g + 1] = start[g] + groupSize[g];
  s.written.assign(n, 0);
  std::vector<int> placeOf(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Each point takes its group's next free position, which keeps first-met order inside a group.
    // In the same example written becomes 0, 3, 1, 2 and placeOf, its inverse, 0, 2, 3, 1.
    const int w = start[std::size_t(group[i])]++;
    s.written[std::size_t(w)] = int(i);
    placeOf[i] = w;
  }
  s.cornerIndex.resize(corners);
  for (std::size_t c = 0; c < corners; ++c) s.cornerIndex[c] = placeOf[std::size_t(cornerPoint[c])];
  return s;
}

// Both lists are copied and read by the same index, so they must be equally long.
VrmlSphereCells::VrmlSphereCells(const std::vector<arma::fvec3>& centres, const std::vector<float>& radii)
    : centres_(centres), radii_(radii) {
  float rmax = 0.0f;
  float extent = 0.0f;
  for (std::size_t i = 0; i < radii.size(); ++i) {
    rmax = std::max(rmax, std::fabs(radii[i]));
    for (int c = 0; c < 3; ++c) extent = std::max(extent, std::fabs(centres[i](c)));
  }
  // Overlapping centres lie closer than the largest diameter, hence at most one cell apart on each
  // axis. With radii 1.5 and 1 the cell is 3 wide; centres at x = 2.9 and 5.3 overlap from cells 0
  // and 1.
  size_ = 2.0f * rmax;
  // Degenerate or absurd spreads: one bucket holds everyone.
  single_ = !(size_ > 0.0f) || !std::isfinite(extent) || extent / size_ > 1e15f;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    std::int64_t c[3];
    cells_[single_ ? 0 : cellOf(centres[i], c)].push_back(int(i));
  }
}

std::int64_t VrmlSphereCells::key(std::int64_t x, std::int64_t y, std::int64_t z) {
  // Unsigned: far cells wrap instead of overflowing.
  const std::uint64_t h = (std::uint64_t(x) * 73856093u) ^ (std::uint64_t(y) * 19349663u) ^
                          (std::uint64_t(z) * 83492791u);
  return std::int64_t(h >> 1);
}

std::int64_t VrmlSphereCells::cellOf(const arma::fvec3& p, std::int64_t c[3]) const {
  // Floor rather than truncation keeps cells equally wide across zero: -1 with size 4 falls in
  // cell -1, not 0. The constructor's limit on extent over size keeps the quotient within 64 bits.
  for (int k = 0; k < 3; ++k) c[k] = std::int64_t(std::floor(double(p(k)) / double(size_)));
  return key(c[0], c[1], c[2]);
}

std::vector<int> VrmlSphereCells::overlapping(int i) const {
  std::vector<int> out;
  const arma::fvec3& a = centres_[std::size_t(i)];
  const float ra = radii_[std::size_t(i)];
  auto test = [&](const std::vector<int>& bucket) {
    for (int j : bucket) {
      // Only the index excludes a sphere, so another one on the same centre is still tested.
      if (j == i) continue;
      const arma::fvec3 d = centres_[std::size_t(j)] - a;
      if (arma::norm(d) < ra + radii_[std::size_t(j)]) out.push_back(j);
    }
  };
  if (single_) {
    auto it = cells_.find(0);
    if (it != cells_.end()) test(it->second);
  } else {
    std::int64_t c[3];
    cellOf(a, c);
    // Hashed keys of distinct cells may collide: a bucket is read once.
    std::vector<const std::vector<int>*> read;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          auto it = cells_.find(key(c[0] + dx, c[1] + dy, c[2] + dz));
          if (it == cells_.end()) continue;
          if (std::find(read.begin(), read.end(), &it->second) != read.end()) continue;
          read.push_back(&it->second);
          test(it->second);
        }
  }
  // Buckets arrive in cell order, so sorting is what makes the indices ascending.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}
