// Where a geometry listing goes: the listing "zerna.out", another open
// file (the WRIT LIST summary, a log), or nowhere; warnings follow the
// listing's rules (counted there, written plainly elsewhere).
#pragma once

#include <ostream>
#include <string>

#include "core/errors.h"
#include "state/zerna_state.h"

namespace zerna {

class GeomOut {
 public:
  // The listing of the run.
  explicit GeomOut(ZernaState& st) : st_(st), os_(st.io.listing.is_open() ? &st.io.listing : nullptr), listing_(true) {}
  // Another stream (nullptr: no output).
  GeomOut(ZernaState& st, std::ostream* os) : st_(st), os_(os), listing_(os == &st.io.listing) {}

  void line(const std::string& text) const {
    if (os_) *os_ << text << '\n';
  }
  void warn(const std::string& code, const std::string& t1 = "", const std::string& t2 = "") const {
    if (listing_) {
      warning(st_, UNIT_LISTING, code, t1, t2);
      return;
    }
    if (!os_) return;
    *os_ << "\n#### WARNING !!!!!!! " << code << '\n';
    for (const std::string& t : {t1, t2})
      if (t.find_first_not_of(' ') != std::string::npos) *os_ << t << '\n';
    *os_ << '\n';
  }
  bool is_listing() const { return listing_; }
  ZernaState& st() const { return st_; }

 private:
  ZernaState& st_;
  std::ostream* os_;
  bool listing_;
};

}  // namespace zerna
