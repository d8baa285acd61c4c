// Records of the reflection loops: the per-reflection derivative arrays of
// the centrosymmetric and Gaussian loops (`derivmodule`), the loop work
// record shared by the passes (`loofmodule`) and the point records of
// special positions (`pointsym`).
//
// Index base: every array is 0-based. Atom a (1-based) owns entries
// [(a-1)*n .. a*n-1] of an array with n entries per atom; kappa set q owns
// [(q-1)*n' .. q*n'-1] of the kappa' arrays; anharmonic atom m owns the
// column [(m-1)*nt .. m*nt-1].
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/work_memory.h"
#include "sfloops/normal_accum.h"

namespace zerna {

// `derivmodule`: one reflection's derivatives per parameter class. For most
// classes three arrays of one shape: the derivatives of A, of B, and their
// combination into the derivative of the calculated observable Y.
struct DerivModule {
  // Fixed-size fields, filled and cleared by the loops themselves.
  std::array<float, 6> d_uover{};       // dY / overall displacement
  std::array<float, 2> d_solvent{};     // dY / Ksol, dY / Bsol
  std::array<float, 7> d_extinction{};  // dY / extinction parameters
  float dA_eta = 0.0f, dB_eta = 0.0f;   // FMULT
  float dA_ksol = 0.0f, dB_ksol = 0.0f, dA_bsol = 0.0f, dB_bsol = 0.0f;
  std::array<float, 8> dR{};            // radial-factor derivatives per level

  // Arrays sized by alloc_deriv, in its allocation order.
  std::vector<float> d_scale;     // n_s: dY / scale entries (eta last)
  std::vector<float> powers;      // n_s: powers of s of the scale polynomial
  std::vector<float> dA_kappa, dB_kappa, d_kappa;           // kappa sets
  std::vector<float> dA_kappa2, dB_kappa2, d_kappa2;        // n' per set
  std::vector<float> dA_xyz, dB_xyz, d_xyz;                 // 3 per atom
  std::vector<float> dA_occ, dB_occ, d_occ;                 // 1 per atom
  std::vector<float> dA_uij, dB_uij, d_uij;                 // 6 per atom
  std::vector<float> dA_multipole, dB_multipole, d_multipole;  // na per atom
  std::vector<float> dv;          // derivatives of the refined variables
  std::vector<float> dc;          // full derivative vector, one per parameter
  std::vector<float> dA_anh, dB_anh, d_anh;                 // nt per anharmonic atom
  std::vector<float> anh_terms;   // nt Gram-Charlier monomials

  int32_t na = 37;  // population entries per atom the arrays were sized for
  int32_t nt = 10;  // Gram-Charlier terms per anharmonic atom
};

// `loofmodule`: work values of the reflection loops.
struct LoofModule {
  // Kappa' entries of one kappa set (n' each), released and allocated again
  // at the start of every pass: values, table positions, integer parts,
  // fractions, derivative factors, and the real and imaginary kappa' sums.
  std::vector<float> kp_value, kp_pos, kp_frac, kp_factor, kp_real, kp_imag;
  std::vector<int32_t> kp_index;

  // Extinction switches: once a pass found extinction active, later passes
  // of the same family apply it for the rest of the run.
  int32_t ext_on = 0;          // multipole loops with derivatives
  int32_t ext_on_gauss = 0;    // Gaussian-scatterer loop
  int32_t ext_on_neutron = 0;  // neutron loop

  // Sum over the accepted reflections of the last pass of (dY/dp / sigma)^2
  // for the monopole set aside by the electroneutrality rule; the shift step
  // reads it for that monopole's uncertainty.
  float SMONO = 0.0f;

  // Block accumulation of the normal matrix of the current pass, and the
  // position (1-based) of each refined variable it gathers.
  NormalAccumulator accum;
  std::vector<int32_t> ikref;
  // Rows of one chunk of the reflection pass with derivatives, kept from
  // pass to pass (a fresh buffer of megabytes costs its page faults again);
  // never cleared: the team's members first touch their own rows.
  ScratchArray<float> chunk_rows;
  // The rest of that pass's storage (its layout, each team member's work
  // space, the per-reflection arrays), kept the same way; its type is the
  // pass's own. A copy of the module starts without it.
  struct PassStore {
    PassStore() = default;
    PassStore(const PassStore&) {}
    PassStore& operator=(const PassStore&) { return *this; }
    PassStore(PassStore&&) noexcept = default;
    PassStore& operator=(PassStore&&) noexcept = default;
    std::shared_ptr<void> p;
  } deriv_store;

  // The local frames the loops use are the table st.local_frames
  // (localaxes/local_frames.h); an atom it does not cover gets the
  // Cartesian frame of the cell.

  // Sum over the atoms of occupancy/multiplicity times the neutron
  // scattering length of the atom's type (fm), from the last neutron loop.
  float neutron_f000 = 0.0f;

  // Test and diagnosis aid: when set, the loops keep each accepted
  // reflection's weighted derivative vector over the refined variables and
  // its weighted residual, in the order of accumulation.
  bool keep_rows = false;
  std::vector<float> kept_rows;       // nvar per accepted reflection
  std::vector<float> kept_residuals;  // one per accepted reflection
};

// `pointsym`: relations between the coordinates and the Uij of an atom on a
// special position, applied to the derivatives of the centrosymmetric loop.
// No reader of the system fills them; npoint stays 0 unless a caller does.
struct PointSym {
  int32_t npoint = 0;
  struct Rec {
    int32_t atom = 0;                          // atom number (1-based)
    int32_t xyz_target = 0;                    // coordinate 1..3 that receives
    std::array<int32_t, 2> xyz_source{};       // coordinates that give, <= 0 none
    std::array<float, 2> xyz_factor{};
    std::array<int32_t, 2> uij_target{};       // Uij 1..6 that receive, 0 none
    std::array<std::array<int32_t, 2>, 2> uij_source{};  // [target][m], <= 0 none
    std::array<std::array<float, 2>, 2> uij_divisor{};
  };
  std::vector<Rec> rec;
};

struct ZernaState;

// Gives every array of `derivmodule` storage sized for the current model
// and refinement and sets every element to 0.
void alloc_deriv(ZernaState& st);

}  // namespace zerna
