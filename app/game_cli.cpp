#include "app/game_cli.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
    "Usage: tessik-game [--exact] [--pictures LIST] [--report] [--jobs N] GAME_FOLDER OUT_FOLDER\n";
constexpr char help[] =
    "Converts every picture of an AGI v2 or v3 game (or those of LIST, such as 1,5,40-49)\n"
    "into SCI picture patch files OUT_FOLDER/pic.NNN, and prints a table of the pictures.\n"
    "  --exact     the exact conversion (as tessik --exact)\n"
    "  --report    also write OUT_FOLDER/report/index.html, to look at every picture\n"
    "  --jobs N    convert N pictures at a time (default: one per core)\n"
    "  --help      this text; --version: the program's name and version\n"
    "Exit status: 0 every picture converted, 1 some did not, 2 a command line it cannot use.\n";

struct options {
    bool exact = false;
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

constexpr option_spec known_options[] = {{"--exact"}, {"--report"}, {"--pictures", true}, {"--jobs", true}};

std::optional<std::string> parse(int argc, char** argv, options& chosen) {
    const command_line line = read_command_line(argc, argv, known_options);
    for (const command_line::option& option : line.options) {
        const std::string_view name = option.known != nullptr ? option.known->name : std::string_view();
        if (name == "--exact") {
            chosen.exact = true;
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
    if (chosen.folders.size() != 2) return "expected a game folder and an output folder";
    return std::nullopt;
}

// Converts the game's pictures, each patch file written on its converting
// thread; a progress line when standard error is a terminal.
std::vector<games::batch_picture> convert_pictures(const std::vector<games::game_picture>& pictures,
                                                   const options& chosen) {
    const std::string& out_folder = chosen.folders[1];
    std::atomic<std::size_t> done{0};
    games::batch_options batch;
    batch.how = chosen.exact ? mode::exact : mode::literal;
    batch.jobs = chosen.jobs;
    batch.named = chosen.singles;
    batch.keep_sci = chosen.report;
    batch.done = &done;
    const auto write_patch = [&](const games::batch_picture& row) -> std::optional<std::string> {
        const std::string path = out_folder + "/" + games::patch_name(row.number);
        if (const auto error = write_whole_file(path, row.conversion.sci)) return "cannot write " + path + ": " + *error;
        return std::nullopt;
    };
    if (!::isatty(STDERR_FILENO)) return games::convert_game(pictures, batch, write_patch);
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
    std::vector<games::batch_picture> rows = games::convert_game(pictures, batch, write_patch);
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

std::string game_name(const std::string& folder) {
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    std::error_code error;
    if (path.filename().empty() || path.filename() == "." || path.filename() == "..")
        path = std::filesystem::weakly_canonical(path, error);
    return path.filename().string();
}

// Writes the report; the figures it measures of each picture fill the
// converted pictures' rows of the table.
std::optional<std::string> write_game_report(const options& chosen, std::vector<games::batch_picture>& batch,
                                             std::vector<game_row>& rows) {
    std::vector<preview::report_picture> pictures;
    for (games::batch_picture& converted : batch) {
        preview::report_picture& picture = pictures.emplace_back();
        picture.number = converted.number;
        if (converted.picture != nullptr) picture.agi = converted.picture->stream;
        picture.sci = std::move(converted.conversion.sci);
        picture.converted = converted.converted;
        picture.status = converted.status;
    }
    preview::report_options report;
    report.game = game_name(chosen.folders[0]);
    report.exact = chosen.exact;
    report.jobs = static_cast<int>(chosen.jobs != 0 ? chosen.jobs : usable_cores());
    std::vector<preview::picture_figures> figures;
    auto error = preview::write_report(chosen.folders[1] + "/report", report, pictures, write_report_file, &figures);
    for (std::size_t i = 0; i < rows.size() && i < figures.size(); ++i)
        if (rows[i].converted) {
            rows[i].scummvm = figures[i].scummvm.match;
            rows[i].sierra = figures[i].original.match;
        }
    return error;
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
    std::vector<games::batch_picture> batch = convert_pictures(reading.pictures, chosen);

    std::vector<game_row> rows;
    for (const games::batch_picture& picture : batch)
        rows.push_back({picture.number, picture.agi_bytes, picture.sci_bytes, picture.converted, picture.status, {}, {}});
    // The report first: it measures the figures the table shows, and it is
    // written whatever becomes of the table's reader.
    const std::optional<std::string> report_error = chosen.report ? write_game_report(chosen, batch, rows) : std::nullopt;
    print_game_table(stdout, rows);
    bool all_converted = std::all_of(rows.begin(), rows.end(), [](const game_row& row) { return row.converted; });
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain(std::string("cannot write the table: ") + std::strerror(errno));
        all_converted = false;
    }
    if (report_error) {
        complain("cannot write the report in " + quoted_name(out_folder + "/report") + ": " + *report_error);
        all_converted = false;
    }
    return all_converted ? exit_converted : exit_failed;
}

}  // namespace tessik
