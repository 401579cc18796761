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
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "translate/convert_picture.h"
#include "app/game_table.h"
#include "services/options.h"
#include "services/output_file.h"
#include "base/quoted.h"
#include "games/game.h"
#include "preview/report.h"
#include "streams/codes.h"
#include "translate/exact.h"

namespace tessik {

namespace {

constexpr int exit_converted = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr unsigned most_jobs = 1024;
// The size of an AGI256 bitmap (160 x 168 bytes), which a PICDIR entry may hold instead of a picture.
constexpr std::size_t agi256_bitmap_size = 160 * 168;
constexpr std::size_t least_buffer = 4096;
constexpr auto progress_interval = std::chrono::milliseconds(100);

constexpr char version[] =
    "tessik-game - AGI games to SCI picture patch files\n"
    "Converts every picture of an AGI game into an SCI picture patch file.\n"
    "Version 0.9  07.14.00\n"
    "\n";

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

void complain(const std::string& message) { std::fprintf(stderr, "tessik-game: %s\n", message.c_str()); }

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

std::optional<std::string> parse(int argc, char** argv, options& chosen) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_end || argument.empty() || argument[0] != '-' || argument == "-") {
            chosen.folders.emplace_back(argument);
        } else if (argument == "--") {
            options_end = true;
        } else if (argument == "--help") {
            chosen.help = true;
        } else if (argument == "--version") {
            chosen.version = true;
        } else if (argument == "--exact") {
            chosen.exact = true;
        } else if (argument == "--report") {
            chosen.report = true;
        } else if (is_option(argument, "--pictures")) {
            const auto value = option_value(argc, argv, i, "--pictures");
            if (!value) return "--pictures takes a list such as 1,5,40-49";
            if (auto error = parse_list(*value, chosen)) return error;
        } else if (is_option(argument, "--jobs")) {
            const auto value = option_value(argc, argv, i, "--jobs");
            const auto jobs = value ? whole_number(*value, most_jobs) : std::nullopt;
            if (!jobs || *jobs == 0) return "--jobs takes a whole number from 1 to 1024";
            chosen.jobs = *jobs;
        } else {
            return "unknown option " + quoted_name(argument);
        }
    }
    if (!chosen.help && !chosen.version && chosen.folders.size() != 2) return "expected a game folder and an output folder";
    return std::nullopt;
}

std::string stop_reason(const picture_stop& stop, std::size_t picture_size) {
    std::string reason;
    switch (stop.kind()) {
    case stop_kind::unknown_code: {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", stop.code());
        reason = std::string("unknown picture code ") + code + " at byte " + std::to_string(stop.offset());
        break;
    }
    case stop_kind::cut_short:
        reason = "picture data cut short: it ends at byte " + std::to_string(stop.offset()) + ", inside a command";
        break;
    default:
        reason = stop.what();
        break;
    }
    if (picture_size == agi256_bitmap_size) reason += " (26880 bytes: the size of an AGI256 bitmap, not a picture)";
    return reason;
}

// One picture's conversion in memory: the SCI file, or why there is none.
struct conversion_outcome {
    std::vector<std::uint8_t> sci;
    std::optional<std::string> failure;
    bool too_large = false;  // the SCI file is whole, but larger than an SCI interpreter loads
};

conversion_outcome convert(const std::vector<std::uint8_t>& picture, bool exact) {
    conversion_outcome outcome;
    std::optional<picture_stop> stop;
    if (exact) {
        conversion_result result = convert_exact_in_memory(picture);
        outcome.sci = std::move(result.output);
        stop = result.stop;
    } else {
        // Buffers of about the picture's size: most pictures are far smaller than the default buffers.
        conversion_result result = convert_in_memory(
            picture, std::clamp(picture.size(), least_buffer, pic_reader::default_buffer_size));
        outcome.sci = std::move(result.output);
        stop = result.stop;
    }
    if (stop)
        outcome.failure = stop_reason(*stop, picture.size());
    else if ((outcome.too_large = outcome.sci.size() > sci::largest_loadable_file))
        outcome.failure = "the SCI picture is " + std::to_string(outcome.sci.size()) + " bytes, over the " +
                          std::to_string(sci::largest_loadable_file) + " an SCI interpreter loads";
    return outcome;
}

std::string patch_name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "pic.%03d", number);
    return name;
}

// One picture's way from its entry to its patch file and its row.
struct job {
    const games::game_picture* picture = nullptr;  // none for a number the game lacks
    game_row row;
    std::vector<std::uint8_t> sci;  // kept for the report: the patch file, or one too large to be written
};

struct run_settings {
    std::string out_folder;
    bool exact = false;
    bool keep_sci = false;
};

