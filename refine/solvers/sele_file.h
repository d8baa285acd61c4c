// Reader of the refinement-selection file (FILE SELE): one 0/1 flag per
// parameter, in sections that follow the parameter vector, ended by STOP.
#pragma once

namespace zerna {

struct ZernaState;

// Reads setup_status.sele_file (or the working directory followed by that
// name) into KIREF01, correcting flags that the model forbids. Reads what
// the refinement-flag writer writes ("ref_current.txt"), in either kappa
// mode.
void readref(ZernaState& st);

}  // namespace zerna
