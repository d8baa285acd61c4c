// Fuzz target: the command-file preprocessor (comments, INCL, LOOP, GOTO and
// ADDR, STOP) expanding a command file into the list the dispatcher runs.
// The lines are not run: a fuzzed command could start any job.
#include "commands/preprocess.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_state();
  // A tenth of the program's limit on expanded lines: the same paths (the
  // limit's error among them), but a mutant whose LOOPs expand to the limit
  // no longer costs a hundred ordinary inputs.
  st->run.max_command_lines = 5000;
  std::istringstream in(zfuzz::text_of(data, size));
  try {
    zerna::expand_command_file(*st, in);
  } catch (const zlib::FatalStop&) {
    // An orderly error is the expected end of a bad command file.
  }
  return 0;
}
