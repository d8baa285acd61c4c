// Fuzz target: the constraints file (FILE CONS) on the example fragment:
// every kind reader applied at once after the declaration; for one input in
// four (by its length) also the passes of a refinement cycle that read the
// file again against the normal equations (variables selected once, before
// the input).
#include "constraints/cons_distance.h"
#include "constraints/cons_points.h"
#include "constraints/cons_refine.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto prepared = zfuzz::refining_state();
  auto st = zfuzz::copy_of(*prepared);
  zerna::ZernaState& s = *st;
  zfuzz::give(s, "fuzz.cons", zfuzz::text_of(data, size));
  try {
    zerna::command(s, "FILE CONS fuzz.cons");
    if (size % 4 != 0) return 0;
    zerna::conadrefi(s);
    zerna::cond_nul(s);
    zerna::cond_nonul(s);
    zerna::conpoint(s, "FIXD");
  } catch (const zlib::FatalStop&) {
  }
  return 0;
}
