// Element-list storage of the normal matrix and its pair look-up.
#include "solvers/matrix_storage.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Lib/fortran_io.h"
#include "constraints/cons_refine.h"
#include "core/errors.h"
#include "scattering/constrained_derivs.h"
#include "state/zerna_state.h"

namespace zerna {

// ---- pair look-up ---------------------------------------------------------

namespace {

// Each xor-shift and each multiplication by an odd constant can be undone, so two different keys
// never mix to the same value. The table index takes just the low bits, and without this step keys
// that differ in their high bits would pile up in the same slots.
uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

}  // namespace

// Emptying the arrays also sets their size to zero, which find() reads as "no pairs" and insert()
// as "grow first".
void PairIndex::clear() {
  layout_ = Layout::none;
  nvar_ = 0;
  base_ = 0;
  keys_.clear();
  slots_.clear();
  used_ = 0;
}

// Positions up to base_ are answered by the layout itself, without the hash table, so insert()
// ignores them. A listed layout has no such formula, so its base is forced to 0 and its elements
// all go into the table.
void PairIndex::set_layout(Layout layout, int32_t nvar, int64_t base) {
  clear();
  layout_ = layout;
  nvar_ = nvar;
  base_ = layout == Layout::listed ? 0 : base;
}

// Capacity is a power of two, because probing wraps with a bit mask, and at least 2n + 2, which
// keeps the table about half empty. For n = 100 the target is 202, so 64 doubles to 128 and then
// 256.
void PairIndex::reserve(int64_t n) {
  size_t cap = 64;
  while (cap < static_cast<size_t>(2 * std::max<int64_t>(n, 0) + 2)) cap *= 2;
  if (cap <= keys_.size()) return;
  // With nothing stored there is nothing to rehash, so the arrays are sized in one step.
  if (used_ == 0) {
    keys_.assign(cap, 0);
    slots_.assign(cap, 0);
    return;
  }
  while (keys_.size() < cap) grow();
}

// Doubles the table and enters every key again, since a larger mask changes the slot where a key's
// probe starts. Copying the slots across unchanged would leave keys that find() cannot reach.
void PairIndex::grow() {
  const size_t cap = keys_.empty() ? 64 : keys_.size() * 2;
  std::vector<uint64_t> old_keys(cap, 0);
  std::vector<int64_t> old_slots(cap, 0);
  old_keys.swap(keys_);
  old_slots.swap(slots_);
  const size_t mask = cap - 1;
  for (size_t s = 0; s < old_keys.size(); ++s) {
    // Key 0 marks an empty slot. Lines and columns start at 1, and insert() rejects lower values.
    if (old_keys[s] == 0) continue;
    size_t h = mix(old_keys[s]) & mask;
    while (keys_[h] != 0) h = (h + 1) & mask;
    keys_[h] = old_keys[s];
    slots_[h] = old_slots[s];
  }
}

// Stores the 1-based element number k for a pair given in either order; the larger index becomes
// the line.
void PairIndex::insert(int32_t line, int32_t column, int64_t k) {
  if (line < column) std::swap(line, column);
  if (line <= 0 || column <= 0 || k <= base_) return;
  // Growing comes before the mask is taken, because it changes the table size. It also keeps at
  // least half of the slots empty, so the probe loops here and in find() end: with 64 slots, the
  // 33rd pair triggers the growth.
  if (static_cast<size_t>(2 * (used_ + 1)) > keys_.size()) grow();
  const uint64_t key_ = key(line, column);
  const size_t mask = keys_.size() - 1;
  size_t h = mix(key_) & mask;
  while (keys_[h] != 0) {
    if (keys_[h] == key_) return;  // the first element of a pair stays the one found
    h = (h + 1) & mask;
  }
  keys_[h] = key_;
  slots_[h] = k;
  ++used_;
}

// Returns the 1-based element number of a pair in either order, or 0 when the pair has no element.
int64_t PairIndex::find(int32_t line, int32_t column) const {
  if (line < column) std::swap(line, column);
  if (column <= 0) return 0;
  if (line <= nvar_) {
    // Columns before c hold n, n-1, ... elements, and l - c + 1 counts down into column c. For n =
    // 4 and the pair (3,2) this gives 4 - 0 + 1 + 1 = 6, after four elements of column 1 and
    // (2,2). The 64-bit copies keep the products from overflowing for large n.
    if (layout_ == Layout::full) {
      const int64_t c = column, l = line, n = nvar_;
      return (c - 1) * n - (c - 1) * (c - 2) / 2 + (l - c) + 1;
    }
    // An off-diagonal pair falls through to the hash table, which can hold elements added beyond
    // the diagonal.
    if (layout_ == Layout::diagonal && line == column) return column;
  }
  if (keys_.empty()) return 0;
  const uint64_t key_ = key(line, column);
  const size_t mask = keys_.size() - 1;
  size_t h = mix(key_) & mask;
  while (keys_[h] != 0) {
    if (keys_[h] == key_) return slots_[h];
    h = (h + 1) & mask;
  }
  return 0;
}

// ---- builders -------------------------------------------------------------

namespace {

// Needs NSPA, LIN and COL already in place. Element numbers are stored as k + 1 because find()
// keeps 0 for "not there".
void index_listed(NormalMatrix& nm, int nvar) {
  nm.index.set_layout(PairIndex::Layout::listed, nvar, 0);
  nm.index.reserve(nm.NSPA);
  for (int64_t k = 0; k < nm.NSPA; ++k)
    nm.index.insert(nm.LIN[static_cast<size_t>(k)], nm.COL[static_cast<size_t>(k)], k + 1);
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity. The
// old lists are thus gone before a builder allocates new ones.
void discard_lists(NormalMatrix& nm) {
  std::vector<int32_t>().swap(nm.LIN);
  std::vector<int32_t>().swap(nm.COL);
  nm.NSPA = 0;
  nm.index.clear();
  nm.index_sp.clear();
}

// Symmetry images of a position: y = e R x + t + L over operators,
// centring sign and lattice translations.
struct Images {
  struct Op {
    float r[3][3];  // r[k][j]: coefficient of coordinate j in component k
    float t[3];
  };
  std::vector<Op> ops;

  explicit Images(const ZernaState& st) {
    const SymmModule& sy = st.symmmodule;
    // Empty symmetry or lattice tables still count as one entry, and the loops below then use the
    // identity and a zero translation. Without this an atom would have no image at all.
    const int nsym = std::max(sy.NSYM, 1);
    const int ncent = sy.NCENT == 2 ? 2 : 1;
    const int nlat = std::max(sy.NLAT, 1);
    for (int s = 0; s < nsym; ++s) {
      for (int c = 0; c < ncent; ++c) {
        const float e = c == 0 ? 1.0f : -1.0f;
        for (int l = 0; l < nlat; ++l) {
          Op op{};
          for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 3; ++j) {
              // The table is indexed by column before row, so j and k change places on the way
              // into r[k][j].
              const float rot = sy.NSYM > 0 ? sy.ROT_SYM[static_cast<size_t>(s)][static_cast<size_t>(j)][static_cast<size_t>(k)]
                                            : (j == k ? 1.0f : 0.0f);
              op.r[k][j] = e * rot;
            }
            const float tau = sy.NSYM > 0 ? sy.TRAN_SYM[static_cast<size_t>(s)][static_cast<size_t>(k)] : 0.0f;
            const float lat = sy.NLAT > 0 ? sy.LATT[static_cast<size_t>(l)][static_cast<size_t>(k)] : 0.0f;
            op.t[k] = tau + lat;
          }
          ops.push_back(op);
        }
      }
    }
  }
};

}  // namespace

