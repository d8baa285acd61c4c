// Searches over symmetry images: the ORTEP codes of every operator, inverted
// operator, centring translation and cell shift within a range, in the
// listing order of the contact, hydrogen-bond and assembly commands, and
// the pairs of atoms that come within a distance under one code, found by
// screening the code's images by bounding box and then through a cell grid.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "geometry/geom_model.h"

namespace zerna {

struct ZernaState;
using zgeom::Mat3;
using zgeom::Vec3;

struct SymCode {
  std::string code;  // ORTEP code ("56502", "55551+C")
  Mat3 R{};          // image x' = R x + t
  Vec3 t{};
};

// Centring suffix of centring translation c (1..NLAT): none for 1; +A, +B,
// +C, +I on those lattices, +A, +B, +C on F, +R1, +R2 on R.
std::string centring_suffix(char lattice, int c);

// Codes with cell shifts -range..range on each axis (|sum| <= max_sum),
// loops outermost first: centring, shift a, b, c, operator, inversion pass
// (operator + 50). The identity (no shift, operator 1, first pass, no
// centring) is left out unless asked for.
std::vector<SymCode> symmetry_codes(ZernaState& st, int range, int max_sum, bool with_identity = false);

// An operator x' = R x + t, and the algebra of chains of codes.
struct SymOp {
  Mat3 R{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vec3 t{};
};
Vec3 apply_op(const SymOp& g, const Vec3& x);
// g after h.
SymOp compose_ops(const SymOp& g, const SymOp& h);
SymOp inverse_op(const SymOp& g);
bool is_identity_op(const SymOp& g);

// The code of an operator x' = R x + t met along a chain of bonds (the
// product of the codes of its links): the group's operator with the same
// rotation and the translation equal up to whole cells, those cells written
// into the shift digits. Empty when no operator matches or a shift lies
// beyond -4..+4.
class OperatorCodes {
 public:
  explicit OperatorCodes(ZernaState& st);
  std::string code(const Mat3& R, const Vec3& t) const;
  // Blank for the identity.
  std::string code(const SymOp& g) const { return is_identity_op(g) ? std::string() : code(g.R, g.t); }
  // The group's operators without cell shifts.
  const std::vector<SymCode>& operators() const { return base_; }

 private:
  std::vector<SymCode> base_;
};

// An image within reach whose cell shift lies beyond the -4..+4 that the
// digits of a code hold: atom `partner` under operator R, t moved by
// `shift` cells comes within reach of atom `atom`.
struct UnwritableImage {
  int atom = 0, partner = 0;
  std::array<int, 3> shift{};
  std::string op;  // the operator's code without shift ("55551")
  Mat3 R{};
  Vec3 t{};
};

// Codes as above whose shifts reach every image of an atom of `second`
// within `reach` A of an atom of `first`, wherever the stored positions
// lie: -range..range on each axis at least (no limit on the sum), widened
// as the positions need, up to -4..+4. An image that needs a wider shift
// is left out and, when `beyond` is given, listed there: one entry, with
// its first pair, for each operator and shift that brings such images.
std::vector<SymCode> symmetry_codes_reaching(ZernaState& st, const std::vector<int>& first,
                                             const std::vector<int>& second, float reach, int range,
                                             bool with_identity = false,
                                             std::vector<UnwritableImage>* beyond = nullptr);

// Pairs (i, j) of atoms, i from `first`, j from `second`, whose stored
// position of i and image of j under R, t lie within `cutoff` A (a margin
// wider; callers test their own distance). Sorted by i, then j.
class ImagePairs {
 public:
  ImagePairs(ZernaState& st, const std::vector<int>& first, const std::vector<int>& second, float cutoff);
  void find(const Mat3& R, const Vec3& t, std::vector<std::pair<int, int>>& out) const;

 private:
  std::vector<int> first_, second_;
  std::vector<Vec3> frac2_;             // stored positions of `second`
  std::vector<std::array<double, 3>> cart1_;
  Mat3 orth_{};
  double cut_ = 0.0, lo_[3] = {0, 0, 0}, hi_[3] = {0, 0, 0}, h_ = 1.0;
  int dim_[3] = {1, 1, 1};
  std::vector<size_t> start_;
  std::vector<int> members_;  // indices into first_
};

}  // namespace zerna
