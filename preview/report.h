// A game's conversion report: one static HTML page with PNG images, to look at
// every converted picture beside the AGI picture it came from.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "draw/sci_picture.h"
#include "preview/compare.h"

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
    int jobs = 0;        // pictures drawn at once; 0 for one per core
};

// How one interpreter draws a picture's SCI file, against its AGI picture.
struct interpreter_figures {
    bool drawn = false;                // the SCI file drew to its end code
    std::string problem;               // why it did not, with the byte offset
    picture_match match;               // every pixel of every screen, under the conversion's mapping
};

// A picture's comparison under both interpreters' rules. Nothing is compared
// when either file is empty.
struct picture_figures {
    bool compared = false;
    bool agi_drawn = false;
    std::string agi_problem;
    interpreter_figures scummvm, original;
};

// The figures of one picture (its AGI stream and the SCI file written of it), as
// the report shows them and as a table of the game's pictures prints them.
picture_figures measure_picture(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci, bool exact);

// How the report's files are written: the program's whole-file writer, which
// puts each in place whole, replacing what stood there (a link is replaced,
// never written through). Returns why it failed, or nothing.
using file_writer = std::function<std::optional<std::string>(const std::string& path, std::span<const std::uint8_t> bytes)>;

// Writes `folder`/index.html and its images (in `folder`/images, created if
// missing) through `write`; returns what went wrong, or nothing. Text that
// comes from the game (its name, the reasons of the statuses, the views'
// descriptions) is escaped. The figures of each picture, measured as it is
// drawn, go to `figures` (one per picture, in their order) when it is given.
// The views follow the pictures: each view's loops as rows of cels, AGI and
// SCI side by side at the same scale, with its figures and its description.
std::optional<std::string> write_report(const std::string& folder, const report_options& options,
                                        std::span<const report_picture> pictures, const file_writer& write,
                                        std::vector<picture_figures>* figures = nullptr,
                                        std::span<const report_view> views = {});

}  // namespace tessik::preview
