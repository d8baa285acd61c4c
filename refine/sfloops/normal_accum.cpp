// Blocked accumulation of the normal matrix.
#include "sfloops/normal_accum.h"

#include <cblas.h>

#include <algorithm>
#include <cstring>

#include "Lib/thread_team.h"
#include "core/blas_threads.h"
#include "sfloops/lanes.h"

namespace zerna {

namespace {

typedef float v4 __attribute__((vector_size(16)));

inline v4 load4(const float* p) {
  v4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr int kElementsPerTask = 4096;  // element-list entries per task

// Variables v0 .. v0+nv-1 (nv <= 8) of the nrow vectors of B into tr, one
// variable per row of length K (a multiple of 8, zero past nrow), through
// 8 x 8 blocks turned in registers.
ZERNA_ALWAYS_INLINE void by_variable(const float* B, int nrow, int ld, int v0, int nv, float* tr, int K) {
  sf::vf blk[8];
  for (int r0 = 0; r0 < K; r0 += 8) {
    if (nv == 8 && r0 + 8 <= nrow) {
      for (int i = 0; i < 8; ++i) std::memcpy(&blk[i], B + static_cast<size_t>(r0 + i) * ld + v0, sizeof(sf::vf));
    } else {
      for (int i = 0; i < 8; ++i) {
        blk[i] = sf::vf{};
        for (int j = 0; j < nv && r0 + i < nrow; ++j) blk[i][j] = B[static_cast<size_t>(r0 + i) * ld + v0 + j];
      }
    }
    sf::transpose8(blk);
    for (int j = 0; j < nv; ++j) std::memcpy(tr + static_cast<size_t>(j) * K + r0, &blk[j], sizeof(sf::vf));
  }
}
void by_variable_base(const float* B, int nrow, int ld, int v0, int nv, float* tr, int K) {
  by_variable(B, nrow, ld, v0, nv, tr, K);
}
ZERNA_TARGET_AVX2 void by_variable_avx2(const float* B, int nrow, int ld, int v0, int nv, float* tr, int K) {
  by_variable(B, nrow, ld, v0, nv, tr, K);
}

// The listed elements of ncol vectors given by variable into C (written
// when `first`, else added to): each a dot product of two variables'
// stretches in eight partial sums, lane i taking vectors i, i + 8, ...
// Eight elements at a time, side by side so that their sums do not wait
// for each other; then their partial sums turned so that one vector adds
// each element's sums ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)).
ZERNA_ALWAYS_INLINE void list_dots(const float* A, int ncol, int ld, int n, int64_t nspa, const int32_t* lin,
                                   const int32_t* col, bool first, float* C) {
  for (int64_t k0 = 0; k0 < nspa; k0 += 8) {
    const int nk = static_cast<int>(std::min<int64_t>(8, nspa - k0));
    // An element outside the variables (or past the list) has no
    // stretches and a sum of 0.
    const float* x[8];
    const float* y[8];
    bool all = true, diag = true;
    for (int q = 0; q < 8; ++q) {
      const int32_t li = q < nk ? lin[k0 + q] : 0, co = q < nk ? col[k0 + q] : 0;
      if (li >= 1 && li <= n && co >= 1 && co <= n) {
        x[q] = A + static_cast<size_t>(li - 1) * ld;
        y[q] = A + static_cast<size_t>(co - 1) * ld;
        diag = diag && li == co;
      } else {
        x[q] = y[q] = nullptr;
        all = false;
      }
    }
    sf::vf acc[8] = {};
    int r = 0;
    if (all && diag) {
      for (; r + 8 <= ncol; r += 8)
        for (int q = 0; q < 8; ++q) {
          sf::vf a;
          std::memcpy(&a, x[q] + r, sizeof a);
          acc[q] += a * a;
        }
    } else if (all) {
      for (; r + 8 <= ncol; r += 8)
        for (int q = 0; q < 8; ++q) {
          sf::vf a, b;
          std::memcpy(&a, x[q] + r, sizeof a);
          std::memcpy(&b, y[q] + r, sizeof b);
          acc[q] += a * b;
        }
    } else {
      for (int q = 0; q < 8; ++q) {
        if (!x[q]) continue;
        for (r = 0; r + 8 <= ncol; r += 8) {
          sf::vf a, b;
          std::memcpy(&a, x[q] + r, sizeof a);
          std::memcpy(&b, y[q] + r, sizeof b);
          acc[q] += a * b;
        }
      }
      r = ncol / 8 * 8;
    }
    for (int i = 0; r < ncol; ++r, ++i)
      for (int q = 0; q < 8; ++q)
        if (x[q]) acc[q][i] += x[q][r] * y[q][r];
    sf::transpose8(acc);
    const sf::vf sum = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    float* c = C + k0;
    if (nk == 8 && !first) {
      sf::vf v;
      std::memcpy(&v, c, sizeof v);
      v += sum;
      std::memcpy(c, &v, sizeof v);
    } else {
      for (int q = 0; q < nk; ++q) c[q] = first ? sum[q] : c[q] + sum[q];
    }
  }
}
void list_dots_base(const float* A, int ncol, int ld, int n, int64_t nspa, const int32_t* lin, const int32_t* col,
                    bool first, float* C) {
  list_dots(A, ncol, ld, n, nspa, lin, col, first, C);
}
ZERNA_TARGET_AVX2 void list_dots_avx2(const float* A, int ncol, int ld, int n, int64_t nspa, const int32_t* lin,
                                      const int32_t* col, bool first, float* C) {
  list_dots(A, ncol, ld, n, nspa, lin, col, first, C);
}

// Horizontal sum of a vector's lanes in the order the element lists use:
// ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)).
ZERNA_ALWAYS_INLINE float lane_sum(const sf::vf& s) {
  return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// The diagonal storage and the right-hand side from ncol vectors given by
// variable, each variable's stretch read once: C[v] receives (written
// when `first`, else added to) the sum of its squares and rhs[v] the sum
// of its products with r. Both in the lanes and order of list_dots, so
// that the diagonal is the one it gives. Four variables at a time keep
// their sums and the shared stretch of r in registers.
ZERNA_ALWAYS_INLINE void diagonal_rhs(const float* A, int ncol, int ld, int n, const float* r, bool first, float* C,
                                      float* rhs) {
  constexpr int kVars = 4;
  for (int v0 = 0; v0 < n; v0 += kVars) {
    const int nq = std::min(kVars, n - v0);
    const float* x[kVars];
    for (int q = 0; q < kVars; ++q) x[q] = A + static_cast<size_t>(v0 + std::min(q, nq - 1)) * ld;
    // The sums stay whole vectors (no lane is indexed), so that they live
    // in registers: indexed, they were cleared and kept on the stack.
    sf::vf d[kVars], g[kVars];
    for (int q = 0; q < kVars; ++q) d[q] = g[q] = sf::vf{};
    int k = 0;
    for (; k + 8 <= ncol; k += 8) {
      sf::vf rr;
      std::memcpy(&rr, r + k, sizeof rr);
      for (int q = 0; q < kVars; ++q) {
        sf::vf a;
        std::memcpy(&a, x[q] + k, sizeof a);
        d[q] += a * a;
        g[q] += a * rr;
      }
    }
    if (k < ncol) {
      // The last vectors' lanes past ncol hold zeros: they add +0 to sums
      // that began at +0, which leaves them as they were.
      sf::vf rr = {};
      for (int i = 0; k + i < ncol; ++i) rr[i] = r[k + i];
      for (int q = 0; q < kVars; ++q) {
        sf::vf a = {};
        for (int i = 0; k + i < ncol; ++i) a[i] = x[q][k + i];
        d[q] += a * a;
        g[q] += a * rr;
      }
    }
    for (int q = 0; q < nq; ++q) {
      const float s = lane_sum(d[q]);
      C[v0 + q] = first ? s : C[v0 + q] + s;
      rhs[v0 + q] += lane_sum(g[q]);
    }
  }
}
void diagonal_rhs_base(const float* A, int ncol, int ld, int n, const float* r, bool first, float* C, float* rhs) {
  diagonal_rhs(A, ncol, ld, n, r, first, C, rhs);
}
ZERNA_TARGET_AVX2 void diagonal_rhs_avx2(const float* A, int ncol, int ld, int n, const float* r, bool first, float* C,
                                         float* rhs) {
  diagonal_rhs(A, ncol, ld, n, r, first, C, rhs);
}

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
  block_ = std::max(block, 1);
  count_ = 0;
  full_ = full;
  nspa_ = nspa;
  lin_ = lin;
  col_ = col;
  m_ = cgam;
  diagonal_ = !full && n_ > 0 && nspa == n_ && lin && col;
  for (int64_t k = 0; diagonal_ && k < nspa; ++k) diagonal_ = lin[k] == k + 1 && col[k] == k + 1;
  // Each vector is written whole before it is added.
  if (buf_.size() < static_cast<size_t>(block_) * std::max(n_, 1)) buf_.resize(static_cast<size_t>(block_) * std::max(n_, 1));
}

void NormalAccumulator::add(const float* b) {
  std::copy(b, b + n_, next());
  commit();
}

void NormalAccumulator::flush() {
  if (count_ == 0) return;
  add_rows(buf_.data(), count_, std::max(n_, 1), nullptr);
  count_ = 0;
}

// Tile edge of the full storage: small enough that a few hundred variables
// still give the team tasks enough, large enough for efficient products.
int NormalAccumulator::tile() const { return n_ <= 768 ? 64 : (n_ <= 3072 ? 128 : 256); }

// Tile (I, J), I <= J, of the upper triangle: C = B(:, I)^T B(:, J), added
// to the stored elements on and above the diagonal.
void NormalAccumulator::full_tile(const float* B, int nrow, int ld, int I, int J, std::vector<float>& C) {
  const int T = tile();
  const int i0 = I * T, j0 = J * T;
  const int ni = std::min(T, n_ - i0), nj = std::min(T, n_ - j0);
  C.resize(static_cast<size_t>(T) * T);
  if (I == J)
    cblas_ssyrk(CblasRowMajor, CblasUpper, CblasTrans, ni, nrow, 1.0f, B + i0, ld, 0.0f, C.data(), nj);
  else
    cblas_sgemm(CblasRowMajor, CblasTrans, CblasNoTrans, ni, nj, nrow, 1.0f, B + i0, ld, B + j0, ld, 0.0f, C.data(),
                nj);
  for (int a = 0; a < ni; ++a) {
    const int64_t i = i0 + a;
    float* mrow = m_ + (i * n_ - i * (i - 1) / 2 - i);  // element (i, j) at mrow[j]
    const float* c = C.data() + static_cast<size_t>(a) * nj;
    for (int b = I == J ? a : 0; b < nj; ++b) mrow[j0 + b] += c[b];
  }
}

int NormalAccumulator::tile_tasks(int members) {
  if (!full_ || n_ <= 0 || !m_) return 0;
  if (work_.size() < static_cast<size_t>(std::max(members, 1))) work_.resize(static_cast<size_t>(std::max(members, 1)));
  // The tiles (I, J) of the upper triangle of tiles, the costliest handed
  // out first so that the team ends together: full tiles, then the narrow
  // ones at the edge and the half-computed diagonal ones.
  if (tiles_n_ != n_) {
    const int T = tile();
    const int nt = (n_ + T - 1) / T;
    tiles_n_ = n_;
    tiles_.clear();
    auto width = [&](int I) { return std::min(T, n_ - I * T); };
    for (int I = 0; I < nt; ++I)
      for (int J = I; J < nt; ++J) tiles_.push_back({I, J, width(I) * width(J) / (I == J ? 2 : 1)});
    std::stable_sort(tiles_.begin(), tiles_.end(), [](const Tile& a, const Tile& b) { return a.cost > b.cost; });
  }
  return static_cast<int>(tiles_.size());
}

void NormalAccumulator::tile_task(int t, const float* B, int nrow, int ld, int member) {
  const Tile& tl = tiles_[static_cast<size_t>(t)];
  full_tile(B, nrow, ld, tl.I, tl.J, work_[static_cast<size_t>(member)]);
}

void NormalAccumulator::add_rows(const float* B, int nrow, int ld, zlib::ThreadTeam* team) {
  if (nrow <= 0 || n_ <= 0 || !m_) return;
  const size_t members = team ? static_cast<size_t>(team->size()) : 1;
  if (work_.size() < members) work_.resize(members);
  if (full_) {
    BlasSingleThread one;
    const int ntile = tile_tasks(static_cast<int>(members));
    zlib::run_tasks(team, ntile, [&](int t, int member) { tile_task(t, B, nrow, ld, member); });
    return;
  }
  // Element lists: the vectors by variable first, eight variables at a
  // time; variable v (1-based) at trans_[v*K4 + r], variable 0 stays 0 so
  // that a list entry of 0 adds nothing.
  const int K4 = (nrow + 7) / 8 * 8;
  trans_.resize(static_cast<size_t>(n_ + 1) * K4);
  std::fill_n(trans_.begin(), K4, 0.0f);
  constexpr int kVars = 64;
  const bool avx2 = zlib::simd_avx2();
  zlib::run_tasks(team, (n_ + kVars - 1) / kVars, [&](int t, int) {
    const int v1 = std::min(n_, (t + 1) * kVars);
    for (int v0 = t * kVars; v0 < v1; v0 += 8) {
      const int nv = std::min(8, v1 - v0);
      float* tr = trans_.data() + static_cast<size_t>(v0 + 1) * K4;
      if (avx2)
        by_variable_avx2(B, nrow, ld, v0, nv, tr, K4);
      else
        by_variable_base(B, nrow, ld, v0, nv, tr, K4);
    }
  });
  const int64_t net = (nspa_ + kElementsPerTask - 1) / kElementsPerTask;
  zlib::run_tasks(team, static_cast<int>(net), [&](int t, int) {
    const int64_t k1 = std::min<int64_t>(nspa_, (t + 1) * static_cast<int64_t>(kElementsPerTask));
    for (int64_t k = t * static_cast<int64_t>(kElementsPerTask); k < k1; ++k) {
      const int32_t li = lin_[k], co = col_[k];
      if (li < 1 || li > n_ || co < 1 || co > n_) continue;
      const float* x = trans_.data() + static_cast<size_t>(li) * K4;
      const float* y = trans_.data() + static_cast<size_t>(co) * K4;
      v4 acc = {0, 0, 0, 0};
      for (int r = 0; r < K4; r += 4) acc += load4(x + r) * load4(y + r);
      m_[k] += (acc[0] + acc[1]) + (acc[2] + acc[3]);
    }
  });
}

// Parts: copies of the storage side by side within this budget, 16 to 32
// of them (a team of up to 16 threads shares them out evenly), each of at
// least kPartRows reflections; with fewer, threads would wait, and the
// tiles serve instead.
constexpr size_t kPartBytes = size_t{48} << 20;
constexpr int kMinParts = 16;
constexpr int kMaxParts = 32;
constexpr int kPartRows = 96;

size_t NormalAccumulator::part_size() const {
  return full_ ? static_cast<size_t>(n_) * static_cast<size_t>(n_) : static_cast<size_t>(std::max<int64_t>(nspa_, 0));
}

int NormalAccumulator::part_count(int nrefl) const {
  if (n_ <= 0 || !m_ || nrefl <= 0 || part_size() == 0 || (!full_ && (!lin_ || !col_))) return 0;
  const size_t fit = kPartBytes / (part_size() * sizeof(float));
  const int by_rows = std::max(1, nrefl / kPartRows);
  const int n = static_cast<int>(std::min<size_t>({fit, static_cast<size_t>(kMaxParts), static_cast<size_t>(by_rows)}));
  return n >= kMinParts ? n : 0;
}

void NormalAccumulator::parts_begin(int nparts) {
  nparts_ = std::max(nparts, 0);
  parts_.get(static_cast<size_t>(nparts_) * part_size());
  used_.assign(static_cast<size_t>(nparts_), 0);
}

void NormalAccumulator::part_add(int part, const float* A, int ncol, int ld) {
  if (part < 0 || part >= nparts_ || ncol <= 0 || n_ <= 0) return;
  float* C = part_data(part);
  // The first vectors of a part write its copy: nothing to clear.
  const bool first = !used_[static_cast<size_t>(part)];
  used_[static_cast<size_t>(part)] = 1;
  if (full_)
    cblas_ssyrk(CblasRowMajor, CblasUpper, CblasNoTrans, n_, ncol, 1.0f, A, ld, first ? 0.0f : 1.0f, C, n_);
  else if (zlib::simd_avx2())
    list_dots_avx2(A, ncol, ld, n_, nspa_, lin_, col_, first, C);
  else
    list_dots_base(A, ncol, ld, n_, nspa_, lin_, col_, first, C);
}

void NormalAccumulator::part_add(int part, const float* A, int ncol, int ld, const float* r, float* rhs) {
  if (!diagonal_ || part < 0 || part >= nparts_ || ncol <= 0) {
    part_add(part, A, ncol, ld);
    if (n_ > 0 && ncol > 0)
      cblas_sgemv(CblasRowMajor, CblasNoTrans, n_, ncol, 1.0f, A, ld, r, 1, 1.0f, rhs, 1);
    return;
  }
  float* C = part_data(part);
  const bool first = !used_[static_cast<size_t>(part)];
  used_[static_cast<size_t>(part)] = 1;
  if (zlib::simd_avx2())
    diagonal_rhs_avx2(A, ncol, ld, n_, r, first, C, rhs);
  else
    diagonal_rhs_base(A, ncol, ld, n_, r, first, C, rhs);
}

void NormalAccumulator::parts_finish(zlib::ThreadTeam* team, int nextra, const std::function<void(int, int)>& extra) {
  nextra = extra ? std::max(nextra, 0) : 0;
  std::vector<const float*> used;
  for (int l = 0; l < nparts_; ++l)
    if (used_[static_cast<size_t>(l)]) used.push_back(part_data(l));
  nparts_ = 0;
  if (used.empty()) {
    zlib::run_tasks(team, nextra, extra);
    return;
  }
  // Each element the parts' sum in their order, then added to the storage;
  // the sums of a run of elements at a time, in groups of about equal
  // elements fixed by the storage. A run is a row of the triangle on and
  // above the diagonal (row i starts after i*n - i*(i-1)/2 elements), or a
  // range of the listed elements.
  constexpr int kGroups = 32;
  constexpr int64_t kListRun = 1024;
  const int64_t nruns = full_ ? n_ : (nspa_ + kListRun - 1) / kListRun;
  auto run_start = [&](int64_t i) { return full_ ? static_cast<double>(i) * n_ - 0.5 * i * (i - 1.0) : static_cast<double>(i) * kListRun; };
  const double total = full_ ? 0.5 * n_ * (n_ + 1.0) : static_cast<double>(nspa_);
  std::vector<int64_t> first(kGroups + 1, nruns);
  for (int64_t g = 0, i = 0; g < kGroups; ++g) {
    first[static_cast<size_t>(g)] = i;
    const double until = total * (g + 1) / kGroups;
    while (i < nruns && run_start(i) < until) ++i;
  }
  const size_t members = team ? static_cast<size_t>(team->size()) : 1;
  if (work_.size() < members) work_.resize(members);
  const size_t longest = full_ ? static_cast<size_t>(n_) : static_cast<size_t>(kListRun);
  for (auto& w : work_)
    if (w.size() < longest) w.resize(longest);
  // A few hundred listed elements are summed faster than the team wakes.
  zlib::ThreadTeam* t = !full_ && nspa_ * static_cast<int64_t>(used.size()) < (int64_t{1} << 16) && nextra == 0
                           ? nullptr
                           : team;
  zlib::run_tasks(t, nextra + kGroups, [&](int task, int member) {
    if (task < nextra) {
      extra(task, member);
      return;
    }
    const int g = task - nextra;
    float* sum = work_[static_cast<size_t>(member)].data();
    for (int64_t i = first[static_cast<size_t>(g)]; i < first[static_cast<size_t>(g) + 1]; ++i) {
      // The run: elements [e0, e0 + len) of the parts and of the storage.
      const size_t e0 = full_ ? static_cast<size_t>(i) * n_ + static_cast<size_t>(i) : static_cast<size_t>(i * kListRun);
      const int len = full_ ? n_ - static_cast<int>(i) : static_cast<int>(std::min(kListRun, nspa_ - i * kListRun));
      float* mrow = m_ + (full_ ? packed_index(n_, i, i) : i * kListRun);
      // Four parts a pass, (((s + a) + b) + c) + d: fewer trips through
      // the sums.
      std::copy_n(used[0] + e0, len, sum);
      size_t l = 1;
      for (; l + 4 <= used.size(); l += 4) {
        const float *a = used[l] + e0, *b = used[l + 1] + e0, *c = used[l + 2] + e0, *d = used[l + 3] + e0;
        for (int j = 0; j < len; ++j) sum[j] = (((sum[j] + a[j]) + b[j]) + c[j]) + d[j];
      }
      for (; l < used.size(); ++l) {
        const float* c = used[l] + e0;
        for (int j = 0; j < len; ++j) sum[j] += c[j];
      }
      for (int j = 0; j < len; ++j) mrow[j] += sum[j];
    }
  });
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
