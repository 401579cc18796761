#include "translate/exact_polylines.h"

#include <algorithm>
#include <array>

#include "streams/codes.h"

namespace tessik::exact {

using sci::medium_steps;
using sci::put_medium_step;
using sci::put_point;
using sci::put_steps;
using sci::short_step;
using sci::short_steps;
using sci::steps_needed;

namespace {

// Vectors kept on a thread from chain to chain start with room for a long
// chain's vertices: grown a step at a time, each larger copy would be written
// to pages none before it used. Only the room a chain uses is ever touched.
constexpr std::size_t long_chain = 2048;
template <typename T>
void make_chain_room(std::vector<T>& kept) {
    if (kept.capacity() < long_chain) kept.reserve(long_chain);
}


// The three line codes, by the cost of a step: short, medium, long.
enum line_code { short_code, medium_code, long_code, line_codes };
constexpr int step_cost[line_codes] = {1, 2, 3};
constexpr int command_cost = static_cast<int>(sci::command_start_size);
constexpr std::uint8_t line_code_byte[line_codes] = {sci::short_lines, sci::medium_lines, sci::long_lines};

// How many steps of each code a line from `from` to `to` takes, or 0 where it
// cannot be written so. Only a line along an axis or a diagonal may be split:
// its pieces draw the same pixels; any other line must be one step.
std::array<int, line_codes> steps_for(point from, point to) {
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (sci::fits(dx, dy, short_steps)) return {1, 1, 1};  // most lines: a medium step holds any short one
    if (dx != 0 && dy != 0 && std::abs(dx) != std::abs(dy)) return {0, sci::fits(dx, dy, medium_steps) ? 1 : 0, 1};
    return {steps_needed(from, to, short_steps), steps_needed(from, to, medium_steps), 1};
}

bool is_short(point from, point to) { return sci::fits(to.x - from.x, to.y - from.y, short_steps); }

// Whether every line from a vertex to the next, and every shortcut, is a short step.
bool all_short(const std::vector<point>& vertices, const std::vector<shortcut>& shortcuts) {
    for (std::size_t i = 1; i < vertices.size(); ++i)
        if (!is_short(vertices[i - 1], vertices[i])) return false;
    for (const shortcut& s : shortcuts)
        if (!is_short(vertices[s.from], vertices[s.to])) return false;
    return true;
}

// Appends one short-line command through the vertices, along the shortcuts
// (ordered by their ends) that make the fewest lines.
void append_short_lines(std::vector<std::uint8_t>& out, const std::vector<point>& vertices,
                        const std::vector<shortcut>& shortcuts) {
    out.push_back(sci::short_lines);
    put_point(out, vertices[0]);
    const auto put_step = [&](point from, point to) { out.push_back(short_step(to.x - from.x, to.y - from.y)); };
    if (shortcuts.empty()) {
        for (std::size_t i = 1; i < vertices.size(); ++i) put_step(vertices[i - 1], vertices[i]);
        return;
    }
    // lines[j]: the fewest lines up to vertex j, the last from vertex from[j].
    static thread_local std::vector<std::size_t> lines, from, kept;
    lines.resize(vertices.size());
    from.resize(vertices.size());
    lines[0] = 0;
    auto next = shortcuts.begin();
    for (std::size_t j = 1; j < vertices.size(); ++j) {
        lines[j] = lines[j - 1] + 1;
        from[j] = j - 1;
        for (; next != shortcuts.end() && next->to == j; ++next) {
            if (lines[next->from] + 1 < lines[j]) {
                lines[j] = lines[next->from] + 1;
                from[j] = next->from;
            }
        }
    }
    // The vertices kept, back from the last one.
    kept.clear();
    for (std::size_t j = vertices.size() - 1; j > 0; j = from[j]) kept.push_back(j);
    std::size_t at = 0;
    for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
        put_step(vertices[at], vertices[*k]);
        at = *k;
    }
}

// The cheapest writings of the lines up to a vertex of a polyline, the last
// of them in a command of each code.
struct writings {
    std::array<int, line_codes> cost;            // of the bytes, or `none`
    std::array<std::uint32_t, line_codes> from;  // the vertex that last line starts at
    std::array<bool, line_codes> starts;         // whether that command starts there
    int least;                                   // the cheapest of `cost`, once every line to the vertex is considered
    static constexpr int none = 1 << 30;
    int cheapest() const { return static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin()); }
};

}  // namespace

