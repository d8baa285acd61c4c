// Scattering rows of a chemical type generated from atomic wave functions:
// the Fourier-Bessel transforms of the shell densities named on a WAVE
// line of the atomic table.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;
struct SourceLine;

// Most words a WAVE text may hold.
constexpr int kMaxWaveWords = 30;

// Fills the table T (nrows rows of 90 points, row-contiguous: the rows
// k .. 7 of a type, or the single core row) from the wave functions of the
// shells listed in `text` (the part of the table line after WAVE). Order 0
// of a shell density goes to row 0, order 2 to row 2 and so on; orders that
// fall past the last row are dropped. P is the declared population (VALE,
// MONO), `kind` the keyword (CORE, VALE, MONO, DIPO, QUAD, OCTA, HEXA, 32PO).
// Valence and multipole rows are normalised per electron; the core stays
// in electrons. `where` names the table line for messages.
// Returns the electrons of the shells read (the sum of their populations).
double gensca(ZernaState& st, const std::string& text, int k, const std::string& name, float* T,
              int nrows, float P, const std::string& kind, const SourceLine& where);

}  // namespace zerna
