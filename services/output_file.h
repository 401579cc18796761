// An output file that appears whole or not at all. A regular file (or a path
// where none exists yet) is written as a new file in the same folder and put
// in place by rename on commit(); until then the previous file stays as it
// was, and a run that ends without commit() (an exception, a signal, a kill)
// leaves no trace. Outputs that are not regular files (a terminal, a device, a
// FIFO, standard output) are written directly, and so is a file the user may
// write but not replace (in a folder the user cannot write, or a sticky
// folder such as /tmp holding another user's file).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>

namespace tessik {

// How write_whole_file puts a file in place of an older one.
enum class replacing {
    atomically,      // renamed over it: the old file stays until the new one takes its name
    creating,        // none may stand there: a file made in a folder the program has just made and
                     // shows no one until it is whole (a report's), written where it is to stand
};

class output_file {
public:
    // How the replacement is held until commit().
    enum class temporary {
        unnamed_if_possible,  // an unnamed file (O_TMPFILE), linked in on commit; else a named one
        named,                // a hidden file beside the target, removed on SIGINT, SIGTERM, SIGHUP...
    };

    // What becomes of a symbolic link standing at the path.
    enum class links {
        follow,   // its target is replaced; the link stays a link (tessik's, tessik-render's outputs)
        replace,  // the link itself (or a FIFO, a device) is replaced by the new file, never written
                  // through: for files in a folder of the program's own, where a link might lead out
    };

    // Opens a replacement for `path`. A symbolic link is followed to its
    // target, which is replaced (the link stays a link); a replaced file's
    // permission bits (and, where allowed, owner) are kept; a new file gets
    // 0666 less the umask. On failure the object is not open() and error()
    // holds the system's error number.
    explicit output_file(const std::string& path, temporary kind = temporary::unnamed_if_possible,
                         links rule = links::follow);
    // Writes to an already open descriptor (standard output, say), which the
    // object neither replaces nor closes.
    static output_file direct(int fd);

    output_file(output_file&& other) noexcept;
    output_file& operator=(output_file&&) = delete;
    output_file(const output_file&) = delete;
    // Abandons the replacement if commit() was not called.
    ~output_file();

    bool open() const { return fd_ >= 0; }
    int error() const { return error_; }
    int fd() const { return fd_; }
    // Whether commit() puts a new file in place (false: written directly).
    bool replaces() const { return kind_ != held::direct; }

    // Writes all of `bytes`; returns 0, or the error number.
    int write_all(std::span<const std::uint8_t> bytes);

    // Closes the file and, for a replacement, puts it in place of the target.
    // Returns 0, or the error number (the previous file then stays).
    int commit();
    // Drops the replacement (the previous file stays) or closes a direct output.
    void abandon();

    // Removes every named replacement not yet committed, for a process about
    // to end at once (unnamed ones go with the process). Safe in a signal handler.
    static void remove_pending();

private:
    enum class held { direct, borrowed, unnamed, named };
    output_file() = default;
    void open_replacement(const std::string& target, temporary kind);
    void open_in_place();
    int link_unnamed();

    int fd_ = -1;
    int error_ = 0;
    held kind_ = held::direct;
    links links_ = links::follow;
    int folder_ = -1;         // the target's folder, for a replacement
    std::string name_;        // the target's name in it
    std::string temporary_;   // the named replacement's name in it
    bool standing_ = false;   // something stood at the name when the replacement was opened
    friend std::optional<std::string> write_whole_file(const std::string&, std::span<const std::uint8_t>, replacing);
};


// Writes `bytes` whole to `path` through an output_file (links::replace), for
// the files a program makes in a folder of its own: patch files, report pages
// and images. Returns why it failed (the system's text), or nothing.
std::optional<std::string> write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                            replacing how = replacing::atomically);

// The writer of a report's files, made in the report's own new folder, which
// is put in place whole once every file is written (replacing::creating).
std::optional<std::string> write_report_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Whether two files known by stat are one.
bool same_file(const struct stat& a, const struct stat& b);
// Whether two paths name one file (or folder) that exists.
bool same_file(const char* a, const char* b);

// Whether the input `path` is read from descriptor 0 itself: "-", the names of
// standard input, and any path to the pipe, terminal or socket it is open on
// (opening such a path again would wait for a writer the pipe no longer has).
bool reads_through_standard_input(const char* path);

// Whether the output `path` is standard output, so that the program's texts
// go to standard error: "-", or a path to the file descriptor 1 is open on
// (/dev/stdout, or the file standard output was redirected to).
bool names_standard_output(const char* path);
// Whether the output `path` is written through descriptor 1 itself: "-", the
// names of standard output, and any path to it when it is no regular file (a
// pipe, a terminal). Another path to the regular file standard output was
// redirected to is written as any path is, so that `tessik a out.sci >>
// out.sci` replaces out.sci instead of appending the picture to the old one.
bool writes_through_standard_output(const char* path);
// Whether standard error goes where standard output goes (`> out.sci 2>&1`,
// `2>&1 | gzip`): a picture written to standard output would get the texts
// mixed into it. A terminal or /dev/null, which can take both, does not count.
bool standard_error_joins_standard_output();

}  // namespace tessik
