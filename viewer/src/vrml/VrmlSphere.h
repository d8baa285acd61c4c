// The sphere meshes of the molecule export: building one atom's outer and
// inner walls, numbering the quads whose corners remain, and the normal of
// a written face.
#pragma once

#include <armadillo>

#include <vector>

#include "vrml/dPoint3D.h"

struct VrmlSphereSpec {
  arma::fvec3 centre{arma::fill::zeros};
  float radius = 1.0f;
  // Inner wall radius over the outer one.
  float innerFactor = 1.0f;
  arma::fvec3 e0{1, 0, 0}, e1{0, 1, 0}, e2{0, 0, 1};
  // O and S along their lone pairs: the basis turned by poleAngle degrees
  // about e0, the half on the negative side of e1 turned about e1.
  bool turnPoles = false;
  float poleAngle = 0.0f;
};

// Rings 0..lat of lon+1 points each, ring 0 at +R e2; returns the number of
// points of one wall (0 for fewer than one latitude).
long long vrmlBuildSphere(const VrmlSphereSpec& s, int lat, int lon, VrmlRings& outer, VrmlRings& inner);

// Numbers every quad of bands 0..lat-1 whose four corners are present, in
// band and column order, into its corners' face lists; returns the count.
// With maxEdge > 0 a quad also needs three edges shorter than maxEdge.
int vrmlMakeFaces(VrmlRings& rings, int lat, int lon, float maxEdge);

// Unit normal of a face loop (Newell's sum, so a quad folded to a triangle
// still has one), pointing to the loop's counter-clockwise side. A face
// without area takes the direction from the atom centre (towards it for an
// inner wall).
arma::fvec3 vrmlFaceNormal(const std::vector<const dPoint3D*>& loop, const arma::fvec3& centre, bool inward);
