#include "Lib/sorting.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>

#include "Lib/text.h"

namespace zlib {

namespace {

// Ascending order of keys; NaN after every number so that the order is a
// strict weak ordering.
template <class K>
inline bool key_less(const K& a, const K& b) {
  if constexpr (std::is_floating_point_v<K>) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  } else if constexpr (std::is_same_v<K, std::string>) {
    return text_compare(a, b) < 0;
  } else {
    return a < b;
  }
}

// Moves the elements of v[0..n) into the order given by perm.
template <class T>
void apply_permutation(T* v, const std::vector<std::size_t>& perm) {
  std::vector<T> work;
  work.reserve(perm.size());
  for (std::size_t k : perm) work.push_back(std::move(v[k]));
  std::move(work.begin(), work.end(), v);
}

// The permutation of the stable sort: equal keys keep their input order in
// both directions, as when the first smallest (largest) remaining element is
// taken at each step.
template <class K>
std::vector<std::size_t> sort_permutation(const K* v, std::size_t n, bool ascending,
                                          bool ascii_order) {
  std::vector<std::size_t> perm(n);
  std::iota(perm.begin(), perm.end(), std::size_t{0});
  auto by_value = [&](std::size_t i, std::size_t j) {
    return ascending ? key_less(v[i], v[j]) : key_less(v[j], v[i]);
  };
  if constexpr (std::is_same_v<K, std::string>) {
    if (!ascii_order) {
      // Shorter words first, always ascending; ties keep the value order.
      std::vector<std::size_t> len(n);
      for (std::size_t i = 0; i < n; ++i) len[i] = trimmed_length(v[i]);
      std::stable_sort(perm.begin(), perm.end(), [&](std::size_t i, std::size_t j) {
        if (len[i] != len[j]) return len[i] < len[j];
        return by_value(i, j);
      });
      return perm;
    }
  }
  std::stable_sort(perm.begin(), perm.end(), by_value);
  return perm;
}

}  // namespace

template <class K, class C>
void vectsort(K* vect1, std::size_t n, C* carried, bool sort_order, bool ascii_order) {
  if (n < 2 || vect1 == nullptr) return;
  const std::vector<std::size_t> perm = sort_permutation(vect1, n, sort_order, ascii_order);
  apply_permutation(vect1, perm);
  if (carried) apply_permutation(carried, perm);
}

template <class K>
void vectsort(K* vect1, std::size_t n, bool sort_order, bool ascii_order) {
  vectsort<K, K>(vect1, n, static_cast<K*>(nullptr), sort_order, ascii_order);
}

void swap_character(std::string& c1, std::string& c2) {
  std::string t = c1;
  c1 = fit_width(c2, c1.size());
  c2 = fit_width(t, c2.size());
}

#define ZLIB_VECTSORT_PAIR(K, C) \
  template void vectsort<K, C>(K*, std::size_t, C*, bool, bool);
#define ZLIB_VECTSORT_KEY(K)                    \
  template void vectsort<K>(K*, std::size_t, bool, bool); \
  ZLIB_VECTSORT_PAIR(K, int)                    \
  ZLIB_VECTSORT_PAIR(K, long)                   \
  ZLIB_VECTSORT_PAIR(K, long long)              \
  ZLIB_VECTSORT_PAIR(K, float)                  \
  ZLIB_VECTSORT_PAIR(K, double)                 \
  ZLIB_VECTSORT_PAIR(K, std::string)

ZLIB_VECTSORT_KEY(int)
ZLIB_VECTSORT_KEY(long)
ZLIB_VECTSORT_KEY(long long)
ZLIB_VECTSORT_KEY(float)
ZLIB_VECTSORT_KEY(double)
ZLIB_VECTSORT_KEY(std::string)

#undef ZLIB_VECTSORT_KEY
#undef ZLIB_VECTSORT_PAIR

}  // namespace zlib
