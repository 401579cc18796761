#include "app/render_cli.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "preview/compare.h"
#include "preview/png_image.h"
#include "streams/codes.h"

namespace tessik {

namespace {

using namespace draw;
using namespace preview;

constexpr int exit_drawn = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr int largest_scale = 8;
// Far above any picture (their offsets are 16 bits), low enough to refuse a wrong file quickly.
constexpr std::uintmax_t largest_picture = 1 << 20;
constexpr int gap = 4;
constexpr std::uint8_t gap_colour = 8;

constexpr char usage[] =
    "Usage: tessik-render [--screen visual|priority|control|all] [--scale N] [--format agi|sci] PICTURE OUT.png\n"
    "       tessik-render [--scale N] --compare AGIPIC SCIPIC OUT.png\n"
    "Draws an AGI or SCI picture (SCI when it starts with the bytes 81 00) as a PNG image;\n"
    "--compare draws an AGI picture, an SCI picture and where they differ, and prints\n"
    "the share of matching pixels of each screen.\n";

enum class format { detect, agi, sci };
enum class screen_choice { visual, priority, control, all };

struct options {
    screen_choice screen = screen_choice::visual;
    int scale = 1;
    format picture_format = format::detect;
    bool compare = false;
    std::vector<std::string> files;
};

void complain(const std::string& message) { std::fprintf(stderr, "tessik-render: %s\n", message.c_str()); }

int usage_error(const std::string& message) {
    complain(message);
    std::fputs(usage, stderr);
    return exit_usage;
}

// The option's value, from "--name=value" or the next argument.
std::optional<std::string> option_value(int argc, char** argv, int& i, std::string_view name) {
    const std::string_view argument = argv[i];
    if (argument.size() > name.size() && argument.substr(0, name.size()) == name && argument[name.size()] == '=')
        return std::string(argument.substr(name.size() + 1));
    if (argument != name || i + 1 == argc) return std::nullopt;
    return std::string(argv[++i]);
}

bool starts_with_option(std::string_view argument, std::string_view name) {
    return argument == name || (argument.size() > name.size() && argument.substr(0, name.size()) == name &&
                                argument[name.size()] == '=');
}

// Reads the command line; an error message when it is not usable.
std::optional<std::string> parse(int argc, char** argv, options& chosen) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_end || argument.empty() || argument[0] != '-' || argument == "-") {
            chosen.files.emplace_back(argument);
        } else if (argument == "--") {
            options_end = true;
        } else if (argument == "--compare") {
            chosen.compare = true;
        } else if (starts_with_option(argument, "--screen")) {
            const auto value = option_value(argc, argv, i, "--screen");
            if (value == "visual") chosen.screen = screen_choice::visual;
            else if (value == "priority") chosen.screen = screen_choice::priority;
            else if (value == "control") chosen.screen = screen_choice::control;
            else if (value == "all") chosen.screen = screen_choice::all;
            else return "--screen takes visual, priority, control or all";
        } else if (starts_with_option(argument, "--scale")) {
            const auto value = option_value(argc, argv, i, "--scale");
            if (!value || value->size() != 1 || (*value)[0] < '1' || (*value)[0] > '0' + largest_scale)
                return "--scale takes a whole number from 1 to 8";
            chosen.scale = (*value)[0] - '0';
        } else if (starts_with_option(argument, "--format")) {
            const auto value = option_value(argc, argv, i, "--format");
            if (value == "agi") chosen.picture_format = format::agi;
            else if (value == "sci") chosen.picture_format = format::sci;
            else return "--format takes agi or sci";
        } else {
            return "unknown option '" + std::string(argument) + "'";
        }
    }
    const std::size_t wanted = chosen.compare ? 3 : 2;
    if (chosen.files.size() != wanted)
        return chosen.compare ? "--compare takes an AGI picture, an SCI picture and an output image"
                              : "expected a picture and an output image";
    return std::nullopt;
}

// The whole file, or nothing after a message.
std::optional<std::vector<std::uint8_t>> read_picture(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        complain("cannot open input '" + path + "': " + std::strerror(errno));
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        complain("cannot read input '" + path + "': " + std::strerror(EISDIR));
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        complain("cannot open input '" + path + "': " + std::strerror(errno));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    char block[64 * 1024];
    while (file.read(block, sizeof block) || file.gcount() > 0) {
        bytes.insert(bytes.end(), block, block + file.gcount());
        if (bytes.size() > largest_picture) {
            complain("input '" + path + "' is too large for a picture (over 1 MB)");
            return std::nullopt;
        }
    }
    if (file.bad()) {
        complain("cannot read input '" + path + "': " + std::strerror(errno));
        return std::nullopt;
    }
    return bytes;
}

bool is_sci_file(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == sci::header[0] && bytes[1] == sci::header[1];
}

