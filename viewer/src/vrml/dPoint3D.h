// One point of an atom's latitude-longitude mesh in the VRML export, the
// mesh lists built of it, and the geometry kernels of the export that do
// not need the dialog (corner merging of a surface, the neighbour cells of
// the interior deletion, the face-to-points index of a mesh).
#pragma once

#include <armadillo>

#include <QList>

#include <cstdint>
#include <unordered_map>
#include <vector>

struct dPoint3D {
  arma::fvec3 pos{arma::fill::zeros};
  int present = 1;
  int ring = 0;
  int column = 0;
  int index = -1;
  QList<int> faces;

  // The points of rings 0 .. ringCount-1 that carry face `face` (once per
  // entry), ring by ring and in ring order.
  static QList<dPoint3D> getSameFace(QList<QList<dPoint3D>>& rings, int face, int ringCount);
};

using VrmlRings = QList<QList<dPoint3D>>;
using VrmlMeshes = QList<VrmlRings>;

// The corners of each face of one mesh, in the order getSameFace gives them,
// built in one pass instead of one scan of the mesh per face.
class VrmlFaceIndex {
 public:
  VrmlFaceIndex(const VrmlRings& rings, int ringCount, int faceCount);
  const std::vector<const dPoint3D*>& corners(int face) const { return faces_[std::size_t(face)]; }

 private:
  std::vector<std::vector<const dPoint3D*>> faces_;
};

// A triangle list (18 floats a triangle: x y z nx ny nz per corner) with its
// equal corners merged. Points are kept in first-met order, each with the
// normal of its first corner; `written` is the file order (points grouped by
// equal x, groups in first-met order) and `cornerIndex` the written index of
// every corner, triangle after triangle.
struct VrmlMergedSurface {
  std::vector<arma::fvec3> points;
  std::vector<arma::fvec3> normals;
  std::vector<int> written;
  std::vector<int> cornerIndex;
  std::size_t triangles = 0;
};
VrmlMergedSurface vrmlMergeCorners(const std::vector<float>& triangles);

// Spheres binned in cubic cells of at least the largest diameter: the
// spheres that may overlap one are in the 27 cells around its own.
class VrmlSphereCells {
 public:
  VrmlSphereCells(const std::vector<arma::fvec3>& centres, const std::vector<float>& radii);
  // Indices, ascending, of the other spheres that overlap sphere i
  // (distance of centres below the sum of radii).
  std::vector<int> overlapping(int i) const;

 private:
  static std::int64_t key(std::int64_t x, std::int64_t y, std::int64_t z);
  std::int64_t cellOf(const arma::fvec3& p, std::int64_t c[3]) const;
  std::vector<arma::fvec3> centres_;
  std::vector<float> radii_;
  float size_ = 1.0f;
  bool single_ = false;
  std::unordered_map<std::int64_t, std::vector<int>> cells_;
};
