// Coherent neutron scattering lengths (fm) of the built-in species table.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Length of a species name (4 characters compared exactly, blank-padded);
// false when the table has no such key.
bool neutron_length(const std::string& name, float& b);

// As neutron_length; a name without key ends the run.
void get_scat_neutron(ZernaState& st, const std::string& name, float& b);

}  // namespace zerna