// Changes the n-th triple of d alone, in place. Each component ends in the range -0.5 up to but
// not including 0.5, so exactly 0.5 becomes -0.5.
void reduce2(float* d, int n) {
  float* c = d + 3 * static_cast<size_t>(std::max(n - 1, 0));
  // Nearest image: a difference of 0.9 is -0.1 away, not 0.9.
  for (int k = 0; k < 3; ++k) c[k] -= std::floor(c[k] + 0.5f);
}

// Takes a difference in fractional coordinates and the metric tensor g, row by row, and returns a
// squared distance. It works on a copy because reduce2() overwrites its argument.
float min_image_distance2(const float d_in[3], const float g[9]) {
  float d[3] = {d_in[0], d_in[1], d_in[2]};
  reduce2(d, 1);
  auto q = [g](float x, float y, float z) {
    return x * (g[0] * x + g[1] * y + g[2] * z) + y * (g[3] * x + g[4] * y + g[5] * z) +
           z * (g[6] * x + g[7] * y + g[8] * z);
  };
  float best = q(d[0], d[1], d[2]);
  // With a diagonal metric the three components add independently, so the smallest of each gives
  // the shortest vector and the 27 trials can be skipped.
  const bool oblique = g[1] != 0.0f || g[2] != 0.0f || g[5] != 0.0f || g[3] != 0.0f ||
                       g[6] != 0.0f || g[7] != 0.0f;
  if (oblique) {
    // In an oblique cell the nearest image by components need not be the
    // shortest; its neighbours are.
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b)
        for (int c = -1; c <= 1; ++c)
          best = std::min(best, q(d[0] + static_cast<float>(a), d[1] + static_cast<float>(b),
                                  d[2] + static_cast<float>(c)));
  }
  return best;
}

