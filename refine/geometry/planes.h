// Mean planes through atom lists: the weighted moment matrix, the plane
// (normal, centre, deviations) with its listing, the relation of further
// atoms to it, and the WRIT PLAN command. The planarity constraint and
// restraint and the ring analysis call the numerical routines.
#pragma once

#include <string>
#include <vector>

#include "geometry/geom_model.h"
#include "geometry/geom_output.h"

namespace zerna {

using zgeom::Mat3;
using zgeom::Vec3;

// Weighted moment matrix of the atoms about their weighted centre. Weights
// 1, wH for hydrogens; the code is applied to the last atom (not for
// "55501"). Deviations d[k] = (x_k - centre) * s component-wise and
// M = sum w^2 d d^T, so with s = (1, 1, 1) the matrix is in fractional
// units and with s = (a, b, c) in A^2 along the cell edges. An atom number
// outside the atoms and dummies is warned (the line quoted) and gives false.
bool planmatr(ZernaState& st, const std::vector<int>& atoms, const std::string& code, float wH, const Vec3& s,
              Mat3& M, Vec3& centre, std::vector<Vec3>& d, float& sumw, const std::string& line);

// The mean plane of the atoms, fitted in Cartesian coordinates (hydrogens
// weighted 0.2), listed on `out`. N: unit normal in a*, b*, c* components
// (N^T G* N = 1), so the distance of a point x to the plane is N.x - N.centre
// in A; dev: signed distance of each atom. False when an atom is invalid or
// when the atoms lie on a line (warned; no normal or equation listed).
bool plancalc(const GeomOut& out, const std::vector<int>& atoms, const std::string& code, Vec3& N, Vec3& centre,
              std::vector<float>& dev, const std::string& line);

// Supplementary atoms against a plane (N, centre): distances, segment
// angles and, from three atoms on, their own plane and the angle between
// the two planes. Listing only.
void plananal(ZernaState& st, const std::vector<int>& atoms, const std::string& code, const Vec3& N,
              const Vec3& centre, const std::string& line);

// WRIT PLAN / SHOW PLAN.
void showplan(ZernaState& st, const std::string& line);

}  // namespace zerna
