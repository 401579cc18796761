#include "app/console.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tessik {

namespace {

// Signals that would end the process with the terminal still in key mode;
// during the wait they only interrupt the read, so the modes are restored.
constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void ignore_signal(int) {}

}  // namespace

void wait_for_key() {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    termios saved{};
    if (::tcgetattr(tty, &saved) != 0) {
        ::close(tty);
        return;
    }
    struct sigaction interrupt {}, previous[std::size(interrupting_signals)];
    interrupt.sa_handler = ignore_signal;  // no SA_RESTART: the read returns EINTR
    ::sigemptyset(&interrupt.sa_mask);
    for (std::size_t i = 0; i < std::size(interrupting_signals); ++i)
        ::sigaction(interrupting_signals[i], &interrupt, &previous[i]);

    termios key_mode = saved;
    key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    if (::tcsetattr(tty, TCSANOW, &key_mode) == 0) {
        char key = 0;
        (void)::read(tty, &key, 1);  // a key, an end of file or a signal all end the wait
        ::tcsetattr(tty, TCSANOW, &saved);
    }

    for (std::size_t i = 0; i < std::size(interrupting_signals); ++i)
        ::sigaction(interrupting_signals[i], &previous[i], nullptr);
    ::close(tty);
}

}  // namespace tessik
