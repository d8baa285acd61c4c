// Anomalous dispersion terms f' and f'' of the chemical types: from the ANOM
// line of the atomic table, from another type ("ANOM = type"), or looked up
// in the anomalous scattering file at the photon energy of each wavelength.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

using AnomPair = std::array<float, 2>;  // f', f'' (electrons)

// Reads the ANOM line of type t (0-based; text = columns 5 on). Two numbers
// set `pair` and return -1; "= name" makes the named type the alias of t and
// returns its 0-based index (its terms are copied once every type has been
// read), -2 when no type has that name. An unreadable entry ends the run
// through the table error.
int read_anom(ZernaState& st, int t, const std::string& text, AnomPair& pair,
              const std::string& name, const std::string& table_file);

// Element name used to look up a chemical type: "O_" -> "O", "Fe3+" -> "Fe",
// "O2-" -> "O" (4 characters, blank-padded).
std::string anom_element(const std::string& type);

// Terms of element e (4 characters) at wavelength k (0-based).
AnomPair get_anom(ZernaState& st, const std::string& e, int k);

// Look-up of the pairs of wavelengths first .. nlambda-1 (0-based): all of
// them for a type without ANOM line, from the second on for one whose ANOM
// line gave the numbers of the first wavelength.
void lookup_anom(ZernaState& st, const std::string& type, std::vector<AnomPair>& anom, int first = 0);

// Mo K-alpha values of International Tables for ten light elements;
// false when e has none.
bool mo_kalpha_anom(const std::string& e, AnomPair& pair);

}  // namespace zerna
