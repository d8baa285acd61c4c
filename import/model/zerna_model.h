// The imported model handed to the refinement program's own model code: a
// first parameter file is read by Zerna's reader, the symmetry codes of the
// bonds that cross the asymmetric unit are found, the automatic local axes
// and site-symmetry labels are computed by the local-axes library, and
// Zerna's writer writes the parameter file. Every file written is thus one
// Zerna reads.
#pragma once

#include <string>
#include <vector>

namespace zimport {

struct ImportState;
struct KappaSets;

// The first parameter file: cell, SYMM section, kappa sets, atoms with
// their levels, populations and displacements; `equiv` the EQUIV codes;
// axes on placeholders (the first two other atoms).
std::string draft_parameter_text(const ImportState& st, const std::vector<std::string>& equiv, const KappaSets& kappa);

// Builds, computes and writes the parameter file st.files.outpath.
void write_zerna_model(ImportState& st);

}  // namespace zimport
