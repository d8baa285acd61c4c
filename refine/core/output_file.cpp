// Output files written whole.
#include "core/output_file.h"

#include <exception>

#include "core/errors.h"
#include "state/zerna_state.h"

namespace zerna {

OutputFile::OutputFile(ZernaState& st, const std::string& path, std::ios::openmode mode, const std::string& what)
    : st_(st), path_(path), what_(what) {
  if (!whole_.begin(*this, path, mode))
    errorw(st, 0, what + path, " " + whole_.why(), " nothing was written under that name");
}

OutputFile::~OutputFile() {
  // Set by close(), even when its commit failed.
  if (ended_) return;
  if (std::uncaught_exceptions() > 0) {
    // The base close is named because OutputFile::close() would commit the file.
    std::ofstream::close();
    whole_.discard();
    return;
  }
  // A destructor must not throw, so the failure is recorded; an earlier fault is kept.
  if (!whole_.commit(*this) && st_.run.output_fault.empty()) {
    st_.run.output_fault = path_;
    st_.run.output_fault_why = whole_.why();
  }
}

void OutputFile::close() {
  if (ended_) return;
  // Set before the commit: if errorw throws, the destructor then does not commit a second time.
  ended_ = true;
  if (!whole_.commit(*this))
    errorw(st_, 0, what_ + path_, " " + whole_.why(),
           " nothing was written under that name; an older file of that name is left as it was");
}

}  // namespace zerna
