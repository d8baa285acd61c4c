// Fortran-style formatted output and list-directed input (see fortran_io.h).
#include "Lib/fortran_io.h"
