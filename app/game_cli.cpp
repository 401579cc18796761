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
    "Usage: tessik-game [--literal] [--early] [--pictures LIST] [--views LIST] [--report] [--jobs N] "
    "GAME_FOLDER OUT_FOLDER\n";
constexpr char help[] =
    "Converts every picture and view of an AGI v2 or v3 game into SCI patch files\n"
    "OUT_FOLDER/pic.NNN and OUT_FOLDER/view.NNN, writes the views' descriptions (their\n"
    "inventory texts) to OUT_FOLDER/descriptions.txt, and prints a table of the pictures,\n"
    "then one of the views. Given either list (such as 1,5,40-49), only what is listed converts.\n"
    "Each picture's patch file is the exact conversion, as tessik --exact writes it: it draws\n"
    "the AGI picture pixel for pixel. Each view's draws every cel's pixels in the AGI cel's place.\n"
    "  --literal       the literal translation of the pictures instead, as tessik writes it by default\n"
    "  --exact         the exact conversion of the pictures (the default)\n"
    "  --early         views for an early SCI0 game (as tessik-view --early)\n"
    "  --pictures LIST convert only the pictures of LIST (and the views of --views, if given)\n"
    "  --views LIST    convert only the views of LIST (and the pictures of --pictures, if given)\n"
    "  --report        also write OUT_FOLDER/report/index.html, to look at every picture and view\n"
    "  --jobs N        convert N pictures or views at a time (default: one per core)\n"
    "  --help          this text; --version: the program's name and version\n"
    "Exit status: 0 every picture and view converted, 1 some did not, 2 a command line it\n"
    "cannot use.\n";

// How the tables' headings and the report name each mode.
constexpr const char* exact_name = "exact conversion";
constexpr const char* literal_name = "literal translation";
constexpr const char* late_views_name = "late SCI0 placement";
constexpr const char* early_views_name = "early SCI0 placement";

// The entries of one kind a run converts.
struct chosen_entries {
    bool chosen = false;                              // --pictures (--views) was given
    std::array<bool, games::picture_count> wanted{};  // the entries of the list
    std::vector<int> singles;                         // the numbers it names one by one
};

struct options {
    bool exact = true;
    bool literal_given = false, exact_given = false;
    bool early = false;
    bool report = false;
    chosen_entries pictures, views;
    unsigned jobs = 0;                                     // 0: one per core
    std::vector<std::string> folders;
    bool help = false;
    bool version = false;
};

void complain(const std::string& message) { tessik::complain(program, message); }

// For refusals that a different command line would cure, hence the usage line after the message.
// Failures met during the work go through complain alone and end with status 1.
int usage_error(const std::string& message) {
    complain(message);
    std::fputs(usage, stderr);
    return exit_usage;
}

// A decimal number of up to `largest`, nothing else.
std::optional<unsigned> whole_number(std::string_view text, unsigned largest) {
    // Nine digits at most keep the sum within 32 bits: 999999999 fits, while a longer number could
    // wrap round and slip under `largest`. Leading zeros pass, so "007" is 7.
    if (text.empty() || text.size() > 9) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > largest) return std::nullopt;
    return value;
}

// "1,5,40-49": numbers and ranges of picture (or view) numbers, separated by commas.
std::optional<std::string> parse_list(std::string_view option, std::string_view list, chosen_entries& chosen) {
    constexpr unsigned largest = games::picture_count - 1;
    const std::string kind = option == "--views" ? "view" : "picture";
    chosen.chosen = true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view item = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const std::size_t dash = item.find('-');
        const auto first = whole_number(item.substr(0, dash), largest);
        const auto last = dash == std::string_view::npos ? first : whole_number(item.substr(dash + 1), largest);
        if (!first || !last || *last < *first)
            return std::string(option) + " takes " + kind + " numbers (0 to 255) and ranges such as 1,5,40-49, not " +
                   quoted_name(item);
        for (unsigned n = *first; n <= *last; ++n) chosen.wanted[n] = true;
        if (dash == std::string_view::npos) chosen.singles.push_back(static_cast<int>(*first));
        if (comma == std::string_view::npos) return std::nullopt;
        start = comma + 1;
    }
}

constexpr known_option known_options[] = {{"--exact"},          {"--literal"},     {"--early"}, {"--report"},
                                         {"--pictures", true}, {"--views", true}, {"--jobs", true}};

