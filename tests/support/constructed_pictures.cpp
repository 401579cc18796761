#include "tests/support/constructed_pictures.h"

namespace tessik::test {

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t set_colour = 0xF0, corner_run = 0xF4, lines = 0xF6, pen = 0xF9, plots = 0xFA, end = 0xFF;

// Colours 1 to 14 in turn, so that each command changes what the last drew.
std::uint8_t colour(std::size_t i) { return static_cast<std::uint8_t>(1 + i % 14); }

// Repeats `piece(i)` for i = 0, 1, ... while the picture stays within `limit`
// bytes with its end code, or `count` times.
template <typename make_piece>
bytes repeated(std::size_t limit, std::size_t count, make_piece piece) {
    bytes picture;
    for (std::size_t i = 0; i < count; ++i) {
        const bytes next = piece(i);
        if (picture.size() + next.size() + 1 > limit) break;
        picture.insert(picture.end(), next.begin(), next.end());
    }
    picture.push_back(end);
    return picture;
}

constexpr std::size_t unlimited = ~std::size_t{0};

// A small deterministic generator, so that the pictures are the same everywhere.
struct generator {
    std::uint32_t state;
    std::uint8_t below(int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>((state >> 16) % static_cast<std::uint32_t>(n));
    }
};

// Lines of three segments each, from edge to edge, crossing one another.
bytes overlapping_lines(std::size_t count, std::size_t limit) {
    generator random{12};
    return repeated(limit, count, [&](std::size_t i) {
        bytes piece{set_colour, colour(i), lines};
        for (int p = 0; p < 4; ++p) {
            const bool side = (p + static_cast<int>(i)) % 2 == 0;
            piece.push_back(side ? random.below(20) : static_cast<std::uint8_t>(140 + random.below(20)));
            piece.push_back(random.below(168));
        }
        return piece;
    });
}

}  // namespace

std::vector<constructed_picture> constructed_pictures() {
    const std::size_t limit = largest_exact_input;
    std::vector<constructed_picture> pictures;
    // Two pen plots at opposite corners per command.
    pictures.push_back({"opposite corner plots", repeated(limit, unlimited, [](std::size_t i) {
                            return bytes{set_colour, colour(i), plots, 0x00, 0x00, 0x9F, 0xA7};
                        })});
    // Pen plots at (x, y) and (159 - x, 167 - y) over a 16x16 grid, again and again.
    pictures.push_back({"mirrored grid plots", repeated(limit, unlimited, [](std::size_t i) {
                            const auto x = static_cast<std::uint8_t>(10 * (i % 16));
                            const auto y = static_cast<std::uint8_t>(10 * (i / 16 % 16));
                            return bytes{set_colour, colour(i), plots, x, y,
                                         static_cast<std::uint8_t>(159 - x), static_cast<std::uint8_t>(167 - y)};
                        })});
    pictures.push_back({"150 overlapping lines", overlapping_lines(150, limit)});
    pictures.push_back({"64 KiB of overlapping lines", overlapping_lines(unlimited, limit)});
    // Each command a corner run over every row of the screen.
    pictures.push_back({"whole-screen corner runs", repeated(limit, unlimited, [](std::size_t i) {
                            bytes piece{set_colour, colour(i), corner_run, 0x00, 0x00};
                            for (int y = 0; y < 168; ++y) {
                                piece.push_back(y % 2 == 0 ? 0x9F : 0x00);  // across the row
                                if (y < 167) piece.push_back(static_cast<std::uint8_t>(y + 1));  // down one
                            }
                            return piece;
                        })});
    // One line run back and forth across the screen: each line draws the same pixels again.
    pictures.push_back({"one line run back and forth", [&] {
                            bytes picture{set_colour, 0x01, lines};
                            for (std::size_t i = 0; picture.size() + 3 <= limit; ++i) {
                                picture.push_back(i % 2 == 0 ? 0x00 : 0x9F);
                                picture.push_back(i % 2 == 0 ? 0x00 : 0xA7);
                            }
                            picture.push_back(end);
                            return picture;
                        }()});
    // Textured pens of the largest size, splattered everywhere.
    pictures.push_back({"textured pen plots", [&] {
                            generator random{7};
                            bytes picture{pen, 0x37};
                            bytes rest = repeated(limit - 2, unlimited, [&](std::size_t i) {
                                bytes piece{set_colour, colour(i), plots};
                                for (int p = 0; p < 8; ++p) {
                                    piece.push_back(random.below(0xF0));
                                    piece.push_back(random.below(160));
                                    piece.push_back(random.below(168));
                                }
                                return piece;
                            });
                            picture.insert(picture.end(), rest.begin(), rest.end());
                            return picture;
                        }()});
    return pictures;
}

}  // namespace tessik::test
