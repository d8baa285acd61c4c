// Models and helpers shared by the restraint tests: a two-residue peptide
// (Ala-Ala with a disordered CB in residue 2 and a five-character atom
// name) for the atom-list readers, a state in a temporary working folder,
// and FILE PARA on an inline text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/cycle.h"
#include "model/param_reader.h"
#include "restraints/atom_lists.h"
#include "restraints/restraints.h"
#include "solvers/matrix_storage.h"
#include "solvers/sele_command.h"
#include "solvers/variables.h"
#include "state/zerna_state.h"
#include "test_support.h"

namespace zerna::testing {

inline const char* kDipeptideModel = R"(! Ala-Ala dipeptide in a 20 A box
CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 1.0 1.0
 1.1 1.2
DUMMY 0
ATOMS 15
ATOM 1 N ALA 1 0.25000 0.25000 0.25000 1.0 1 N
ZX 1_CA 1_C MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
5.0 0.0
ATOM 2 CA ALA 1 0.32300 0.25000 0.25000 1.0 1 C
ZX 1_N 1_C MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
4.0 0.0
ATOM 3 C ALA 1 0.35000 0.32100 0.25000 1.0 1 C
ZX 1_O 1_CA MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
4.0 0.0
ATOM 4 O ALA 1 0.31500 0.37100 0.25000 1.0 1 O
ZX 1_C 1_CA MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
6.0 0.0
ATOM 5 CB ALA 1 0.35000 0.21250 0.31150 1.0 1 C
ZX 1_CA 1_N MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
4.0 0.0
ATOM 6 H ALA 1 0.22500 0.20650 0.25000 1.0 1 H
ZX 1_N 1_CA MON K2
UISO 0.02
1.0 0.0
ATOM 7 HA ALA 1 0.34100 0.22500 0.20500 1.0 1 H
ZX 1_CA 1_N MON K2
UISO 0.02
1.0 0.0
ATOM 8 N ALA 2 0.41650 0.32750 0.25000 1.0 1 N
ZX 2_CA 2_C MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
5.0 0.0
ATOM 9 CA ALA 2 0.44750 0.39350 0.25000 1.0 1 C
ZX 2_N 2_C MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
4.0 0.0
ATOM 10 C ALA 2 0.52350 0.39000 0.25000 1.0 1 C
ZX 2_O 2_CA MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
4.0 0.0
ATOM 11 O ALA 2 0.55500 0.33750 0.25000 1.0 1 O
ZX 2_C 2_CA MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
6.0 0.0
ATOM 12 CBa ALA 2 0.42250 0.43100 0.31150 0.5 1 C
ZX 2_CA 2_N MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
4.0 0.0
ATOM 13 CBb ALA 2 0.42250 0.43100 0.18750 0.5 1 C
ZX 2_CA 2_N MON K1
UANI 0.010 0.012 0.011 0.001 0.000 0.001
4.0 0.0
ATOM 14 HA ALA 2 0.46000 0.42500 0.20000 1.0 1 H
ZX 2_CA 2_N MON K2
UISO 0.02
1.0 0.0
ATOM 15 HXT12 ALA 2 0.55500 0.44000 0.25000 1.0 1 H
ZX 2_C 2_CA MON K2
UISO 0.02
1.0 0.0
STOP
)";

// A state in its own working folder with a model read by FILE PARA.
class RestraintDir : public testsupport::StateDir {
 public:
  RestraintDir() : StateDir("zerna_restr_") {}
  // FILE PARA on an inline text; the test fails on a fatal stop.
  void read_model(const std::string& text, const std::string& name = "model.par") {
    write(name, text);
    const std::string msg = testsupport::fatal_message<ZernaError>([&] { file_para(st(), name); });
    ASSERT_EQ(msg, "") << msg;
  }
  // The refinement set-up of one REFI step without reflections: variables
  // of the selection, the normal-matrix storage (full, or sparse with the
  // given cut-off in A) and zero normal equations.
  void prepare(const std::string& sele, float sparse_cutoff = -1.0f) {
    ZernaState& s = st();
    selevar_command(s, "SELE " + sele);
    kidefinit(s);
    s.options.SPARSEPOS = sparse_cutoff >= 0.0f ? 1 : 0;
    s.refi_options.sparse_cutoff = sparse_cutoff >= 0.0f ? sparse_cutoff : 0.0f;
    if (sparse_cutoff >= 0.0f)
      sparse(s);
    else
      sparse_all(s);
    alloc_normal_matrix(s);
    NormalMatrix& nm = s.normal_matrix;
    nm.CGSP.clear();
    nm.LINSP.clear();
    nm.COLSP.clear();
    nm.Nsupl = 1;
    nm.Nsupl_max = 0;
    nm.index_sp.clear();
  }
  // A restraints file in the working folder, run once; returns the log.
  std::string run_file(const std::string& text, int step = 1) {
    write("RESTRAIN.txt", text);
    st().filenames.RESTFILE = path("RESTRAIN.txt");
    restrain(st(), step);
    return slurp("RESTRAIN.log");
  }
  // The groups of the last atom-list reading, as atom numbers row by row.
  std::vector<std::vector<int>> groups() const {
    std::vector<std::vector<int>> out;
    const AtomRead& ar = const_cast<RestraintDir*>(this)->st().atomread;
    for (int g = 1; g <= ar.ngroup; ++g) {
      std::vector<int> row;
      for (int k = 1; k <= ar.natgroup; ++k) row.push_back(ar.at(g, k));
      out.push_back(row);
    }
    return out;
  }
};

}  // namespace zerna::testing
