// Atom adjustments before the atoms are written: disorder letters on the
// names, names without underscores or inner blanks, monopole waters in
// large structures, an optional shift of the residue numbers, the check of
// every atom's axis frame, and the isotropic/spherical adjustment by
// thresholds (its switch is off unless a caller sets it).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zerna {
struct AtomRec;
}

namespace zimport {

struct ImportState;
struct ImpAtom;

// Equivalent isotropic U of an atom of a cell (a b c alpha beta gamma).
double uequiv(const std::array<double, 6>& cell, const ImpAtom& a);

// The name with its disorder letter appended where there is room (a
// counted warning where there is none).
std::string atomdisor(ImportState& st, size_t i);

// The threshold adjustment; only its two log lines while the switch is off.
void modif_sph_iso(ImportState& st);

// Names, water levels and residue numbers of the imported atoms.
void modifatoms(ImportState& st);

// Warns, counted, for every non-water atom without a usable axis frame.
void check_axis_frames(ImportState& st, const std::vector<zerna::AtomRec>& atoms);

}  // namespace zimport
