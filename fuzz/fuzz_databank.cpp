// Fuzz target: the multipole databank (FILE BASE) as TRDB reads it, on the
// example fragment. One input in four, drawn from all its bytes, is also
// transferred, with one of four TRDB lines (the transfer rewrites the model
// five times and takes some fifteen times the reading). The first byte is
// not part of the bank.
#include "databank/databank.h"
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
  static zfuzz::Prepared prepared(zfuzz::fragment_state());
  zfuzz::Prepared::Input input(prepared);
  zerna::ZernaState& st = input.state();
  zfuzz::give(st, "fuzz.bank", zfuzz::text_of(data + 1, size - 1));
  const uint32_t draw = zfuzz::input_draw(data, size);
  if (draw % 4 == 0)
    zfuzz::run(st, {"FILE BASE fuzz.bank", kLines[(draw / 4) % 4]});
  else
    try {
      zerna::command(st, "FILE BASE fuzz.bank");
      zerna::read_torva2(st);
    } catch (const zlib::FatalStop&) {
    }
  return 0;
}
