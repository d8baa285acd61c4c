// Geometric similarity tests of the site-symmetry search: are these
// distances equal, are these angles equal, do these four atoms lie in one
// plane. Each answers with a score, the mean deviation in units of the
// tolerance; a test passes below 1.0, and one deviation above the tolerance
// fails it at once.
#pragma once

#include <array>
#include <initializer_list>

namespace zerna {

struct AxesContext;

using Pair = std::array<int, 2>;
using Triple = std::array<int, 3>;

// `list` holds bond-table entries from position 0 (the central atom, then
// the partners); the pairs and triples are positions into it. skip_check 0
// asks that the first atom of every later row be of the chemical symbol of
// the first atom of each earlier row (for angles: both outer atoms, position
// by position).
bool simdist(AxesContext& cx, const int* list, int skip_check, const Pair* pairs, int n, float tol, float& score);
bool simangl(AxesContext& cx, const int* list, int skip_check, const Triple* triplets, int n, float tol,
             float& score);
inline bool simdist(AxesContext& cx, const int* list, int skip_check, std::initializer_list<Pair> pairs, float tol,
                    float& score) {
  return simdist(cx, list, skip_check, pairs.begin(), static_cast<int>(pairs.size()), tol, score);
}
inline bool simangl(AxesContext& cx, const int* list, int skip_check, std::initializer_list<Triple> triplets,
                    float tol, float& score) {
  return simangl(cx, list, skip_check, triplets.begin(), static_cast<int>(triplets.size()), tol, score);
}

// score = volrat(centre; e1, e2, e3) / tol: true below 1.0 (and for a score
// that is not a number).
bool sameplane(AxesContext& cx, int centre, int e1, int e2, int e3, float tol, float& score);

}  // namespace zerna
