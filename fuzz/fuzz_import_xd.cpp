// Fuzz target: the import program's XD reader. The input holds the master
// file, a form-feed line, then the parameter file (without one it is all
// the parameter file); the model stages follow.
#include "fuzz_import_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = zfuzz::text_of(data, size);
  const size_t cut = text.find("\n\f\n");
  auto st = zfuzz::fresh_import('D', "xd.inp", cut == std::string::npos ? text : text.substr(cut + 3));
  st->files.input2 = "xd.mas";
  zfuzz::hand_over(st->input2, "xd.mas", cut == std::string::npos ? std::string() : text.substr(0, cut));
  zfuzz::prepare(*st);
  return 0;
}
