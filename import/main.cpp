// Import2Zerna: turns a CIF, PDB, SHELXL, XYZ or SDF file into a Zerna
// parameter file with automatic local axes.
#include <csignal>
#include <memory>

#include "run/main_flow.h"
#include "state/import_state.h"

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);
  auto st = std::make_unique<zimport::ImportState>();
  return zimport::import_main(*st, argc, argv);
}
