// Chemical species of the loaded model: one record per distinct chemical
// type with its orbital populations (core, valence, monopole attribution),
// the Slater-type basis and orbital coefficients of its occupied shells, and
// the Slater radial functions of its seven multipole levels; the population
// getters and the atomic number of a type code.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace vzerna {

struct VZernaState;

// The radial product terms of one shell of one species: rho(r) = sum_k
// coef_k r^power_k exp(-expo_k r), exponents in 1/A.
struct RadialTerms {
  int count = 0;
  std::vector<int> power;
  std::vector<double> expo;
  std::vector<double> core;  // core density (electrons / A^3 with 4 pi r^2 dr)
  std::vector<double> vale;  // spherical valence density, normalised to one electron
  void resize(int n) {
    count = n;
    power.assign(static_cast<size_t>(n), 0);
    expo.assign(static_cast<size_t>(n), 0.0);
    core.assign(static_cast<size_t>(n), 0.0);
    vale.assign(static_cast<size_t>(n), 0.0);
  }
};

// One orbital named on a MONO ... WAVE line.
struct MonoOrbital {
  int l = 0;      // 0 s, 1 p, 2 d, 3 f
  int n = 0;      // principal number
  double pop = 0.0;
};

// `chemicaltype`.
struct ChemicalType {
  std::string name;        // 4: chemical type code
  double nval = 0.0;       // valence electrons (VALE line)
  double n00 = 0.0;        // monopole population (MONO line)
  std::array<std::array<double, 7>, 4> pop{};      // [l][n-1], l = s p d f
  std::array<std::array<bool, 7>, 4> pop_cor{};
  std::array<std::array<bool, 7>, 4> pop_val{};
  std::array<std::array<bool, 7>, 4> pop_mon{};
  // Type whose wave functions the species takes: the [w] word of its WAVE
  // lines in the atomic table (D takes those of H), else the name itself.
  std::string wavetype;
  std::array<int, 4> norb{};   // radial orbitals of s, p, d, f in the wave function
  std::array<int, 4> nsto{};   // Slater basis functions of s, p, d, f
  // Basis of each shell (empty until read): principal numbers, exponents
  // (1/bohr), coefficients coef[l][j * nsto + k] of function k in orbital j.
  std::array<std::vector<int>, 4> n_l;
  std::array<std::vector<double>, 4> zeta_l;
  std::array<std::vector<double>, 4> coef_l;
  std::array<double, 7> alpha_slater{};  // level 0..6 exponent (1/A after reading)
  double sig_alpha = 0.0;
  std::array<int, 7> nl_slater{};        // power of r of each level
  std::array<double, 7> coef_slater{};   // normalisation of each level's Slater function
  // The P00 radial function: with "MONO ... WAVE" on the atomic table the
  // normalised density of the MONO orbitals (as the refinement program uses
  // it), else the level-0 Slater function above.
  bool mono_wave = false;
  std::vector<MonoOrbital> mono_orbitals;
  RadialTerms p00;  // vale column: R(r) with integral R r^2 dr = 1
};

// `atomtypemodule`.
struct AtomTypeModule {
  std::vector<ChemicalType> chemicallist;  // species 1..nchemlist at [0..]
  int nchemlist = 0;
  bool atotypread = false;
};

// Two-letter orbital labels "1s" .. "7f" by [l][n-1]; blank where n <= l.
std::string orbital_spdf(int l, int n);
// Element symbols "H " .. "Lr" by atomic number 1..103.
std::string mendel_name(int z);

void create_chem_array(VZernaState& st, int nchem, std::vector<ChemicalType>& chemspecies);
void destroy_chem_array(std::vector<ChemicalType>& chemspecies);

double get_pop_tot_1(const std::vector<ChemicalType>& c, int nb, std::ostream& out);
double get_pop_val_1(const std::vector<ChemicalType>& c, int nb, std::ostream& out);
double get_pop_cor_1(const std::vector<ChemicalType>& c, int nb, std::ostream& out);
double get_pop_nval_1(const std::vector<ChemicalType>& c, int nb, std::ostream& out);
double get_pop_tot_2(const std::vector<ChemicalType>& c, const std::string& name, std::ostream& out);
double get_pop_val_2(const std::vector<ChemicalType>& c, const std::string& name, std::ostream& out);
double get_pop_cor_2(const std::vector<ChemicalType>& c, const std::string& name, std::ostream& out);
double get_pop_nval_2(const std::vector<ChemicalType>& c, const std::string& name, std::ostream& out);

// Atomic number of a chemical type code (the properties program's own rule:
// element symbol from the first two characters, else the electron count of
// the species of that name).
int get_z_atomic_1(const VZernaState& st, const std::string& atchem);
int get_z_atomic_2(const VZernaState& st, int nb, const std::vector<ChemicalType>& c);
int get_nelec(const VZernaState& st, const std::string& name);

// ---- built-in defaults -------------------------------------------------------

void set_default_parameter_1(VZernaState& st, std::vector<ChemicalType>& c, int nb, const std::string& tabwvf);
void set_default_parameter_2(VZernaState& st, std::vector<ChemicalType>& c, const std::string& atoname,
                             const std::string& tabwvf);
void set_default_nval(std::vector<ChemicalType>& c, std::ostream& out);

}  // namespace vzerna
