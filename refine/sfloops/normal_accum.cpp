// Blocked accumulation of the normal matrix.
#include "sfloops/normal_accum.h"

#include <algorithm>
#include <cstring>

namespace zerna {

namespace {

typedef float v4 __attribute__((vector_size(16)));

inline v4 load4(const float* p) {
  v4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }
inline v4 splat(float x) { return v4{x, x, x, x}; }

constexpr int kTile = 256;  // columns of the matrix per pass over the block

}  // namespace

bool is_full_storage(int n, int64_t nspa, const int32_t* lin, const int32_t* col) {
  if (n < 0 || nspa != static_cast<int64_t>(n) * (n + 1) / 2) return false;
  if (nspa == 0) return true;
  if (!lin || !col) return false;
  int64_t k = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j, ++k)
      if (col[k] != i || lin[k] != j) return false;
  return true;
}

void NormalAccumulator::start(int nvar, bool full, int64_t nspa, const int32_t* lin, const int32_t* col,
                              float* cgam, int block) {
  n_ = std::max(nvar, 0);
  // Room for the 8-column tiles that start at any multiple of 4 below n.
  ld_ = (n_ + 7) / 8 * 8 + 8;
  block_ = std::max(block, 1);
  count_ = 0;
  full_ = full;
  nspa_ = nspa;
  lin_ = lin;
  col_ = col;
  m_ = cgam;
  buf_.assign(static_cast<size_t>(block_) * ld_, 0.0f);
  skip_.assign(static_cast<size_t>((n_ + 3) / 4), 1);
  trans_.clear();
  if (!full_) trans_.assign(static_cast<size_t>(n_ + 1) * ((block_ + 3) / 4 * 4), 0.0f);
}

void NormalAccumulator::add(const float* b) {
  float* r = next();
  std::copy(b, b + n_, r);
  commit();
}

void NormalAccumulator::flush() {
  if (count_ == 0) return;
  if (n_ > 0 && m_) {
    if (full_)
      flush_full();
    else
      flush_listed();
  }
  // Rows are refilled over their first n values only; the padding stays 0.
  count_ = 0;
}

void NormalAccumulator::flush_full() {
  const int n = n_, K = count_, ld = ld_;
  const float* B = buf_.data();
  // Row groups of 4 whose coefficients are all 0 in this block add nothing.
  std::vector<char>& skip = skip_;
  std::fill(skip.begin(), skip.end(), 1);
  for (int r = 0; r < K; ++r) {
    const float* row = B + static_cast<size_t>(r) * ld;
    for (int i = 0; i < n; ++i)
      if (row[i] != 0.0f) skip[static_cast<size_t>(i / 4)] = 0;
  }
  for (int jt = 0; jt < n; jt += kTile) {
    const int je = std::min(n, jt + kTile);
    for (int i0 = 0; i0 < je; i0 += 4) {
      if (skip[static_cast<size_t>(i0 / 4)]) continue;
      const int nrow = std::min(4, n - i0);
      int j = std::max(jt, i0) / 4 * 4;
      for (; j < je; j += 8) {
        v4 a00 = splat(0), a01 = splat(0), a10 = splat(0), a11 = splat(0);
        v4 a20 = splat(0), a21 = splat(0), a30 = splat(0), a31 = splat(0);
        for (int r = 0; r < K; ++r) {
          const float* row = B + static_cast<size_t>(r) * ld;
          const v4 b0 = load4(row + j);
          const v4 b1 = load4(row + j + 4);
          const float* c = row + i0;
          v4 ct = splat(c[0]);
          a00 += ct * b0;
          a01 += ct * b1;
          if (nrow > 1) {
            ct = splat(c[1]);
            a10 += ct * b0;
            a11 += ct * b1;
          }
          if (nrow > 2) {
            ct = splat(c[2]);
            a20 += ct * b0;
            a21 += ct * b1;
          }
          if (nrow > 3) {
            ct = splat(c[3]);
            a30 += ct * b0;
            a31 += ct * b1;
          }
        }
        const v4 acc[4][2] = {{a00, a01}, {a10, a11}, {a20, a21}, {a30, a31}};
        for (int t = 0; t < nrow; ++t) {
          const int i = i0 + t;
          float* mrow = m_ + (static_cast<int64_t>(i) * n - static_cast<int64_t>(i) * (i - 1) / 2 - i);
          if (j >= i && j + 8 <= je) {
            store4(mrow + j, load4(mrow + j) + acc[t][0]);
            store4(mrow + j + 4, load4(mrow + j + 4) + acc[t][1]);
          } else {
            float v[8];
            std::memcpy(v, &acc[t][0], sizeof(v4));
            std::memcpy(v + 4, &acc[t][1], sizeof(v4));
            for (int jj = 0; jj < 8; ++jj) {
              const int col = j + jj;
              if (col >= i && col < je) mrow[col] += v[jj];
            }
          }
        }
      }
    }
  }
}

void NormalAccumulator::flush_listed() {
  const int K = count_, ld = ld_;
  const int K4 = (block_ + 3) / 4 * 4;
  // Transpose: variable v (1-based) at trans_[v*K4 + r]; variable 0 stays 0
  // so that a list entry of 0 adds nothing.
  for (int v = 1; v <= n_; ++v) {
    float* t = trans_.data() + static_cast<size_t>(v) * K4;
    for (int r = 0; r < K; ++r) t[r] = buf_[static_cast<size_t>(r) * ld + static_cast<size_t>(v - 1)];
    for (int r = K; r < K4; ++r) t[r] = 0.0f;
  }
  for (int64_t k = 0; k < nspa_; ++k) {
    const int32_t li = lin_[k], co = col_[k];
    if (li < 1 || li > n_ || co < 1 || co > n_) continue;
    const float* x = trans_.data() + static_cast<size_t>(li) * K4;
    const float* y = trans_.data() + static_cast<size_t>(co) * K4;
    v4 acc = splat(0);
    for (int r = 0; r < K; r += 4) acc += load4(x + r) * load4(y + r);
    float v[4];
    std::memcpy(v, &acc, sizeof acc);
    m_[k] += (v[0] + v[1]) + (v[2] + v[3]);
  }
}

void normal_update_one(float* cgam, int nvar, const float* b) {
  int64_t k = 0;
  for (int i = 0; i < nvar; ++i) {
    const float bi = b[i];
    if (bi == 0.0f) {
      k += nvar - i;
      continue;
    }
    for (int j = i; j < nvar; ++j) cgam[k++] += bi * b[j];
  }
}

}  // namespace zerna