void run_job(job& work, const run_settings& settings) {
    const games::game_picture& picture = *work.picture;
    if (picture.bad) {
        work.row.status = *picture.bad;
        return;
    }
    work.row.agi_bytes = picture.stream.size();
    conversion_outcome outcome = convert(picture.stream, settings.exact);
    if (outcome.failure) {
        work.row.status = *outcome.failure;
        // The report shows a picture too large to load all the same, marked as not written.
        if (outcome.too_large && settings.keep_sci) work.sci = std::move(outcome.sci);
        return;
    }
    const std::string name = patch_name(picture.number);
    if (const auto error = write_whole_file(settings.out_folder + "/" + name, outcome.sci)) {
        work.row.status = "cannot write " + settings.out_folder + "/" + name + ": " + *error;
        return;
    }
    work.row.sci_bytes = outcome.sci.size();
    work.row.converted = true;
    work.row.status = "converted";
    for (const std::string& note : picture.notes) work.row.status += "; note: " + note;
    if (settings.keep_sci) {
        // The report's figures for the table, measured here on the job's own thread.
        const preview::picture_figures figures = preview::measure_picture(picture.stream, outcome.sci, settings.exact);
        work.row.scummvm = figures.scummvm.match;
        work.row.sierra = figures.original.match;
        work.sci = std::move(outcome.sci);
    }
}

// Runs the jobs on `threads` threads, the largest pictures first so that none
// is left to run alone at the end; a progress line when standard error is a terminal.
void run_jobs(std::vector<job>& jobs, unsigned threads, const run_settings& settings) {
    std::vector<job*> order;
    for (job& work : jobs)
        if (work.picture != nullptr) order.push_back(&work);
    std::stable_sort(order.begin(), order.end(), [](const job* a, const job* b) {
        return a->picture->stream.size() > b->picture->stream.size();
    });
    std::atomic<std::size_t> next{0}, done{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < order.size(); ++done) run_job(*order[i], settings);
    };
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(order.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    if (!::isatty(STDERR_FILENO)) {
        work();
        for (std::thread& t : pool) t.join();
        return;
    }
    std::mutex lock;
    std::condition_variable finished;
    bool all_done = false;
    std::thread progress([&] {
        std::unique_lock<std::mutex> hold(lock);
        do std::fprintf(stderr, "\rtessik-game: %zu of %zu pictures", done.load(), order.size());
        while (!finished.wait_for(hold, progress_interval, [&] { return all_done; }));
        std::fputs("\r\033[K", stderr);
    });
    work();
    for (std::thread& t : pool) t.join();
    {
        const std::lock_guard<std::mutex> hold(lock);
        all_done = true;
    }
    finished.notify_one();
    progress.join();
}

// The jobs, one per picture read and one per number named in LIST that the game lacks, in number order.
std::vector<job> make_jobs(const std::vector<games::game_picture>& pictures, const options& chosen) {
    std::vector<job> jobs;
    for (const games::game_picture& picture : pictures) {
        job& work = jobs.emplace_back();
        work.picture = &picture;
        work.row.number = picture.number;
    }
    for (const int number : chosen.singles) {
        const auto has = [&](const job& j) { return j.row.number == number; };
        if (std::any_of(jobs.begin(), jobs.end(), has)) continue;
        job& work = jobs.emplace_back();
        work.row.number = number;
        work.row.status = "no picture " + std::to_string(number) + " in the game's directory";
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const job& a, const job& b) { return a.row.number < b.row.number; });
    return jobs;
}

// The cores this process may run on (all of the machine's, unless it was given fewer).
unsigned usable_cores() {
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
    return std::max(1u, std::thread::hardware_concurrency());
}

bool same_folder(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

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

std::optional<std::string> write_game_report(const options& chosen, const std::vector<job>& jobs) {
    std::vector<preview::report_picture> pictures;
    for (const job& work : jobs) {
        preview::report_picture& picture = pictures.emplace_back();
        picture.number = work.row.number;
        if (work.picture != nullptr) picture.agi = work.picture->stream;
        picture.sci = work.sci;
        picture.converted = work.row.converted;
        picture.status = work.row.status;
    }
    preview::report_options report;
    report.game = game_name(chosen.folders[0]);
    report.exact = chosen.exact;
    report.jobs = static_cast<int>(chosen.jobs != 0 ? chosen.jobs : usable_cores());
    return preview::write_report(chosen.folders[1] + "/report", report, pictures);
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
            std::fputs(version, stdout);
        }
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exit_converted;
        complain(std::string("cannot write to standard output: ") + std::strerror(errno));
        return exit_failed;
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
    std::vector<job> jobs = make_jobs(reading.pictures, chosen);
    if (jobs.empty()) {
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
    run_jobs(jobs, chosen.jobs != 0 ? chosen.jobs : usable_cores(), {out_folder, chosen.exact, chosen.report});

    std::vector<game_row> rows;
    for (const job& work : jobs) rows.push_back(work.row);
    print_game_table(stdout, rows);
    bool all_converted = std::all_of(rows.begin(), rows.end(), [](const game_row& row) { return row.converted; });
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain(std::string("cannot write the table: ") + std::strerror(errno));
        all_converted = false;
    }
    if (chosen.report) {
        if (const auto error = write_game_report(chosen, jobs)) {
            complain("cannot write the report in " + quoted_name(out_folder + "/report") + ": " + *error);
            all_converted = false;
        }
    }
    return all_converted ? exit_converted : exit_failed;
}

}  // namespace tessik
