// Routines of other subsystems that the command interpreter calls, reached
// through one table. Each entry names a routine; an entry whose subsystem is
// not part of this build is empty, and a command that needs it ends the run
// with a clear error instead of doing nothing. A subsystem plugs in by
// filling its entries in services.cpp.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// Arguments handed to a routine of another subsystem: the command line (as
// the dispatcher cleaned it), a word (second command word, kind text ...)
// and a number (list type, flag ...).
struct ServiceArgs {
  std::string line;
  std::string word;
  int number = 0;
};

using ServiceFn = void (*)(ZernaState&, const ServiceArgs&);

// True when the named routine is part of this build.
bool service_available(const std::string& name);

// Calls the named routine. When it is not part of this build the run ends
// with a fatal error naming the command line and the routine.
void call_service(ZernaState& st, const std::string& name, const ServiceArgs& args = {});
inline void call_service(ZernaState& st, const std::string& name, const std::string& line) {
  call_service(st, name, ServiceArgs{line, "", 0});
}

// Ends the run: the named routine is not part of this build.
[[noreturn]] void service_not_available(ZernaState& st, const std::string& name, const std::string& line);

// Calls the named routine when it is part of this build; otherwise nothing.
void call_optional_service(ZernaState& st, const std::string& name, const ServiceArgs& args = {});

// Routines of other subsystems with results of their own. Each ends the run
// with the same not-available error while its subsystem is not in the build.

// Electroneutrality report of the model (listing).
void svc_checkvalence(ZernaState& st);

}  // namespace zerna
