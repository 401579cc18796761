/*
 * Converts one AGI view into an SCI0 view patch, from the arguments to the exit status.
 * run_tessik_view sorts the arguments, picks the stream for the banner and notes, and packs the
 * names and options into a run for convert_files. That makes its refusals first, then reads and
 * converts the whole view in memory, and only then lets write_view open the output, so an input
 * that fails leaves an existing output as it was. Once the arguments are read, a conversion or a
 * usage error ends in finish, which can still turn success into failure.
 */
#include "app/view_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/quoted.h"
#include "services/command_line.h"
#include "services/input_file.h"
#include "services/output_file.h"
#include "services/program.h"
#include "tessik/view.h"

namespace tessik {

namespace {

constexpr char program[] = "tessik-view";
constexpr char usage[] = "Usage: tessik-view [--early] agiview sciview\n";
constexpr char options_text[] =
    "\n"
    "  agiview   the AGI view: the bare resource, without a volume file's header (a v3\n"
    "            game's view unpacked)\n"
    "  sciview   the SCI0 view patch file to write (view.NNN), replaced whole once converted\n"
    "  -         as agiview, standard input; as sciview, standard output (the texts then go\n"
    "            to standard error)\n"
    "  --early   for an early SCI0 game, whose interpreter places cels a row higher\n"
    "  --help    this text\n"
    "  --version the banner alone\n";
constexpr char done[] = "Done.\n";
// A resource's length in a game's volume files is 16 bits.
constexpr std::size_t largest_view = 0xFFFF;
// The signature a game's volume files put before each resource.
constexpr std::uint8_t volume_signature[] = {0x12, 0x34};
// run_tessik_view takes a match with any entry here as --early, so a second option needs a test
// there of which one matched.
constexpr known_option known_options[] = {{"--early"}};

const std::string banner_text =
    banner(program, "AGI to SCI view converter", "Converts one AGI view resource into an SCI0 view patch file.");

// A message on standard error, after the texts before it, so that a log holding both shows them in order.
void complain(const std::string& message) {
    std::fflush(stdout);
    // Qualified, because within the unnamed namespace a plain complain finds the one-argument
    // function itself.
    tessik::complain(program, message);
}

// What one conversion needs, filled once by run_tessik_view and only read afterwards.
struct run {
    std::string input, output;
    std::string shown_input;  // the names as messages show them
    std::string shown_output;
    view_options options;
    // Standard output, or standard error when the view itself goes to standard output; not closed
    // here.
    std::FILE* texts;
};

// The result of fputs is not looked at here: the stream keeps its error flag, which finish tests
// at the end.
void say(const run& names, const std::string& text) { std::fputs(text.c_str(), names.texts); }

// Refuses an output that is the input: replacing it would destroy the view.
bool output_is_input(const run& names, bool output_is_standard) {
    struct stat in {}, out {};
    // Standard input has no path to stat, so its descriptor is asked; this also catches a file
    // redirected into the program and named as output.
    const bool input_known = reads_through_standard_input(names.input.c_str())
                                 ? ::fstat(STDIN_FILENO, &in) == 0
                                 : ::stat(names.input.c_str(), &in) == 0;
    const bool output_known =
        output_is_standard ? ::fstat(STDOUT_FILENO, &out) == 0 : ::stat(names.output.c_str(), &out) == 0;
    // An output that does not exist yet fails its stat and so cannot be the input. A character
    // device such as /dev/null or a terminal may be both, since writing to it replaces no file.
    if (!input_known || !output_known || !same_file(in, out) || S_ISCHR(in.st_mode)) return false;
    complain("input " + names.shown_input + " and output " + names.shown_output + " are the same file");
    return true;
}

// The whole input, or nothing after a message.
bool read_view(const run& names, std::vector<std::uint8_t>& bytes) {
    const opened_input input = open_input(names.input.c_str());
    if (input.fd < 0) {
        complain(std::string(input.open_failed ? "cannot open" : "cannot read") + " input " + names.shown_input + ": " +
                 std::strerror(input.error));
        return false;
    }
    // The error is kept as a value, so closing the descriptor, which happens on success and
    // failure alike, cannot change what is reported.
    const int error = read_input(input.fd, largest_view, bytes);
    ::close(input.fd);
    if (error != 0) {
        complain("cannot read input " + names.shown_input + ": " + std::strerror(error));
        return false;
    }
    // A view of exactly 65535 bytes passes; one byte more is refused.
    if (bytes.size() > largest_view) {
        complain("input " + names.shown_input + " is larger than an AGI view can be (65535 bytes)");
        return false;
    }
    return true;
}

// Whether the bytes are an entry of a game's volume file, header and all: the
// signature, then the length of what follows (v2) or the stored length (v3).
// A view never starts so: it would be read as a view of its volume number's
// loops, and an entry of volume 0 as an empty view.
bool looks_like_volume_entry(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t v2_header = 5, v3_header = 7;
    // The size test comes first: it covers the signature and the length at offsets 3 and 4, and
    // keeps the subtraction of v2_header below from wrapping round.
    if (bytes.size() < v2_header || bytes[0] != volume_signature[0] || bytes[1] != volume_signature[1]) return false;
    const auto le16 = [&](std::size_t at) { return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8); };
    // The length must match exactly. The bytes 12 34 00 0A 00 followed by 10 more make 15, and 15
    // - 5 is the stored 10. The v3 length lies at offsets 5 and 6, so it is read only when 7 bytes
    // are there.
    return le16(3) == bytes.size() - v2_header || (bytes.size() >= v3_header && le16(5) == bytes.size() - v3_header);
}

// Called only with a completed conversion, as opening and writing the output come last. Gives
// exit_converted or, after a message, exit_failed.
int write_view(const run& names, const view_conversion& conversion, bool to_standard_output) {
    output_file output = to_standard_output ? output_file::direct(STDOUT_FILENO) : output_file(names.output);
    if (!output.open()) {
        complain("cannot create output " + names.shown_output + ": " + std::strerror(output.error()));
        return exit_failed;
    }
    // Only a complete write is committed; a failed one is abandoned and keeps its own error. A
    // failing commit is reported the same way, so success means that both steps worked.
    int error = output.write_all(conversion.sci);
    if (error != 0)
        output.abandon();
    else
        error = output.commit();
    if (error != 0) {
        complain("cannot write output " + names.shown_output + ": " + std::strerror(error));
        return exit_failed;
    }
    return exit_converted;
}

// The checks that need no view data come first, so a run that is refused for its output reads
// nothing from the input.
int convert_files(const run& names) {
    const bool to_standard_output = writes_through_standard_output(names.output.c_str());
    if (to_standard_output && ::isatty(STDOUT_FILENO) == 1) {
        complain("standard output is a terminal, which a view would garble: redirect it (> view.000) or name the "
                 "output file");
        return exit_failed;
    }
    // In this case the texts go to standard error, so joining the two streams would put the banner
    // and notes among the view's bytes.
    if (to_standard_output && standard_error_joins_standard_output()) {
        complain("standard error goes where the view goes (2>&1?): the texts would be mixed into the view, so it is "
                 "not written");
        return exit_failed;
    }
    if (output_is_input(names, to_standard_output)) return exit_failed;
    std::vector<std::uint8_t> agi;
    if (!read_view(names, agi)) return exit_failed;
    if (looks_like_volume_entry(agi)) {
        complain(names.shown_input + " is an entry of a game's volume file, with its header (12 34 ...) still in "
                 "front: strip the header (5 bytes, 7 in a v3 game), or use tessik-game");
        return exit_failed;
    }
    const view_conversion conversion = convert_view(agi, names.options);
    // Any ending but completed fails the run before the output is opened.
    if (conversion.end != view_ending::completed) {
        complain(names.shown_input + ": " + describe(conversion));
        return exit_failed;
    }
    const int status = write_view(names, conversion, to_standard_output);
    if (status != exit_converted) return status;
    // Notes, description and the closing line follow a successful write, so they never accompany a
    // view that was not written.
    for (const std::string& note : conversion.notes) say(names, "Note: " + note + "\n");
    if (!conversion.description.empty())
        say(names, "Description (an SCI0 view has no place for it): " + escaped_text(conversion.description) + "\n");
    say(names, done);
    return exit_converted;
}

// The texts are flushed last: a failure to write them is a failed run.
int finish(std::FILE* texts, int status) {
    // The flush finds a failure in what was still buffered, ferror one from an earlier write.
    if (std::fflush(texts) != 0 || std::ferror(texts)) {
        // When the texts went to standard error, a message would go to the very stream that
        // failed, so the status alone tells.
        if (texts == stdout) complain(std::string("cannot write to standard output: ") + std::strerror(errno));
        // A status that already reports a failure or a usage error is kept.
        if (status == exit_converted) status = exit_failed;
    }
    return status;
}

}  // namespace

