#pragma once

#include <signal.h>
#include <sys/types.h>

namespace mw::e2e {

// fork(), with the child bound to the calling thread: the kernel sends the child the signal
// `ending` (SIGKILL, unless a server is to tidy up after itself) when that thread ends,
// however the process ends (a signal, a crash, Ctrl+C), so that nothing started for a test
// or the bench outlives it. A child whose parent had gone before it was bound exits at
// once. Call it on a thread that outlives the child, the main thread as a rule. Returns
// what fork() does; throws std::runtime_error when fork fails. The bond holds across exec,
// but not for the child's own children.
pid_t fork_bound(int ending = SIGKILL);

// CPU time a process has used so far, user and system, in seconds; 0 once it has gone.
double process_cpu_seconds(pid_t pid);
// The same to the nanosecond rather than the clock tick (1/100 s), summed over the threads
// alive now: for a server whose threads live as long as it does, over a few seconds. Falls
// back on process_cpu_seconds where the kernel keeps no such figures.
double threads_cpu_seconds(pid_t pid);

}  // namespace mw::e2e
