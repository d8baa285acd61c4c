// Records of the model's output side: the index tables of the parameter
// vector, the chemical formula of the model, and the run-long state of the
// writers and checks. Like the model records, they are members of
// ZernaState.
//
// Index tables hold 1-based positions of PARM (position p is PARM[p-1]);
// the tables themselves are 0-based std::vectors: entry m of a table (in the
// usual 1-based counting) is table[m-1].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

// Positions of every kind of parameter in the parameter vector.
struct Indices {
  std::vector<int32_t> scale;      // NSCALE-1 scale factors
  std::vector<int32_t> fmult;      // 1: eta
  std::vector<int32_t> boverall;   // 6
  std::vector<int32_t> solvt;      // 2: KSOL, BSOL
  std::vector<int32_t> extinct;    // 7
  std::vector<int32_t> scale_all;  // NGLOB: the whole global block
  std::vector<int32_t> p_kappa;    // NKAPPAR: the whole kappa block
  std::vector<int32_t> p_kappa1;   // NKAPPA: kappa (first tensor component)
  std::vector<int32_t> p_kappa2;   // NKP2*NKAPPA: kappa'
  std::vector<int32_t> xyz;        // 3 per atom
  std::vector<int32_t> occ;        // 1 per atom
  std::vector<int32_t> uij;        // 6 per atom
  std::vector<int32_t> ind_plm;    // NPOPAT per atom: Pval, P00 .. 32-poles
  std::vector<int32_t> plm_nv;     // NPOPAT-2 per atom: dipoles .. 32-poles
  std::vector<int32_t> anhar;      // NANH*MAXANH
  std::vector<int32_t> x_coord, y_coord, z_coord;
  std::vector<int32_t> u11, u22, u33, u12, u13, u23;
  std::vector<int32_t> ind_pval;
  std::vector<int32_t> p00;
  std::vector<int32_t> dip, qua, oct, hex, p32;
};

// Per-atom element of the formula.
struct FormulaAtom {
  std::string SYMBOL;  // 2: element symbol of the table ("C ", "Cl", "Q ")
  float W = 0.0f;      // OCC / MULT
  int32_t Z = 0;       // atomic number
};

// Chemical formula, density and F000 of the current model (`chem`).
struct ChemFormula {
  std::string FORMULA_ASYM;  // 99: "C12 H14 N2 O5"
  std::string FORMULA_CELL;  // 99
  std::string FORMULA_BYZ;   // 99: "  48-C   56-H ..."
  float FORMULA_WEIGHT = 0.0f;
  float DENSITY = 0.0f;      // g/cm^3
  float F000 = 0.0f;         // electrons in the cell
  int32_t ZSUM = 0;
  std::vector<FormulaAtom> FORMUAT;  // NATOM
};

// Run-long state of the writers and checks, and the reflection statistics
// that the parameter-file header reports (plain fields here until the
// reflection side holds them; the header reads them through this record).
struct ModelWrite {
  int32_t translation_hint_given = 0;  // the "out of unit cell" hint comes once per run
  int32_t last_population_count = 0;   // values on the last population line written
  int32_t valence_summary_to_listing = 0;  // set by the first non-neutral model

  // Agreement statistics of the last structure-factor pass (fractions); GOF
  // is that of the refined quantity, F or F^2.
  float RF = 0.0f, RI = 0.0f, WR2F = 0.0f, WR2I = 0.0f;
  float WR2F_FREE = 0.0f, RF_FREE = 0.0f, GOF = 0.0f;
  // Reflection counts and sin(theta)/lambda limits of the data.
  int32_t NREF = 0, NFREE = 0;
  float SMIN = 0.0f, SMAX = 0.0f;
};

}  // namespace zerna
