// Extinction after Becker and Coppens: secondary (mosaic, Gaussian or
// Lorentzian), particle-size and general case, isotropic or anisotropic
// (Coppens-Hamilton or Nelmes-Thornley). y multiplies the calculated
// intensity; ext_philip also gives the derivatives of the corrected
// observable with respect to the extinction parameters.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace zerna {

struct ZernaState;

// `extinmodule`: working settings of the extinction model derived from the
// EXTIN record. The signed model number m itself (0 none, 1 iso, 2 aniso
// type 1, 3 aniso type 2, 4 aniso general; < 0 converts p1) is the one the
// EXTIN reader stores with the model (extin_code).
struct ExtinModule {
  int32_t MABS = 0;   // |m|
  int32_t NEXT = 0;   // extinction coefficients in use (1, 2, 6 or 7)
  float X0 = 0.0f;    // 1e-4 V^2, times 12.593 for X-rays, 100 for neutrons
  std::string MOSAIC_TEXT;  // 20: mosaic spread after a shift
  std::string DOMAIN_TEXT;  // 20: domain size after a shift
  int32_t SHIFTFLAG = 0;    // set by the shift step before extin_philis
  int32_t SHIFTPARAM = 0;   // extinction parameter being reported (1..7)
};

// Labels of the seven extinction parameters.
extern const char* const kExtinLabels[7];

// exp(x) with x held within [-40, 40].
inline float explim(float x) {
  if (x < -40.0f) x = -40.0f;
  if (x > 40.0f) x = 40.0f;
  return std::exp(x);
}

// 1/sqrt(1 + C x + A x^2/(1 + B x)).
inline float yy(float A, float B, float C, float x) {
  return 1.0f / std::sqrt(1.0f + C * x + A * x * x / (1.0f + B * x));
}

// d(ln yy)/dx.
inline float zz(float A, float B, float C, float x) {
  const float y = yy(A, B, C, x);
  const float bx = 1.0f + B * x;
  return -0.5f * y * y * (C + A * x * (2.0f + B * x) / (bx * bx));
}

// Signed extinction model number of the model.
int extin_code(const ZernaState& st);

// Turns the EXTIN settings just read into working settings (x0, |m|, the
// number of coefficients, the conversion of p1 for a negative m) and lists
// them on the check file. extin_prlim, the entry the EXTIN reader calls,
// does this.
void extin_settings(ZernaState& st);
void extin_prlim(ZernaState& st);

// One reflection: s = sin(theta)/lambda, k the scale value, obsflag 2 for
// F^2 and 1 for F, Tbar the mean path length (replaced by the reduced path
// length), dirs the two beam-direction triples, iwavl the reflection's
// wavelength number (1 = the cell's). Writes y, D1, the first n_e
// derivatives dext[] and corrects Fc and G; does nothing when Fc <= 0.
// Reads the model's settings directly (x0, |m| and the type follow from
// them), so it does not depend on extin_settings having run.
void ext_philip(const ZernaState& st, float s, float k, int obsflag, float& Tbar, const float* dirs,
                float& y, float& D1, float* dext, float& Fc, float& G, int iwavl = 1);

// Stops the run when an anisotropic model meets a reflection without the
// beam direction it needs: the model would divide by the zero length.
void extin_check_directions(ZernaState& st);

// Mosaic spread and domain size after a shift of extinction parameter p.
void extin_philis(ZernaState& st, float p);

}  // namespace zerna
