// The refinement program's side of the local-axes library.
#include "model/axes_view.h"

#include "core/errors.h"
#include "geometry/connectivity.h"
#include "localaxes/local_axes.h"
#include "localaxes/local_frames.h"
#include "model/neighbour_services.h"
#include "state/zerna_state.h"

namespace zerna {

// Carries the local-axes library's output into the run's own channels and builds the context
// through which the library reads the program state. A quiet sink diverts listing lines and
// warnings to the check file, while fatal errors reach errorw or errw whatever the flag.
void ZernaAxesSink::listing(const std::string& line) {
  if (quiet_)
    st_.io.to_check(line);
  else
    st_.io.to_listing(line);
}

void ZernaAxesSink::check(const std::string& line) { st_.io.to_check(line); }

void ZernaAxesSink::warning(const std::string& code, const std::string& text1, const std::string& text2) {
  if (quiet_) {
    st_.io.to_check(" " + code + " " + text1 + " " + text2);
    return;
  }
  // The namespace qualifier is needed: inside this member the bare name finds the three-string
  // method itself, not the program's routine.
  zerna::warning(st_, UNIT_LISTING, code, text1, text2);
}

void ZernaAxesSink::fatal(int number, const std::string& t1, const std::string& t2, const std::string& t3) {
  errorw(st_, number, t1, t2, t3);
}

void ZernaAxesSink::fatal_short(int number, const std::string& text) { errw(st_, number, text); }

ZernaAxes::ZernaAxes(ZernaState& st, bool bonds, bool quiet)
    : sink_(st, quiet), cx_(st.params, st.cellmodule, st.symmmodule, sink_, st.axes) {
  cx_.disorder = &st.disorder;
  cx_.parfile = st.filenames.PARFILE_BARE;
  if (!bonds) return;
  one_part_ = molec(st);
  cx_.molec = &one_part_;
  // The pruning works on the member one_part_, and cx_ holds its address, so the table lives
  // exactly as long as the context that points to it.
  keep_one_part_partners(cx_, one_part_);
  cx_.edited = &st.bondsmol.molec_nodis;
}

void coordsys_zerna(ZernaState& st, bool quiet) {
  ZernaAxes ax(st, false, quiet);
  coordsys_zerna(ax.cx(), st.local_frames, st.neighbours.printflag.axes);
}

}  // namespace zerna
