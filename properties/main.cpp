// VZerna: properties of a refined multipolar model (densities, critical
// points, potentials, integration, grids and plots).
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "properties/core/dispatcher.h"
#include "properties/state/vzerna_state.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (and the run end naming the file)
  // instead of killing the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  auto st = std::make_unique<vzerna::VZernaState>();
  st->run.terminal_tty = ::isatty(STDIN_FILENO) != 0;
  st->run.pause = [](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };
  return vzerna::vzerna_main(*st, argc, argv);
}
