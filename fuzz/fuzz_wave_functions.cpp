// Fuzz target: the wave-function reader (FILE WAVE), with the suite's
// atomic table and the example's carboxylate (the functions of O and C are
// read); NEUT reads both.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zfuzz::Prepared prepared([] {
    auto st = zfuzz::fragment_state(zfuzz::example_carboxylate());
    zfuzz::give(*st, "zerna.tab", zfuzz::atomic_table());
    return st;
  }());
  zfuzz::Prepared::Input input(prepared);
  zerna::ZernaState& st = input.state();
  zfuzz::give(st, "fuzz.wave", zfuzz::text_of(data, size));
  zfuzz::run(st, {"FILE TABL zerna.tab", "FILE WAVE fuzz.wave", "NEUT"});
  return 0;
}
