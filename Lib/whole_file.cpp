// Output files written whole or not at all.
#include "Lib/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace zlib {

namespace {

// Folder part (with its separator, "" for the current folder) and file name.
void split(const std::string& path, std::string& folder, std::string& base) {
  const size_t p = path.find_last_of('/');
  folder = p == std::string::npos ? std::string() : path.substr(0, p + 1);
  base = p == std::string::npos ? path : path.substr(p + 1);
}

long name_limit(const std::string& folder) {
  errno = 0;
  const long n = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (n > 0) return n;
#ifdef NAME_MAX
  return NAME_MAX;
#else
  return 255;
#endif
}

// The temporary's name: the output's own name, cut so that the whole stays
// within the folder's name limit, then the process and a random part.
std::string temp_name(const std::string& folder, const std::string& base, std::mt19937_64& rng) {
  char tail[64];
  std::snprintf(tail, sizeof tail, ".%ld-%08llx.part", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(rng() & 0xffffffffULL));
  const size_t limit = static_cast<size_t>(name_limit(folder));
  const size_t room = limit > std::strlen(tail) ? limit - std::strlen(tail) : 0;
  return folder + base.substr(0, std::min(base.size(), room)) + tail;
}

// Seed of the temporaries' random parts. std::random_device costs about
// 20 us a call in a virtual machine (it asks the processor what it has,
// which the host answers), and each refinement cycle writes several files.
uint64_t name_seed() {
  uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
    seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return seed ^ (static_cast<uint64_t>(::getpid()) << 32);
}

const char* const kLinkText =
    "the name is a symbolic link: an output is written neither through one nor over one; give the file itself";

const char* const kProtectedText = "the file is protected against writing";

// A file its owner protected against writing is not replaced either. The
// superuser passes the access test, so a mode with no write bit refuses it
// on its own.
bool write_protected(const std::string& path, const struct stat& s) {
  if (!S_ISREG(s.st_mode)) return false;
  if ((s.st_mode & 0222) == 0) return true;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, data, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

void WholeFile::take(WholeFile& o) noexcept {
  path_ = std::move(o.path_);
  temp_ = std::move(o.temp_);
  why_ = std::move(o.why_);
  fd_ = o.fd_;
  mode_ = o.mode_;
  sync_ = o.sync_;
  write_failed_ = o.write_failed_;
  o.fd_ = -1;
  o.mode_ = 0;
  o.temp_.clear();
}

void WholeFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void WholeFile::fail(const std::string& why) {
  why_ = why;
  discard();
}

bool WholeFile::create(const std::string& path, bool append) {
  discard();
  path_ = path;
  why_.clear();
  mode_ = 0;
  write_failed_ = false;
  std::string folder, base;
  split(path, folder, base);
  if (base.empty() || base == "." || base == "..") {
    why_ = "the name holds no file name";
    return false;
  }
  struct stat old {};
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  if (!exists && errno == ENOTDIR) {
    why_ = write_fault_text(ENOTDIR, folder);
    return false;
  }
  if (exists) {
    if (S_ISLNK(old.st_mode)) {
      why_ = kLinkText;
      return false;
    }
    if (S_ISDIR(old.st_mode)) {
      why_ = "a folder has that name";
      return false;
    }
    // A device or a pipe would be replaced by the rename, not written.
    if (!S_ISREG(old.st_mode)) {
      why_ = "the name is a device, a pipe or a socket, not a regular file";
      return false;
    }
    if (write_protected(path, old)) {
      why_ = kProtectedText;
      return false;
    }
    // The new version keeps the old one's permissions.
    mode_ = static_cast<unsigned>(old.st_mode & 07777) | 0x10000u;
  }
  std::mt19937_64 rng(name_seed());
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string name = temp_name(folder, base, rng);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = name;
    } else if (errno != EEXIST && errno != EINTR) {
      why_ = write_fault_text(errno, folder);
      return false;
    }
  }
  if (fd_ < 0) {
    why_ = "no temporary name beside it was free";
    return false;
  }
  if (append && exists) {
    const int in = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = in >= 0;
    char buf[65536];
    while (ok) {
      const ssize_t k = ::read(in, buf, sizeof buf);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        ok = k == 0;
        break;
      }
      ok = write_all(fd_, buf, static_cast<size_t>(k));
    }
    const int e = errno;
    if (in >= 0) ::close(in);
    if (!ok) {
      fail(in < 0 ? std::string("the file to be continued cannot be read") : write_fault_text(e, folder));
      return false;
    }
  }
  return true;
}

