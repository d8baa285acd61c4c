// Fuzz target: the multipole databank (FILE BASE) read by TRDB and
// transferred to the example model; the first byte chooses the transfer
// line.
#include "fuzz_support.h"

namespace {

const char* const kLines[] = {
    "TRDB",
    "TRDB TOL ALL 3 5 5 ALL",
    "TRDB RES ALA",
    "TRDB ATOMS C1 1 N1 1 O1 1",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto st = zfuzz::fresh_state();
  zfuzz::give(*st, "model.par", zfuzz::example_model());
  zfuzz::give(*st, "fuzz.bank", zfuzz::text_of(data + 1, size - 1));
  zfuzz::run(*st, {"FILE PARA model.par", "FILE BASE fuzz.bank", kLines[data[0] % (sizeof kLines / sizeof kLines[0])]});
  return 0;
}