// Tells whether the elements are the whole lower triangle, column by column, with values allocated
// for it. For 3 variables that is 6 elements in the order (1,1), (2,1), (3,1), (2,2), (3,2),
// (3,3).
bool full_column_order(const NormalMatrix& nm, int nvar) {
  const int64_t n = nvar;
  const int64_t m = n * (n + 1) / 2;
  if (n < 1 || nm.NSPA != m || static_cast<int64_t>(nm.CGAM.size()) < m) return false;
  // The full layout computes positions from this very order, so the lists need no scan.
  if (nm.index.layout() == PairIndex::Layout::full) return true;
  if (static_cast<int64_t>(nm.LIN.size()) < m || static_cast<int64_t>(nm.COL.size()) < m) return false;
  size_t k = 0;
  for (int32_t j = 1; j <= nvar; ++j)
    for (int32_t i = j; i <= nvar; ++i, ++k)
      if (nm.COL[k] != j || nm.LIN[k] != i) return false;
  return true;
}

void sparse_all(ZernaState& st) {
  NormalMatrix& nm = st.normal_matrix;
  discard_lists(nm);
  const int64_t n = std::max(st.refinement.NVAR, 0);
  // The count is formed in 64 bits: 100000 variables already give 5000050000 elements, beyond a
  // 32-bit integer.
  const int64_t count = n * (n + 1) / 2;
  try {
    nm.LIN.resize(static_cast<size_t>(count));
    nm.COL.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    errorw(st, 0, "FAIL TO ALLOCATE MEMORY for full normal matrix",
           "use \"SPARSE\"  option in Refinement ", "example:   REFI CG 1  SPARSE 3. ");
  } catch (const std::length_error&) {
    errorw(st, 0, "FAIL TO ALLOCATE MEMORY for full normal matrix",
           "use \"SPARSE\"  option in Refinement ", "example:   REFI CG 1  SPARSE 3. ");
  }
  size_t k = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = i; j <= n; ++j) {
      nm.COL[k] = i;
      nm.LIN[k] = j;
      ++k;
    }
  nm.NSPA = count;
  // No pair is entered in the hash table; find() computes positions from the order just written.
  // That order and the formula must change together.
  nm.index.set_layout(PairIndex::Layout::full, static_cast<int32_t>(n), count);
}

