// The files a run takes for itself against other runs (Lib/run_lock.h): the
// listing of its folder, taken before the run writes anything, and each
// parameter file it writes, which another run of the same model would write
// too. A second run stops at once, naming the first, and changes nothing.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Takes the folder's listing for the run; a fatal error naming the run that
// holds it. False (nothing reported) when the file cannot be opened at all:
// the opening of the run's files then says why.
bool take_listing(ZernaState& st, const std::string& listing);

// Fatal error when the parameter file `path` is held by another run still
// running (it wrote that version).
void refuse_version_of_other_run(ZernaState& st, const std::string& path);

// The run holds the parameter file it just wrote (its open descriptor `fd`)
// until it ends.
void hold_version(ZernaState& st, const std::string& path, int fd);

// Waits until every parameter file the cycles renamed into place without
// waiting for the disk is on it; a file that cannot be synced ends the run.
void sync_versions(ZernaState& st);

// The end of the run: every lock given back (files still to be synced
// synced first, as far as they can be).
void release_run_locks(ZernaState& st) noexcept;

}  // namespace zerna
