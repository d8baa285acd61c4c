// Causes of unreadable and unwritable files.
#include "Lib/file_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zlib {

namespace {

std::string folder_shown(const std::string& folder) {
  if (folder.empty()) return "the current folder";
  // Trailing slashes are dropped for the message, but the root keeps its only one: "/data//"
  // becomes "/data" and "/" stays.
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return "the folder " + f;
}

bool is_folder(const std::string& folder) {
  struct stat s {};
  // stat follows symbolic links, so a link to a folder counts as one; a failed stat counts as no
  // folder.
  return ::stat(folder.empty() ? "." : folder.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

}  // namespace

std::string write_fault_text(int error, const std::string& folder) {
  switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    // Guarded because not every platform defines it; a used-up quota is reported like a full disk.
    case EDQUOT:
#endif
      return "the disk is full";
    case EFBIG:
      return "the file is larger than the disk or the file-size limit allows";
    case EACCES:
    case EPERM:
    case EROFS:
      return folder_shown(folder) + " cannot be written";
    case ENOENT:
      // A folder that is there but makes no new files (/proc, /sys).
      if (is_folder(folder)) return folder_shown(folder) + " takes no new files (" + std::strerror(error) + ")";
      return folder_shown(folder) + " does not exist";
    case ENOTDIR:
      return "the path of " + folder_shown(folder) + " runs through a file that is not a folder";
    case EISDIR:
      return "a folder has that name";
    case ENAMETOOLONG:
      return "the name is too long";
    case ELOOP:
      return "the path runs through a loop of symbolic links";
    default:
      return std::strerror(error);
  }
}

std::string replace_fault_text(int error, const std::string& folder) {
  // Replacing or removing a name needs write and search permission on the folder. AT_EACCESS tests
  // them with the effective ids, which the failed call itself was judged by.
  if ((error == EPERM || error == EACCES) &&
      ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
    return std::string("the file cannot be replaced (") + std::strerror(error) + ")";
  return write_fault_text(error, folder);
}

std::string read_fault_text(const std::string& path) {
  struct stat s {};
  if (path.empty()) return "has no name";
  // This must come before open, which succeeds on a folder when only reading is asked for.
  if (::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode)) return "is a folder, not a file";
  // Without O_NONBLOCK, opening a named pipe that has no writer would wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::string();
  }
  // Saved at once, because the lstat below may overwrite errno.
  const int e = errno;
  // lstat looks at the link itself, so a dangling link is "there" although open failed with
  // ENOENT.
  const bool there = ::lstat(path.c_str(), &s) == 0;
  switch (e) {
    case ENOENT:
      return there ? "is a link to a file that does not exist" : "does not exist";
    case ENOTDIR:
      return "does not exist: its folder path runs through a file that is not a folder";
    case EACCES:
    case EPERM:
      // When lstat fails as well, the entry itself could not be examined, so the text does not
      // claim that it exists.
      return there ? "exists but cannot be read (permission denied)" : "cannot be reached (permission denied)";
    case ELOOP:
      return "exists but cannot be read (a loop of symbolic links)";
    default:
      return std::string(there ? "exists but cannot be read (" : "cannot be opened (") + std::strerror(e) + ")";
  }
}

}  // namespace zlib
