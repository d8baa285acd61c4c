// What a Fourier map sums: the coefficient dialogue (m and n of m Fo - n Fc
// with the optional noise reduction, or the combination of the partial
// structure factors of an FDEF file) and the complex coefficients built
// from the working reflection list.
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/reflections.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Turns a choice of coefficients into two weights, then turns the reflection list into the complex
// numbers that a map sums. The dialogue stores its answers in `datamodule` as `rfo`, `rfc`,
// `noisereduc` and `gof`, and a map kind it does not know leaves them as they were.
// `hkldiffobscal` reads them from there, so the dialogue has to come first. `charj2four` and
// `charj2fft` call `hkldiffobscal` before they sum and release `fhkl` when done, so each map
// builds its coefficients anew.
void menu_coef_tf(VZernaState& st, const std::string& map_kind, std::string& coef_kind) {
  DataModule& d = st.datamodule;
  const bool interactive = !st.filemodule.inpexist;
  const std::string kind = vt::trim(map_kind);
  con_free(st, {"property type (dens or pot) : ", kind});
  if (kind == "POTFDEF" || kind == "CRYSTAL") {
    if (interactive)
      con(st, fio::fmt("(9(/A))", {"  Fourier Periodic Electrostatic Potential :",
                                   "     Deformation (spherical+multipolar)         [DEF] ",
                                   "  or F_multipolar                               (MUL) ",
                                   "  or F_deformation_spherical (Pval,K1)-Nval     (DFS) "}));
    askanswer_char(st, coef_kind, 3, "DEF", true, " Your choice is ? [DEF] :", " Your choice is: ", 3,
                   {"DEF", "MUL", "DFS", "NEU", "TOT"});
    // Cleared first because the branches below may set just one weight; the other would otherwise
    // keep its value from an earlier map.
    d.rfo = d.rfc = 0.0;
    d.noisereduc = 0;
    const std::string a = vt::trim(coef_kind);
    // Both terms come out negative here, the reverse of the density branch, since the second
    // weight is subtracted when applied. NEU matches no branch and leaves both weights at zero.
    if (a == "DEF" || a == "TOT") {
      d.rfo = -1.0;
      d.rfc = 1.0;
    } else if (a == "MUL") {
      d.rfo = -1.0;
    } else if (a == "DFS") {
      d.rfc = 1.0;
    }
  } else if (kind == "DENFDEF") {
    if (interactive)
      con(st, fio::fmt("(4(/A))", {"  Fourier Electron Density Map:",
                                   "     ( Fmul, Phimul ) + ( Fdefsph, Phidefsph )  [DEF] ",
                                   "  or ( Fmul, Phimul )                           (MUL) ",
                                   "  or ( Fdefpsh, Phidefsph )                     (SPH) "}));
    askanswer_char(st, coef_kind, 3, "DEF", true, " Your choice is ? [DEF] :", " Your choice is: ", 3,
                   {"DEF", "MUL", "SPH"});
    d.rfo = d.rfc = 0.0;
    const std::string a = vt::trim(coef_kind);
    if (a == "DEF") {
      d.rfo = 1.0;
      // The weights enter as rfo * fobs - rfc * fcal, so minus one adds the second term:
      // amplitudes 3 and 2 give 3 + 2 = 5.
      d.rfc = -1.0;
    } else if (a == "MUL") {
      d.rfo = 1.0;
    } else if (a == "SPH") {
      d.rfc = -1.0;
    }
  } else if (kind == "DENFOFC") {
    if (interactive)
      con(st, fio::fmt("(2(/A))", {d.nuclear ? "  Fourier Nuclear Density Map:" : "  Fourier Electron Density Map:",
                                   " { ( m * Fobs - n * Fcal ) , PHIcal }"}));
    std::vector<double> mn;
    askanswer_real(st, 2, mn, "(2F8.3)", {1.0, 1.0}, " enter  m n     [ 1. 1. ] ",
                   " Fourier Difference m*Fobs - n*Fcal with coef (m,n) = ");
    d.rfo = mn[0];
    d.rfc = mn[1];
    // Each dialogue decides the noise reduction afresh.
    d.noisereduc = 0;
    // The pair 10 10 is a switch, not a pair of weights: it is replaced by 1 1 and turns the noise
    // reduction on.
    if (mn[0] == 10.0 && mn[1] == 10.0) {
      d.rfo = d.rfc = 1.0;
      d.noisereduc = 1;
      con_free(st, {"  apply noise reduction vs sigma"});
      std::vector<double> g;
      askanswer_real(st, 1, g, "(F6.3)", {1.0}, " G.O.F. = ? ", " G.O.F. = ");
      d.gof[0] = g[0];
    }
    if (interactive) {
      // The sign is moved into the text so that the number prints positive: n = -1 shows as "+
      // 1.000".
      if (d.rfc >= 0.0)
        con(st, fio::fmt("(2(F7.3,A))", {d.rfo, " * Fobs  - ", d.rfc, " * Fcal  map"}));
      else
        con(st, fio::fmt("(2(F7.3,A))", {d.rfo, " * Fobs  + ", -d.rfc, " * Fcal map"}));
    }
  }
}

