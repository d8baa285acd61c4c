// Shared steps of the model-editing commands.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Ends a model-editing command: the parameter vector is brought up to date,
// the model is written as the next parameter-file version, the run is
// marked as having changed the model, and (with lower_loopmode) calculated
// structure factors are marked out of date.
void end_model_edit(ZernaState& st, bool lower_loopmode = true);

// Writes the next parameter-file version and marks the model changed.
void write_model(ZernaState& st);
// Parameter vector from the atom table.
void update_vector(ZernaState& st);
// Lowers a loop mode above 1 to 1.
void lower_loop_mode(ZernaState& st);
// Reads the atomic tables when they have not been read in this run.
void ensure_tables(ZernaState& st);

// Formal ionic charge of a chemical-type code: "++"/"2+" +2, "3+" +3,
// "+" +1, "--"/"2-" -2, "-" -1, else 0.
int ion_charge(const std::string& chem);
// Valence and monopole reference populations of atom i's chemical type
// (from the atomic tables); 0 when the type has none.
float type_nval(const ZernaState& st, int i);
float type_n00(const ZernaState& st, int i);
// Occupancy over multiplicity of atom i.
float occ_factor(const ZernaState& st, int i);
// Kappa selector of a parameter code: "KP1" (kappa only) and "KP2" (kappa'
// only) become "KAP" and give 1 and 2; any other code stays and gives 0
// (both).
int kappa_selector(std::string& code);
// 14-character atom label.
std::string atom_label(const ZernaState& st, int i);
// The "incrementing version" lines written before a change.
void increment_lines(ZernaState& st, const std::string& what);

}  // namespace zerna
