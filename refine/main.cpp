// Zerna: least-squares refinement of multipolar pseudo-atom models.
#include <csignal>
#include <iostream>
#include <memory>

#include "commands/entry.h"
#include "state/zerna_state.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write must fail and be reported, not kill the
  // run before it can say what was lost.
  std::signal(SIGXFSZ, SIG_IGN);
  auto st = std::make_unique<zerna::ZernaState>();
  return zerna::zerna_main(*st, argc, argv, std::cin);
}
