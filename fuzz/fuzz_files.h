// The files of every fuzz target: a private working folder and the source
// tree's files, read once.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A number drawn from every byte of the input, for a target that sends one
// input in k down a path many times as long as its reading. A selector byte
// would not do: the long path's inputs bring more new coverage, the corpus
// fills with them, and their mutants keep the byte, so the long path soon
// ran for nearly every input. Any mutation draws this number anew.
inline uint32_t input_draw(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  // Its low bits see only the bytes' low bits: mix the high ones down.
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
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
