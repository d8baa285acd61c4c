// Local-symmetry constraints of multipoles (SYMPLM lines) and of the
// anharmonic terms (SYMANH lines): the forbidden components of an atom are
// zeroed and taken out of the refinement.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// The SYMPLM reading pass; ireport 1 reports on the check file, any other
// value on the listing.
void consymplm(ZernaState& st, int ireport);
// One keyword (lower case) on one atom; nzeroed grows by the number of
// non-zero components set to zero. iverbose 1 logs the application.
void consymplmat(ZernaState& st, const std::string& keyword, int iatom, int iverbose, int& nzeroed);
// Refinement cycle (after the accumulation, before the solution): on each
// atom of a keyword with ties (m-3m, -43m, 3x, 3y) the dependent components ride
// on their free ones.
void con_symplm_ties(ZernaState& st);
// Selection: each dependent component of a tie takes the refinement flag
// of its free one.
void symplm_tie_flags(ZernaState& st);
// Component `index` (1..35) of atom iatom out of the refinement and zeroed.
void kiplmzero(ZernaState& st, int iatom, int index, const std::string& keyword);

// Atoms named on a SYMPLM or SYMANH line (set forms, else the single-atom
// form), up to the first 0.
std::vector<int> symmetry_line_atoms(ZernaState& st, const std::string& line);

// The SYMANH reading pass; ireport 0 reports on the check file.
void con_symanh(ZernaState& st, int ireport);
// One keyword on one anharmonic atom; nzeroed is set to the number of
// Gram-Charlier terms zeroed.
void con_symanh_at(ZernaState& st, const std::string& keyword, int iatom, int iverbose, int& nzeroed);
// Clears the flags (one per term, Gram-Charlier order) of the terms the
// keyword forbids.
void sym_anh_nul(ZernaState& st, const std::string& keyword, std::vector<int>& flags);

}  // namespace zerna