void hkldiffobscal(VZernaState& st) {
  DataModule& d = st.datamodule;
  const int n = d.noall_hemisph;
  // Starting from zeros means a map type that matches no branch below yields an empty sum, and the
  // doubling at the end cannot build up over calls. The clamp keeps a negative count from turning
  // into a huge size.
  d.fhkl.assign(static_cast<size_t>(std::max(n, 0)), std::complex<float>(0.0f, 0.0f));
  const std::string kind = vt::trim(d.fourtype);
  const bool fcf = vt::head(kind, 3) == "FCF";
  if (fcf) con_free(st, {"Warning! ", " Fourier synthesis from fcf files is not working yet"});
  lst(st, fio::fmt("(A,2F5.1)", {"Fourier difference mFo-nFc with coeffs m,n=", d.rfo, d.rfc}));
  lst(st, fio::fmt("(A,I7)", {"number of independant reflections:", d.noall_merged}));
  const double d2r = constantes::pi / 180.0;
  // For these types `fobs` and `fcal` hold the real and imaginary parts, so neither the weights
  // nor a phase is applied.
  if (kind == "FCAL" || kind == "FDEF") {
    for (int i = 0; i < n; ++i) {
      const Observation& o = d.observ[static_cast<size_t>(i)];
      d.fhkl[static_cast<size_t>(i)] = {static_cast<float>(o.fobs), static_cast<float>(o.fcal)};
    }
  } else if (kind == "FOUR" || fcf) {
    // The weights are tested along with the flag, so a flag still set from an earlier dialogue has
    // no effect on other weights.
    const bool noise = d.noisereduc == 1 && d.rfo == 1.0 && d.rfc == 1.0;
    if (noise) {
      con_free(st, {"  apply Fo-Fc noise reduction vs sigma"});
      con(st, fio::fmt("(A,F9.3)", {"  GOF = ", d.gof[0]}));
    }
    for (int i = 0; i < n; ++i) {
      const Observation& o = d.observ[static_cast<size_t>(i)];
      const double phi = o.phas * d2r;
      double f;
      if (noise) {
        const double dd = o.fobs - o.fcal;
        // The floor of 0.1 prevents a division by zero when the difference and its sigma both
        // vanish.
        const double w = std::max(d.gof[0] * o.sigf + std::fabs(dd), 0.1);
        // The product with the absolute value keeps the sign. With a G.O.F. of 1 and sigma 2, a
        // difference of -2 shrinks to -4/4 = -1, while -38 stays near itself at -1444/40 = -36.1.
        f = dd * std::fabs(dd) / w;
      } else {
        f = d.rfo * o.fobs - d.rfc * o.fcal;
      }
      d.fhkl[static_cast<size_t>(i)] = {static_cast<float>(f * std::cos(phi)), static_cast<float>(f * std::sin(phi))};
    }
  }
  // One entry stands for both members of a Friedel pair, whose terms have equal real parts, hence
  // the factor two. The reflection 0 0 0 is its own mate and counts once. `charj2fft` relies on
  // this factor, as it puts half of each coefficient at h and half at -h.
  if (d.friedelmerged) {
    for (int i = 0; i < n; ++i) {
      const auto& h = d.observ[static_cast<size_t>(i)].hkl;
      if (h[0] != 0 || h[1] != 0 || h[2] != 0) d.fhkl[static_cast<size_t>(i)] *= 2.0f;
    }
  }
}

}  // namespace vzerna
