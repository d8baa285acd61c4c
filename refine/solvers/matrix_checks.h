// Work on the accumulated normal matrix before it is solved: its diagonal,
// the full-matrix guard, the correlation listing and the diagonal filter.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// DIAG(1..nvar) from the stored diagonal elements; fatal when one is missing.
void getdiag(ZernaState& st);

// Stops the run, listing them, when a diagonal element is null (below
// 1.0E-10) or (coordinates, Uij, multipoles, anharmonic terms) below 1.0E-9
// of the largest of its kind, all that rounding leaves of a parameter
// across its atom's own site symmetry. With `cg` the elements below 1.0E-20
// pass: the conjugate-gradient solver gives those variables no shift.
// A non-empty `diverged` (the refinement diverged before this matrix, and
// how to damp it) is said in the listing and in the fatal message.
void check_diagonal(ZernaState& st, bool cg, const std::string& diverged = "");

// Guard of the full-matrix inversion: the storage must be full and the
// diagonal pass check_diagonal; then damps the coordinates of a
// non-centrosymmetric structure.
void check_mat(ZernaState& st, const std::string& diverged = "");

// Lists the pairs of variables whose correlation reaches the cut-off.
void correl(ZernaState& st);

// Multipliers m(0..n) that bring each variable's diagonal element to a
// common scale (coordinates in A, displacements in A^2) divided by the
// goodness of fit; m(0) collects the fixed parameters.
void get_diag_mult(ZernaState& st, int n, std::vector<float>& m);

// Diagonal filter: removes variables whose scaled uncertainty exceeds the
// cut-off and ties pairs whose correlation exceeds 0.999.
void filter_mat(ZernaState& st);

}  // namespace zerna
