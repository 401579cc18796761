// What the three programs do alike: their exit statuses, their banner with
// the one version, and the care of the process before anything else runs.
#pragma once

#include <string>

#include "services/version.h"

namespace tessik {

inline constexpr int exit_converted = 0;  // everything asked was done
inline constexpr int exit_failed = 1;     // something asked failed, and a message said why
inline constexpr int exit_usage = 2;      // a command line the program cannot use

// The banner: "<name> - <title>", the line that says what it does, the
// version (project(VERSION)'s) and an empty line.
std::string banner(const char* name, const char* title, const char* line);

// The care every program takes of its process first. A standard descriptor
// the caller closed (`>&-`) is held by /dev/null, the wrong way round, so that
// the next file opened does not take it and a text goes nowhere it should not;
// a file size limit (ulimit -f) and a reader gone from a pipe make writes fail
// with EFBIG and EPIPE, to be told as write errors, instead of killing the
// process; memory is set aside so that a failed allocation can still be told.
// `name` is the program's, for the messages.
void prepare_process(const char* name);

// One message line on standard error: "<name>: <message>".
void complain(const char* name, const std::string& message);

// Runs the program's body after prepare_process(); a lack of memory that
// reaches it is a message and exit_failed.
int run_program(const char* name, int (*body)(int, char**), int argc, char** argv);

// Flushes standard output (help, version, a table); a failure is a message
// and exit_failed, else `status`.
int finish_standard_output(const char* name, int status);

}  // namespace tessik
