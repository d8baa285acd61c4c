// A run's hold on the files it writes in its folder: an advisory lock
// (flock) on its listing, and on each file it wrote that another run would
// write too (the next parameter-file version). A second run that finds the
// lock taken stops before it writes anything; the lock dies with the process
// that holds it, so a killed run never blocks the next one. Locks are taken
// on open descriptors that no started program inherits.
#pragma once

#include <string>

namespace zlib {

class RunLock {
 public:
  enum class Outcome { taken, busy, failed, refused };

  RunLock() = default;
  ~RunLock() { release(); }
  RunLock(RunLock&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
  RunLock& operator=(RunLock&& o) noexcept {
    if (this != &o) {
      release();
      fd_ = o.fd_;
      path_ = std::move(o.path_);
      o.fd_ = -1;
    }
    return *this;
  }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock on `path`, creating the file when it is missing (never
  // truncating it); a name that holds no regular file is not locked. `busy`
  // when another process holds it: holder() then names that process as far
  // as the system tells; `failed` when the file cannot be opened (why()).
  // The file is the run's own, written on this name (own_running_name):
  // `refused` (why()) when the name links elsewhere or the file is
  // protected against writing; a file with other names too is replaced by
  // a new one under this name.
  Outcome take(const std::string& path);
  // Locks the open descriptor `fd` of `path` and keeps it (closed on
  // release); false (fd closed) when another process holds its file.
  bool adopt(int fd, const std::string& path);
  void release() noexcept;

  bool held() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  const std::string& path() const { return path_; }
  const std::string& holder() const { return holder_; }
  const std::string& why() const { return why_; }

 private:
  int fd_ = -1;
  std::string path_, holder_, why_;
};

// True when another process holds the lock of the regular file `path`;
// `holder` then names it as RunLock::holder() does. False when there is no
// such file, nobody holds it or this process does (where the system tells).
bool locked_by_other(const std::string& path, std::string* holder = nullptr);

// The process holding the lock on the open file `fd` ("process 4711
// (Zerna /data/run/zerna.inp)"), "another process" when unknown.
std::string lock_holder(int fd);

}  // namespace zlib
