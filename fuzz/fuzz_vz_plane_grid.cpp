// Fuzz target: the plane-grid readers of the properties program: PLOT (the
// section, its atoms and values, contoured into a PostScript file) and GRID
// on plane grids (scaled and written back). The first byte chooses: PLOT
// for one in eight of the smaller inputs (drawing the contours takes far
// longer than reading the file), GRID for the rest.
#include "properties/maps/contour.h"
#include "properties/maps/plane_ops.h"
#include "vz_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  vzfuzz::put("fuzz.grd", data + 1, size - 1);
  if ((data[0] & 7) == 1 && size <= 1024) {
    auto st = vzfuzz::fresh("fuzz.grd\nfuzz.ps\nN\n");
    vzfuzz::guarded(*st, [&] {
      vzerna::plot_command(*st);
      vzerna::settle_outputs(*st);
    });
  } else {
    auto st = vzfuzz::fresh();
    vzfuzz::guarded(*st, [&] {
      vzerna::gridmaniplan(*st, "SCAL", vzfuzz::work_dir() + "fuzz.grd", "", vzfuzz::work_dir() + "scaled.grd", 2.0);
      vzerna::settle_outputs(*st);
    });
  }
  return 0;
}
