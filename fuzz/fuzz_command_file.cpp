// Fuzz target: the command-file preprocessor (comments, INCL, LOOP, GOTO and
// ADDR, STOP) expanding a command file into the list the dispatcher runs.
// The lines are not run: a fuzzed command could start any job.
#include <sstream>

#include "commands/preprocess.h"
#include "core/errors.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ostringstream console;
  auto st = std::make_unique<zerna::ZernaState>();
  st->io.console = &console;
  st->filenames.DIR = zfuzz::work_dir();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    zerna::expand_command_file(*st, in);
  } catch (const zlib::FatalStop&) {
    // An orderly error is the expected end of a bad command file.
  }
  return 0;
}
