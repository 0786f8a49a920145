#pragma once

#include <sys/types.h>

namespace mw::e2e {

// CPU time a process has used so far, user and system, in seconds; 0 once it has gone.
double process_cpu_seconds(pid_t pid);

}  // namespace mw::e2e
