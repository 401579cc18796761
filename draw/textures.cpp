#include "draw/textures.h"

#include <cstddef>
#include <string_view>

namespace tessik::draw {

namespace {

// The sequence, read from bit 7 of the first byte on; its 256th bit is never used.
constexpr std::uint8_t texture_bits[32] = {
    0x20, 0x94, 0x02, 0x24, 0x90, 0x82, 0xA4, 0xA2, 0x82, 0x09, 0x0A, 0x22, 0x12, 0x10, 0x42, 0x14,
    0x91, 0x4A, 0x91, 0x11, 0x08, 0x12, 0x25, 0x10, 0x22, 0xA8, 0x14, 0x24, 0x00, 0x50, 0x24, 0x04};

// Texture n starts at texture_starts[n]; 120..127, reachable only through the
// untested first texture byte of a pattern list, start at 0 as in the interpreter.
constexpr int texture_count = 120;
constexpr std::uint8_t texture_starts[texture_count] = {
    0x00, 0x18, 0x30, 0xC4, 0xDC, 0x65, 0xEB, 0x48, 0x60, 0xBD, 0x89, 0x04, 0x0A, 0xF4, 0x7D, 0x6D,
    0x85, 0xB0, 0x8E, 0x95, 0x1F, 0x22, 0x0D, 0xDF, 0x2A, 0x78, 0xD5, 0x73, 0x1C, 0xB4, 0x40, 0xA1,
    0xB9, 0x3C, 0xCA, 0x58, 0x92, 0x34, 0xCC, 0xCE, 0xD7, 0x42, 0x90, 0x0F, 0x8B, 0x7F, 0x32, 0xED,
    0x5C, 0x9D, 0xC8, 0x99, 0xAD, 0x4E, 0x56, 0xA6, 0xF7, 0x68, 0xB7, 0x25, 0x82, 0x37, 0x3A, 0x51,
    0x69, 0x26, 0x38, 0x52, 0x9E, 0x9A, 0x4F, 0xA7, 0x43, 0x10, 0x80, 0xEE, 0x3D, 0x59, 0x35, 0xCF,
    0x79, 0x74, 0xB5, 0xA2, 0xB1, 0x96, 0x23, 0xE0, 0xBE, 0x05, 0xF5, 0x6E, 0x19, 0xC5, 0x66, 0x49,
    0xF0, 0xD1, 0x54, 0xA9, 0x70, 0x4B, 0xA4, 0xE2, 0xE6, 0xE5, 0xAB, 0xE4, 0xD2, 0xAA, 0x4C, 0xE3,
    0x06, 0x6F, 0xC6, 0x4A, 0x75, 0xA3, 0x97, 0xE1};

// The AGI pen circles as the v2 interpreter draws them, '#' where the pen draws.
// Size 1 is a full 2x3 block (the v3 interpreter's table keeps only its middle row).
constexpr std::string_view agi_circles[8][15] = {
    {"#"},
    {"##",
     "##",
     "##"},
    {".#.",
     "###",
     "###",
     "###",
     ".#."},
    {".##.",
     ".##.",
     "####",
     "####",
     "####",
     ".##.",
     ".##."},
    {"..#..",
     ".###.",
     "#####",
     "#####",
     "#####",
     "#####",
     "#####",
     ".###.",
     "..#.."},
    {"..##..",
     ".####.",
     ".####.",
     ".####.",
     "######",
     "######",
     "######",
     ".####.",
     ".####.",
     ".####.",
     "..##.."},
    {"..###..",
     ".#####.",
     ".#####.",
     ".#####.",
     "#######",
     "#######",
     "#######",
     "#######",
     "#######",
     ".#####.",
     ".#####.",
     ".#####.",
     "..###.."},
    {"...##...",
     "..####..",
     ".######.",
     ".######.",
     ".######.",
     "########",
     "########",
     "########",
     "########",
     "########",
     ".######.",
     ".######.",
     ".######.",
     "..####..",
     "...##..."},
};

// The SCI circles as the interpreter stores them: cell k is bit k mod 8 of byte k div 8.
// The size-4 bitmap ends two cells before its box does; those cells are empty.
struct bitmap {
    const std::uint8_t* bytes;
    std::size_t size;
};
constexpr std::uint8_t sci_circle_0[] = {0x01};
constexpr std::uint8_t sci_circle_1[] = {0x72, 0x02};
constexpr std::uint8_t sci_circle_2[] = {0xCE, 0xF7, 0x7D, 0x0E};
constexpr std::uint8_t sci_circle_3[] = {0x1C, 0x3E, 0x7F, 0x7F, 0x7F, 0x3E, 0x1C, 0x00};
constexpr std::uint8_t sci_circle_4[] = {0x38, 0xF8, 0xF3, 0xDF, 0x7F, 0xFF, 0xFD, 0xF7, 0x9F, 0x3F, 0x38};
constexpr std::uint8_t sci_circle_5[] = {0x70, 0xC0, 0x1F, 0xFE, 0xE3, 0x3F, 0xFF, 0xF7, 0x7F,
                                         0xFF, 0xE7, 0x3F, 0xFE, 0xC3, 0x1F, 0xF8, 0x00};
constexpr std::uint8_t sci_circle_6[] = {0xF0, 0x01, 0xFF, 0xE1, 0xFF, 0xF8, 0x3F, 0xFF, 0xDF, 0xFF, 0xF7, 0xFF,
                                         0xFD, 0x7F, 0xFF, 0x9F, 0xFF, 0xE3, 0xFF, 0xF0, 0x1F, 0xF0, 0x01};
constexpr std::uint8_t sci_circle_7[] = {0xE0, 0x03, 0xF8, 0x0F, 0xFC, 0x1F, 0xFE, 0x3F, 0xFE, 0x3F,
                                         0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F,
                                         0xFE, 0x3F, 0xFE, 0x3F, 0xFC, 0x1F, 0xF8, 0x0F, 0xE0, 0x03};
constexpr bitmap sci_circles[8] = {
    {sci_circle_0, sizeof sci_circle_0}, {sci_circle_1, sizeof sci_circle_1}, {sci_circle_2, sizeof sci_circle_2},
    {sci_circle_3, sizeof sci_circle_3}, {sci_circle_4, sizeof sci_circle_4}, {sci_circle_5, sizeof sci_circle_5},
    {sci_circle_6, sizeof sci_circle_6}, {sci_circle_7, sizeof sci_circle_7}};

}  // namespace

bool texture_bit(int i) { return (texture_bits[i >> 3] >> (7 - (i & 7))) & 1; }

int texture_start(int n) { return n < texture_count ? texture_starts[n] : 0; }

// A right shift with 0xB8 fed back when a 1 falls out; the cell is drawn when the
// new state ends in the bits 1, 0.
bool agi_texture_step(std::uint8_t& state) {
    const bool carry = state & 1;
    state >>= 1;
    if (carry) state ^= 0xB8;
    return (state & 3) == 2;
}

bool agi_circle_cell(int size, int row, int column) { return agi_circles[size][row][column] == '#'; }

bool sci_circle_cell(int size, int k) {
    const bitmap& shape = sci_circles[size];
    const std::size_t byte = static_cast<std::size_t>(k) >> 3;
    return byte < shape.size && ((shape.bytes[byte] >> (k & 7)) & 1);
}

}  // namespace tessik::draw
