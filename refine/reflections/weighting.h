// Weighting schemes of the observed reflections: the WSIG line (command and
// parameter-file record), the weighting uncertainty sigma_w of every stored
// reflection, the descriptions of the scheme in the listing, and the fit of
// the automatic GOF schemes.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;
struct WsigCoefficients;

// Reads one WSIG line (the whole line as written) into the scheme fields of
// `wsig` and describes it in the listing; counts the line and marks the
// weights stale.
void weight_read(ZernaState& st, const std::string& line);
// The start scheme again (FIXD 1 0 0, weights stale): another model of the
// run brings its own scheme in its parameter file, or none.
void weight_reset(ZernaState& st);
// Recomputes sigma_w of every stored reflection from the scheme. Does
// nothing while no reflection file has been declared.
void weight_set(ZernaState& st);
// The scheme the stored sigma_w come from: the one weight_set last applied
// while they are current, else the scheme as declared.
WsigCoefficients sigma_w_scheme(const ZernaState& st);
// Long and short descriptions of the current scheme (listing).
void weight_print(ZernaState& st);
void weight_print_short(ZernaState& st);
// Fits the coefficients of the GOF schemes to the residuals of the last
// structure-factor pass; lists the suggested schemes under VERB WSIG.
void weight_calc(ZernaState& st);

}  // namespace zerna
