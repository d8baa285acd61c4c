// Zerna: least-squares refinement of multipolar pseudo-atom models.
#include <iostream>
#include <memory>

#include "commands/entry.h"
#include "state/zerna_state.h"

int main(int argc, char** argv) {
  auto st = std::make_unique<zerna::ZernaState>();
  return zerna::zerna_main(*st, argc, argv, std::cin);
}
