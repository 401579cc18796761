// A game's conversion report: one static HTML page with PNG images, to look at
// every converted picture beside the AGI picture it came from, and to learn
// what to do next.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "draw/sci_picture.h"
#include "preview/compare.h"
#include "preview/figures.h"

namespace tessik::preview {

// One picture of a game as the report shows it.
struct report_picture {
    int number = 0;
    std::vector<std::uint8_t> agi;  // the bare AGI stream; empty when its entry could not be read
    std::vector<std::uint8_t> sci;  // the SCI file (written when `converted`); empty when there is none
    bool converted = false;         // a patch file was written and is usable
    std::string status;             // "converted", or why it was not
};

// One view of a game as the report shows it.
struct report_view {
    int number = 0;
    std::vector<std::uint8_t> agi;  // the AGI view resource; empty when its entry could not be read
    std::vector<std::uint8_t> sci;  // the view patch file written; empty when there is none
    bool converted = false;
    std::string status;
    std::string description;        // the inventory text, which an SCI0 view has no place for
};

struct report_options {
    std::string game;    // how the page names the game (its folder's name)
    bool exact = false;  // the outputs come from the exact conversion
    bool early_views = false;  // the views are placed for early SCI0 interpreters (a row higher)
    int jobs = 0;        // pictures drawn at once by write_report; 0 for one per core
    std::string version;        // tessik's version
    std::string command_line;   // the command that made the outputs, as a shell reads it back
    std::string date;           // when; empty for now, in UTC
    std::string patch_folder;   // where the patch files are; empty for the report folder's parent
    std::string exact_command;  // after a literal run, the command that converts exactly
};

// How the report's files are written: the program's whole-file writer, which
// puts each in place whole, replacing what stood there (a link is replaced,
// never written through). Returns why it failed, or nothing.
using file_writer = std::function<std::optional<std::string>(const std::string& path, std::span<const std::uint8_t> bytes)>;

// A report made picture by picture: each picture's images are written as it
// comes, into a new folder beside `folder`, and only its figures and the page's
// text of it are kept, so that the caller can let its files go. Every file goes
// through `write`. finish() writes
// the page and puts the new folder in place of `folder` whole; a report never
// finished (an error, a crash, a kill) leaves `folder` as it was.
class report_builder {
public:
    report_builder(std::string folder, report_options options, file_writer write);
    ~report_builder();
    report_builder(const report_builder&) = delete;
    report_builder& operator=(const report_builder&) = delete;

    // Makes the new folder; what went wrong, or nothing.
    std::optional<std::string> start();
    // Draws one picture, writes its images and keeps what the page needs of it;
    // returns its figures. Safe to call from several threads at once, after start().
    picture_figures add(const report_picture& picture);
    // Draws one view, writes its sheets and keeps its section, which the page
    // shows after the pictures: each loop as a row of cels, AGI and SCI side by
    // side at the same scale, its figures and its description. Safe to call from
    // several threads at once, after start().
    void add_view(const report_view& view);
    // Writes the page and swaps the new folder in; what went wrong, or nothing.
    std::optional<std::string> finish();

    struct state;

private:
    std::unique_ptr<state> state_;
};

// The whole report at once: start, each picture on `options.jobs` threads, finish.
// Text that comes from the game (its name, the reasons of the statuses, the
// views' descriptions) is escaped. The views follow the pictures. The figures of each picture, measured as it is drawn, go to
// `figures` (one per picture, in their order) when it is given.
std::optional<std::string> write_report(const std::string& folder, const report_options& options,
                                        std::span<const report_picture> pictures, const file_writer& write,
                                        std::vector<picture_figures>* figures = nullptr,
                                        std::span<const report_view> views = {});

}  // namespace tessik::preview
