// Hydrogen bonds (WRIT HBON): donor-hydrogen...acceptor contacts within the
// asymmetric unit and towards symmetry copies of the acceptor, each with
// its distances, angle, uncertainties and the geometry around the
// acceptor; and the hydrogen-bond rows of the CIF.
#pragma once

#include <string>

#include "geometry/geom_listings.h"

namespace zerna {

struct ZernaState;

// unit 7: listing mode; any other unit: CIF rows through `cif` (the CIF
// writer passes a line too short for options).
void writehbon(ZernaState& st, int unit, const std::string& line, const CifRowContext* cif = nullptr);
// The report of one hydrogen bond D-H...A, the acceptor under `code` and
// the hydrogen under `hcode` (a hydrogen stored as an image of the donor's
// partner), the donor stored.
void showhbon(ZernaState& st, int donor, int hydrogen, int acceptor, const std::string& code,
              const std::string& hcode = "");

}  // namespace zerna
