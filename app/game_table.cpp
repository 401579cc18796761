/*
 * Prints the closing table in fixed columns, so a row keeps its shape whatever is missing from it.
 * print_game_table scans the rows once to decide whether match columns appear at all, then prints
 * the heading, the rows and the totals through the same print_line, which keeps them aligned.
 * Absent values become "-" in rows and count as zero in the sums.
 */
#include "app/game_table.h"

#include <algorithm>
#include <array>

#include "base/quoted.h"

namespace tessik {

namespace {

// Every column but the last is right-aligned in its width; the status, last,
// runs to the end of the line.
constexpr int number_width = 7;
// These widths are shared by the heading, the rows and the totals.
constexpr int bytes_width = 10;
constexpr int share_width = 8;
constexpr char none[] = "-";

// An absent size gives "-", while a size of zero gives "0".
std::string size_text(const std::optional<std::size_t>& size) { return size ? std::to_string(*size) : none; }

// The four match columns, each followed by its two blanks; nothing without figures.
std::string match_columns(const std::array<std::string, 4>& shares) {
    std::string columns;
    for (const std::string& share : shares) {
        char cell[32];
        std::snprintf(cell, sizeof cell, "%*s  ", share_width, share.c_str());
        columns += cell;
    }
    return columns;
}

// The fourth column is the worst share by Sierra's rules, not a fourth screen.
std::string match_columns(const preview::picture_match& scummvm, const preview::picture_match& sierra) {
    return match_columns({preview::percentage(scummvm.visual.share()), preview::percentage(scummvm.priority.share()),
                          preview::percentage(scummvm.control.share()), preview::percentage(sierra.worst())});
}

void print_line(std::FILE* out, const std::string& number, const std::string& agi, const std::string& sci,
                const std::string& figures, const std::string& status) {
    // `figures` brings its own trailing blanks, so an empty string closes the gap before the
    // status.
    std::fprintf(out, "%*s  %*s  %*s  %s%s\n", number_width, number.c_str(), bytes_width, agi.c_str(), bytes_width,
                 sci.c_str(), figures.c_str(), printable(status).c_str());
}


// Pads to three digits: 7 becomes "007".
std::string picture_number(int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", number);
    return text;
}

}  // namespace

void print_game_table(std::FILE* out, const char* kind, std::span<const game_row> rows, std::string_view mode) {
    // One row with figures is enough to give every line the four columns.
    const bool figures = std::any_of(rows.begin(), rows.end(), [](const game_row& row) { return row.scummvm.has_value(); });
    print_line(out, kind, "agi_bytes", "sci_bytes",
               figures ? match_columns({"visual", "priority", "control", "sierra"}) : "", "status (" + std::string(mode) + ")");
    std::size_t agi = 0, sci = 0, converted = 0;
    preview::picture_match scummvm_total, sierra_total;
    bool compared = false;
    for (const game_row& row : rows) {
        print_line(out, picture_number(row.number), size_text(row.agi_bytes), size_text(row.sci_bytes),
                   !figures                    ? ""
                   : row.scummvm && row.sierra ? match_columns(*row.scummvm, *row.sierra)
                                               : match_columns({none, none, none, none}),
                   row.status);
        agi += row.agi_bytes.value_or(0);
        sci += row.sci_bytes.value_or(0);
        converted += row.converted ? 1 : 0;
        // Rows without both matches stay out of the totals, whose shares come from the accumulated
        // matches and not from averaging the printed percentages.
        if (row.scummvm && row.sierra) {
            scummvm_total += *row.scummvm;
            sierra_total += *row.sierra;
            compared = true;
        }
    }
    print_line(out, "total", std::to_string(agi), std::to_string(sci),
               !figures   ? ""
               : compared ? match_columns(scummvm_total, sierra_total)
                          : match_columns({none, none, none, none}),
               std::to_string(converted) + " of " + std::to_string(rows.size()) + " converted");
}

}  // namespace tessik
