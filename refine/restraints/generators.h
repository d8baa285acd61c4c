// PREP REST: restraint lines written from the structure's chemistry into a
// generated block at the head of the restraints file.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// DISTAN for every X-H bond, with neutron (default) or X-ray targets.
void prep_rest_dist(ZernaState& st, bool xray);
// RIGIDB for every bond between non-hydrogen atoms (PREP REST RIGB [sigma]).
void prep_rest_rigidb(ZernaState& st, const std::string& line);
// UIJPLU for every X-H bond of two anisotropic atoms.
void prep_rest_uplu(ZernaState& st);
// URATIO for every X-H bond.
void prep_rest_urat(ZernaState& st);
// SIMANG and SIMDIS around the atoms that carry hydrogen atoms.
void prep_rest_simang(ZernaState& st);
void prep_rest_simdis(ZernaState& st);
// RSYMUL for every atom from the symmetry of its environment; SIMPVM,
// SIMPLM, SIMVAL (EQUI) and SIMKAP (KAPP) for the classes of chemically
// equivalent atoms. `line` is the command line (tolerances).
void prep_rest_symp(ZernaState& st, const std::string& line);
void prep_rest_equi(ZernaState& st, const std::string& line);
void prep_rest_kap(ZernaState& st, const std::string& line);

// The restraints file a generator writes to; the default "RESTRAIN.txt" in
// the working folder when none was declared, with the notice of the
// generator: 'L' listing lines only, 'W' a warning and the file then
// counts as declared for the rest of the run, 0 none (the caller's own).
// Returns true when the name was defaulted.
bool generator_restfile(ZernaState& st, char notice);
// The redundancy warning of a generator.
void redundancy_warning(ZernaState& st, const std::string& headline, const std::string& line1,
                        const std::string& line2);

}  // namespace zerna
