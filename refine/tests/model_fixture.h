// A fresh refinement-program state in its own temporary working directory,
// with the listing and check file open there, for the model reader tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"
#include "test_support.h"

namespace zerna::testing {

// A small model touching every section: P 21/c with a centre, two scale
// factors, a dummy atom, kappa sets of both plain and elliptical form, an
// anisotropic atom and isotropic atoms of levels MON, DIP, QUA and OCT with
// axis atoms given by name, number, residue_name, minus sign, dummy and
// symmetry code.
inline const char* kBaseModel = R"(! Test model
! SPACE GROUP  P 21/c
CELL 10.0 12.0 15.0 90.0 100.0 90.0 0.71073
ZERR 0.001 0.002 0.003 0.0 0.01 0.0
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, 1/2-Z
EQUIV 55502 55502 55501 56501
SCALE 2 0.9 1.1
FMULT 1.0
BOVER 0.0 ISO
SOLVT 0.5 40.0
EXTIN 0.05
WSIG 0.5 0.02
DUMMY 1
DUMY 0.1 0.2 0.3 DX1
KAPPA 3
 1.00 1.00  ! set 1
 0.98 1.05
E 1.1 1.1 1.1 0.0 0.0 0.0 0.9
ATOMS 4
ATOM 1 O1 MOL 1 0.10 0.20 0.30 1.0 1 O
ZX 2_C1 O2 QUA K1 V0 M0 Q0
UANI 0.010 0.020 0.030 0.001 0.002 0.003
6.0 0.0 0.1 0.2 0.3 0.1 0.2 0.3 0.4 0.5
ATOM 2 O2 MOL 1 0.20 0.30 0.40 0.5 2 O
XY 1 O1_SYM55502 OCT K2 Q2_C1
UISO 0.02
6.1 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.1 0.2 0.3 0.4 0.5 0.6 0.7
ATOM 3 C1 MOL 2 0.30 0.40 0.50 1.0 1 c
3ZX -H1 1_O2 DX1 DIP K3 1-Q1_O1
UISO 0.015
4.0 0.0 0.1 0.1 0.1
ATOM 4 H1 MOL 2 0.35 0.45 0.55 1.0 1 H
ZX C1 DX1 MON K2
UISO 0.03
1.0 0.0
STOP
)";

// Replaces the first occurrence of `from` by `to` (the test fails when absent).
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t p = text.find(from);
  EXPECT_NE(p, std::string::npos) << "fixture text lacks: " << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

class ModelDir : public testsupport::StateDir {
 public:
  ModelDir() : StateDir("zerna_model_") {}

  // FILE PARA name.
  void read(const std::string& name) { file_para(st(), name); }
  // FILE PARA on an inline text; returns the fatal message ("" when none).
  std::string read_text(const std::string& text, const std::string& name = "model.par") {
    write(name, text);
    return testsupport::fatal_message<ZernaError>([&] { read(name); });
  }
};

}  // namespace zerna::testing
