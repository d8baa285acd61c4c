// The refinement program's side of the local-axes library: a sink over the
// run's listing, check file, warning count and fatal-error family, and a
// context over the program state for any call of the library.
#pragma once

#include "modelview/model_view.h"

namespace zerna {

struct ZernaState;

class ZernaAxesSink : public AxesSink {
 public:
  explicit ZernaAxesSink(ZernaState& st) : st_(st) {}
  void listing(const std::string& line) override;
  void check(const std::string& line) override;
  void warning(const std::string& code, const std::string& text1, const std::string& text2) override;
  void fatal(int number, const std::string& t1, const std::string& t2, const std::string& t3) override;
  void fatal_short(int number, const std::string& text) override;

 private:
  ZernaState& st_;
};

// A library context over the program state: the model, cell, symmetry,
// disorder records and the library's run records. The bond tables are
// attached by with_bonds(), which builds them when the run has none yet.
class ZernaAxes {
 public:
  explicit ZernaAxes(ZernaState& st);
  ZernaAxes(const ZernaAxes&) = delete;
  ZernaAxes& operator=(const ZernaAxes&) = delete;
  AxesContext& cx() { return cx_; }

 private:
  ZernaAxesSink sink_;
  AxesContext cx_;
};

}  // namespace zerna
