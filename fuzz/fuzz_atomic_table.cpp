// Fuzz target: the atomic-table reader (FILE TABL), with the suite's wave
// functions and the example's carboxylate (the blocks of O and C are read);
// NEUT reads the table and writes the model.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zfuzz::Prepared prepared([] {
    auto st = zfuzz::fragment_state(zfuzz::example_carboxylate());
    zfuzz::give(*st, "WAVEF", zfuzz::wave_functions());
    return st;
  }());
  zfuzz::Prepared::Input input(prepared);
  zerna::ZernaState& st = input.state();
  zfuzz::give(st, "fuzz.tab", zfuzz::text_of(data, size));
  zfuzz::run(st, {"FILE TABL fuzz.tab", "FILE WAVE WAVEF", "NEUT"});
  return 0;
}
