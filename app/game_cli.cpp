#include "app/game_cli.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "app/game_table.h"
#include "services/command_line.h"
#include "services/output_file.h"
#include "services/program.h"
#include "base/quoted.h"
#include "base/parallel.h"
#include "games/convert_game.h"
#include "preview/report.h"

namespace tessik {

namespace {

constexpr char program[] = "tessik-game";
constexpr unsigned most_jobs = 1024;
constexpr auto progress_interval = std::chrono::milliseconds(100);


constexpr char usage[] =
    "Usage: tessik-game [--literal] [--pictures LIST] [--report] [--jobs N] GAME_FOLDER OUT_FOLDER\n";
constexpr char help[] =
    "Converts every picture of an AGI v2 or v3 game (or those of LIST, such as 1,5,40-49)\n"
    "into SCI picture patch files OUT_FOLDER/pic.NNN, and prints a table of the pictures.\n"
    "Each patch file is the exact conversion, as tessik --exact writes it: it draws the\n"
    "AGI picture pixel for pixel.\n"
    "  --literal   the literal translation instead, as tessik writes it by default\n"
    "  --exact     the exact conversion (the default)\n"
    "  --report    also write OUT_FOLDER/report/index.html, to look at every picture\n"
    "  --jobs N    convert N pictures at a time (default: one per core)\n"
    "  --help      this text; --version: the program's name and version\n"
    "Exit status: 0 every picture converted, 1 some did not, 2 a command line it cannot use.\n";

// How the table's heading and the report name each mode.
constexpr const char* exact_name = "exact conversion";
constexpr const char* literal_name = "literal translation";

struct options {
    bool exact = true;
    bool literal_given = false, exact_given = false;
    bool report = false;
    bool chosen = false;                                   // --pictures was given
    std::array<bool, games::picture_count> wanted{};       // the pictures of --pictures
    std::vector<int> singles;                              // the numbers it names one by one
    unsigned jobs = 0;                                     // 0: one per core
    std::vector<std::string> folders;
    bool help = false;
    bool version = false;
};

void complain(const std::string& message) { tessik::complain(program, message); }

int usage_error(const std::string& message) {
    complain(message);
    std::fputs(usage, stderr);
    return exit_usage;
}

// A decimal number of up to `largest`, nothing else.
std::optional<unsigned> whole_number(std::string_view text, unsigned largest) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > largest) return std::nullopt;
    return value;
}

// "1,5,40-49": numbers and ranges of picture numbers, separated by commas.
std::optional<std::string> parse_list(std::string_view list, options& chosen) {
    constexpr unsigned largest = games::picture_count - 1;
    chosen.chosen = true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view item = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::size_t dash = item.find('-');
        const auto first = whole_number(item.substr(0, dash), largest);
        const auto last = dash == std::string_view::npos ? first : whole_number(item.substr(dash + 1), largest);
        if (!first || !last || *last < *first)
            return "--pictures takes picture numbers (0 to 255) and ranges such as 1,5,40-49, not " +
                   quoted_name(item);
        for (unsigned n = *first; n <= *last; ++n) chosen.wanted[n] = true;
        if (dash == std::string_view::npos) chosen.singles.push_back(static_cast<int>(*first));
        if (comma == std::string_view::npos) return std::nullopt;
        start = comma + 1;
    }
}

constexpr option_spec known_options[] = {
    {"--exact"}, {"--literal"}, {"--report"}, {"--pictures", true}, {"--jobs", true}};

std::optional<std::string> parse(int argc, char** argv, options& chosen) {
    const command_line line = read_command_line(argc, argv, known_options);
    for (const command_line::option& option : line.options) {
        const std::string_view name = option.known != nullptr ? option.known->name : std::string_view();
        if (name == "--exact") {
            chosen.exact_given = true;
        } else if (name == "--literal") {
            chosen.literal_given = true;
            chosen.exact = false;
        } else if (name == "--report") {
            chosen.report = true;
        } else if (name == "--pictures") {
            if (!option.value) return "--pictures takes a list such as 1,5,40-49";
            if (auto error = parse_list(*option.value, chosen)) return error;
        } else if (name == "--jobs") {
            const auto jobs = option.value ? whole_number(*option.value, most_jobs) : std::nullopt;
            if (!jobs || *jobs == 0) return "--jobs takes a whole number from 1 to 1024";
            chosen.jobs = *jobs;
        } else {
            return "unknown option " + quoted_name(option.argument);
        }
    }
    chosen.help = line.help;
    chosen.version = line.version;
    chosen.folders = line.operands;
    if (chosen.help || chosen.version) return std::nullopt;
    if (line.option_after_operands) return option_after_operands_message(*line.option_after_operands);
    if (chosen.exact_given && chosen.literal_given) return "--exact and --literal do not go together: choose one";
    if (chosen.folders.size() != 2) return "expected a game folder and an output folder";
    return std::nullopt;
}

// What a run keeps of each picture for the report and the table's figures, as it goes.
struct picture_report {
    std::unique_ptr<preview::report_builder> builder;  // none without --report, or when it could not start
    std::optional<std::string> error;
    std::array<std::optional<preview::picture_figures>, games::picture_count> figures;

