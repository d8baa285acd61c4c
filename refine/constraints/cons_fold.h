// Folding of constrained variables into the normal equations: a dependent
// variable written as a combination of one or two kept variables, and the
// shear that lets a riding atom's variables carry only its own shift on top
// of its carrier's. Each fold replaces the equations N y = b of x = T y by
// T'N T and T'b; the shift step expands the solution with the links.
#pragma once

#include <cstdint>
#include <vector>

namespace zerna {

struct ZernaState;

// Elimination of variable b (1-based, refined) with x_b = r1 x_a1 + r2 x_a2
// (a2 = 0: one kept variable). Row and column of b are folded into a1 and
// a2; b keeps only its diagonal (`pin` > 0: set to that value) and a zero
// right-hand side, so that its own solved shift is 0.
void fold_variable2(ZernaState& st, int b, int a1, float r1, int a2, float r2, float pin = 0.0f);

// Variable b held at a zero shift: its row and right-hand side cleared, its
// diagonal set to `pin`.
void pin_variable(ZernaState& st, int b, float pin);

// Elimination of variable b into a with x_b = r x_a.
void fold_variable(ZernaState& st, int a, int b, float r);

// Shear x_h = y_h + y_c: the rows of h are added into those of c, and h's
// variable then stands for h's shift relative to c's.
void shear_variable(ZernaState& st, int c, int h);

// Per-variable lists of the stored pairs of a listed storage.
struct FoldRows {
  int64_t nspa = -1;
  int32_t nvar = -1;
  const int32_t* lin = nullptr;
  std::vector<int64_t> start;   // [v] .. [v+1]: entries of variable v (1-based v)
  std::vector<int32_t> other;   // the other variable of each entry
  std::vector<int64_t> elem;    // its element (1-based)
};

// The lists of the current storage, rebuilt when the storage changed.
const FoldRows& fold_rows(ZernaState& st);
bool full_storage(const ZernaState& st);

}  // namespace zerna
