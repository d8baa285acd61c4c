// What a folder holds, for the tests that run a program in a hostile folder
// and check that every file other than its intended outputs is as it was:
// each entry (sub-folders walked, links not followed) with its bytes, its
// link target or its kind.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdlib>

namespace zlib::testing {

// Entry name (relative, '/'-separated) -> "-> target" for a link, "<dir>"
// for a folder, "<special>" for a pipe or device, else the file's bytes. Names starting with `skip` (the
// tests' own console and keyboard files) are left out.
inline std::map<std::string, std::string> folder_snapshot(const std::filesystem::path& dir,
                                                          const std::string& skip = ".") {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> m;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    const fs::path rel = fs::relative(it->path(), dir, ec);
    const std::string name = rel.generic_string();
    if (!skip.empty() && name.rfind(skip, 0) == 0) {
      if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      m[name] = "-> " + fs::read_symlink(it->path(), ec).string();
    } else if (it->is_directory()) {
      m[name] = "<dir>";
    } else if (!it->is_regular_file()) {
      m[name] = "<special>";  // a pipe would block the reading
    } else {
      std::ifstream f(it->path(), std::ios::binary);
      std::ostringstream s;
      s << f.rdbuf();
      m[name] = s.str();
    }
  }
  return m;
}

// A folder no one can write, the superuser included (the kernel's own),
// with its closing '/'; "" when this system has none, and the test that
// needs one is skipped.
inline std::string unwritable_folder() {
  const std::string dir = "/sys/kernel/";
  const std::string probe = dir + "zerna_probe.tmp";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return std::string();
  if (std::ofstream(probe).is_open()) {
    std::filesystem::remove(probe, ec);
    return std::string();
  }
  return dir;
}

// Marks the file `path` immutable (on) or not (off) with chattr: false
// where that cannot be done (not the superuser, no chattr, a file system
// without the flag), and the test that needs one is skipped.
inline bool set_immutable(const std::string& path, bool on) {
  if (::geteuid() != 0) return false;
  const std::string cmd = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Temporaries of the whole-file writer left in `dir` (none when every
// output ended, whole or given up).
inline std::vector<std::string> temporaries_in(const std::filesystem::path& dir) {
  std::vector<std::string> t;
  for (const auto& [name, what] : folder_snapshot(dir, "")) {
    (void)what;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) t.push_back(name);
  }
  return t;
}

// The entries of `before` that are gone or changed in `after`, and the new
// ones, other than those in `outputs` (names the run may write).
inline std::vector<std::string> changed_entries(const std::map<std::string, std::string>& before,
                                                const std::map<std::string, std::string>& after,
                                                const std::vector<std::string>& outputs) {
  auto allowed = [&](const std::string& n) {
    for (const std::string& o : outputs)
      if (n == o) return true;
    return false;
  };
  std::vector<std::string> d;
  for (const auto& [n, v] : before) {
    auto it = after.find(n);
    if (it == after.end())
      d.push_back(n + " (gone)");
    else if (it->second != v && !allowed(n))
      d.push_back(n + " (changed)");
  }
  for (const auto& [n, v] : after)
    if (!before.count(n) && !allowed(n)) d.push_back(n + " (new)");
  return d;
}

}  // namespace zlib::testing
