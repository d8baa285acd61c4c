// Fuzz target: the constraints file (FILE CONS) on the example fragment:
// every kind reader applied at once after the declaration; for one input in
// four (drawn from all its bytes) also the passes of a refinement cycle that
// read the file again against the normal equations (both states prepared
// once, before the input).
#include "constraints/cons_distance.h"
#include "constraints/cons_points.h"
#include "constraints/cons_refine.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The declaration reads against the model and the selected classes; only
  // the cycle's passes need the normal equations, whose copy would cost
  // more than the reading.
  static zfuzz::Prepared declared(zfuzz::selected_state());
  static zfuzz::Prepared refining(zfuzz::refining_state());
  const bool cycle = zfuzz::input_draw(data, size) % 4 == 0;
  zfuzz::Prepared::Input input(cycle ? refining : declared);
  zerna::ZernaState& s = input.state();
  zfuzz::give(s, "fuzz.cons", zfuzz::text_of(data, size));
  try {
    zerna::command(s, "FILE CONS fuzz.cons");
    if (!cycle) return 0;
    zerna::conadrefi(s);
    zerna::cond_nul(s);
    zerna::cond_nonul(s);
    zerna::conpoint(s, "FIXD");
  } catch (const zlib::FatalStop&) {
  }
  return 0;
}
