// Output files written whole or not at all: the text goes to a temporary
// file beside the output (same folder, so that the rename replaces the old
// file in one step) and takes the output's name only when every write and
// the close succeeded. A full disk or a file-size limit then leaves neither
// a cut file nor a damaged older one under the output's name.
#pragma once

#include <cstdio>
#include <string>

namespace zlib {

// The temporary name an output is written under until it is whole.
inline std::string part_name(const std::string& path) { return path + ".part"; }

// Ends an output written on `f` (an std::ofstream or std::fstream open on
// part_name(path)): flushed, closed and renamed to `path`. False, with the
// temporary removed, when a write, the close or the rename failed.
template <class FileStream>
bool finish_whole(FileStream& f, const std::string& path) {
  bool ok = true;
  if (f.is_open()) {
    f.flush();
    ok = !f.fail();
    f.close();
    ok = ok && !f.fail();
  } else {
    ok = !f.fail();
  }
  const std::string temp = part_name(path);
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// Writes `text` as the file `path` through its temporary; false when it
// could not be written whole (the older file, if any, is left as it was).
bool write_whole(const std::string& path, const std::string& text);

}  // namespace zlib
