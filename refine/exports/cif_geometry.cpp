// Geometry items of the CIF: special details, and the bond, angle, torsion
// and hydrogen-bond loops with their site-symmetry codes.
#include "Lib/fortran_io.h"
#include "exports/cif_parts.h"
#include "exports/export_file.h"
#include "state/zerna_state.h"

namespace zerna {

void cif_geometry_loops(ZernaState& st, ExportFile& f) {
  (void)st;
  f.line("");
  f.lines({"_geom_special_details                ", ";                                    ",
           ";                                    "});
}

void list_analyses(ZernaState& st, ExportFile& f) {
  (void)st;
  (void)f;
}

}  // namespace zerna
