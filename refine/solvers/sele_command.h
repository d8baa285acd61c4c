// The SELE command: choice of the refined parameters from keywords or from
// a selection file, followed by the constraints, the counts and the
// monopole rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// SELE with the text after the command word ("XYZ UIJ NOH + SCA"), or
// "FILE " followed by the name of a selection file. At most 199 characters
// are read.
void selevar(ZernaState& st, const std::string& line);

// Entry for the command interpreter: the whole SELE command line (the
// command word is removed) or the "FILE name" text of FILE SELE.
void selevar_command(ZernaState& st, const std::string& text);

// Splits the text into groups at " +", decodes each and unites them into
// KIREF01 (cleared first).
void decompose_sele(ZernaState& st, const std::string& line, int length);

// Decodes one group into flags (one 0/1 per parameter position, cleared).
void decodesele(ZernaState& st, const std::string& group, std::vector<int32_t>& flags, int length);

// True when the data cannot determine ETA (FMU): neutron data, a table read
// with every f'' 0, a centrosymmetric crystal, or stored reflections
// without a Friedel pair; `why`
// gets the reason for a message, `key` what tells one case from another.
// False while the reflections of the declared file are not read.
bool fmult_undetermined(const ZernaState& st, std::string* why = nullptr, std::string* key = nullptr);

// True when nothing depends on ETA (neutron data, every f'' 0): FMU then
// leaves it out of the refinement (warn_fmult_undetermined).
bool fmult_left_out(const ZernaState& st);

// With ETA (FMU) refined: a warning, once per run and data file, when the
// data cannot determine it (see fmult_undetermined). Without anomalous
// scattering (neutron data, every f'' 0) ETA is also taken out of the
// selection, at every call. Data not read yet
// are left to REFI, which calls it after reading.
void warn_fmult_undetermined(ZernaState& st);

// Number of refined positions listed in a table of positions.
int count_refined(const ZernaState& st, const std::vector<int32_t>& table);

}  // namespace zerna
