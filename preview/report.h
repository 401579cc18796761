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

struct report_options {
    std::string game;    // how the page names the game (its folder's name)
    bool exact = false;  // the outputs come from the exact conversion
    int jobs = 0;        // pictures drawn at once; 0 for one per core
};

// How the report's files are written: the program's whole-file writer, which
// puts each in place whole, replacing what stood there (a link is replaced,
// never written through). Returns why it failed, or nothing.
using file_writer = std::function<std::optional<std::string>(const std::string& path, std::span<const std::uint8_t> bytes)>;

// Writes `folder`/index.html and its images (in `folder`/images, created if
// missing) through `write`; returns what went wrong, or nothing. Text that
// comes from the game (its name, the reasons of the statuses) is escaped. The
// figures of each picture, measured as it is drawn, go to `figures` (one per
// picture, in their order) when it is given.
std::optional<std::string> write_report(const std::string& folder, const report_options& options,
                                        std::span<const report_picture> pictures, const file_writer& write,
                                        std::vector<picture_figures>* figures = nullptr);

}  // namespace tessik::preview
