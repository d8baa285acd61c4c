// Locks of a run on its listing and its parameter files.
#include "core/run_locks.h"

#include <sys/stat.h>

#include <filesystem>

#include "Lib/whole_file.h"
#include "core/errors.h"
#include "state/zerna_state.h"

namespace zerna {

namespace fs = std::filesystem;

namespace {

// The folder of a path, made absolute for the message.
std::string folder_shown(const std::string& path) {
  std::error_code ec;
  const fs::path f = fs::absolute(fs::path(path), ec).parent_path();
  return ec ? path : f.string();
}

// True when the run's own lock holds the file `path` names.
bool own_version(const ZernaState& st, const std::string& path) {
  struct stat s {
  }, h{};
  if (::stat(path.c_str(), &s) != 0) return false;
  // Device and inode are compared rather than names, so another spelling of the path or a link to
  // the file still matches a version held here.
  for (const zlib::RunLock& l : st.locks.versions)
    if (::fstat(l.descriptor(), &h) == 0 && h.st_dev == s.st_dev && h.st_ino == s.st_ino) return true;
  return false;
}

}  // namespace

bool take_listing(ZernaState& st, const std::string& listing) {
  zlib::RunLock& l = st.locks.listing;
  switch (l.take(listing)) {
    case zlib::RunLock::Outcome::taken:
      return true;
    case zlib::RunLock::Outcome::failed:
      return false;
    case zlib::RunLock::Outcome::refused:
      // errorw does not return, so a refusal cannot run on into the busy case.
      errorw(st, 0, "CANNOT WRITE THE LISTING : " + listing, l.why(), zlib::left_unchanged_text(listing));
    case zlib::RunLock::Outcome::busy:
      break;
  }
  errorw(st, 0, "ANOTHER RUN IS USING THIS FOLDER : " + folder_shown(listing),
         "its listing " + listing + " is held by " + l.holder(),
         "wait until that run ends, or start this one in a folder of its own; no file was changed");
}

void refuse_version_of_other_run(ZernaState& st, const std::string& path) {
  std::string holder;
  // The run's own versions are tested first, so it may write again over a parameter file it
  // already holds.
  if (own_version(st, path) || !zlib::locked_by_other(path, &holder)) return;
  errorw(st, 0, "MOLECULAR PARAMETERS FILE WRITTEN BY ANOTHER RUN : " + path, "it is held by " + holder,
         "wait until that run ends, or give this run's model a name of its own (WRIT PARA name)");
}

void hold_version(ZernaState& st, const std::string& path, int fd) {
  std::vector<zlib::RunLock>& v = st.locks.versions;
  // The earlier version of that name was replaced: its lock goes.
  for (auto it = v.begin(); it != v.end();) {
    struct stat a {};
    // A link count of 0 means that the file has lost its last name and lives on only through this
    // descriptor. A lock whose descriptor cannot be examined goes too.
    const bool gone = it->path() == path || ::fstat(it->descriptor(), &a) != 0 || a.st_nlink == 0;
    it = gone ? v.erase(it) : it + 1;
  }
  zlib::RunLock l;
  // The lock enters the list only when adopt succeeds; a failure here is not reported.
  if (l.adopt(fd, path)) v.push_back(std::move(l));
}

void sync_versions(ZernaState& st) {
  std::vector<std::string> paths;
  // The list is emptied before the first sync, so when errorw throws, release_run_locks finds none
  // of these names left to sync.
  paths.swap(st.locks.unsynced);
  for (const std::string& p : paths) {
    std::string why;
    if (!zlib::sync_to_disk(p, why)) errorw(st, 0, "CANNOT WRITE MOLECULAR PARAMETERS FILE : ", p, why);
  }
}

void release_run_locks(ZernaState& st) noexcept {
  // Failures are ignored here, since a noexcept function cannot pass on a fatal error. Syncing
  // comes before the locks are given up, and the listing goes last, so a run that then gets the
  // folder finds these versions already released.
  for (const std::string& p : st.locks.unsynced) {
    std::string why;
    zlib::sync_to_disk(p, why);
  }
  st.locks.unsynced.clear();
  st.locks.versions.clear();
  st.locks.listing.release();
}

}  // namespace zerna
