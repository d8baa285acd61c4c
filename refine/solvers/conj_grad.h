// Preconditioned conjugate gradients on the stored elements of the normal
// matrix, whatever pairs the storage holds.
#pragma once

#include <cstdint>
#include <vector>

namespace zerna {

struct ZernaState;

// The symmetric matrix given by its stored elements: element e stands for
// A(lin[e], col[e]) and A(col[e], lin[e]) (1-based variable numbers).
struct ElementMatrix {
  int n = 0;
  int64_t nelem = 0;
  const int32_t* col = nullptr;
  const int32_t* lin = nullptr;
  const float* value = nullptr;
  // True when the first n(n+1)/2 elements are the full lower triangle in
  // column order (then the product runs as dense columns).
  bool full_columns = false;
};

// q = A p.
void element_product(const ElementMatrix& a, const float* p, float* q);

// Outcome of one solution.
struct CgResult {
  int iterations = 0;
  double rho0 = 0.0;       // initial preconditioned residual r.z
  double ratio = 0.0;      // last rho_k / rho_0
  // Stopped on a direction of negative curvature (the matrix is not
  // positive definite); x is the iterate before it.
  bool indefinite = false;
};

// Solves A x = b with the diagonal preconditioner d (variables whose d is
// below 1.0E-20 are left out: their b entry is set to 0 and their x is 0).
// At most n iterations; stops when rho_k / rho_0 < 1.0E-6, or before a
// step along a direction of zero, negative or undefined curvature. `monitor`
// (may be null) receives k, rho_k / rho_0 and the norm of x after each
// iteration.
CgResult cg_solve(const ElementMatrix& a, float* b, const float* d, float* x,
                  void (*monitor)(void* ctx, int k, double ratio, double xnorm) = nullptr,
                  void* ctx = nullptr);

// The program's solver: shift (one entry per variable, out) and sum (in:
// the weighted sum of squared residuals; out: lowered by x.b).
void cgmp(ZernaState& st, std::vector<float>& shift, float& sum);

}  // namespace zerna
