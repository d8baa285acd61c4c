// VZerna: properties of a refined multipolar model (densities, critical
// points, potentials, integration, grids and plots).
#include <sys/stat.h>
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
  if (struct stat in {}; ::fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode)) {
    st->run.terminal_dev = static_cast<unsigned long long>(in.st_dev);
    st->run.terminal_ino = static_cast<unsigned long long>(in.st_ino);
  }
  // The waits that let a user read the console: never in a run read from a
  // command file, and only when the console is a terminal.
  const bool console_tty = ::isatty(STDOUT_FILENO) != 0;
  vzerna::VZernaState* s = st.get();
  st->run.pause = [s, console_tty](int seconds) {
    if (console_tty && !s->filemodule.inpexist) std::this_thread::sleep_for(std::chrono::seconds(seconds));
  };
  return vzerna::vzerna_main(*st, argc, argv);
}
