// The library set-up of every calculation: the atomic table ("zerna.tab":
// Slater functions of the multipole levels, orbital populations), the wave
// functions of the species' occupied shells, the normalisation of the Slater
// functions, and the normalised core and valence radial densities that the
// density and integration code sum.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "Lib/input_checks.h"
#include "properties/model/species.h"

namespace vzerna {

struct VZernaState;

// A text file read whole, with a read position (the table and wave-function
// files are searched from their start many times per set-up).
struct TextFile {
  std::string path;
  std::vector<std::string> lines;
  size_t pos = 0;
  bool open = false;
  bool next(std::string& line, size_t width);
  void rewind() { pos = 0; }
  void close() { *this = TextFile(); }
};
// Reads a file whole into tf (path stored); false when it cannot be opened
// or is a directory. A pipe or a device, `what` by name, is a fatal error.
bool open_text_file(VZernaState& st, TextFile& tf, const std::string& path, const std::string& what);
// The file and the line last read, for the checks of its numbers.
inline zlib::NumberSource source_of(const TextFile& tf, const std::string& line) {
  return zlib::NumberSource{tf.path, static_cast<int>(tf.pos), line};
}

// Radial densities of every species, per shell (s, p, d, f): Slater terms
// with their core and valence coefficients, normalised once when the wave
// functions are read so that each evaluation only sums terms.
struct AtomChem {
  static constexpr int nbslater = 70;
  static constexpr int dima = nbslater * (nbslater + 1) / 2;
  std::vector<std::array<RadialTerms, 4>> shells;
};

// One radial record of a wave-function file (`clementi`).
struct Clementi {
  std::string chem;   // 4: type searched for
  char shell = 's';
  int l = 0, nsto = 0, nao = 0;
  std::vector<int> n;
  std::vector<double> z;      // 1/bohr
  std::vector<double> coef;   // coef[j * nsto + k]: function k in orbital j
  std::vector<double> rn;     // normalisation of each function (1/A)
};

// ---- set-up ------------------------------------------------------------------

void set_library(VZernaState& st);

// ---- atomic table --------------------------------------------------------------

void opentablfil(VZernaState& st);
void get_pos_kwd(VZernaState& st, const std::string& kwd, const std::string& chem, std::string& line, bool& found);
void readatomtype(VZernaState& st);
void get_all_pops(VZernaState& st, ChemicalType& c, bool& found);
void get_orb_pop(VZernaState& st, ChemicalType& c, const std::string& text, const std::string& kind);
bool checkorbs(const std::string& text);
void set_zernatab_parameter_1(VZernaState& st, std::vector<ChemicalType>& c, int nb, std::ostream& outfil);
void set_zernatab_parameter_2(VZernaState& st, std::vector<ChemicalType>& c, std::ostream& outfil);
void write_specy(const std::vector<ChemicalType>& c, int nb, std::ostream& fil);
void write_specy_slater(const std::vector<ChemicalType>& c, int nb, std::ostream& fil);

// ---- wave functions -------------------------------------------------------------

void set_wavef_parameter_1(VZernaState& st, std::vector<ChemicalType>& c, int nb, std::ostream& outfil);
void set_wavef_parameter_2(VZernaState& st, std::vector<ChemicalType>& c, std::ostream& outfil);
bool choose_wavef(VZernaState& st);
void openwavfil(VZernaState& st);
void read_wavefct(VZernaState& st, Clementi& clem);
void read_wavefct_relativ(VZernaState& st, Clementi& clem);
void initialize_specy_wavefpart(VZernaState& st, ChemicalType& c, int nsto, int norb, int orb);
void set_slater_coef_1(VZernaState& st, std::vector<ChemicalType>& c, int nb);
void set_slater_coef_2(VZernaState& st, std::vector<ChemicalType>& c);

// ---- radial tables -------------------------------------------------------------

void chempops(VZernaState& st);
void allochem(VZernaState& st);
void default_slaters(VZernaState& st, const std::string& name, std::array<double, 7>& alpha_slater,
                     std::array<int, 7>& nl_slater, double& sig_alpha);
// Adds the normalised terms of every orbital of one shell to the core
// (negative fraction) or valence table of the species.
void rho_normalized(VZernaState& st, const std::vector<int>& n, int norb, int nsto, const std::vector<double>& zeta,
                    const std::vector<double>& coef, const std::vector<double>& fraction,
                    const std::vector<double>& population, RadialTerms& terms, const std::string& kind);
// The normalised product terms of one orbital (electron count p).
void rhowavef(VZernaState& st, int nsto, const std::vector<int>& n, std::vector<double>& zeta,
              std::vector<double>& coef, double p, std::vector<double>& expo, std::vector<int>& power,
              std::vector<double>& cterm, const std::string& kind);
// The P00 radial function of a MONO ... WAVE species (normalised density of
// its MONO orbitals).
void p00_wave_terms(VZernaState& st, ChemicalType& c);

// Evaluation of a term table at r (A).
double radial_sum(const RadialTerms& t, const std::vector<double>& coef, double r);

}  // namespace vzerna
