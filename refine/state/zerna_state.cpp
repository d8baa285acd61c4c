// Program state of the refinement program (records are plain structs).
#include "state/zerna_state.h"
