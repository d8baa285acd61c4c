// Entry called by the EXTIN reader after each EXTIN line; kept alone in its
// file so that it is the only definition the linker can take from here.
#include "scattering/extinction.h"

namespace zerna {

void extin_prlim(ZernaState& st) { extin_settings(st); }

}  // namespace zerna