bool WholeFile::write(std::string_view text) {
  if (fd_ < 0 || write_failed_) return false;
  if (!write_all(fd_, text.data(), text.size())) write_failed_ = true;
  return !write_failed_;
}

std::vector<std::string> WholeFile::stream_names() const {
  const std::string n = std::to_string(fd_);
  return {"/proc/self/fd/" + n, "/dev/fd/" + n, temp_};
}

bool WholeFile::opened_ours(const std::string& name) const {
  if (name != temp_) return true;
  // Opened by its name (no descriptor folder on this system): it must be
  // the file created, not a link or another file put in its place.
  struct stat a {
  }, b{};
  return ::lstat(temp_.c_str(), &a) == 0 && ::fstat(fd_, &b) == 0 && S_ISREG(a.st_mode) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool WholeFile::finish(bool written, int* kept) {
  std::string folder, base;
  split(path_, folder, base);
  if (fd_ < 0) {
    if (why_.empty()) why_ = "it was not begun";
    return false;
  }
  if (!written || write_failed_) {
    fail("a write or the close failed: the disk may be full or the file too large");
    return false;
  }
  if (sync_ && ::fsync(fd_) != 0) {
    fail(write_fault_text(errno, folder));
    return false;
  }
  if (mode_ != 0) ::fchmod(fd_, static_cast<mode_t>(mode_ & 07777));
  struct stat s {};
  bool older = false;
  if (::lstat(path_.c_str(), &s) == 0) {
    if (S_ISLNK(s.st_mode)) {
      fail(kLinkText);
      return false;
    }
    if (S_ISDIR(s.st_mode)) {
      fail("a folder has that name");
      return false;
    }
    older = S_ISREG(s.st_mode);
  }
  if (!(older && !sync_ && swap_into_place()) && ::rename(temp_.c_str(), path_.c_str()) != 0) {
    fail(older ? replace_fault_text(errno, folder) : write_fault_text(errno, folder));
    return false;
  }
  temp_.clear();
  if (kept)
    *kept = fd_;
  else
    ::close(fd_);
  fd_ = -1;
  return true;
}

bool WholeFile::swap_into_place() {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  // Renamed over an older file, an unsynced file is written to the disk at
  // once by ext4 and btrfs (their guard for programs that never sync), and
  // the version it replaced then has blocks to free when it goes: each
  // refinement cycle would wait for the disk twice. Swapped with the older
  // file, the new one stays in memory until it is synced or replaced.
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) != 0) return false;
  // What took the temporary's name is the older version, unless something
  // else took the output's name in between: that is swapped back.
  struct stat s {};
  if (::lstat(temp_.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) {
    ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE);
    return false;
  }
  ::unlink(temp_.c_str());
  return true;
#else
  return false;
#endif
}

bool write_whole(const std::string& path, const std::string& text, std::string* why) {
  WholeFile w;
  bool ok = w.begin(path);
  if (ok) {
    w.write(text);  // a failed write fails the commit, which says why
    ok = w.commit_closed();
  }
  if (!ok && why) *why = w.why();
  return ok;
}

bool links_elsewhere(const std::string& path, std::string& why) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0 || !S_ISLNK(s.st_mode)) return false;
  if (::stat(path.c_str(), &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode)) return false;
  why = kLinkText;
  return true;
}

bool protected_against_writing(const std::string& path, std::string& why) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0 || !write_protected(path, s)) return false;
  why = kProtectedText;
  return true;
}

std::string left_unchanged_text(const std::string& path) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) == 0 && S_ISLNK(s.st_mode)) return "the file it links to is left unchanged";
  return "the file is left unchanged: give it back its write permission, or remove it";
}

bool own_running_name(const std::string& path, std::string& why) {
  if (links_elsewhere(path, why) || protected_against_writing(path, why)) return false;
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode) || s.st_nlink < 2) return true;
  if (::unlink(path.c_str()) == 0) return true;
  std::string folder, base;
  split(path, folder, base);
  why = replace_fault_text(errno, folder);
  return false;
}

bool sync_to_disk(const std::string& path, std::string& why) {
  std::string folder, base;
  split(path, folder, base);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    why = write_fault_text(errno, folder);
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  if (!ok) why = write_fault_text(errno, folder);
  ::close(fd);
  return ok;
}

}  // namespace zlib
