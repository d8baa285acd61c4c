// Sorting one vector while a second one follows the same permutation
// (atom numbers, names or weights carried along with the sort keys), and the
// exchange of two values.
//
// vectsort is stable in both directions: equal keys keep their input order
// whether sorting ascending or descending, and the carried vector receives
// the same permutation. Words compare blank-padded by unsigned byte codes;
// with ascii_order false they are ordered by trimmed length first
// (C1, C2, C10 rather than C1, C10, C2), the length pass always ascending.
// Reals: a NaN key sorts after every number when ascending (before them when
// descending) so that the order stays well defined.
//
// Keys and carried values: int, long, long long (so int64_t), float,
// double, std::string. A carried vector shorter than the key vector
// cannot follow the permutation; both are then left unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zlib {

// Core over array sections: sorts vect1[0..n) and permutes carried[0..n)
// along (carried may be null).
template <class K, class C>
void vectsort(K* vect1, std::size_t n, C* carried, bool sort_order = true,
              bool ascii_order = true);
template <class K>
void vectsort(K* vect1, std::size_t n, bool sort_order = true, bool ascii_order = true);

// Whole vectors. ascii_order is read for word keys only.
template <class K, class C>
void vectsort(std::vector<K>& vect1, std::vector<C>& carried, bool sort_order = true,
              bool ascii_order = true) {
  if (carried.size() < vect1.size()) return;
  vectsort<K, C>(vect1.data(), vect1.size(), carried.data(), sort_order, ascii_order);
}
template <class K>
void vectsort(std::vector<K>& vect1, bool sort_order = true, bool ascii_order = true) {
  vectsort<K>(vect1.data(), vect1.size(), sort_order, ascii_order);
}

// Named members of the vectsort family.
inline void vectsort_int_int(std::vector<int>& v1, bool sort_order = true) {
  vectsort(v1, sort_order);
}
inline void vectsort_int_int(std::vector<int>& v1, std::vector<int>& v0, bool sort_order = true) {
  vectsort(v1, v0, sort_order);
}
inline void vectsort_int8_int(std::vector<std::int64_t>& v1, bool sort_order = true) {
  vectsort(v1, sort_order);
}
inline void vectsort_int8_int(std::vector<std::int64_t>& v1, std::vector<int>& v0,
                              bool sort_order = true) {
  vectsort(v1, v0, sort_order);
}
inline void vectsort_real_real(std::vector<float>& v1, bool sort_order = true) {
  vectsort(v1, sort_order);
}
inline void vectsort_real_real(std::vector<float>& v1, std::vector<float>& v0,
                               bool sort_order = true) {
  vectsort(v1, v0, sort_order);
}
inline void vectsort_int_real(std::vector<int>& v1, std::vector<float>& v2, bool sort_order = true) {
  vectsort(v1, v2, sort_order);
}
inline void vectsort_real_int(std::vector<float>& v1, std::vector<int>& v2, bool sort_order = true) {
  vectsort(v1, v2, sort_order);
}
inline void vectsort_int_char(std::vector<int>& v1, std::vector<std::string>& v2,
                              bool sort_order = true) {
  vectsort(v1, v2, sort_order);
}
inline void vectsort_real_char(std::vector<float>& v1, std::vector<std::string>& v2,
                               bool sort_order = true) {
  vectsort(v1, v2, sort_order);
}
inline void vectsort_char_char(std::vector<std::string>& v1, bool sort_order = true,
                               bool ascii_order = true) {
  vectsort(v1, sort_order, ascii_order);
}
inline void vectsort_char_char(std::vector<std::string>& v1, std::vector<std::string>& v2,
                               bool sort_order = true, bool ascii_order = true) {
  vectsort(v1, v2, sort_order, ascii_order);
}
inline void vectsort_char_int(std::vector<std::string>& v1, std::vector<int>& v2,
                              bool sort_order = true, bool ascii_order = true) {
  vectsort(v1, v2, sort_order, ascii_order);
}
inline void vectsort_char_real(std::vector<std::string>& v1, std::vector<float>& v2,
                               bool sort_order = true, bool ascii_order = true) {
  vectsort(v1, v2, sort_order, ascii_order);
}

// ---- exchange of two values ------------------------------------------------

inline void swap_real8(double& r1, double& r2) { double t = r1; r1 = r2; r2 = t; }
inline void swap_real(float& r1, float& r2) { float t = r1; r1 = r2; r2 = t; }
inline void swap_integer(int& i1, int& i2) { int t = i1; i1 = i2; i2 = t; }
// Texts keep their widths: each receives the other's value cut or
// blank-padded to its own width.
void swap_character(std::string& c1, std::string& c2);

inline void swap(double& a, double& b) { swap_real8(a, b); }
inline void swap(float& a, float& b) { swap_real(a, b); }
inline void swap(int& a, int& b) { swap_integer(a, b); }
inline void swap(std::string& a, std::string& b) { swap_character(a, b); }

}  // namespace zlib
