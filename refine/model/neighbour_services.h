// Services of other subsystems that reading a parameter file needs: the
// extinction limits, the overall displacement, the weighting-scheme line,
// the constraints implied by the file and local axes.
// Those without an owner yet are the least forms the model needs; each owning
// subsystem replaces its own routine and moves its record out of
// NeighbourRecords.
#pragma once

#include <cstdint>
#include <string>

#include "reflections/weighting.h"

namespace zerna {

struct ZernaState;

// Records of the neighbouring subsystems that the model reader touches.
struct NeighbourRecords {
  struct Extin {          // extinction mode and code of the structure-factor side
    int32_t MODE = 0;     // computation mode; the EXTIN reader sets 2
    int32_t CODE = 0;     // 0 none, 1 iso, 2 aniso type 1, 3 aniso type 2, 4 general/mixed
  } extinmodule;
  struct PrintFlag {
    int32_t axes = 0;         // local-axes print switch
    std::string databank;     // databank a density was transferred from
  } printflag;
};

// --- extinction (extin_prlim): scattering/extinction.h

// --- refinement set-up
// Adds the overall displacement OVERU to every atom and resets it to zero
// (overall_displacement_reset, solvers/overall_reset.h).
void boverallreset(ZernaState& st);

// --- reflections: weighting scheme (weight_read, weight_set): reflections/weighting.h

// --- constraints: occupancies, equivalences and kappa sets in
// constraints/cons_occupancy.h, cons_equiv.h and cons_kappa.h.

// --- local axes
// Local frames of every atom (the local-axes library on the program state;
// model/axes_view.cpp). decodax: localaxes/local_frames.h. `quiet` sends
// the frames' warnings and table to the check file only (a frame refreshed
// after an edit: the next refinement cycle says them in the listing).
void coordsys_zerna(ZernaState& st, bool quiet = false);

}  // namespace zerna
