// Fuzz target: the reflection-file reader under each HKLI form (free format
// and fixed columns, intensities or amplitudes, with and without the free
// flag). The first byte chooses the form (and whether SINT reads the file
// once more under new limits), the rest is the file; the model is the
// example fragment.
#include "fuzz_support.h"

namespace {

const char* const kForms[] = {
    "HKLI I",
    "HKLI F",
    "HKLI I FORMAT (3I4,2F8.2)",
    "HKLI F FORMAT (3I4,2F8.2,A1)",
    "HKLI I FORMAT (3I5,2F12.3,1X,A1)",
    "HKLI F FMT (3I4,F8.0,F8.0)",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static zfuzz::Prepared prepared(zfuzz::fragment_state());
  const size_t nforms = sizeof kForms / sizeof kForms[0];
  zfuzz::Prepared::Input input(prepared);
  zerna::ZernaState& st = input.state();
  zfuzz::give(st, "fuzz.hkl", zfuzz::text_of(data + 1, size - 1));
  const std::string form = kForms[data[0] % nforms];
  if ((data[0] / nforms) % 2 == 0)
    zfuzz::run(st, {form, "FILE DATA fuzz.hkl", "FREE HKL 10"});
  else
    zfuzz::run(st, {form, "FILE DATA fuzz.hkl", "FREE HKL 10", "SINT 0.1 0.9"});
  return 0;
}
