// Fuzz target: the constraints file (FILE CONS) on the example model: every
// kind reader applied at once after the declaration, then the passes of a
// refinement cycle that read the file again against the normal equations.
#include "constraints/cons_distance.h"
#include "constraints/cons_points.h"
#include "constraints/cons_refine.h"
#include "cycle/cycle.h"
#include "fuzz_support.h"
#include "solvers/matrix_storage.h"
#include "solvers/sele_command.h"
#include "solvers/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = zfuzz::fresh_state();
  zerna::ZernaState& s = *st;
  zfuzz::give(s, "model.par", zfuzz::example_model());
  zfuzz::give(s, "fuzz.cons", zfuzz::text_of(data, size));
  try {
    zerna::command(s, "FILE PARA model.par");
    zerna::command(s, "FILE CONS fuzz.cons");
    zerna::selevar_command(s, "SELE SCA XYZ UIJ VAL PLM KP1 KP2");
    zerna::kidefinit(s);
    zerna::sparse_all(s);
    zerna::alloc_normal_matrix(s);
    zerna::conadrefi(s);
    zerna::cond_nul(s);
    zerna::cond_nonul(s);
    zerna::conpoint(s, "FIXD");
  } catch (const zlib::FatalStop&) {
  }
  return 0;
}