    // Adds a picture to the report; its SCI file is the report's from then on, and let go once drawn.
    void add(games::batch_picture& row) {
        if (!builder) return;
        preview::report_picture picture;
        picture.number = row.number;
        if (row.picture != nullptr) picture.agi = row.picture->stream;
        picture.sci = std::move(row.conversion.sci);
        picture.converted = row.converted;
        picture.status = row.status;
        figures[static_cast<std::size_t>(row.number)] = builder->add(picture);
    }
};

// What a row that did not convert says beyond its reason: after the literal translation, that the
// exact one may fit where it came out too large; and a patch file of an earlier run left in place.
void add_notes(games::batch_picture& row, const options& chosen) {
    if (row.converted) return;
    if (!chosen.exact && row.conversion.end == ending::too_large)
        row.status += "; the exact conversion (tessik-game without --literal) may give a smaller one";
    const std::string patch = chosen.folders[1] + "/" + games::patch_name(row.number);
    std::error_code error;
    if (std::filesystem::is_regular_file(patch, error))
        row.status += "; " + patch + " from an earlier run is left in place";
}

// Converts the game's pictures, each patch file written on its converting thread, and
// each picture added to the report there, its SCI file let go once it is drawn; a
// progress line when standard error is a terminal.
std::vector<games::batch_picture> convert_pictures(const std::vector<games::game_picture>& pictures,
                                                   const options& chosen, picture_report& report) {
    const std::string& out_folder = chosen.folders[1];
    std::atomic<std::size_t> done{0};
    games::batch_options batch;
    batch.how = chosen.exact ? mode::exact : mode::literal;
    batch.jobs = chosen.jobs;
    batch.named = chosen.singles;
    batch.done = &done;
    batch.watch = [&](games::batch_picture& row) {
        add_notes(row, chosen);
        report.add(row);
    };
    const auto write_patch = [&](const games::batch_picture& row) -> std::optional<std::string> {
        const std::string path = out_folder + "/" + games::patch_name(row.number);
        if (const auto error = write_whole_file(path, row.conversion.sci)) return "cannot write " + path + ": " + *error;
        return std::nullopt;
    };
    const auto convert_all = [&] {
        std::vector<games::batch_picture> rows = games::convert_game(pictures, batch, write_patch);
        for (games::batch_picture& row : rows)
            if (row.picture == nullptr) {  // a number of LIST the game lacks: no conversion watched it
                add_notes(row, chosen);
                report.add(row);
            }
        return rows;
    };
    if (!::isatty(STDERR_FILENO)) return convert_all();
    const std::size_t total = pictures.size();
    std::mutex lock;
    std::condition_variable finished;
    bool all_done = false;
    std::thread progress([&] {
        std::unique_lock<std::mutex> hold(lock);
        do std::fprintf(stderr, "\rtessik-game: %zu of %zu pictures", done.load(), total);
        while (!finished.wait_for(hold, progress_interval, [&] { return all_done; }));
        std::fputs("\r\033[K", stderr);
    });
    std::vector<games::batch_picture> rows = convert_all();
    {
        const std::lock_guard<std::mutex> hold(lock);
        all_done = true;
    }
    finished.notify_one();
    progress.join();
    return rows;
}

bool same_folder(const std::string& a, const std::string& b) { return same_file(a.c_str(), b.c_str()); }

// The folder a path names: symbolic links and ".." resolved as far as it exists, the rest as written.
std::filesystem::path resolved(const std::string& path) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) return std::filesystem::path(path).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    return folder;
}

std::string game_folder_refused(const std::string& what, const std::string& folder) {
    return "the " + what + " " + quoted_name(folder) + " is the game folder, which is never written";
}

// Why the run would write into the game folder: OUT_FOLDER, or with --report its
// report or images folder, is the game folder. Checked before anything is created,
// so that a path such as GAME/new/.. cannot make a folder in the game folder and
// then name the game folder itself.
std::optional<std::string> writes_game_folder(const options& chosen) {
    const std::string& game = chosen.folders[0];
    const std::string& out = chosen.folders[1];
    std::error_code error;
    if (!std::filesystem::is_directory(game, error)) return std::nullopt;  // no game folder: the reading says so
    std::vector<std::pair<const char*, std::string>> written = {{"output folder", out}};
    if (chosen.report) written.insert(written.end(), {{"report folder", out + "/report"}, {"report folder", out + "/report/images"}});
    for (const auto& [what, folder] : written)
        if (same_folder(game, folder) || resolved(game) == resolved(folder)) return game_folder_refused(what, folder);
    return std::nullopt;
}

std::optional<std::string> make_folder(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::is_symlink(folder, error) && !std::filesystem::exists(folder, error))
        return "output " + quoted_name(folder) + " is a symbolic link to " +
               quoted_name(std::filesystem::read_symlink(folder, error).string()) + ", which does not exist";
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        return "output " + quoted_name(folder) + " is not a folder";
    std::filesystem::create_directories(folder, error);
    if (error) return "cannot create output folder " + quoted_name(folder) + ": " + error.message();
    if (!std::filesystem::is_directory(folder, error)) return "output " + quoted_name(folder) + " is not a folder";
    return std::nullopt;
}

