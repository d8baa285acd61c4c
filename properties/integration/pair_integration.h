// Atom-pairwise spherical integration of the energy command: the density of
// one contributing atom times the potential of another, integrated on 100
// radial shells x 1202 directions around the first, plus its nucleus in the
// second's potential when the density keyword carries nuclei.
#pragma once

#include <functional>
#include <string>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;
struct DensityModel;

// The potential of one potential-side atom (1-based index into
// contrib_elec) at a point (A), e/A, for a potential keyword.
using PairPotential = std::function<double(const Vec3& p, int ib, const std::string& pot_kw)>;
// The nucleus in that potential: returns its charge (0 when the keyword
// carries none) and sets its position.
using PairNucleus = std::function<double(int ib, const std::string& pot_kw, Vec3& pos)>;

// Integral of f over all space on the quadrature of chemical type `chemat`
// centred at c: 4 pi sum_j sum_k W(j) w(k) f(c + r(j) u(k)).
double atom_centred_integral(VZernaState& st, const std::string& chemat, const Vec3& c,
                             const std::function<double(const Vec3&)>& f);

// Integral of the density of copy `copy` of dm (centred at c) times v, on
// the same quadrature, the radial functions taken once per shell and the
// harmonics once per direction.
double copy_centred_integral(VZernaState& st, const std::string& chemat, const DensityModel& dm, size_t copy,
                             const Vec3& c, const std::function<double(const Vec3&)>& v);

// Coulomb potential (e/A) at x of the electron density of copy `copy` of dm
// (centred at c): the integral of rho / |r - x|, exact in the angles and by
// one-dimensional Gauss rules in r, so that x may lie anywhere.
double copy_coulomb_potential(VZernaState& st, const DensityModel& dm, size_t copy, const Vec3& c, const Vec3& x);

// Electron density (e/A^3) of contributing atom ia (1-based, contrib_dens)
// at p for density keyword kw.
double atom_density(VZernaState& st, const Vec3& p, int ia, const std::string& kw);

// Pair energy (e^2/A) of the density of contrib_dens(ia) with the potential
// of contrib_elec(ib). With `nucleus`, the electrons of ia meet the nucleus
// of ib through their own potential at it rather than on the quadrature
// around ia, which cannot resolve a 1/r singularity off its centre.
double integra_atompairwise_spheric(VZernaState& st, int ia, int ib, const std::string& dens_kw,
                                    const std::string& pot_kw, const PairPotential& atom_potential,
                                    const PairNucleus& nucleus = {});

// True when the density keyword's charge includes the nuclei.
bool density_has_nuclei(const std::string& dens_kw);

}  // namespace vzerna
