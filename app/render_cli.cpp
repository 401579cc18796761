/*
 * Draws an AGI or SCI picture or view as a PNG, or draws two of them with their differences and
 * prints how far they match. run_tessik_render answers help first, then parses the options and
 * refuses unusable outputs, all before an input is read. Control then goes to draw_one or compare,
 * which read whole files, tell the format from the options or the first two bytes, and pass views
 * on to their own functions. Drawing fills screens or a drawn_view, which become an indexed_image
 * that write_image scales and writes. Helpers such as read_picture and agi_picture report their
 * own problem, so their callers just return exit_failed.
 */
#include "app/render_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "services/command_line.h"
#include "services/input_file.h"
#include "services/output_file.h"
#include "services/program.h"
#include "base/quoted.h"
#include "preview/compare.h"
#include "preview/png_image.h"
#include "preview/view_sheet.h"
#include "streams/agi_view.h"
#include "streams/sci_view.h"
#include "streams/agi_commands.h"
#include "streams/codes.h"
#include "tessik/convert.h"

namespace tessik {

namespace {

using namespace draw;
using namespace preview;

constexpr char program[] = "tessik-render";
constexpr int exit_drawn = exit_converted;
// parse_valued reads the scale as a single digit, so a limit above 9 needs another way of parsing.
// The usage text and the option's error message spell out the 8 as well.
constexpr int largest_scale = 8;
// The most it reads of a picture: far above what tessik writes from any AGI picture
// (the exact conversion of the largest, 64 KiB, is about 2 MB), low enough to
// refuse a wrong file quickly. Said in the message when a file is larger.
constexpr std::size_t largest_picture_mib = 16;
// 16 << 20 is 16,777,216 bytes. read_picture still accepts a file of exactly this size.
constexpr std::size_t largest_picture = largest_picture_mib << 20;
// Width and colour of the strip between screens shown next to each other. It is part of the image
// before write_image scales it.
constexpr int gap = 4;
constexpr std::uint8_t gap_colour = 8;
// The name of standard input or output on the command line.
constexpr std::string_view standard_stream = "-";


constexpr char usage[] =
    "Usage: tessik-render [--screen visual|priority|control|all] [--scale N] [--format agi|sci]\n"
    "                     [--interpreter scummvm|original] PICTURE OUT.png\n"
    "       tessik-render [--scale N] [--exact] [--interpreter scummvm|original] --compare AGIPIC SCIPIC OUT.png\n"
    "       tessik-render --view [--scale N] [--format agi|sci] [--interpreter scummvm|original] VIEW OUT.png\n"
    "       tessik-render [--scale N] [--early] [--interpreter scummvm|original] --compare AGIVIEW SCIVIEW OUT.png\n"
    "Draws an AGI or SCI picture (SCI when it starts with the bytes 81 00) as a PNG image;\n"
    "--compare draws an AGI picture, an SCI picture and where they differ, and prints\n"
    "the share of matching pixels of each screen under the default conversion's mapping\n"
    "of values (--exact: the exact conversion's). --interpreter picks whose SCI drawing\n"
    "rules to follow: ScummVM's (the default) or Sierra's original interpreter's.\n"
    "A view (--view; an SCI view patch file, starting with 80 00, is one without it) is\n"
    "drawn as one sheet, its loops as rows of cels, a checkerboard where a cel draws\n"
    "nothing; --compare with an SCI view judges every cel's pixels and place (--early:\n"
    "as an early SCI0 interpreter places them).\n"
    "A '-' as PICTURE, AGIPIC or SCIPIC is standard input; as OUT.png, standard output\n"
    "(the figures then go to standard error).\n";

// With `detect`, the first two bytes of the input decide; the other two override what the bytes
// say.
enum class format { detect, agi, sci };
enum class screen_choice { visual, priority, control, all };

// Filled by parse and only read afterwards. `files` holds the operands in order: the output is the
// last, the inputs come before it. `screen_given` is kept apart from `screen` because an explicit
// "--screen visual" would otherwise look the same as the default, and check_combination has to
// refuse it with --compare and --view.
struct options {
    screen_choice screen = screen_choice::visual;
    bool screen_given = false;
    int scale = 1;
    format picture_format = format::detect;
    bool compare = false;
    value_mapping mapping = value_mapping::conversion;
    sci_interpreter interpreter = sci_interpreter::scummvm;
    bool view = false;   // --view: the input is a view
    bool early = false;  // --early: SCI cels placed as an early SCI0 interpreter places them
    std::vector<std::string> files;
};

void complain(const std::string& message) { tessik::complain(program, message); }

// Returns the exit status, so a caller can report and leave in one return statement.
int usage_error(const std::string& message) {
    complain(message);
    std::fputs(usage, stderr);
    return exit_usage;
}

// One option with a value; an error message when the value is not one it takes.
std::optional<std::string> parse_valued(std::string_view name, const std::optional<std::string>& value,
                                        options& chosen) {
    // An absent value compares unequal to every string, so a missing value ends in the same
    // message as a wrong one. An empty result means success. When an option is repeated, the last
    // one wins.
    if (name == "--screen") {
        chosen.screen_given = true;
        if (value == "visual") chosen.screen = screen_choice::visual;
        else if (value == "priority") chosen.screen = screen_choice::priority;
        else if (value == "control") chosen.screen = screen_choice::control;
        else if (value == "all") chosen.screen = screen_choice::all;
        else return "--screen takes visual, priority, control or all";
    } else if (name == "--scale") {
        // The length is checked before the character is looked at, so an empty value is refused
        // without indexing it. "10" and "08" fail on length, "0" and "9" on range.
        if (!value || value->size() != 1 || (*value)[0] < '1' || (*value)[0] > '0' + largest_scale)
            return "--scale takes a whole number from 1 to 8";
        chosen.scale = (*value)[0] - '0';
    } else if (name == "--format") {
        if (value == "agi") chosen.picture_format = format::agi;
        else if (value == "sci") chosen.picture_format = format::sci;
        else return "--format takes agi or sci";
    } else if (name == "--interpreter") {
        if (value == "scummvm") chosen.interpreter = sci_interpreter::scummvm;
        else if (value == "original") chosen.interpreter = sci_interpreter::original;
        else return "--interpreter takes scummvm or original";
    }
    return std::nullopt;
}

// What the options allow together; an error message when they do not go together.
std::optional<std::string> check_combination(const options& chosen, bool exact_given) {
    // Called once the whole command line is read, so the order of the options does not matter. The
    // specific conflicts are tested before the number of files, so that they are the ones named
    // when both are wrong.
    if (chosen.compare) {
        if (chosen.screen_given) return "--screen does not go with --compare, which shows every screen";
        if (chosen.picture_format != format::detect)
            return "--format does not go with --compare, which takes the AGI picture first, then the SCI one";
        std::size_t from_standard_input = 0;
        // Counts the inputs only, leaving out the last operand. Writing i + 1 < size() instead of
        // i < size() - 1 keeps an empty list from wrapping round to a huge bound. "- b.sci -"
        // counts 1 and passes; "- - out.png" counts 2 and is refused, since one stream cannot
        // supply both pictures.
        for (std::size_t i = 0; i + 1 < chosen.files.size(); ++i) from_standard_input += chosen.files[i] == standard_stream;
        if (from_standard_input > 1) return "only one of the pictures can be standard input ('-')";
        if (chosen.view) return "--view does not go with --compare, which tells a view by the SCI file (80 00)";
    } else if (exact_given) {
        return "--exact goes with --compare: it selects the exact conversion's mapping of values";
    }
    if (chosen.view && chosen.screen_given) return "--screen does not go with --view: a view has one screen";
    // From here on the code relies on this count: draw_one uses files[0] and files[1], compare
    // uses up to files[2], and others call files.back(), all without checking again.
    const std::size_t wanted = chosen.compare ? 3 : 2;
    if (chosen.files.size() != wanted)
        return chosen.compare ? "--compare takes an AGI picture, an SCI picture and an output image"
                              : "expected a picture and an output image";
    return std::nullopt;
}

// `true` marks the options that parse hands to parse_valued with their value. A new entry needs a
// branch in parse or in parse_valued, because parse_valued reports success for a name it does not
// know.
constexpr known_option known_options[] = {{"--compare"},         {"--exact"},          {"--screen", true},
                                         {"--scale", true},     {"--format", true},   {"--interpreter", true},
                                         {"--view"},            {"--early"}};

// Reads the command line; an error message when it is not usable.
std::optional<std::string> parse(int argc, char** argv, options& chosen) {
    // On an error `chosen` may be partly filled, so the caller must not go on with it.
    const command_line line = read_command_line(argc, argv, known_options);
    bool exact_given = false;
    for (const command_line::option& option : line.options) {
        // Has to come before the name is read, since an unknown option has no `known` entry to
        // point to.
        if (option.known == nullptr) return "unknown option " + quoted_name(option.argument);
        const std::string_view name = option.known->name;
        if (name == "--compare") {
            chosen.compare = true;
        } else if (name == "--exact") {
            exact_given = true;
            // The mapping is set at once, but whether --exact is allowed depends on --compare,
            // which may come later on the line. `exact_given` carries that question to
            // check_combination.
            chosen.mapping = value_mapping::exact;
        } else if (name == "--view") {
            chosen.view = true;
        } else if (name == "--early") {
            chosen.early = true;
        } else if (auto error = parse_valued(name, option.value, chosen)) {
            return error;
        }
    }
    // Tested after the loop, so a bad option is reported in preference to a misplaced one.
    if (line.option_after_operands) return option_after_operands_message(*line.option_after_operands);
    chosen.files = line.operands;
    return check_combination(chosen, exact_given);
}

// Keeps messages from calling standard input a file named '-'.
std::string input_name(const std::string& path) { return path == standard_stream ? "standard input" : quoted_name(path); }

// The whole file (standard input for "-"), or nothing after a message.
std::optional<std::vector<std::uint8_t>> read_picture(const std::string& path) {
    const opened_input input = open_input(path.c_str());
    // The message tells a failed open from an input that was opened but cannot be read. Standard
    // input is named as such only in the second case.
    if (input.fd < 0) {
        complain((input.open_failed ? "cannot open input " + quoted_name(path) : "cannot read input " + input_name(path)) +
                 ": " + std::strerror(input.error));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    // The descriptor is closed before the result is examined, so neither error return below leaves
    // it open. The error is held in a variable, which the close cannot change the way it could
    // change errno.
    const int read_error = read_input(input.fd, largest_picture, bytes);
    ::close(input.fd);
    if (read_error != 0) {
        complain("cannot read input " + input_name(path) + ": " + std::strerror(read_error));
        return std::nullopt;
    }
    // Tested after the read error, so a failed read is not reported as a matter of size.
    if (bytes.size() > largest_picture) {
        complain("input " + input_name(path) + " is too large for a picture: over " +
                 std::to_string(largest_picture_mib) + " MiB, the most tessik-render reads");
        return std::nullopt;
    }
    return bytes;
}

// The size test comes first so that an empty or one-byte input is simply not SCI, with no read
// past its end.
bool is_sci_file(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == sci::header[0] && bytes[1] == sci::header[1];
}

// Whether `bytes` read as an AGI picture are one: where tessik would stop reading them
// (a byte that is no picture code where a command starts, or a command cut short) is
// said with the reason and offset. At offset 0 nothing of it is a picture: it is refused
// (false), before anything is drawn. Further on, the picture is drawn as an AGI
// interpreter draws it, skipping such bytes, and `stopped` is set.
bool agi_picture(const std::string& path, std::span<const std::uint8_t> bytes, bool& stopped) {
    // conversion_stop gives the place where reading would end early; no value means the bytes are
    // a whole picture.
    const std::optional<picture_stop> stop = agi::conversion_stop(bytes);
    stopped = stop.has_value();
    if (!stop) return true;
    // Built only so that describe() can word the reason, code and offset; nothing is converted
    // here.
    picture_conversion conversion;
    conversion.end = ending::stopped;
    conversion.reason = stop->kind() == stop_kind::unknown_code ? stop_reason::unknown_code : stop_reason::cut_short;
    conversion.offset = stop->offset();
    conversion.code = stop->code();
    if (stop->offset() == 0) {
        complain(input_name(path) + " is not an AGI picture: " + describe(conversion) +
                 (is_sci_file(bytes) ? std::string() : ", and it does not start with 81 00 as an SCI picture does"));
        return false;
    }
    complain(input_name(path) + " is not a whole AGI picture: " + describe(conversion) +
             ", where tessik stops; the image shows it as an AGI interpreter draws it, skipping such bytes");
    return true;
}

// Called after the image has been written, which is why the message can speak of what the image
// shows.
void report_draw_error(const std::string& path, const draw_error& error) {
    complain("cannot draw " + input_name(path) + " to its end: " + error.message + " (byte offset " +
             std::to_string(error.offset) + "); the image shows what was drawn before");
}

// Refuses an output that is one of the inputs: writing it would destroy the picture.
bool output_is_an_input(const options& chosen) {
    struct stat out {};
    const std::string& output = chosen.files.back();
    // An output that cannot be examined, usually because it does not exist yet, counts as
    // different from the inputs. ::stat follows symbolic links, so a link to an input is compared
    // as the input itself.
    if (output == standard_stream || ::stat(output.c_str(), &out) != 0) return false;
    for (std::size_t i = 0; i + 1 < chosen.files.size(); ++i) {
        struct stat in {};
        // Standard input has no path, so its descriptor is examined instead: this catches
        // "tessik-render - a.pic < a.pic". Only a regular file counts there, so a pipe or terminal
        // is never taken for the output.
        const bool same = chosen.files[i] == standard_stream
                              ? ::fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode)
                              : ::stat(chosen.files[i].c_str(), &in) == 0;
        if (same && same_file(in, out)) {
            complain("input " + input_name(chosen.files[i]) + " and output " + quoted_name(output) + " are the same file");
            return true;
        }
    }
    return false;
}

// Writes the PNG as a new file put in place once it is whole, so a run that is
// killed or meets a full disk leaves the previous image as it was.
std::optional<std::string> write_png_whole(const std::string& path, const indexed_image& image) {
    output_file out(path);
    if (!out.open()) return std::string(std::strerror(out.error()));
    // fclose closes the descriptor its stream was made from. Giving the stream a duplicate leaves
    // out.fd() open for the output_file, which still has to commit or abandon.
    const int copy = ::dup(out.fd());
    std::FILE* file = copy < 0 ? nullptr : ::fdopen(copy, "wb");
    if (file == nullptr) {
        // Saved before ::close and abandon, either of which may overwrite errno.
        const int error = errno;
        if (copy >= 0) ::close(copy);
        out.abandon();
        return std::string(std::strerror(error));
    }
    auto error = write_png(file, image);
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed fclose.
    // An error already returned by write_png is kept, as it came first.
    if (std::fclose(file) != 0 && !error) error = std::strerror(errno);
    if (error) {
        out.abandon();
        return error;
    }
    // Reached only when the PNG was written and its stream closed without an error. A nonzero
    // result is an errno value.
    if (const int commit_error = out.commit()) return std::string(std::strerror(commit_error));
    return std::nullopt;
}

bool write_image(const std::string& path, const indexed_image& image, int scale) {
    // The reference keeps the scaled image alive until the function returns. At scale 1 the pixels
    // are used as they are.
    const indexed_image& shown = scale == 1 ? image : scaled(image, scale);
    const bool standard = writes_through_standard_output(path.c_str());
    const auto error = standard ? write_png(stdout, shown) : write_png_whole(path, shown);
    if (error) complain("cannot write output " + (standard ? std::string("to standard output") : quoted_name(path)) +
                        ": " + *error);
    return !error;
}

// `all` gives visual and priority next to each other. An AGI picture has no control screen, and
// `control` would fall through to that same pair, so draw_one refuses it beforehand.
indexed_image agi_image(const agi_screens& screens, screen_choice choice) {
    if (choice == screen_choice::visual) return agi_screen_image(screens.visual);
    if (choice == screen_choice::priority) return agi_screen_image(screens.priority);
    const std::array<indexed_image, 2> both = {agi_screen_image(screens.visual), agi_screen_image(screens.priority)};
    return side_by_side(both, gap, gap_colour);
}

// The last return serves `all`, in the order visual, priority, control.
indexed_image sci_image(const sci_screens& screens, screen_choice choice) {
    if (choice == screen_choice::visual) return sci_screen_image(screens.visual);
    if (choice == screen_choice::priority) return sci_screen_image(screens.priority);
    if (choice == screen_choice::control) return sci_screen_image(screens.control);
    const std::array<indexed_image, 3> all = {sci_screen_image(screens.visual), sci_screen_image(screens.priority),
                                              sci_screen_image(screens.control)};
    return side_by_side(all, gap, gap_colour);
}

// A view and a picture differ in the first byte, 80 against 81, so the same bytes never pass both
// this test and is_sci_file.
bool is_sci_view_file(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == sci::view_patch_type && bytes[1] == 0;
}

sci::reading reading_of(sci_interpreter rules) {
    return rules == sci_interpreter::original ? sci::reading::sierra : sci::reading::scummvm;
}

// A view drawn by its interpreter's rules, or nothing after a message.
std::optional<drawn_view> draw_view_file(const std::string& path, const std::vector<std::uint8_t>& bytes, bool sci,
                                         const options& chosen) {
    try {
        // The interpreter and --early affect SCI views only; an AGI view is drawn from its bytes
        // alone.
        return sci ? draw_sci_view(bytes, reading_of(chosen.interpreter), chosen.early) : draw_agi_view(bytes);
    } catch (const agi::view_stop& stop) {
        complain("cannot draw " + input_name(path) + ": " + stop.what() + " at byte " + std::to_string(stop.offset()));
    } catch (const std::runtime_error& error) {
        complain("cannot draw " + input_name(path) + ": " + error.what());
    }
    return std::nullopt;
}

int draw_one_view(const options& chosen, const std::vector<std::uint8_t>& bytes, bool sci) {
    // draw_view_file has already said what went wrong when the result is empty.
    const auto drawn = draw_view_file(chosen.files[0], bytes, sci, chosen);
    if (!drawn) return exit_failed;
    return write_image(chosen.files[1], view_sheet(*drawn, sci ? 1 : 2), chosen.scale) ? exit_drawn : exit_failed;
}

// One line per cel: its share of matching pixels, where it stands.
std::string cel_line(const cel_comparison& cel) {
    std::string line = "loop " + std::to_string(cel.loop) + " cel " + std::to_string(cel.cel) + ": ";
    // Leaves before the remaining fields are read, as there is no SCI cel to judge.
    if (!cel.present) return line + "no SCI cel";
    // A cel with no judged pixels counts as a full match, which also avoids dividing zero by zero.
    // With 45 matching of 50 judged, percentage() gets 0.9.
    line += percentage(cel.judged == 0 ? 1.0 : static_cast<double>(cel.matching) / static_cast<double>(cel.judged)) +
            " of pixels match";
    if (cel.stray != 0) line += ", " + std::to_string(cel.stray) + " drawn outside the AGI cel";
    // The exact place is tested first, so "in a larger rectangle" appears only when the places
    // differ but `holds` is set.
    line += cel.same_place ? ", in place" : cel.holds ? ", in place in a larger rectangle" : ", out of place";
    return line + (cel.alike() ? "" : " (" + cel.difference + ")");
}

// Both views must be drawn before anything is written or printed, so a view that cannot be drawn
// leaves the output alone. The exit status differs from that of compare(): here one differing cel
// gives exit_failed, while pictures may match badly and still give exit_drawn.
int compare_views_files(const options& chosen, const std::vector<std::uint8_t>& agi_bytes,
                        const std::vector<std::uint8_t>& sci_bytes) {
    const auto agi = draw_view_file(chosen.files[0], agi_bytes, false, chosen);
    if (!agi) return exit_failed;
    const auto sci = draw_view_file(chosen.files[1], sci_bytes, true, chosen);
    if (!sci) return exit_failed;
    const std::string& output = chosen.files[2];
    // Chosen before write_image, for the reason given in compare().
    std::FILE* console = names_standard_output(output.c_str()) ? stderr : stdout;
    const char* label = chosen.interpreter == sci_interpreter::original ? "SCI (SIERRA'S INTERPRETER)" : "SCI (SCUMMVM)";
    if (!write_image(output, view_comparison_image(*agi, *sci, label), chosen.scale)) return exit_failed;
    const view_comparison compared = compare_views(*agi, *sci);
    for (const cel_comparison& cel : compared.each) std::fprintf(console, "%s\n", cel_line(cel).c_str());
    std::fprintf(console, "%zu cels, %zu differ\n", compared.cels, compared.differing);
    // The lines may still be buffered, and a failed write would otherwise go unnoticed behind a
    // successful exit status.
    if (std::fflush(console) != 0) {
        complain(std::string("cannot write the figures: ") + std::strerror(errno));
        return exit_failed;
    }
    return compared.differing == 0 ? exit_drawn : exit_failed;
}

int draw_one(const options& chosen) {
    const std::string& input = chosen.files[0];
    const auto bytes = read_picture(input);
    if (!bytes) return exit_failed;
    // A view is recognised by --view or, without --format, by its first bytes. A file starting
    // with 80 00 becomes a sheet without options, but with --format sci and no --view it is
    // treated as a picture. With --view alone, a file that does not start that way is drawn as an
    // AGI view.
    if (chosen.view || (chosen.picture_format == format::detect && is_sci_view_file(*bytes)))
        return draw_one_view(chosen, *bytes,
                             chosen.picture_format == format::sci ||
                                 (chosen.picture_format == format::detect && is_sci_view_file(*bytes)));
    // Can be refused only now, because without --view it takes the file's bytes to know whether
    // the input is a view.
    if (chosen.early) return usage_error("--early goes with views: it places SCI cels as an early SCI0 interpreter does");
    const bool sci = chosen.picture_format == format::sci ||
                     (chosen.picture_format == format::detect && is_sci_file(*bytes));
    if (!sci && chosen.screen == screen_choice::control) {
        complain(input_name(input) + " is an AGI picture, which has no control screen (--format sci if it is SCI)");
        return exit_failed;
    }
    bool stopped = false;
    // SCI bytes skip this test. `stopped` lets the image be written and still turns the exit
    // status into a failure at the end.
    if (!sci && !agi_picture(input, *bytes, stopped)) return exit_failed;
    indexed_image image;
    std::optional<draw_error> error;
    if (sci) {
        auto screens = std::make_unique<sci_screens>();
        // A draw error does not end the run: the screens keep what was drawn up to it, and the
        // image is made from that.
        error = draw_sci_picture(*bytes, *screens, chosen.interpreter);
        image = sci_image(*screens, chosen.screen);
    } else {
        auto screens = std::make_unique<agi_screens>();
        error = draw_agi_picture(*bytes, *screens);
        image = agi_image(*screens, chosen.screen);
    }
    // The image is written before the draw error is reported, so the user gets the partial picture
    // along with exit_failed. If the write fails, that is the error reported.
    if (!write_image(chosen.files[1], image, chosen.scale)) return exit_failed;
    if (error) {
        report_draw_error(input, *error);
        return exit_failed;
    }
    return stopped ? exit_failed : exit_drawn;
}

// Refuses pictures that are not of the formats their places on the command line say,
// before anything is drawn, written or printed.
bool formats_fit(const std::string& agi_path, const std::vector<std::uint8_t>& agi, const std::string& sci_path,
                 const std::vector<std::uint8_t>& sci) {
    const std::string agi_name = input_name(agi_path), sci_name = input_name(sci_path);
    // The order of the tests matters. An SCI file first and none second means swapped files;
    // reaching the next test means both are SCI; reaching the third means neither is. Only an SCI
    // file in second place alone passes.
    if (is_sci_file(agi) && !is_sci_file(sci))
        complain(agi_name + " is an SCI picture and " + sci_name +
                 " is not: the files look swapped (--compare AGIPIC SCIPIC OUT.png)");
    else if (is_sci_file(agi))
        complain(agi_name + " is an SCI picture (it starts with 81 00), not the AGI picture --compare takes first");
    else if (!is_sci_file(sci))
        complain(sci_name + " is not an SCI picture: it does not start with 81 00");
    else
        return true;
    return false;
}

int compare(const options& chosen) {
    // Both inputs are read whole before any decision, since what is being compared depends on the
    // bytes of both.
    const auto agi_bytes = read_picture(chosen.files[0]);
    if (!agi_bytes) return exit_failed;
    const auto sci_bytes = read_picture(chosen.files[1]);
    if (!sci_bytes) return exit_failed;
    // The second file decides that views are compared, as long as the first is not an SCI view
    // too. The first is then drawn as an AGI view, and draw_view_file reports it if that fails.
    if (is_sci_view_file(*sci_bytes) && !is_sci_view_file(*agi_bytes)) {
        if (chosen.mapping == value_mapping::exact)
            return usage_error("--exact does not go with views: it selects a mapping of picture values");
        return compare_views_files(chosen, *agi_bytes, *sci_bytes);
    }
    // Covers two SCI views as well as an SCI view followed by something else. Without it the first
    // file would go on to the picture checks and get a message about pictures.
    if (is_sci_view_file(*agi_bytes)) {
        complain(input_name(chosen.files[0]) + " is an SCI view (it starts with 80 00), not the AGI view --compare takes first");
        return exit_failed;
    }
    if (chosen.early) return usage_error("--early goes with views: it places SCI cels as an early SCI0 interpreter does");
    if (!formats_fit(chosen.files[0], *agi_bytes, chosen.files[1], *sci_bytes)) return exit_failed;
    bool agi_stopped = false;
    // A first file that goes wrong only after offset 0 is still compared, with the failure kept
    // for the exit status.
    if (!agi_picture(chosen.files[0], *agi_bytes, agi_stopped)) return exit_failed;
    auto agi = std::make_unique<agi_screens>();
    auto sci = std::make_unique<sci_screens>();
    // Both pictures are drawn even if the first has an error, so one run can report the errors of
    // both.
    const auto agi_error = draw_agi_picture(*agi_bytes, *agi);
    const auto sci_error = draw_sci_picture(*sci_bytes, *sci, chosen.interpreter);
    const std::string& output = chosen.files[2];
    // The figures are console text: with the image on standard output they go to standard error.
    // Decided before the image is written: a replaced file is no longer the one standard output is.
    std::FILE* console = names_standard_output(output.c_str()) ? stderr : stdout;
    if (!write_image(output, comparison_image(*agi, *sci, chosen.mapping, chosen.interpreter), chosen.scale))
        return exit_failed;
    // Uses the same mapping as the comparison image, so the figures and the marked differences
    // follow one rule.
    const picture_match match = compare_pictures(*agi, *sci, chosen.mapping);
    for (const screen_kind kind : every_screen)
        std::fprintf(console, "%s: %s of pixels match\n", screen_name(kind), percentage(match.of(kind).share()).c_str());
    if (std::fflush(console) != 0) {
        complain(std::string("cannot write the figures: ") + std::strerror(errno));
        return exit_failed;
    }
    // Reported after the figures, which were computed from the partly drawn screens. The shares
    // themselves do not affect the exit status.
    if (agi_error) report_draw_error(chosen.files[0], *agi_error);
    if (sci_error) report_draw_error(chosen.files[1], *sci_error);
    return agi_error || sci_error || agi_stopped ? exit_failed : exit_drawn;
}

}  // namespace

int run_tessik_render(int argc, char** argv) {
    // Read once here for help and version alone, before parse reads it again. That way --help
    // works even next to options that parse would refuse.
    const command_line line = read_command_line(argc, argv, known_options);
    if (line.help || line.version) {
        std::fputs(line.help ? usage
                             : banner(program, "AGI and SCI picture preview",
                                      "Draws AGI and SCI pictures as PNG images and compares a conversion with its "
                                      "AGI picture.")
                                   .c_str(),
                   stdout);
        return finish_standard_output(program, exit_drawn);
    }
    options chosen;
    if (const auto error = parse(argc, argv, chosen)) return usage_error(*error);
    // Has to follow a successful parse, which ensures that `files` has an output at its end and
    // the inputs before it.
    if (output_is_an_input(chosen)) return exit_failed;
    // Tested before an input is opened, so the user is told at once instead of after typing or
    // piping in a picture.
    if (writes_through_standard_output(chosen.files.back().c_str()) && ::isatty(STDOUT_FILENO) == 1) {
        complain("standard output is a terminal, which an image would garble: redirect it (> out.png) or name the "
                 "output file");
        return exit_failed;
    }
    // The figures go to standard error: where it is the image's own stream, they would corrupt it.
    if (chosen.compare && writes_through_standard_output(chosen.files.back().c_str()) &&
        standard_error_joins_standard_output()) {
        complain("standard error goes where the image goes (2>&1?): the figures would be mixed into the image, "
                 "so it is not written");
        return exit_failed;
    }
    return chosen.compare ? compare(chosen) : draw_one(chosen);
}

}  // namespace tessik