// Chooses the elements to keep: the diagonal alone in diagonal mode, otherwise the pairs of
// variables acting on atoms within the cut-off, plus every pair that involves a variable tied to
// no atom.
void sparse(ZernaState& st) {
  NormalMatrix& nm = st.normal_matrix;
  st.io.to_check(fio::free_line({"start  sparse      nsym=", st.symmmodule.NSYM}));
  discard_lists(nm);
  const int nvar = std::max(st.refinement.NVAR, 0);
  if (st.refi_options.diag_mode > 0) {
    nm.LIN.resize(static_cast<size_t>(nvar));
    nm.COL.resize(static_cast<size_t>(nvar));
    for (int k = 0; k < nvar; ++k) nm.LIN[static_cast<size_t>(k)] = nm.COL[static_cast<size_t>(k)] = k + 1;
    nm.NSPA = nvar;
    nm.index.set_layout(PairIndex::Layout::diagonal, nvar, nvar);
    return;
  }
  const float cut = st.refi_options.sparse_cutoff;
  // Distances are compared as squares, which saves a root per image.
  const float c2 = cut * cut;
  // A constrained derivative holds the derivatives of other atoms (a
  // monopole under electroneutrality also acts at the reference atom), and
  // the constraints file's folds add rows of the normal matrix together: a
  // variable is paired with the variables near any atom it acts on.
  const std::vector<std::vector<int32_t>> reach = folded_atoms(st, cons_fold_links(st));

  // Variables acting at each atom (ascending) and those of no atom; the
  // distance test is made once per pair of atoms.
  const int natom_tab = static_cast<int>(st.params.ATOME.size());
  std::vector<int32_t> atoms_used;
  std::vector<std::vector<int32_t>> acting(static_cast<size_t>(natom_tab + 1));
  std::vector<int32_t> global_vars;
  std::vector<char> is_global(static_cast<size_t>(nvar) + 1, 0);
  // Variables are visited in ascending order, which keeps each acting list ascending. reach counts
  // variables from 0, while acting, near and is_global are indexed by the 1-based number.
  for (int v = 1; v <= nvar; ++v) {
    bool placed = false;
    for (int32_t a : reach[static_cast<size_t>(v - 1)]) {
      if (a < 1 || a > natom_tab) continue;
      // Tested before the push, so an atom enters atoms_used once, with its first variable.
      if (acting[static_cast<size_t>(a)].empty()) atoms_used.push_back(a);
      acting[static_cast<size_t>(a)].push_back(v);
      placed = true;
    }
    // A variable without a usable atom has no position to test, so it is paired with all the
    // others rather than dropped.
    if (!placed) {
      global_vars.push_back(v);
      is_global[static_cast<size_t>(v)] = 1;
    }
  }
  std::sort(atoms_used.begin(), atoms_used.end());

  const Images images(st);
  float g[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      g[3 * r + c] = st.cellmodule.GDIRECT[static_cast<size_t>(r)][static_cast<size_t>(c)];
  // Neighbour atoms (among those with variables) of each atom, itself
  // included. The images of every atom are computed once.
  const size_t nops = images.ops.size();
  // Laid out by atom, then operator, then component: with 4 operators, atom 2 and operator 1 start
  // at (2*4 + 1)*3 = 27.
  std::vector<float> img(atoms_used.size() * nops * 3);
  for (size_t ib = 0; ib < atoms_used.size(); ++ib) {
    const auto& xb = st.params.ATOME[static_cast<size_t>(atoms_used[ib] - 1)].XYZ;
    for (size_t o = 0; o < nops; ++o) {
      const Images::Op& op = images.ops[o];
      for (int k = 0; k < 3; ++k)
        img[(ib * nops + o) * 3 + static_cast<size_t>(k)] =
            op.r[k][0] * xb[0] + op.r[k][1] * xb[1] + op.r[k][2] * xb[2] + op.t[k];
    }
  }
  std::vector<std::vector<int32_t>> near(static_cast<size_t>(natom_tab + 1));
  for (size_t ia = 0; ia < atoms_used.size(); ++ia) {
    const int32_t a = atoms_used[ia];
    const auto& xa = st.params.ATOME[static_cast<size_t>(a - 1)].XYZ;
    // An atom is its own neighbour. This is what gives each variable placed on an atom its
    // diagonal element, and pairs the variables of the same atom.
    near[static_cast<size_t>(a)].push_back(a);
    for (size_t ib = ia + 1; ib < atoms_used.size(); ++ib) {
      const float* y = img.data() + ib * nops * 3;
      float dmin = 9999.0f;
      // One image inside the cut-off settles the pair, so the search stops there. A squared
      // cut-off above the starting 9999 accepts the pair without testing an image.
      for (size_t o = 0; o < nops && !(dmin < c2); ++o) {
        const float d[3] = {xa[0] - y[3 * o], xa[1] - y[3 * o + 1], xa[2] - y[3 * o + 2]};
        dmin = std::min(dmin, min_image_distance2(d, g));
      }
      // A distance equal to the cut-off still counts. The relation is written both ways because
      // each pair of atoms is visited once.
      if (dmin <= c2) {
        const int32_t b = atoms_used[ib];
        near[static_cast<size_t>(a)].push_back(b);
        near[static_cast<size_t>(b)].push_back(a);
      }
    }
  }

  std::vector<int32_t> lin, col, cand;
  try {
    lin.reserve(static_cast<size_t>(2 * nvar));
    col.reserve(static_cast<size_t>(2 * nvar));
  } catch (const std::bad_alloc&) {
    errw(st, 0, "FAIL TO ALLOCATE MEMORY IN SPARSE");
  }
  try {
    for (int32_t i = 1; i <= nvar; ++i) {
      cand.clear();
      // Column i takes lines j >= i, so each pair is stored once. If variable 5 is global, the
      // pair with 3 is made in column 3 from global_vars, and the pair with 7 in column 5 here.
      if (is_global[static_cast<size_t>(i)]) {
        for (int32_t j = i; j <= nvar; ++j) cand.push_back(j);
      } else {
        for (int32_t j : global_vars)
          if (j >= i) cand.push_back(j);
        for (int32_t a : reach[static_cast<size_t>(i - 1)])
          if (a >= 1 && a <= natom_tab)
            for (int32_t b : near[static_cast<size_t>(a)])
              for (int32_t j : acting[static_cast<size_t>(b)])
                if (j >= i) cand.push_back(j);
        // A variable can be reached through several atoms, and unique() removes just adjacent
        // repeats, so sorting comes first. Without it an element could be listed twice. Sorting
        // also puts the diagonal element first in its column.
        std::sort(cand.begin(), cand.end());
        cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
      }
      for (int32_t j : cand) {
        lin.push_back(j);
        col.push_back(i);
      }
    }
  } catch (const std::bad_alloc&) {
    errw(st, 0, "FAIL TO ALLOCATE MEMORY IN SPARSE: enlarging the element lists");
  }
  // NSPA and both lists must be set before index_listed(), which reads them.
  nm.NSPA = static_cast<int64_t>(lin.size());
  nm.LIN.swap(lin);
  nm.COL.swap(col);
  index_listed(nm, nvar);
  st.io.to_check(fio::free_line({"done  sparse  NVar Nspa:", nvar, static_cast<long long>(nm.NSPA)}));
}

// Keeps the pairs of variables of the same parameter class, over all atoms and without a distance
// test. Pairs across classes are left out.
void block_diagonal(ZernaState& st) {
  NormalMatrix& nm = st.normal_matrix;
  st.io.to_check(fio::free_line({"start block_diagonal "}));
  discard_lists(nm);
  const int nvar = std::max(st.refinement.NVAR, 0);
  std::vector<char> cls(static_cast<size_t>(nvar) + 1, ' ');
  const auto& kiref = st.refinement.KIREF;
  // Table entries are 1-based parameter numbers, which KIREF turns into variable numbers; entries
  // without a positive variable are skipped. A later call overwrites an earlier letter, so a
  // variable shared by xyz and uij ends in class U. The order of the calls therefore decides the
  // blocks.
  auto mark = [&](const std::vector<int32_t>& table, char letter) {
    for (int32_t p : table) {
      if (p < 1 || static_cast<size_t>(p) > kiref.size()) continue;
      const int32_t v = kiref[static_cast<size_t>(p - 1)];
      if (v > 0 && v <= nvar) cls[static_cast<size_t>(v)] = letter;
    }
  };
  const Indices& x = st.indices;
  mark(x.scale, 'S');
  // Kappa and kappa' of every set, set by set.
  const size_t nk = x.p_kappa1.size();
  // Entries per set: 10 values for 2 sets give 5. The test on nk avoids a division by zero.
  const size_t nkp = nk > 0 ? x.p_kappa2.size() / nk : 0;
  for (size_t k = 0; k < nk; ++k) {
    mark({x.p_kappa1[k]}, 'K');
    for (size_t j = 0; j < nkp; ++j) mark({x.p_kappa2[k * nkp + j]}, 'L');
  }
  mark(x.xyz, 'X');
  mark(x.occ, 'Q');
  mark(x.uij, 'U');
  mark(x.ind_pval, 'V');
  mark(x.plm_nv, 'M');
  mark(x.anhar, 'A');

  std::vector<std::vector<int32_t>> members(256);
  // Filling in ascending order keeps every member list sorted, as the binary search below
  // requires.
  for (int v = 1; v <= nvar; ++v)
    if (cls[static_cast<size_t>(v)] != ' ')
      members[static_cast<unsigned char>(cls[static_cast<size_t>(v)])].push_back(v);
  std::vector<int32_t> lin, col;
  try {
    lin.reserve(static_cast<size_t>(2 * nvar));
    col.reserve(static_cast<size_t>(2 * nvar));
  } catch (const std::bad_alloc&) {
    errw(st, 0, "FAIL TO ALLOCATE MEMORY IN SPARSE");
  }
  try {
    for (int32_t i = 1; i <= nvar; ++i) {
      const char c = cls[static_cast<size_t>(i)];
      // A variable in no class still needs its diagonal element, and gets nothing else.
      if (c == ' ') {
        lin.push_back(i);
        col.push_back(i);
        continue;
      }
      const auto& m = members[static_cast<unsigned char>(c)];
      // The search lands on i itself, since i belongs to its own class, so the column starts with
      // the diagonal element.
      for (auto it = std::lower_bound(m.begin(), m.end(), i); it != m.end(); ++it) {
        lin.push_back(*it);
        col.push_back(i);
      }
    }
  } catch (const std::bad_alloc&) {
    errw(st, 0, "FAIL TO ALLOCATE MEMORY IN SPARSE: enlarging the element lists");
  }
  nm.NSPA = static_cast<int64_t>(lin.size());
  nm.LIN.swap(lin);
  nm.COL.swap(col);
  index_listed(nm, nvar);
  st.io.to_check(fio::free_line({"done  block_diagonal  NVar Nspa:", nvar, static_cast<long long>(nm.NSPA)}));
}

// ---- look-up and restraint store -------------------------------------------

int64_t ngetpos(const ZernaState& st, int i, int j) {
  // Index 0 stands for no variable, so it has no element and the result is 0.
  if (i == 0 || j == 0) return 0;
  const NormalMatrix& nm = st.normal_matrix;
  const int32_t l = std::max(i, j), c = std::min(i, j);
  if (nm.index.layout() != PairIndex::Layout::none) {
    const int64_t k = nm.index.find(l, c);
    return k <= nm.NSPA ? k : 0;
  }
  // Without an index the lists are searched one by one, no further than the shortest of them and
  // NSPA.
  const size_t n = std::min({static_cast<size_t>(std::max<int64_t>(nm.NSPA, 0)), nm.LIN.size(), nm.COL.size()});
  for (size_t k = 0; k < n; ++k)
    if (nm.LIN[k] == l && nm.COL[k] == c) return static_cast<int64_t>(k) + 1;
  return 0;
}

// The order of i and j matters here: (3,2) does not match a stored (2,3), unlike in ngetpos(). The
// search is linear and returns the first match, counted from 1.
int64_t ngetpossp(int i, int j, const int32_t* first, const int32_t* second, int64_t n) {
  if (i == 0 || j == 0) return 0;
  for (int64_t k = 0; k < n; ++k)
    if (first[k] == i && second[k] == j) return k + 1;
  return 0;
}

void restraint_store_reset(ZernaState& st) {
  NormalMatrix& nm = st.normal_matrix;
  // A starting size that spmat() doubles when it fills up; 20 atoms give 200 places.
  nm.Nsupl_max = 5 * static_cast<int64_t>(std::max(st.params.NATOM, 0)) + 100;
  try {
    nm.CGSP.assign(static_cast<size_t>(nm.Nsupl_max), 0.0f);
    nm.LINSP.assign(static_cast<size_t>(nm.Nsupl_max), 0);
    nm.COLSP.assign(static_cast<size_t>(nm.Nsupl_max), 0);
  } catch (const std::bad_alloc&) {
    errw(st, 0, "FAIL to ALLOCATE MEMORY FOR SPARSE MATRIX  in RESTRAIN ");
  }
  // Nsupl is the next free 1-based place, not the number of elements, which is Nsupl - 1.
  nm.Nsupl = 1;
  nm.index_sp.set_layout(PairIndex::Layout::listed, std::max(st.refinement.NVAR, 0), 0);
}

// Adds v to the element of a pair, creating the element on first use. Contributions from several
// restraints to one pair are summed in a single place.
void spmat(ZernaState& st, int i, int j, float v) {
  if (i == 0 || j == 0) return;
  NormalMatrix& nm = st.normal_matrix;
  // Allocates the store on first use, or when the arrays are shorter than Nsupl_max claims.
  if (nm.Nsupl_max <= 0 || nm.CGSP.size() < static_cast<size_t>(nm.Nsupl_max)) restraint_store_reset(st);
  // One orientation for every element: a pair given the other way round is
  // the same element, not a second one appended again each cycle.
  const int32_t l = std::max(i, j), c = std::min(i, j);
  const int64_t k = nm.index_sp.find(l, c);
  if (k > 0 && k < nm.Nsupl) {
    nm.CGSP[static_cast<size_t>(k - 1)] += v;
    return;
  }
  const size_t at = static_cast<size_t>(nm.Nsupl - 1);
  nm.LINSP[at] = l;
  nm.COLSP[at] = c;
  nm.CGSP[at] = v;
  // The index must take the number before it is advanced; otherwise later contributions would be
  // added to the next element.
  nm.index_sp.insert(l, c, nm.Nsupl);
  ++nm.Nsupl;
  // Enlarging after the store leaves a free place for the next call, which writes without a check.
  // With 200 places, filling the last makes Nsupl 201 and the size 400; resize() keeps the values
  // already summed.
  if (nm.Nsupl > nm.Nsupl_max) {
    nm.Nsupl_max *= 2;
    try {
      nm.CGSP.resize(static_cast<size_t>(nm.Nsupl_max), 0.0f);
      nm.LINSP.resize(static_cast<size_t>(nm.Nsupl_max), 0);
      nm.COLSP.resize(static_cast<size_t>(nm.Nsupl_max), 0);
    } catch (const std::bad_alloc&) {
      errw(st, 0, "FAIL to ALLOCATE MEMORY FOR SPARSE MATRIX  in RESTRAIN ");
    }
    st.io.to_check("THERE ARE MANY NEW NORMAL MATRIX ELEMENTS  DUE TO RESTRAINTS  ");
    st.io.to_check(" => ALLOCATING LARGER SPARSE MATRIX");
  }
}

}  // namespace zerna
