// The files of every fuzz target: a private working folder and the source
// tree's files, read once.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fuzzfiles {

// The private working folder of this process, created on first use, ending
// in "/"; removed when the fuzzer ends normally, kept after a finding. It
// lies in memory where the machine has such a file system: the readers
// that open files by name then read memory, and a file replaced on a disk
// is flushed there, which costs more than the input.
inline const std::string& work_dir() {
  static const std::string dir = [] {
    // Plain buffers: they outlive the string when the exit handler runs.
    static char shm[] = "/dev/shm/zerna_fuzz_XXXXXX";
    static char tmp[] = "/tmp/zerna_fuzz_XXXXXX";
    static char* tmpl = ::mkdtemp(shm) ? shm : tmp;
    if (tmpl == tmp && !::mkdtemp(tmp)) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(tmpl, ec);
    });
    return std::string(tmpl) + "/";
  }();
  return dir;
}

// A file of the source tree (path relative to its top) as text.
inline std::string source_text(const std::string& rel) {
  std::ifstream in(std::string(ZERNA_SOURCE_DIR) + "/" + rel, std::ios::binary);
  if (!in) std::abort();
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace fuzzfiles
