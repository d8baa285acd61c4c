// Deviation of refined multipoles from a local symmetry (WRIT DEVS): per
// atom, the mean |P|/(n sigma) of the components the symmetry allows and
// of those it forbids.
#pragma once

#include <string>

#include "constraints/symplm_table.h"

namespace zerna {

struct ZernaState;

// Atom iatom against the lower-case keyword; ok 1 when analysed.
void devsymplmat(ZernaState& st, const std::string& keyword, int iatom, float nsigma, int& ok, float& dev_sym,
                 float& dev_nonsym);

// The statistic for a flag vector (1 allowed, 0 forbidden), and its row on
// the listing.
void devsym_calc(ZernaState& st, int iatom, const PlmFlags& flags, float nsigma, int& ok, float& dev_sym,
                 float& dev_nonsym);

}  // namespace zerna