int run_tessik_view(int argc, char** argv) {
    const command_line line = read_command_line(argc, argv, known_options);
    // Help and version win over everything else on the line: paths and unknown options beside them
    // are not looked at.
    if (line.help || line.version) {
        std::fputs(banner_text.c_str(), stdout);
        if (line.help) {
            std::fputs(usage, stdout);
            std::fputs(options_text, stdout);
        }
        return finish_standard_output(program, exit_converted);
    }
    const bool two_paths = line.operands.size() == 2 && !line.option_after_operands;
    // two_paths is tested first because it guarantees that operands[1] exists. With a wrong number
    // of paths the usage text goes to standard output.
    std::FILE* texts = two_paths && names_standard_output(line.operands[1].c_str()) ? stderr : stdout;
    std::fputs(banner_text.c_str(), texts);
    view_options options;
    // An unknown option is reported but does not end the run.
    for (const command_line::option& option : line.options) {
        if (option.known != nullptr)
            options.early = true;
        else
            complain("unknown option " + quoted_name(option.argument) + " ignored");
    }
    // A misplaced option is named before a surplus of paths. With no path or a single one, the
    // usage text alone is the answer.
    if (!two_paths) {
        std::fputs(usage, texts);
        if (line.option_after_operands)
            complain(option_after_operands_message(*line.option_after_operands));
        else if (line.operands.size() > 2)
            complain(std::to_string(line.operands.size()) +
                     " paths given, but a run converts one view: a pattern may have matched several files");
        return finish(texts, exit_usage);
    }
    // The banner goes out before the conversion starts, which may wait for standard input.
    std::fflush(texts);
    const std::string& input = line.operands[0];
    const std::string& output = line.operands[1];
    return finish(texts, convert_files(run{input, output, quoted_name(input), quoted_name(output), options, texts}));
}

}  // namespace tessik
