// Built-in six-Gaussian scatterers and their look-up.
#include "scattering/gaussian_scatterers.h"

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "scattering/radial_functions.h"
#include "scattering/scat_util.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Copies the twelve coefficients of a spherical scatterer out of a compiled-in table and logs its
// scattering curve. Callers either walk the table by index through the three small accessors or go
// through get_scat_sph, which searches by padded name. Whatever the search finds, it then hands
// the caller's coefficient array to fdifus for the logged curve, so that array must hold twelve
// readable values before the call.
struct GaussEntry {
  const char* key;
  float c[12];
};

const GaussEntry kGauss[] = {
#include "scattering/gaussian_table.inc"
};

constexpr int kNGauss = static_cast<int>(sizeof(kGauss) / sizeof(kGauss[0]));
// Adding or removing a row in the included table needs this count changed too, or the build stops.
static_assert(kNGauss == 61, "Gaussian scatterer table size");

}  // namespace

int gaussian_table_size() { return kNGauss; }
const char* gaussian_key(int i) { return kGauss[i].key; }
const float* gaussian_coefs(int i) { return kGauss[i].c; }

void get_scat_sph(ZernaState& st, std::string& name, float* coef, std::string& missing) {
  st.io.to_check("");
  st.io.to_check(std::string(" Entering get_scat_sph. (GAUSS option) ") + " Looking for :" + name);
  zlib::charemoveleft(name);
  const std::string n4 = scat::pad(name, 4);
  // Deuterium's electron is hydrogen's: it scatters X-rays as H.
  const std::string key = n4 == "D   " ? std::string("H   ") : n4;
  bool found = false;
  for (const auto& e : kGauss) {
    // Both sides are padded to four characters, so "H" meets "H   "; case must agree, and the
    // first match wins.
    if (key == scat::pad(e.key, 4)) {
      for (int j = 0; j < 12; ++j) coef[j] = e.c[j];
      found = true;
      break;
    }
  }
  if (!found) {
    // Set on failure only and not cleared on success, so a caller testing it must empty it
    // beforehand.
    missing = n4;
    warning(st, UNIT_CHECK, "Gauss_Sph", n4 + "   Element not found for GAUSS option !!",
            "GAUSS : scattering factors as sum of Gaussians");
    st.io.to_check(n4);
    for (const char* l : {"GAUSS elements coded within the program: ", "H He   Li Be B C N O F Ne ",
                          "Na Mg Al Si P S Cl Ar ", "K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr",
                          "Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe", "Q Cl- Ca2+ Ca++", ""})
      st.io.to_check(l);
  }
  // The 90-point sum at x = (sin(theta)/lambda)^2 = 0, 0.05, ... 4.45.
  std::vector<fio::Value> vals;
  vals.reserve(90);
  // Starts one step below zero so that the first addition gives exactly 0.
  float x = -0.05f;
  for (int i = 0; i < 90; ++i) {
    x += 0.05f;
    vals.emplace_back(fdifus(x, coef));
  }
  st.io.to_check("Sum of Gaussian Scattering functions: ");
  st.io.to_check(fio::fmt("(8F9.5)", vals));
  st.io.to_check(".... done get_scat_sph   " + n4);
  st.io.to_check("");
}

}  // namespace zerna
