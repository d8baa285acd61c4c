// Fuzz target: the plane-grid readers of the properties program: PLOT (the
// section, its atoms and values, contoured into a PostScript file) and the
// plane-grid record of GRID (one section or a stack, read and written
// back). PLOT takes one in eight of the smaller inputs, drawn from all
// their bytes (drawing the contours takes some fifteen times the reading);
// the first byte, not part of the file, chooses a section or a stack.
#include "properties/maps/contour.h"
#include "properties/maps/plane_ops.h"
#include "vz_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  vzfuzz::put("fuzz.grd", data + 1, size - 1);
  if (size <= 1024 && vzfuzz::input_draw(data, size) % 8 == 1) {
    auto st = vzfuzz::fresh("fuzz.grd\nfuzz.ps\nN\n");
    vzfuzz::guarded(*st, [&] {
      vzerna::plot_command(*st);
      vzerna::settle_outputs(*st);
    });
    return 0;
  }
  auto st = vzfuzz::bare_state();
  vzfuzz::guarded(*st, [&] {
    vzerna::Map2d g;
    g.grdfil = vzfuzz::work_dir() + "fuzz.grd";
    const bool stack = data[0] & 2;
    if (stack) {
      vzerna::get_dimap_plans(*st, g);
      vzerna::create_map_plans(*st, g);
      vzerna::read_map_plans(*st, g);
    } else {
      vzerna::get_dimap2d(*st, g);
      vzerna::create_map2d(*st, g);
      vzerna::read_map2d(*st, g);
    }
    for (double& v : g.grdval) v *= 2.0;
    g.grdfil = vzfuzz::work_dir() + "scaled.grd";
    if (stack)
      vzerna::write_map_plans(*st, g);
    else
      vzerna::write_map2d(*st, g);
    vzerna::settle_outputs(*st);
  });
  return 0;
}
