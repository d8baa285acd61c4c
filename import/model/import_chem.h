// Chemical types, multipole levels and neutral valence populations of the
// imported atoms.
#pragma once

#include <string>

namespace zimport {

struct ImportState;

// The type normalised from a coordinate file's type or, when blank, from
// the atom name: "C1" -> "C", "CB" -> "C", "OG1" -> "O", "Cl" stays, "CA"
// stays calcium.
std::string normalised_type(const std::string& type, const std::string& name);

// Normalises every atom's chemical type.
void chemodif(ImportState& st);
// Multipole level and neutral valence population of every atom: hydrogen
// dipoles, Z < 13 octupoles, heavier hexadecapoles (a counted warning for
// Z >= 58, whose population is left to the user).
void chempolval(ImportState& st);

}  // namespace zimport