std::optional<std::string> parse(int argc, char** argv, options& chosen) {
    const command_line line = read_command_line(argc, argv, known_options);
    for (const command_line::option& option : line.options) {
        const std::string_view name = option.known != nullptr ? option.known->name : std::string_view();
        if (name == "--exact") {
            chosen.exact_given = true;
        } else if (name == "--literal") {
            chosen.literal_given = true;
            chosen.exact = false;
        } else if (name == "--early") {
            chosen.early = true;
        } else if (name == "--report") {
            chosen.report = true;
        } else if (name == "--pictures" || name == "--views") {
            if (!option.value) return std::string(name) + " takes a list such as 1,5,40-49";
            if (auto error = parse_list(name, *option.value, name == "--views" ? chosen.views : chosen.pictures))
                return error;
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

// Runs `work` (which counts what it has done in its counter), with a progress
// line over `total` when standard error is a terminal.
template <typename work_type>
auto with_progress(std::size_t total, const char* what, const work_type& work) {
    std::atomic<std::size_t> done{0};
    if (!::isatty(STDERR_FILENO)) return work(done);
    std::mutex lock;
    std::condition_variable finished;
    bool all_done = false;
    std::thread progress([&] {
        std::unique_lock<std::mutex> hold(lock);
        do std::fprintf(stderr, "\rtessik-game: %zu of %zu %s", done.load(), total, what);
        while (!finished.wait_for(hold, progress_interval, [&] { return all_done; }));
        std::fputs("\r\033[K", stderr);
    });
    auto rows = work(done);
    {
        const std::lock_guard<std::mutex> hold(lock);
        all_done = true;
    }
    finished.notify_one();
    progress.join();
    return rows;
}

// What a run keeps of each picture and view for the report and the table's figures, as it goes.
struct run_report {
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

    // The same for a view; its description stays in the row for descriptions.txt.
    void add(games::batch_view& row) {
        if (!builder) return;
        preview::report_view view;
        view.number = row.number;
        if (row.view != nullptr) view.agi = row.view->stream;
        if (row.converted) view.sci = std::move(row.conversion.sci);
        view.converted = row.converted;
        view.status = row.status;
        view.description = row.conversion.description;
        builder->add_view(view);
    }
};

// A patch file of an earlier run left in place, which a row that did not convert names.
void add_left_in_place(std::string& status, const options& chosen, const std::string& name) {
    const std::string patch = chosen.folders[1] + "/" + name;
    std::error_code error;
    if (std::filesystem::is_regular_file(patch, error)) status += "; " + patch + " from an earlier run is left in place";
}

// What a row that did not convert says beyond its reason: after the literal translation, that the
// exact one may fit where it came out too large; and a patch file of an earlier run left in place.
void add_notes(games::batch_picture& row, const options& chosen) {
    if (row.converted) return;
    if (!chosen.exact && row.conversion.end == ending::too_large)
        row.status += "; the exact conversion (tessik-game without --literal) may give a smaller one";
    add_left_in_place(row.status, chosen, games::patch_name(row.number));
}

void add_notes(games::batch_view& row, const options& chosen) {
    if (!row.converted) add_left_in_place(row.status, chosen, games::view_patch_name(row.number));
}

games::batch_options batch_of(const options& chosen, const chosen_entries& entries, std::atomic<std::size_t>& done) {
    games::batch_options batch;
    batch.how = chosen.exact ? mode::exact : mode::literal;
    batch.view.early = chosen.early;
    batch.jobs = chosen.jobs;
    batch.named = entries.singles;
    batch.done = &done;
    return batch;
}

// Writes one patch file into the output folder; the row's status when that fails.
std::optional<std::string> write_patch(const std::string& out_folder, const std::string& name,
                                       std::span<const std::uint8_t> bytes) {
    const std::string path = out_folder + "/" + name;
    if (const auto error = write_whole_file(path, bytes)) return "cannot write " + path + ": " + *error;
    return std::nullopt;
}

// Converts the game's pictures or views through `convert(batch, watch, keep)`, the batch front
// door for them: each patch file (`patch_name`) written on its converting thread, and each row
// given its notes and added to the report there (those of numbers the game lacks after them), its
// SCI file let go once it is drawn; a progress line when standard error is a terminal.
template <typename row_type, typename converter>
std::vector<row_type> convert_entries(std::size_t count, const char* noun, const chosen_entries& listed,
                                      std::string (*patch_name)(int), const options& chosen, run_report& report,
                                      const converter& convert) {
    return with_progress(count, noun, [&](std::atomic<std::size_t>& done) {
        const games::batch_options batch = batch_of(chosen, listed, done);
        const auto watch = [&](row_type& row) {
            add_notes(row, chosen);
            report.add(row);
        };
        return convert(batch, watch, [&](const row_type& row) {
            return write_patch(chosen.folders[1], patch_name(row.number), row.conversion.sci);
        });
    });
}

std::vector<games::batch_picture> convert_pictures(const std::vector<games::game_picture>& pictures,
                                                   const options& chosen, run_report& report) {
    return convert_entries<games::batch_picture>(
        pictures.size(), "pictures", chosen.pictures, games::patch_name, chosen, report,
        [&](games::batch_options batch, const auto& watch, const auto& keep) {
            batch.watch = watch;
            return games::convert_game(pictures, batch, keep);
        });
}

std::vector<games::batch_view> convert_views(const std::vector<games::game_picture>& views, const options& chosen,
                                             run_report& report) {
    return convert_entries<games::batch_view>(
        views.size(), "views", chosen.views, games::view_patch_name, chosen, report,
        [&](games::batch_options batch, const auto& watch, const auto& keep) {
            batch.watch_view = watch;
            return games::convert_game_views(views, batch, keep);
        });
}

// OUT_FOLDER/descriptions.txt: a line for each view converted with a
// description, its number, a tab and the text, control characters escaped.
std::optional<std::string> write_descriptions(const std::string& out_folder, const std::vector<games::batch_view>& views) {
    std::string text;
    for (const games::batch_view& view : views) text += games::description_line(view);
    const std::string path = out_folder + "/" + games::descriptions_name;
    if (const auto error = write_whole_file(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
        return "cannot write " + quoted_name(path) + ": " + *error;
    return std::nullopt;
}

bool same_folder(const std::string& a, const std::string& b) { return same_file(a.c_str(), b.c_str()); }

// The folder a path names: symbolic links and ".." resolved as far as it exists, the rest as written.
std::filesystem::path resolved(const std::string& path) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) return std::filesystem::path(path).lexically_normal();
    // Drops a trailing slash, which would make equal folders compare unequal: GAME/new/.. with no
    // such folder `new` normalizes to "GAME/", while GAME itself has no slash at the end.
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
    // Each folder gets two tests: same_folder finds one existing folder under two names, and the
    // resolved paths cover folders not made yet. With the game in /games/report and the output in
    // /games, the clash arises only with --report. An output folder inside the game folder, such
    // as GAME/out, passes.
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

// Makes the folder and its missing parents; one that exists already is accepted. The tests before
// the creation are there to give a clearer message than the system's error would.
std::optional<std::string> make_folder(const std::string& folder) {
    std::error_code error;
    // exists follows links, so a dangling one looks like nothing at all and would pass the next
    // test; it has to be caught first.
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

// The folder's last name, used as the report's title for the game. "games/SQ/" loses its slash and
// gives SQ; "." and ".." say nothing by themselves, so they are resolved to the real folder first.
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
void start_report(const options& chosen, int argc, char** argv, run_report& report) {
    if (!chosen.report) return;
    preview::report_options facts;
    facts.game = game_name(chosen.folders[0]);
    facts.exact = chosen.exact;
    facts.early_views = chosen.early;
    facts.version = program_version;
    facts.command_line = command_text(argc, argv);
    facts.patch_folder = chosen.folders[1];
    if (!chosen.exact) facts.exact_command = command_text(argc, argv, "--literal");
    report.builder = std::make_unique<preview::report_builder>(report_folder(chosen), facts, write_report_file);
    if ((report.error = report.builder->start())) report.builder.reset();
}

// The line standard error gets when anything did not convert: how many of each kind that has any.
std::string not_converted_line(std::span<const game_row> pictures, std::span<const game_row> views) {
    const auto failed = [](std::span<const game_row> rows) {
        return std::count_if(rows.begin(), rows.end(), [](const game_row& row) { return !row.converted; });
    };
    const long failed_pictures = failed(pictures), failed_views = failed(views);
    if (failed_pictures + failed_views == 0) return {};
    const auto part = [](long count, std::size_t of, const char* one, const char* many) {
        return std::to_string(count) + " of " + std::to_string(of) + (of == 1 ? one : many);
    };
    std::string line;
    if (failed_pictures > 0) line = part(failed_pictures, pictures.size(), " picture", " pictures");
    if (failed_views > 0) line += (line.empty() ? "" : " and ") + part(failed_views, views.size(), " view", " views");
    return line + " did not convert; " +
           (failed_pictures > 0 && failed_views > 0 ? "the tables give each reason" : "the table gives each reason");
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
            std::fputs(banner(program, "AGI games to SCI patch files",
                              "Converts every picture and view of an AGI game into SCI patch files.")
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
    // Given either list, only what is listed converts; given neither, everything.
    const bool want_pictures = chosen.pictures.chosen || !chosen.views.chosen;
    const bool want_views = chosen.views.chosen || !chosen.pictures.chosen;
    games::game_reading pictures, views;
    if (want_pictures) {
        pictures = games::read_pictures(*game.files, chosen.pictures.chosen ? &chosen.pictures.wanted : nullptr);
        if (!pictures.ok()) {
            complain(pictures.error);
            return exit_failed;
        }
        if (pictures.pictures.empty() && chosen.pictures.singles.empty()) {
            complain(chosen.pictures.chosen ? "no picture of the list is in the game's directory"
                                            : "the game's directory names no pictures");
            return exit_failed;
        }
    }
    bool all_converted = true;
    if (want_views) {
        views = games::read_views(*game.files, chosen.views.chosen ? &chosen.views.wanted : nullptr);
        // A v2 game without a VIEWDIR has no views: only a list of views asks for them.
        const bool no_viewdir = game.files->kind != games::layout::v3 && game.files->view_directory.empty();
        if (!views.ok() && (chosen.views.chosen || !no_viewdir)) {
            complain(views.error);
            if (chosen.views.chosen) return exit_failed;
            all_converted = false;
        } else if (chosen.views.chosen && views.pictures.empty() && chosen.views.singles.empty()) {
            complain("no view of the list is in the game's directory");
            return exit_failed;
        }
    }
    if (const auto error = make_folder(out_folder)) {
        complain(*error);
        return exit_failed;
    }
    if (same_folder(game_folder, out_folder))  // once more, now that the folder exists
        return usage_error(game_folder_refused("output folder", out_folder));
    run_report report;
    start_report(chosen, argc, argv, report);
    const std::vector<games::batch_picture> batch = convert_pictures(pictures.pictures, chosen, report);
    const std::vector<games::batch_view> view_batch = convert_views(views.pictures, chosen, report);

    std::vector<game_row> rows, view_rows;
    for (const games::batch_picture& picture : batch) {
        game_row& row = rows.emplace_back();
        row = {picture.number, picture.agi_bytes, picture.sci_bytes, picture.converted, picture.status, {}, {}};
        // The report's figures of each patch file fill the table's match columns.
        if (const auto& figures = report.figures[static_cast<std::size_t>(picture.number)]; figures && picture.converted) {
            row.scummvm = figures->scummvm.match;
            row.sierra = figures->original.match;
        }
    }
    for (const games::batch_view& view : view_batch)
        view_rows.push_back({view.number, view.agi_bytes, view.sci_bytes, view.converted, view.status, {}, {}});
    const bool views_converted =
        std::any_of(view_batch.begin(), view_batch.end(), [](const games::batch_view& view) { return view.converted; });
    const std::optional<std::string> descriptions_error =
        views_converted ? write_descriptions(out_folder, view_batch) : std::nullopt;
    // The report first, whatever becomes of the table's reader.
    if (report.builder) report.error = report.builder->finish();
    if (want_pictures) print_game_table(stdout, "picture", rows, chosen.exact ? exact_name : literal_name);
    if (!view_rows.empty()) {
        if (want_pictures) std::fputs("\n", stdout);
        print_game_table(stdout, "view", view_rows, chosen.early ? early_views_name : late_views_name);
    }
    const auto converted = [](const game_row& row) { return row.converted; };
    all_converted = all_converted && std::all_of(rows.begin(), rows.end(), converted) &&
                    std::all_of(view_rows.begin(), view_rows.end(), converted);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain(std::string("cannot write the table: ") + std::strerror(errno));
        all_converted = false;
    }
    if (descriptions_error) {
        complain(*descriptions_error);
        all_converted = false;
    }
    if (const std::string line = not_converted_line(rows, view_rows); !line.empty()) complain(line);
    if (report.error) {
        complain("cannot write the report in " + quoted_name(report_folder(chosen)) + ": " + *report.error);
        all_converted = false;
    } else if (chosen.report) {
        complain("the report is in " + quoted_name(report_folder(chosen) + "/index.html"));
    }
    return all_converted ? exit_converted : exit_failed;
}

}  // namespace tessik
