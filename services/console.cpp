#include "services/console.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <iterator>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tessik {

namespace {

// Signals that would end the process with the terminal still in key mode;
// during the wait they only interrupt the read, so the modes are restored.
constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Signals a job that leaves the foreground gets when it reads the terminal or
// sets its modes: ignored during the wait, the read fails and the modes are
// restored instead of the job being stopped.
constexpr int background_signals[] = {SIGTTIN, SIGTTOU};

// The interrupting signal that ended the wait, raised again once the terminal
// is restored: Ctrl-C at the wait stops a script's loop, as it would anywhere else.
volatile std::sig_atomic_t interrupted_by = 0;

extern "C" void note_interrupt(int signal_number) { interrupted_by = signal_number; }

bool answerable_terminal(int fd) { return ::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp(); }

}  // namespace

void console::note_failure(std::FILE* stream) {
    if (error_ == 0 && std::ferror(stream)) error_ = errno != 0 ? errno : EIO;
}

void console::print(const char* text) {
    std::fputs(text, text_);
    note_failure(text_);
}

void console::complain(const char* format, ...) {
    std::fflush(text_);
    note_failure(text_);
    std::fputs("tessik: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    note_failure(stderr);
}

void console::wait_for_key() {
    std::fflush(text_);
    note_failure(text_);
    if (!answerable_terminal(::fileno(text_))) return;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    termios saved{};
    if (::tcgetattr(tty, &saved) != 0) {
        ::close(tty);
        return;
    }
    struct sigaction interrupt {}, ignore {};
    struct sigaction previous[std::size(interrupting_signals)], previous_background[std::size(background_signals)];
    interrupt.sa_handler = note_interrupt;  // no SA_RESTART: the read returns EINTR
    ::sigemptyset(&interrupt.sa_mask);
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < std::size(interrupting_signals); ++i)
        ::sigaction(interrupting_signals[i], &interrupt, &previous[i]);
    for (std::size_t i = 0; i < std::size(background_signals); ++i)
        ::sigaction(background_signals[i], &ignore, &previous_background[i]);

    termios key_mode = saved;
    key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    if (::tcsetattr(tty, TCSANOW, &key_mode) == 0) {
        // Said, so that the wait does not look like a hang.
        std::fputs("tessik: press a key to go on\n", stderr);
        char key = 0;
        if (interrupted_by == 0)      // not already, while the modes were set
            (void)::read(tty, &key, 1);  // a key, an end of file, a signal or a move to the background end the wait
        ::tcsetattr(tty, TCSANOW, &saved);
    }

    for (std::size_t i = 0; i < std::size(background_signals); ++i)
        ::sigaction(background_signals[i], &previous_background[i], nullptr);
    for (std::size_t i = 0; i < std::size(interrupting_signals); ++i)
        ::sigaction(interrupting_signals[i], &previous[i], nullptr);
    ::close(tty);
    if (interrupted_by != 0) {
        std::fflush(nullptr);
        ::raise(interrupted_by);  // to the action it had before the wait
    }
}

int console::finish() {
    if (std::fflush(text_) != 0) note_failure(text_);
    note_failure(text_);
    return error_;
}

}  // namespace tessik
