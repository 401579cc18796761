// The console: the program's texts and the one key press it waits for.
#pragma once

#include <cstdio>

namespace tessik {

class console {
public:
    // Texts go to `text`: standard output, or standard error when the picture
    // itself goes to standard output. Messages always go to standard error.
    explicit console(std::FILE* text) : text_(text) {}

    std::FILE* text() const { return text_; }
    void print(const char* text);
    // One message line on standard error, "tessik: " first. The texts before
    // it are flushed first, so that a log holding both shows them in order.
    [[gnu::format(printf, 2, 3)]] void complain(const char* format, ...);
    // Waits for one key on the terminal, without echo or Enter, and restores
    // the terminal's modes; only when the texts go to a terminal and this
    // process is in its foreground process group (the user sees the message
    // and can answer it). Otherwise, as in a script or a background job, it
    // returns at once. A signal that would end the process (Ctrl-C) ends the
    // wait, and is raised again once the terminal is restored.
    void wait_for_key();
    // Flushes the texts; returns 0, or the error number of a write that failed.
    int finish();

private:
    void note_failure(std::FILE* stream);

    std::FILE* text_;
    int error_ = 0;
};

}  // namespace tessik
