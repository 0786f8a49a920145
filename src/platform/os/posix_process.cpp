// The process on POSIX systems: its standard descriptors and signals.
#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace mw {

void prepare_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one, those below it being open by now.
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    // A console line that cannot be written is dropped; it is never worth the game.
    std::signal(SIGPIPE, SIG_IGN);
}

void report_fatal_error(const std::string& line) { std::fprintf(stderr, "murkwane: %s\n", line.c_str()); }

}  // namespace mw
