// Advisory locks of a run on its files.
#include "Lib/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "Lib/whole_file.h"

namespace zlib {

namespace {

std::string folder_of(const std::string& path) {
  const size_t p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// The program and arguments of process `pid`, "" when the system does not
// tell (no /proc).
std::string command_of(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  std::string w;
  for (char c : raw) {
    if (c == '\0') {
      words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  if (words.empty()) return std::string();
  const size_t slash = words[0].find_last_of('/');
  std::string text = slash == std::string::npos ? words[0] : words[0].substr(slash + 1);
  for (size_t k = 1; k < words.size(); ++k) text += " " + words[k];
  return text;
}

// The process holding a lock on the file (device and inode) as the
// system's lock table lists it; 0 when not found.
long holder_pid(const struct stat& s) {
  std::ifstream f("/proc/locks");
  long by_inode = 0;
  for (std::string line; std::getline(f, line);) {
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string w; in >> w;) t.push_back(w);
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF"; "->" marks a waiter.
    if (t.size() < 6 || t[1] == "->") continue;
    const long pid = std::atol(t[4].c_str());
    unsigned maj = 0, min = 0;
    unsigned long long ino = 0;
    if (pid <= 0 || std::sscanf(t[5].c_str(), "%x:%x:%llu", &maj, &min, &ino) != 3) continue;
    if (ino != static_cast<unsigned long long>(s.st_ino)) continue;
    if (maj == major(s.st_dev) && min == minor(s.st_dev)) return pid;
    // Layered file systems show the device of the layer beneath.
    if (by_inode == 0) by_inode = pid;
  }
  return by_inode;
}

}  // namespace

std::string lock_holder(int fd) {
  struct stat s {};
  if (fd < 0 || ::fstat(fd, &s) != 0) return "another process";
  const long pid = holder_pid(s);
  if (pid <= 0) return "another process";
  const std::string cmd = command_of(pid);
  return "process " + std::to_string(pid) + (cmd.empty() ? std::string() : " (" + cmd + ")");
}

RunLock::Outcome RunLock::take(const std::string& path) {
  release();
  holder_.clear();
  why_.clear();
  if (links_elsewhere(path, why_) || protected_against_writing(path, why_)) return Outcome::refused;
  // Without waiting for a writer, should the name be a pipe.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    why_ = write_fault_text(errno, folder_of(path));
    return Outcome::failed;
  }
  // A listing that is no regular file (a link to /dev/null or /dev/full, a
  // pipe) may be every other folder's too: its lock would hold them all,
  // so such a run goes on unprotected.
  struct stat s {};
  if (::fstat(fd, &s) == 0 && !S_ISREG(s.st_mode)) {
    ::close(fd);
    return Outcome::taken;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (e == EWOULDBLOCK || e == EAGAIN) holder_ = lock_holder(fd);
    ::close(fd);
    if (e == EWOULDBLOCK || e == EAGAIN) return Outcome::busy;
    // A file system without locks: the run goes on unprotected.
    if (e == ENOLCK || e == EOPNOTSUPP || e == EINVAL)
      return own_running_name(path, why_) ? Outcome::taken : Outcome::failed;
    why_ = write_fault_text(e, folder_of(path));
    return Outcome::failed;
  }
  // Its other names keep the file: this one gets a new one, taken while
  // the older is held, so that no run of the folder comes in between.
  if (s.st_nlink > 1) {
    if (!own_running_name(path, why_)) {
      ::close(fd);
      return Outcome::failed;
    }
    const int fresh = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    const int e = errno;
    ::close(fd);
    if (fresh < 0 && e == EEXIST) return take(path);  // another run made it first
    if (fresh < 0) {
      why_ = write_fault_text(e, folder_of(path));
      return Outcome::failed;
    }
    if (::flock(fresh, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
      holder_ = lock_holder(fresh);
      ::close(fresh);
      return Outcome::busy;
    }
    fd = fresh;
  }
  fd_ = fd;
  path_ = path;
  return Outcome::taken;
}

bool RunLock::adopt(int fd, const std::string& path) {
  release();
  holder_.clear();
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
    holder_ = lock_holder(fd);
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  fd_ = fd;
  path_ = path;
  return true;
}

void RunLock::release() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool locked_by_other(const std::string& path, std::string* holder) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat s {};
  bool busy = false;
  if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode)) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::flock(fd, LOCK_UN);
    } else if (errno == EWOULDBLOCK || errno == EAGAIN) {
      // A lock of this very process is held by one of its own states.
      busy = holder_pid(s) != static_cast<long>(::getpid());
      if (busy && holder) *holder = lock_holder(fd);
    }
  }
  ::close(fd);
  return busy;
}

}  // namespace zlib