std::string report_folder(const options& chosen) { return chosen.folders[1] + "/report"; }

std::string game_name(const std::string& folder) {
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    std::error_code error;
    if (path.filename().empty() || path.filename() == "." || path.filename() == "..")
        path = std::filesystem::weakly_canonical(path, error);
    return path.filename().string();
}

// An argument as a shell reads it back: as it is when it holds nothing a shell would
// take otherwise, else quoted.
std::string shell_word(std::string_view argument) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-./,:=+@%").find(c) != std::string_view::npos;
    };
    return !argument.empty() && std::all_of(argument.begin(), argument.end(), plain) ? std::string(argument)
                                                                                   : quoted_name(argument);
}

// The command line, each argument as a shell reads it back; without `left_out`, if given.
std::string command_text(int argc, char** argv, std::string_view left_out = {}) {
    std::string text;
    bool options_ended = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!options_ended && !left_out.empty() && argument == left_out) continue;
        options_ended = options_ended || argument == "--";
        if (!text.empty()) text += ' ';
        text += shell_word(argument);
    }
    return text;
}

// Starts the report in OUT_FOLDER/report: the run's facts for its top, and its new folder.
void start_report(const options& chosen, int argc, char** argv, picture_report& report) {
    if (!chosen.report) return;
    preview::report_options facts;
    facts.game = game_name(chosen.folders[0]);
    facts.exact = chosen.exact;
    facts.version = program_version;
    facts.command_line = command_text(argc, argv);
    facts.patch_folder = chosen.folders[1];
    if (!chosen.exact) facts.exact_command = command_text(argc, argv, "--literal");
    report.builder = std::make_unique<preview::report_builder>(report_folder(chosen), facts, write_report_file);
    if ((report.error = report.builder->start())) report.builder.reset();
}

}  // namespace

int run_tessik_game(int argc, char** argv) {
    options chosen;
    if (const auto error = parse(argc, argv, chosen)) return usage_error(*error);
    if (chosen.help || chosen.version) {
        if (chosen.help) {
            std::fputs(usage, stdout);
            std::fputs(help, stdout);
        } else {
            std::fputs(banner(program, "AGI games to SCI picture patch files",
                              "Converts every picture of an AGI game into an SCI picture patch file.")
                           .c_str(),
                       stdout);
        }
        return finish_standard_output(program, exit_converted);
    }
    const std::string& game_folder = chosen.folders[0];
    const std::string& out_folder = chosen.folders[1];
    if (const auto refused = writes_game_folder(chosen)) return usage_error(*refused);
    const games::found_game game = games::find_game(game_folder);
    if (!game.files) {
        complain(game.error);
        return exit_failed;
    }
    const games::game_reading reading = games::read_pictures(*game.files, chosen.chosen ? &chosen.wanted : nullptr);
    if (!reading.ok()) {
        complain(reading.error);
        return exit_failed;
    }
    if (reading.pictures.empty() && chosen.singles.empty()) {
        complain(chosen.chosen ? "no picture of the list is in the game's directory"
                               : "the game's directory names no pictures");
        return exit_failed;
    }
    if (const auto error = make_folder(out_folder)) {
        complain(*error);
        return exit_failed;
    }
    if (same_folder(game_folder, out_folder))  // once more, now that the folder exists
        return usage_error(game_folder_refused("output folder", out_folder));
    picture_report report;
    start_report(chosen, argc, argv, report);
    const std::vector<games::batch_picture> batch = convert_pictures(reading.pictures, chosen, report);

    std::vector<game_row> rows;
    for (const games::batch_picture& picture : batch) {
        game_row& row = rows.emplace_back();
        row = {picture.number, picture.agi_bytes, picture.sci_bytes, picture.converted, picture.status, {}, {}};
        // The report's figures of each patch file fill the table's match columns.
        if (const auto& figures = report.figures[static_cast<std::size_t>(picture.number)]; figures && picture.converted) {
            row.scummvm = figures->scummvm.match;
            row.sierra = figures->original.match;
        }
    }
    // The report first, whatever becomes of the table's reader.
    if (report.builder) report.error = report.builder->finish();
    print_game_table(stdout, rows, chosen.exact ? exact_name : literal_name);
    const long failed = std::count_if(rows.begin(), rows.end(), [](const game_row& row) { return !row.converted; });
    bool all_converted = failed == 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain(std::string("cannot write the table: ") + std::strerror(errno));
        all_converted = false;
    }
    if (failed > 0)
        complain(std::to_string(failed) + " of " + std::to_string(rows.size()) +
                 (rows.size() == 1 ? " picture" : " pictures") + " did not convert; the table gives each reason");
    if (report.error) {
        complain("cannot write the report in " + quoted_name(report_folder(chosen)) + ": " + *report.error);
        all_converted = false;
    } else if (chosen.report) {
        complain("the report is in " + quoted_name(report_folder(chosen) + "/index.html"));
    }
    return all_converted ? exit_converted : exit_failed;
}

}  // namespace tessik
