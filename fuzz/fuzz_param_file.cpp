// Fuzz target: the parameter-file reader (FILE PARA), then the writer of the
// next version as text, with every check that decides whether it is written.
#include "fuzz_support.h"
#include "model/param_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_state();
  zfuzz::give(*st, "fuzz.par", zfuzz::text_of(data, size));
  zfuzz::run(*st, {"FILE PARA fuzz.par"});
  if (st->currentstatus.IPARREAD <= 0) return 0;
  try {
    const zerna::Params& p = st->params;
    zerna::parameter_file_text(*st, st->filenames.PARNEXT, 60, p.NATOM, p.ATOME, st->cellmodule.CELLPAR,
                               st->cellmodule.CELLSIG);
  } catch (const zlib::FatalStop&) {
  }
  return 0;
}
