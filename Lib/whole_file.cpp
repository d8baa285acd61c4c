// Output files written whole or not at all.
#include "Lib/whole_file.h"

#include <fstream>

namespace zlib {

bool write_whole(const std::string& path, const std::string& text) {
  std::ofstream out(part_name(path), std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out.is_open()) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return finish_whole(out, path);
}

}  // namespace zlib
