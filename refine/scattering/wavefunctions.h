// Atomic wave functions expanded in Slater-type functions: one shell of one
// chemical type read from a wave-function file, non-relativistic (one set
// of exponents per shell) or relativistic (one set per atomic orbital).
#pragma once

#include <string>
#include <vector>

#include "Lib/input_checks.h"

namespace zerna {

struct ZernaState;

// Most Slater functions a block may list (function lines of one block),
// largest principal number accepted on a function line.
using zlib::kMaxSlaterPerBlock;
using zlib::kMaxSlaterN;

// `clementi`: one shell of one chemical type.
struct Clementi {
  std::string chem;      // 4: chemical type to look up (set by the caller)
  char shell = 's';      // requested shell s p d f (set by the caller)
  int l = 0;             // angular momentum of the shell, 0..3
  int nsto = 0;          // Slater functions
  int nao = 0;           // atomic orbitals of the shell
  std::vector<int> n;    // principal number of function i (0-based i)
  std::vector<float> zeta;  // exponent of function i, 1/bohr
  std::vector<float> coef;  // coef[i*nao + j]: function i in orbital j
  std::vector<float> rn;    // normalisation of function i (1/A units)

  float c(int orbital, int fn) const { return coef[static_cast<size_t>(fn) * nao + orbital]; }
};

// Where the wave functions come from: the declared name, and the working
// directory tried in front of it when the name alone does not open.
struct WaveFile {
  std::string name;
  std::string workdir;
};

// Reads the block of clem.chem / clem.shell; fatal errors end the run.
void read_wavefct(ZernaState& st, const WaveFile& file, Clementi& clem);
void read_wavefct_relativ(ZernaState& st, const WaveFile& file, Clementi& clem);

// Echo of a record on the check file.
void write_wavefct(ZernaState& st, const Clementi& clem);

// 1 when the file is of the relativistic kind (its name says so, or its
// leading comment lines name the relativistic tables), else 0.
int choose_wavef(ZernaState& st, const WaveFile& file);

// Normalisation sqrt((2*zeta')^(2n+1)/(2n)!) of r^(n-1) exp(-zeta' r) with
// zeta' the exponent in 1/A (zeta in 1/bohr times 1.8897268).
float slater_norm(int n, float zeta_bohr);

}  // namespace zerna
