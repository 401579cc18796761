#include "app/driver.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "services/console.h"
#include "services/command_line.h"
#include "services/input_file.h"
#include "services/output_file.h"
#include "services/program.h"
#include "base/quoted.h"
#include "streams/background_sink.h"
#include "streams/codes.h"
#include "streams/stop.h"
#include "translate/convert_stream.h"

namespace tessik {

namespace {

const std::string banner_text = banner("tessik", "AGI to SCI picture converter",
                                        "Converts one AGI picture resource into an SCI picture resource.");
constexpr char usage[] = "Usage: tessik agipic scipic\n";
constexpr char options[] =
    "       tessik --exact agipic scipic\n"
    "\n"
    "  agipic    the AGI picture: its bare command stream, without a volume file's header\n"
    "  scipic    the SCI picture file to write (replaced whole once the conversion ends)\n"
    "  -         as agipic, standard input; as scipic, standard output (the texts then go\n"
    "            to standard error)\n"
    "  --exact   the exact conversion: an SCI picture that draws the AGI picture pixel for pixel\n"
    "  --help    this text\n"
    "  --version the banner alone\n";
constexpr char done[] = "Done.\n";
// Inputs that are no AGI picture but are told by their first two bytes, and what to say of them.
struct known_start {
    std::uint8_t bytes[2];
    const char* says;  // after the input's name
};
constexpr known_start known_starts[] = {
    // The signature a game's volume files put before each resource.
    {{0x12, 0x34}, "looks like an entry of a game's volume file, with its 5-byte header (12 34 ...) still in front: "
                   "strip those 5 bytes, or use tessik-game"},
    // The header of an SCI picture resource, as tessik writes it.
    {{0x81, 0x00}, "is an SCI picture already (it starts with 81 00, as SCI picture files do): tessik converts AGI "
                   "pictures into SCI pictures"},
};
constexpr std::size_t known_start_size = sizeof known_starts[0].bytes;


constexpr known_option known_options[] = {{"--exact"}};

// Closes a descriptor at the end of its scope.
class file_descriptor {
public:
    explicit file_descriptor(int fd = -1) : fd_(fd) {}
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

struct run {
    const char* input;
    const char* output;
    mode how;
    console& texts;
    std::string shown_input = quoted_name(input);  // the names as messages show them
    std::string shown_output = quoted_name(output);
};

// Whether the input, known by `in`, is the file the output would replace. A
// terminal may well be both (reading the keyboard, writing the screen).
bool output_is_input(const struct stat& in, const run& names, bool output_is_standard) {
    struct stat out {};
    const bool found = output_is_standard ? ::fstat(STDOUT_FILENO, &out) == 0 : ::stat(names.output, &out) == 0;
    if (!found || !same_file(in, out) || S_ISCHR(in.st_mode)) return false;
    names.texts.complain("input %s and output %s are the same file", names.shown_input.c_str(), names.shown_output.c_str());
    return true;
}

// Opens the input for reading, refusing what would go wrong later: a folder,
// or the very file the output would replace (checked again once open, and
// before, so that a named pipe given as both is refused without waiting). A
// FIFO is opened as cat opens it: the open waits for its writer.
int open_checked_input(const run& names, bool output_is_standard) {
    const bool standard = reads_through_standard_input(names.input);
    struct stat in {};
    if (!standard && ::stat(names.input, &in) == 0 && output_is_input(in, names, output_is_standard)) return -1;
    const opened_input opened = open_input(names.input);
    if (opened.fd < 0) {
        names.texts.complain("cannot %s input %s: %s", opened.open_failed ? "open" : "read", names.shown_input.c_str(),
                             std::strerror(opened.error));
        return -1;
    }
    file_descriptor input(opened.fd);
    ::fstat(opened.fd, &in);
    if (output_is_input(in, names, output_is_standard)) return -1;
    return input.release();
}

// Tells what stopped the conversion; `first_bytes` are the input's first bytes.
void report_stop(const picture_stop& stop, const run& names, std::span<const std::uint8_t> first_bytes) {
    console& texts = names.texts;
    const auto offset = static_cast<unsigned long long>(stop.offset());
    switch (stop.kind()) {
    case stop_kind::unknown_code:
        texts.complain("%s: unknown picture code 0x%02X at byte offset %llu", names.shown_input.c_str(), stop.code(), offset);
        for (const known_start& known : known_starts)
            if (std::equal(first_bytes.begin(), first_bytes.end(), std::begin(known.bytes), std::end(known.bytes)))
                texts.complain("%s %s", names.shown_input.c_str(), known.says);
        {
            char message[64];
            std::snprintf(message, sizeof message, "Unknown picture code 0x%02X!\n", stop.code());
            texts.print(message);
        }
        texts.wait_for_key();
        return;
    case stop_kind::cut_short:
        texts.complain("picture data cut short: input %s ends at byte offset %llu, inside a command", names.shown_input.c_str(),
                       offset);
        return;
    case stop_kind::read_failed:
        texts.complain("cannot read input %s: %s", names.shown_input.c_str(), std::strerror(stop.error_number()));
        return;
    case stop_kind::spool_failed:
        texts.complain("cannot buffer input %s: %s", names.shown_input.c_str(), std::strerror(stop.error_number()));
        return;
    case stop_kind::write_failed:
        texts.complain("cannot write output %s: %s", names.shown_output.c_str(), std::strerror(stop.error_number()));
        return;
    case stop_kind::too_large:
        texts.complain("input %s is too large for --exact: more than %llu bytes", names.shown_input.c_str(), offset);
        return;
    }
}

// A source that keeps the first bytes read through it, for the message on
// a picture that still wears its volume header.
class first_bytes_source final : public byte_source {
public:
    explicit first_bytes_source(byte_source& inner) : inner_(inner) {}
    std::size_t read(std::uint8_t* into, std::size_t size) override {
        const std::size_t count = inner_.read(into, size);
        for (std::size_t i = 0; i < count && kept_ < sizeof first_; ++i) first_[kept_++] = into[i];
        return count;
    }
    void seek(std::uint64_t offset) override { inner_.seek(offset); }
    std::span<const std::uint8_t> first() const { return {first_, kept_}; }

private:
    byte_source& inner_;
    std::uint8_t first_[known_start_size] = {};
    std::size_t kept_ = 0;
};

// Whether the output of a stop is kept: the stops of the conversion itself
// keep what was written before them; a failure to write or to buffer leaves
// the previous file as it was.
bool keeps_output(stop_kind kind) { return kind != stop_kind::write_failed && kind != stop_kind::spool_failed; }

// Puts the output in place; false (after the message) when that fails.
bool committed(const run& names, output_file& output) {
    const int error = output.commit();
    if (error != 0) names.texts.complain("cannot write output %s: %s", names.shown_output.c_str(), std::strerror(error));
    return error == 0;
}

// A completed conversion: in place, "Done.", and the size when an
// interpreter cannot load the picture.
int end_completed(const run& names, output_file& output, std::uint64_t written) {
    if (!committed(names, output)) return exit_failed;
    names.texts.print(done);
    if (loadable(written)) return exit_converted;
    names.texts.complain("output %s is %llu bytes, more than the %zu an SCI interpreter loads%s", names.shown_output.c_str(),
                         static_cast<unsigned long long>(written), largest_loadable_file,
                         names.how == mode::exact ? "" : "; --exact may give a smaller one");
    return exit_failed;
}

// A stopped conversion: what was written before the stop is kept (or, on a
// failure to write or buffer, dropped), then the stop is told.
int end_stopped(const run& names, const picture_stop& stop, pic_writer& out, background_file_sink& sink,
                output_file& output, std::span<const std::uint8_t> first_bytes) {
    if (keeps_output(stop.kind())) {
        try {
            out.flush();
        } catch (const picture_stop& failed) {
            return end_stopped(names, failed, out, sink, output, first_bytes);
        }
        if (!committed(names, output)) return exit_failed;
    } else {
        try {
            sink.finish();  // the output's thread is done with it before it is dropped
        } catch (const picture_stop&) {
        }
        output.abandon();
    }
    report_stop(stop, names, first_bytes);
    return exit_failed;
}

// An unnamed file in the temporary folder ($TMPDIR, else /tmp), for a copy
// of an unseekable input; -1 with errno set when there is none.
int open_spool() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
    const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // A file system without unnamed files: a named one, removed at once.
    std::string name = std::string(folder) + "/tessik-spool-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

// The conversion from an open input to an open output, committed on success
// and on the stops that keep their output.
int convert_into(const run& names, int input, output_file& output) {
    // A pipe is copied aside as far as it is read, for the line runs that
    // read their points twice; the exact conversion reads it whole at once.
    const bool spooled_input = ::lseek(input, 0, SEEK_CUR) < 0 && names.how == mode::literal;
    const file_descriptor spool(spooled_input ? open_spool() : -1);
    if (spooled_input && spool.get() < 0) {
        names.texts.complain("cannot buffer input %s: %s", names.shown_input.c_str(), std::strerror(errno));
        return exit_failed;
    }
    file_source plain(input);
    spooled_source spooled(input, spool.get());
    first_bytes_source source(spooled_input ? static_cast<byte_source&>(spooled) : plain);
    background_file_sink sink(output.fd());
    // The exact conversion reads the picture whole from the source, never
    // through the reader: its reader gets no room that would be cleared for nothing.
    constexpr std::size_t unused_reader_size = 2;
    pic_reader in(source, names.how == mode::exact ? unused_reader_size : pic_reader::default_buffer_size);
    // It writes its output whole at the end, seldom more than 16 KiB (the real
    // pictures' largest is about 26 KB): a buffer that size holds nearly every
    // output for one write, and spares clearing the rest of the default one.
    constexpr std::size_t exact_writer_size = 16 * 1024;
    pic_writer out(sink, names.how == mode::exact ? exact_writer_size : pic_writer::default_buffer_size);
    try {
        convert_stream(in, out, source, names.how);
        out.flush();
    } catch (const picture_stop& stop) {
        return end_stopped(names, stop, out, sink, output, source.first());
    }
    return end_completed(names, output, out.written());
}

int convert_files(const run& names) {
    const bool to_standard_output = writes_through_standard_output(names.output);
    if (to_standard_output && ::isatty(STDOUT_FILENO) == 1) {
        names.texts.complain("standard output is a terminal, which a picture would garble: redirect it (> out.sci) "
                             "or name the output file");
        return exit_failed;
    }
    if (to_standard_output && standard_error_joins_standard_output()) {
        names.texts.complain("standard error goes where the picture goes (2>&1?): the texts would be mixed into "
                             "the picture, so it is not written");
        return exit_failed;
    }
    file_descriptor input(open_checked_input(names, to_standard_output));
    if (input.get() < 0) return exit_failed;
    output_file output = to_standard_output ? output_file::direct(STDOUT_FILENO) : output_file(names.output);
    if (!output.open()) {
        names.texts.complain("cannot create output %s: %s", names.shown_output.c_str(), std::strerror(output.error()));
        return exit_failed;
    }
    return convert_into(names, input.get(), output);
}

// The texts are flushed last: a failure to write them is a failed run.
int finish(console& texts, int status) {
    if (const int error = texts.finish()) {
        if (texts.text() == stdout) texts.complain("cannot write to standard output: %s", std::strerror(error));
        if (status == exit_converted) status = exit_failed;
    }
    return status;
}

int print_help(const command_line& line) {
    console texts(stdout);
    texts.print(banner_text.c_str());
    if (line.help) {
        texts.print(usage);
        texts.print(options);
    }
    return finish(texts, exit_converted);
}

// Too many paths or an option after them: what a shell's pattern or a
// misplaced option gives. Nothing is opened.
void explain_usage(const command_line& line, console& texts) {
    if (line.option_after_operands)
        texts.complain("%s", option_after_operands_message(*line.option_after_operands).c_str());
    else if (line.operands.size() > 2)
        texts.complain("%zu paths given, but a run converts one picture: a pattern may have matched several files",
                       line.operands.size());
}

}  // namespace

int run_tessik(int argc, char** argv) {
    prepare_process("tessik");
    const command_line line = read_command_line(argc, argv, known_options);
    if (line.help || line.version) return print_help(line);
    const bool two_paths = line.operands.size() == 2 && !line.option_after_operands;
    console texts(two_paths && names_standard_output(line.operands[1].c_str()) ? stderr : stdout);
    texts.print(banner_text.c_str());
    mode how = mode::literal;
    for (const command_line::option& option : line.options) {
        if (option.known != nullptr)
            how = mode::exact;
        else
            texts.complain("unknown option %s ignored", quoted_name(option.argument).c_str());
    }
    int status = exit_usage;
    if (!two_paths) {
        texts.print(usage);
        explain_usage(line, texts);
    } else {
        try {
            status = convert_files(run{line.operands[0].c_str(), line.operands[1].c_str(), how, texts});
        } catch (const std::bad_alloc&) {
            texts.complain("not enough memory to convert input %s", quoted_name(line.operands[0]).c_str());
            status = exit_failed;
        }
    }
    return finish(texts, status);
}

}  // namespace tessik