void report_draw_error(const std::string& path, const draw_error& error) {
    complain("cannot draw '" + path + "' to its end: " + error.message + " (byte offset " +
             std::to_string(error.offset) + "); the image shows what was drawn before");
}

// Refuses an output that is one of the inputs: writing it would destroy the picture.
bool output_is_an_input(const options& chosen) {
    struct stat out {};
    if (::stat(chosen.files.back().c_str(), &out) != 0) return false;
    for (std::size_t i = 0; i + 1 < chosen.files.size(); ++i) {
        struct stat in {};
        if (::stat(chosen.files[i].c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            complain("input '" + chosen.files[i] + "' and output '" + chosen.files.back() + "' are the same file");
            return true;
        }
    }
    return false;
}

bool write_image(const std::string& path, const indexed_image& image, int scale) {
    const auto error = write_png(path, scale == 1 ? image : scaled(image, scale));
    if (error) complain("cannot write output '" + path + "': " + *error);
    return !error;
}

indexed_image agi_image(const agi_screens& screens, screen_choice choice) {
    if (choice == screen_choice::visual) return agi_screen_image(screens.visual);
    if (choice == screen_choice::priority) return agi_screen_image(screens.priority);
    const std::array<indexed_image, 2> both = {agi_screen_image(screens.visual), agi_screen_image(screens.priority)};
    return side_by_side(both, gap, gap_colour);
}

indexed_image sci_image(const sci_screens& screens, screen_choice choice) {
    if (choice == screen_choice::visual) return sci_screen_image(screens.visual);
    if (choice == screen_choice::priority) return sci_screen_image(screens.priority);
    if (choice == screen_choice::control) return sci_screen_image(screens.control);
    const std::array<indexed_image, 3> all = {sci_screen_image(screens.visual), sci_screen_image(screens.priority),
                                              sci_screen_image(screens.control)};
    return side_by_side(all, gap, gap_colour);
}

int draw_one(const options& chosen) {
    const std::string& input = chosen.files[0];
    const auto bytes = read_picture(input);
    if (!bytes) return exit_failed;
    const bool sci = chosen.picture_format == format::sci ||
                     (chosen.picture_format == format::detect && is_sci_file(*bytes));
    if (!sci && chosen.screen == screen_choice::control) {
        complain("'" + input + "' is an AGI picture, which has no control screen (--format sci if it is SCI)");
        return exit_failed;
    }
    indexed_image image;
    std::optional<draw_error> error;
    if (sci) {
        auto screens = std::make_unique<sci_screens>();
        error = draw_sci_picture(*bytes, *screens);
        image = sci_image(*screens, chosen.screen);
    } else {
        auto screens = std::make_unique<agi_screens>();
        error = draw_agi_picture(*bytes, *screens);
        image = agi_image(*screens, chosen.screen);
    }
    if (!write_image(chosen.files[1], image, chosen.scale)) return exit_failed;
    if (error) {
        report_draw_error(input, *error);
        return exit_failed;
    }
    return exit_drawn;
}

// "97.31%", rounded down so that a picture with one differing pixel never shows 100.00%.
std::string percentage(const screen_match& match) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f%%", std::floor(match.share() * 10000.0) / 100.0);
    return text;
}

int compare(const options& chosen) {
    const auto agi_bytes = read_picture(chosen.files[0]);
    if (!agi_bytes) return exit_failed;
    const auto sci_bytes = read_picture(chosen.files[1]);
    if (!sci_bytes) return exit_failed;
    auto agi = std::make_unique<agi_screens>();
    auto sci = std::make_unique<sci_screens>();
    const auto agi_error = draw_agi_picture(*agi_bytes, *agi);
    const auto sci_error = draw_sci_picture(*sci_bytes, *sci);
    if (!write_image(chosen.files[2], comparison_image(*agi, *sci), chosen.scale)) return exit_failed;
    const picture_match match = compare_pictures(*agi, *sci);
    std::printf("visual: %s of pixels match\n", percentage(match.visual).c_str());
    std::printf("priority: %s of pixels match\n", percentage(match.priority).c_str());
    std::printf("control: %s of pixels match\n", percentage(match.control).c_str());
    std::fflush(stdout);
    if (agi_error) report_draw_error(chosen.files[0], *agi_error);
    if (sci_error) report_draw_error(chosen.files[1], *sci_error);
    return agi_error || sci_error ? exit_failed : exit_drawn;
}

}  // namespace

int run_tessik_render(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return exit_drawn;
        }
    options chosen;
    if (const auto error = parse(argc, argv, chosen)) return usage_error(*error);
    if (output_is_an_input(chosen)) return exit_failed;
    return chosen.compare ? compare(chosen) : draw_one(chosen);
}

}  // namespace tessik
