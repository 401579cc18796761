#include "app/game_table.h"

namespace tessik {

namespace {

// Every column but the last is right-aligned in its width; the status, last,
// runs to the end of the line.
constexpr int number_width = 7;
constexpr int bytes_width = 10;
constexpr char none[] = "-";

std::string size_text(const std::optional<std::size_t>& size) { return size ? std::to_string(*size) : none; }

void print_line(std::FILE* out, const std::string& number, const std::string& agi, const std::string& sci,
                const std::string& status) {
    std::fprintf(out, "%*s  %*s  %*s  %s\n", number_width, number.c_str(), bytes_width, agi.c_str(), bytes_width,
                 sci.c_str(), status.c_str());
}

std::string picture_number(int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", number);
    return text;
}

}  // namespace

void print_game_table(std::FILE* out, std::span<const game_row> rows) {
    print_line(out, "picture", "agi_bytes", "sci_bytes", "status");
    std::size_t agi = 0, sci = 0, converted = 0;
    for (const game_row& row : rows) {
        print_line(out, picture_number(row.number), size_text(row.agi_bytes), size_text(row.sci_bytes), row.status);
        agi += row.agi_bytes.value_or(0);
        sci += row.sci_bytes.value_or(0);
        converted += row.converted ? 1 : 0;
    }
    print_line(out, "total", std::to_string(agi), std::to_string(sci),
               std::to_string(converted) + " of " + std::to_string(rows.size()) + " converted");
}

}  // namespace tessik
