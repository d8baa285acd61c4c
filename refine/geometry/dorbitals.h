// d-orbital populations of first-row transition metals from their refined
// multipole populations (WRIT DORB), assuming a valence shell of 3d
// electrons only (Acta Cryst. (1983) A39, 377-387), and the cyclic Jacobi
// eigen-solver of the 5x5 population matrix.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// WRIT DORB [chemical type].
void write_dorb(ZernaState& st, const std::string& line);

// Eigenvalues d (n) and eigenvectors v (columns, np x np by rows [i*np+j])
// of the symmetric matrix in the first n rows and columns of a (np x np,
// [i*np+j]); the upper triangle of a is destroyed. nrot: rotations used.
// False after 50 sweeps without convergence (results of the last sweep).
bool jacobi77(std::vector<float>& a, int n, int np, std::vector<float>& d, std::vector<float>& v, int& nrot);

}  // namespace zerna
