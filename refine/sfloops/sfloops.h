// Passes over the reflections: the calculated structure factors of the
// model, their derivatives with respect to every refined variable and the
// normal equations of the least-squares refinement, in the general,
// centrosymmetric, Gaussian-scatterer, neutron and calculated-values-only
// variants, with the helpers they share.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace zerna {

struct ZernaState;
struct GenRefl;
struct Reflection;

// ---- loop selection
// One pass over all reflections chosen by the four switches: centro (the
// symmetry record's centrosymmetry flag), gauss (Gaussian spherical
// scatterers), neutron (neutron data), last (true: calculated values only).
// Sets the loop mode of the run (2 after a pass with derivatives, 3 after a
// pass without and after a neutron pass). Returns 0.
int select_loof(ZernaState& st, bool centro, int gauss, bool neutron, bool last);
// The same with the switches of the state: the symmetry record's flag, the
// Gaussian and neutron options.
int select_loof(ZernaState& st, bool last);
// Fatal, by name, when a scatterer type has no built-in Gaussian coefficients.
void refuse_missing_gauss(ZernaState& st);

// ---- passes with derivatives and normal equations
void loof(ZernaState& st);         // general (non-centrosymmetric) X-ray loop
void loof_cent(ZernaState& st);    // centrosymmetric X-ray loop
void loof_gausph(ZernaState& st);  // spherical atoms with Gaussian scatterers
void loof_neutron(ZernaState& st); // neutron data (also without derivatives)

// ---- passes without derivatives
void l_loof(ZernaState& st);         // multipolar model, tabulated scatterers
void l_loof_gausph(ZernaState& st);  // spherical atoms, Gaussian scatterers
// A and B of the neutron model for rows[0..nrows-1] (indices and s filled
// by the caller; A, B into gen_a3, gen_b3). static_flag 1: atoms at rest.
void loof_fcal_neutron(ZernaState& st, int static_flag, std::vector<GenRefl>& rows, int nrows);
// Spherical deformation, multipolar deformation and independent-atom
// structure factors of the generated reflections (gen_a1/b1, gen_a2/b2,
// gen_a3/b3). static_flag non-zero: no displacement, no anharmonic terms.
void l_loof_fdef(ZernaState& st, int static_flag);
// Molecular structure factors (A, B) of reflections 1..n without scale,
// solvent or extinction, for the bulk-solvent grid: fmol[2i], fmol[2i+1];
// reflections beyond the solvent file's range are left as they are.
void l_loof_grid(ZernaState& st, int n, std::vector<float>& fmol);
// GRID SCAL: least-squares correction of the polynomial scale factors.
void l_loof_scale_min(ZernaState& st);

// ---- pieces of the derivative loops
// Normal equations of one accepted reflection from the full derivative
// vector derivmodule.dc: r receives the weighted residual. The matrix
// elements of the collected reflections are added in blocks; a pass ends
// with normatrix_flush.
void fcalc_normatrix(ZernaState& st, int p_mono, float& r, float yo, float yc, float sigma);
void normatrix_flush(ZernaState& st);

// Amplitude (floored at 1e-8) and phase angle in [-pi/2, 3pi/2) of A + iB.
void phase(float A, float B, float& amplitude, float& angle);
// The amplitude alone, the same bits.
inline float amplitude(float A, float B) {
  const float amp = std::sqrt(A * A + B * B);
  return amp <= 1.0e-8f ? 1.0e-8f : amp;
}
// The phases (radians, as phase) of a record's calculated values, with
// and without anomalous dispersion.
float calc_phase(const Reflection& r);
float noanom_phase(const Reflection& r);

// The full derivative vector dc (indexed by position - 1) of one reflection
// from the class arrays of derivmodule.
void makedc(ZernaState& st);

// Site-symmetry relations folded into one reflection's derivatives, in place:
// coordinates and Uij of atoms on special positions (3 and 6 per atom), and
// the Gram-Charlier relations of the GRAMC records (nterm rows per
// anharmonic atom, nanh columns).
void poinsym(const ZernaState& st, float* d_xyz, float* d_uij);
void poinsym_anh(const ZernaState& st, float* d_anh, int nterm, int nanh);

}  // namespace zerna
