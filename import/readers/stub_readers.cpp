/*
 * Answers four of the reader entry points with just an error naming the format, reading no input
 * and filling no model.
 */
#include "readers/readers.h"
#include "core/errors.h"
#include "state/import_state.h"
namespace zimport {
void readpdb(ImportState& st) { errorw(st, 0, "PDB NOT YET", "", ""); }
void readshel(ImportState& st) { errorw(st, 0, "SHELXL NOT YET", "", ""); }
void readxyz(ImportState& st) { errorw(st, 0, "XYZ NOT YET", "", ""); }
void read_sdf(ImportState& st) { errorw(st, 0, "SDF NOT YET", "", ""); }
}