// Appends line commands that draw from each vertex to the next, or along the
// shortcuts (ordered by their ends) where that is smaller: each line in one
// step, short, medium or long, a new command where that is smaller.
void append_lines(std::vector<std::uint8_t>& out, const std::vector<point>& vertices,
                  const std::vector<shortcut>& shortcuts) {
    if (vertices.size() < 2) return;
    const std::size_t last = vertices.size() - 1;
    if (all_short(vertices, shortcuts)) return append_short_lines(out, vertices, shortcuts);
    static thread_local std::vector<writings> best;
    make_chain_room(best);
    best.resize(vertices.size());
    best[0].cost = {writings::none, writings::none, writings::none};
    best[0].least = 0;
    // A line from vertex i to vertex j in n steps of code c (none where n
    // is 0). No command goes on from vertex 0, whose costs are all `none`:
    // going on from a cost of `none` stays above any new command's.
    const auto take = [&](std::size_t i, std::size_t j, int c, int n) {
        if (n == 0) return;
        const writings& at = best[i];
        writings& to = best[j];
        const int step = n * step_cost[c];
        const int go_on = at.cost[c] + step;
        const int anew = at.least + command_cost + step;
        const int cheaper = std::min(go_on, anew);
        if (cheaper >= to.cost[c]) return;
        to.cost[c] = cheaper;
        to.from[c] = static_cast<std::uint32_t>(i);
        to.starts[c] = anew <= go_on;
    };
    const auto consider = [&](std::size_t i, std::size_t j) {
        const std::array<int, line_codes> steps = steps_for(vertices[i], vertices[j]);
        take(i, j, short_code, steps[short_code]);
        take(i, j, medium_code, steps[medium_code]);
        take(i, j, long_code, steps[long_code]);
    };
    auto next = shortcuts.begin();
    for (std::size_t j = 1; j <= last; ++j) {
        best[j].cost = {writings::none, writings::none, writings::none};
        consider(j - 1, j);
        for (; next != shortcuts.end() && next->to == j; ++next) consider(next->from, j);
        best[j].least = *std::min_element(best[j].cost.begin(), best[j].cost.end());
    }
    // Back from the last vertex: the lines kept, each with its code, last first.
    struct line {
        std::size_t from, to;
        int code;
        bool starts;
    };
    static thread_local std::vector<line> lines;
    make_chain_room(lines);
    lines.clear();
    int c = best[last].cheapest();
    for (std::size_t j = last; j > 0;) {
        const std::size_t i = best[j].from[c];
        const bool starts = best[j].starts[c];
        lines.push_back({i, j, c, starts});
        if (starts && i > 0) c = best[i].cheapest();
        j = i;
    }
    for (std::size_t k = lines.size(); k-- > 0;) {
        const line& l = lines[k];
        const point& a = vertices[l.from];
        const point& b = vertices[l.to];
        if (k + 1 == lines.size() || l.starts || lines[k + 1].code != l.code) {
            out.push_back(line_code_byte[l.code]);
            put_point(out, a);
        }
        if (l.code == short_code) put_steps(a, b, short_steps, [&](int dx, int dy) { out.push_back(short_step(dx, dy)); });
        else if (l.code == medium_code) put_steps(a, b, medium_steps, [&](int dx, int dy) { put_medium_step(out, dx, dy); });
        else put_point(out, b);
    }
}

void append_polyline(std::vector<std::uint8_t>& out, const std::vector<point>& vertices) {
    append_lines(out, vertices, {});
}

}  // namespace tessik::exact
