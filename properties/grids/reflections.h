// Reflections of a Fourier map: the record that holds a reflection file of
// the refinement program (FOUR, FCAL, FCF3, FCF6, FDEF) with the settings of
// the map to come, its readers, the resolution range, the list operations
// (cut, folding to a half of reciprocal space, symmetry extension, merging),
// the coefficient dialogue and the coefficients, and the one dialogue that
// prepares all of it for FOUR and the Fourier variants of other commands.
#pragma once

#include <array>
#include <complex>
#include <fstream>
#include <string>
#include <vector>

namespace vzerna {

struct VZernaState;

// One reflection (`observation`). For FCAL and FDEF files fobs and fcal hold
// the real and imaginary parts A and B of the coefficient.
struct Observation {
  std::array<int, 3> hkl{};
  double sint = 0.0;  // sin(theta)/lambda, 1/A
  double fobs = 0.0;
  double fcal = 0.0;
  double phas = 0.0;  // degrees
  double sigf = 0.0;
  int norm = 0;       // |l| + 1000|k| + 1000000|h|
};

// The reflection record (`datamodule`). The summation kind (`sftfft`) lives
// in calcul_option, where the symmetry choice reads it too.
struct DataModule {
  double sintmin = 0.0, sintmax = 0.0;            // range in use, 1/A
  double resmin = 0.0, resmax = 0.0;              // the same as spacings, A
  double sintmin_orig = 0.0, sintmax_orig = 0.0;  // range of the data as read
  double rfo = 0.0, rfc = 0.0;                    // m and n of m Fo - n Fc; FDEF weights
  bool extended_hkl = false;
  bool friedelmerged = false;
  std::string fourtype;                           // FOUR, FCAL, FCF3, FCF6, FDEF
  // The file says its Fo and Fc are neutron values: the map is a nuclear
  // density in fm per volume, not electrons.
  bool nuclear = false;
  // The FDEF list holds potential coefficients (e/A maps), not density ones.
  bool potential = false;
  int noisereduc = 0;
  std::array<double, 3> gof{1.0, 0.0, 0.0};
  int nobs = 0;            // reflections read (entries of observ_orig)
  int noall = 0;           // reflections in the working list
  int noall_merged = 0;    // independent reflections before the extension
  int noall_hemisph = 0;   // entries after the extension (before it: the readers' count)
  std::vector<Observation> observ;       // working list, capacity lines x nsym
  std::vector<Observation> observ_orig;  // as read
  std::vector<std::complex<float>> fhkl; // one coefficient per working entry
};

// Modulus (at least 1e-8) and phase in degrees (-90 up to 270) of a + ib.
void phase_db(double a, double b, double& amplitude, double& phase);

// Readers; each reads `f` from its start and closes it.
void readdata(VZernaState& st, std::fstream& f);       // FOUR
void readdatafcal(VZernaState& st, std::fstream& f);   // FCAL
void readdata_fcf3(VZernaState& st, std::fstream& f);  // FCF, list 3
void readdata_fcf6(VZernaState& st, std::fstream& f);  // FCF, list 6
// FDEF: kind "POT", "CRY" (potential) or anything else (density); the
// coefficient dialogue stores its answer in coef.
void readdata_fdef(VZernaState& st, std::fstream& f, const std::string& kind, std::string& coef);

// The resolution range dialogue.
void hkl_resolution(VZernaState& st, bool same_file, bool& skip, double& old_sintmin, double& old_sintmax);

// List operations.
void hkl_reduce_sint(VZernaState& st, bool keep);
void hklhemisph(const std::array<int, 3>& hin, std::array<int, 3>& hout, int& sign);
void hkllabsolu(VZernaState& st);
void hklextend(VZernaState& st);
void hklreduce(VZernaState& st, int& n);
void hklident(VZernaState& st);
void hklidentsym(VZernaState& st);
void hklwrit(VZernaState& st);

// Coefficients.
void menu_coef_tf(VZernaState& st, const std::string& map_kind, std::string& coef_kind);
void hkldiffobscal(VZernaState& st);

// The whole preparation: file, kind, range, extension, coefficients,
// summation kind.
void four_prepar(VZernaState& st, const std::string& caller_kind, std::string& coef_kind);

}  // namespace vzerna
