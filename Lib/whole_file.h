// Output files written whole or not at all: the text goes to a temporary
// file beside the output (same folder, so that the rename replaces the old
// file in one step) and takes the output's name only when every write, the
// close and the sync to disk succeeded. A full disk, a file-size limit, a
// fatal error or a killed run then leaves neither a cut file nor a damaged
// older one under the output's name.
//
// The temporary has a name of its own, made unique by the process and a
// random part and kept within the folder's name limit; it is created
// exclusively and never through a link, so that no file of the user (a
// "mine.xplor.part" of their own, a link planted under such a name) is
// touched. The output's own name must not be a symbolic link: renaming over
// it would replace the link, writing through it would put the output where
// the link points; either way the user would not find the file where they
// asked for it, so such an output is refused.
#pragma once

#include <fstream>
#include <ios>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/file_faults.h"

namespace zlib {

class WholeFile {
 public:
  WholeFile() = default;
  // An output not committed is given up: its temporary removed (a fatal
  // error unwinding through the writer leaves nothing behind).
  ~WholeFile() { discard(); }
  WholeFile(WholeFile&& o) noexcept { take(o); }
  WholeFile& operator=(WholeFile&& o) noexcept {
    if (this != &o) {
      discard();
      take(o);
    }
    return *this;
  }
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Begins the output `path`: creates its temporary and opens `f` on it
  // (`mode` may add std::ios::binary). With `append` the temporary starts
  // as a copy of the existing file and `f` writes after it. False, with
  // why(), when the output cannot be begun: its name is a symbolic link, a
  // folder, a device or pipe, or a file protected against writing, or its
  // folder does not exist or cannot be written.
  bool begin(std::ofstream& f, const std::string& path, std::ios::openmode mode = {}, bool append = false) {
    return begin_on(f, path, mode, append);
  }
  bool begin(std::fstream& f, const std::string& path, std::ios::openmode mode = {}, bool append = false) {
    return begin_on(f, path, mode, append);
  }

  // Begins the output `path` to be written by write() on the temporary's
  // own descriptor, without a stream: for a text formatted whole in memory.
  bool begin(const std::string& path) { return create(path, false); }
  // Appends `text` to an output begun so; false when a write failed (the
  // commit then fails too and the older file stays).
  bool write(std::string_view text);

  // Ends the output written on `f`: flushed, closed, synced and renamed to
  // its name. False, with why(), when a write, the close, the sync or the
  // rename failed; the temporary is then removed and an older file of that
  // name is left as it was. With `kept`, the descriptor of the file that
  // took the name is handed over open (the caller closes it), else closed.
  bool commit(std::ofstream& f, int* kept = nullptr) { return commit_on(f, kept); }
  bool commit(std::fstream& f, int* kept = nullptr) { return commit_on(f, kept); }
  // The same for an output whose stream was closed (or destroyed) already,
  // or written by write().
  bool commit_closed(int* kept = nullptr) { return finish(true, kept); }

  // Gives the output up: the temporary removed, an older file left as it was.
  void discard() noexcept;

  // The commit renames the written file into place without waiting for the
  // disk: for an output the run replaces again within moments (a
  // refinement cycle's model), whose caller syncs the version that stands
  // (sync_to_disk). A killed run still leaves a whole file (and, killed in
  // the moment between the swap of the two versions' names and the removal
  // of the older one, that older one under the temporary's name); a machine
  // that fails before that sync may leave the older one or an empty one.
  void sync_later() { sync_ = false; }

  bool active() const { return !temp_.empty(); }
  const std::string& path() const { return path_; }
  const std::string& temp() const { return temp_; }
  // Why the last begin or commit failed, as a clause for a message ("the
  // disk is full or the file too large", "its folder /x cannot be written").
  const std::string& why() const { return why_; }
  // The temporary's descriptor while the output is active, else -1.
  int descriptor() const { return fd_; }

 private:
  template <class FileStream>
  bool begin_on(FileStream& f, const std::string& path, std::ios::openmode mode, bool append) {
    if (f.is_open()) f.close();
    f.clear();
    if (!create(path, append)) return false;
    // The stream opens the very file just created, through the descriptor
    // ("r+": it neither creates nor truncates), never by its name, which
    // another process could have replaced by a link in between.
    for (const std::string& name : stream_names()) {
      f.open(name, mode | std::ios::in | std::ios::out);
      if (f.is_open() && opened_ours(name)) {
        f.seekp(0, std::ios::end);
        return true;
      }
      if (f.is_open()) f.close();
      f.clear();
    }
    fail("the temporary file beside it could not be opened");
    return false;
  }

  template <class FileStream>
  bool commit_on(FileStream& f, int* kept) {
    // A stream closed already counts as written when its close succeeded.
    bool ok = !f.fail();
    if (f.is_open()) {
      f.flush();
      ok = ok && !f.fail();
      f.close();
      ok = ok && !f.fail();
    }
    f.clear();
    return finish(ok, kept);
  }

  void take(WholeFile& o) noexcept;
  bool create(const std::string& path, bool append);
  std::vector<std::string> stream_names() const;
  bool opened_ours(const std::string& name) const;
  bool finish(bool written, int* kept);
  // Puts an unsynced temporary in the place of the older file by swapping
  // the two names; false where the file system cannot (then it is renamed).
  bool swap_into_place();
  void fail(const std::string& why);  // why_ set, the temporary removed

  std::string path_, temp_, why_;
  int fd_ = -1;
  unsigned mode_ = 0;  // permissions of the file replaced (flag bit 0x10000 set), else 0
  bool sync_ = true;
  bool write_failed_ = false;
};

// Files written on their own name as the run goes (a listing, a check
// file, a log) must not change another file either. True, or false with
// `why`, when `path` is a symbolic link that would be written through to a
// file, a folder or nothing (one to a device or a pipe, /dev/null, is
// written through, as asked).
bool links_elsewhere(const std::string& path, std::string& why);
// True, with `why`, when `path` is a regular file protected against
// writing (no write bit, or not writable by this process): no output
// replaces or empties it, the superuser's neither.
bool protected_against_writing(const std::string& path, std::string& why);
// Readies `path` for such a file, opened on its name and emptied: false,
// with `why`, when it links elsewhere or is protected against writing; a
// file that has other names too (hard links) first leaves this one, so that
// they keep their text, as they do when an output is renamed into place.
bool own_running_name(const std::string& path, std::string& why);
// The closing text of a message refusing `path` so: what was left as it was.
std::string left_unchanged_text(const std::string& path);

// Waits until the file `path` is on the disk (a file committed after
// sync_later). False, with `why` as a clause for a message, when it cannot.
bool sync_to_disk(const std::string& path, std::string& why);

// Writes `text` as the file `path` through its temporary; false (with the
// reason in `why` when given) when it could not be written whole: the older
// file, if any, is then left as it was.
bool write_whole(const std::string& path, const std::string& text, std::string* why = nullptr);

}  // namespace zlib
