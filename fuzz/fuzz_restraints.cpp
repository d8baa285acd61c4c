// Fuzz target: the restraints file (FILE REST) read by one restraint run on
// the example fragment, with every class of parameters refined (selected
// once, before the input) so that each keyword reaches its kind.
#include "fuzz_support.h"
#include "restraints/restraints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zfuzz::Prepared prepared(zfuzz::refining_state());
  zfuzz::Prepared::Input input(prepared);
  zerna::ZernaState& st = input.state();
  zfuzz::give(st, "fuzz.rest", zfuzz::text_of(data, size));
  try {
    zerna::command(st, "FILE REST fuzz.rest");
    zerna::restrain(st, 1);
  } catch (const zlib::FatalStop&) {
  }
  return 0;
}
