// Maps built in memory from a function of the orthogonal position, and
// what the tests measure on their surfaces.
#pragma once

#include <armadillo>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "maps/map3d.h"

// A map over the grid points iorigin..iextend of a cell of isample
// divisions per edge, valued f(orthogonal position).
inline std::unique_ptr<map3d> makeMap(arma::fvec6 cell, arma::ivec3 isample, arma::ivec3 first, arma::ivec3 last,
                                      const std::function<double(const arma::fvec3&)>& f) {
  const arma::ivec3 n = last - first + 1;
  std::vector<float> zero(std::size_t(n(0) * n(1) * n(2)), 0.f);
  map3d shape("TOPO", "shape", zero, isample, first, last, cell, false);
  std::vector<float> v(zero.size());
  for (int k = 0; k < n(2); ++k)
    for (int j = 0; j < n(1); ++j)
      for (int i = 0; i < n(0); ++i)
        v[std::size_t(i + n(0) * (j + n(1) * k))] = float(f(shape.grid2orth(float(i), float(j), float(k))));
  return std::make_unique<map3d>(shape, v);
}

// The vertices of a triangle buffer merged by their exact positions.
struct Mesh {
  std::vector<std::array<int, 3>> faces;
  std::vector<arma::vec3> points;
  std::map<std::tuple<float, float, float>, int> index;
  explicit Mesh(const std::vector<float>& t) {
    for (std::size_t a = 0; a + 18 <= t.size(); a += 18) {
      std::array<int, 3> f;
      for (int v = 0; v < 3; ++v) {
        const float* p = &t[a + 6 * std::size_t(v)];
        auto key = std::make_tuple(p[0], p[1], p[2]);
        auto it = index.find(key);
        if (it == index.end()) {
          it = index.emplace(key, int(points.size())).first;
          points.push_back({p[0], p[1], p[2]});
        }
        f[std::size_t(v)] = it->second;
      }
      faces.push_back(f);
    }
  }
  double area() const {
    double s = 0;
    for (const auto& f : faces)
      s += 0.5 * arma::norm(arma::cross(points[std::size_t(f[1])] - points[std::size_t(f[0])],
                                        points[std::size_t(f[2])] - points[std::size_t(f[0])]));
    return s;
  }
  double volume() const {
    double s = 0;
    for (const auto& f : faces)
      s += arma::dot(points[std::size_t(f[0])], arma::cross(points[std::size_t(f[1])], points[std::size_t(f[2])])) / 6;
    return s;
  }
  // Undirected edges and the number of faces on each.
  std::map<std::pair<int, int>, int> edges() const {
    std::map<std::pair<int, int>, int> e;
    for (const auto& f : faces)
      for (int i = 0; i < 3; ++i) {
        const int a = f[std::size_t(i)], b = f[std::size_t((i + 1) % 3)];
        ++e[{std::min(a, b), std::max(a, b)}];
      }
    return e;
  }
};
