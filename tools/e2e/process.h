#pragma once

#include <sys/types.h>

namespace mw::e2e {

// CPU time a process has used so far, user and system, in seconds; 0 once it has gone.
double process_cpu_seconds(pid_t pid);
// The same to the nanosecond rather than the clock tick (1/100 s), summed over the threads
// alive now: for a server whose threads live as long as it does, over a few seconds. Falls
// back on process_cpu_seconds where the kernel keeps no such figures.
double threads_cpu_seconds(pid_t pid);

}  // namespace mw::e2e
