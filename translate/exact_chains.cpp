#include "translate/exact_chains.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <span>

#include "draw/bits.h"
#include "streams/codes.h"
#include "streams/sci_commands.h"
#include "translate/exact_polylines.h"

namespace tessik::exact {

using draw::bits_from;
using draw::for_each_bit;
using draw::for_each_word_of;
using draw::last_clear_bit;
using draw::next_bit;
using sci::put_point;
using sci::short_step;

namespace {

using chain = std::vector<point>;

int chebyshev(point a, point b) { return std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)); }

// The sloped lines that can stand for stretches of a chain: from a vertex to
// a later one, drawing the chain's pixels between them (a staircase of runs,
// which the rasteriser splits where the runs meet).
class chain_shortcuts {
public:
    // Splits the chain's short lines that go on into a neighbour at each of
    // their pixels, where sloped lines may start or end, and returns the
    // lines that may stand for stretches of it, ordered by their ends: sloped
    // lines, and along each split line from its start, or to its end.
    const std::vector<shortcut>& find(chain& vertices) {
        found_.clear();
        count_drawn(vertices);
        split_any_ = split(vertices);
        const std::span<const point> v(vertices);
        const std::span<const int> drawn(drawn_);
        for (std::size_t j = 1; j < v.size(); ++j) {
            const std::size_t start = line_start(j);
            if (start + 1 < j) {
                found_.push_back({start, j});
                if (line_end(start) == j)
                    for (std::size_t i = start + 1; i + 1 < j; ++i) found_.push_back({i, j});
            }
            // Back from the line's start while the chain goes on away from j:
            // once it draws more pixels than a line could, it does so further back too.
            for (std::size_t i = start; i-- > 0 && j - i <= shortcut_reach;) {
                if (chebyshev(v[i], v[j]) != drawn[j] - drawn[i]) break;
                if (draws_chain(v, drawn, i, j)) found_.push_back({i, j});
            }
        }
        return found_;
    }

private:
    // drawn_ for the chain's vertices.
    void count_drawn(const chain& vertices) {
        drawn_.resize(vertices.size());
        drawn_[0] = 0;
        for (std::size_t k = 1; k < vertices.size(); ++k)
            drawn_[k] = drawn_[k - 1] + chebyshev(vertices[k - 1], vertices[k]);
    }

    // The pixels line k (from vertex k - 1 to vertex k) draws after its first.
    int pixels(std::size_t k) const { return drawn_[k] - drawn_[k - 1]; }

    // Whether the chain's lines k - 1 and k go on along the same longer side,
    // so that a sloped line may draw parts of both.
    bool go_on(const chain& vertices, std::size_t k) const {
        return k > 0 && k + 1 < vertices.size() &&
               chebyshev(vertices[k - 1], vertices[k + 1]) == pixels(k) + pixels(k + 1);
    }

    // Whether line k is split.
    bool splits(const chain& vertices, std::size_t k) const {
        const int n = pixels(k);
        return n > 1 && n <= split_pixels && (go_on(vertices, k - 1) || go_on(vertices, k));
    }

    // Splits the lines that go on into a neighbour so, drawn_ counted along
    // the split chain; false when none does.
    bool split(chain& vertices) {
        std::size_t k = 1;
        while (k < vertices.size() && !splits(vertices, k)) ++k;
        if (k == vertices.size()) return false;
        split_.assign(1, vertices[0]);
        split_drawn_.assign(1, 0);
        line_start_.assign(1, 0);
        line_end_.clear();
        for (k = 1; k < vertices.size(); ++k) {
            const point from = vertices[k - 1], to = vertices[k];
            const std::size_t start = split_.size() - 1;
            if (splits(vertices, k)) {
                const int sx = (to.x > from.x) - (to.x < from.x), sy = (to.y > from.y) - (to.y < from.y);
                for (int i = 1; i < pixels(k); ++i) {
                    split_.push_back({from.x + i * sx, from.y + i * sy});
                    split_drawn_.push_back(drawn_[k - 1] + i);
                }
            }
            split_.push_back(to);
            split_drawn_.push_back(drawn_[k]);
            const std::size_t end = split_.size() - 1;
            for (std::size_t v = start; v < end; ++v) {
                line_start_.push_back(start);
                line_end_.push_back(end);
            }
        }
        line_end_.push_back(split_.size());
        vertices.swap(split_);
        drawn_.swap(split_drawn_);
        return true;
    }

    // The vertex the chain's line through vertex j (or to it) starts at, and
    // the one the line from or through vertex k ends at.
    std::size_t line_start(std::size_t j) const { return split_any_ ? line_start_[j] : j - 1; }
    std::size_t line_end(std::size_t k) const { return split_any_ ? line_end_[k] : k + 1; }

    // Whether the line from vertex i to vertex j draws the chain's pixels
    // between them, where the chain draws as many as the line does (one for
    // each step along the line's longer side, as find checks: so each vertex
    // lies as many steps along as the chain draws pixels up to it). Each of
    // the chainer's lines runs along a row, a column or a diagonal, so such
    // a chain moves on along that side at every pixel, and the line draws
    // the same pixels when it passes through every vertex between that ends
    // one of its lines (the others lie on them). The rasteriser's pixel t
    // steps on is `across` steps across where across n <= floor(n / 2) + t m
    // < (across + 1) n, n and m the line's longer and shorter side.
    bool draws_chain(std::span<const point> vertices, std::span<const int> drawn, std::size_t i, std::size_t j) const {
        const point from = vertices[i], to = vertices[j];
        const int dx = std::abs(to.x - from.x), dy = std::abs(to.y - from.y);
        const bool along_x = dx >= dy;
        const int n = drawn[j] - drawn[i], m = along_x ? dy : dx;
        // Steps across, signed towards `to`.
        const bool backwards = along_x ? to.y < from.y : to.x < from.x;
        for (std::size_t k = line_end(i); k < j; k = line_end(k)) {
            const int t = drawn[k] - drawn[i];
            const int offset = along_x ? vertices[k].y - from.y : vertices[k].x - from.x;
            const int across = backwards ? -offset : offset;
            // across n <= error < (across + 1) n, as one unsigned compare.
            const int error = n / 2 + t * m - across * n;
            if (static_cast<unsigned>(error) >= static_cast<unsigned>(n)) return false;
        }
        return true;
    }

    std::vector<shortcut> found_;
    chain split_;
    bool split_any_ = false;
    std::vector<std::size_t> line_start_, line_end_;
    std::vector<int> drawn_, split_drawn_;  // pixels drawn after the first up to each vertex
};

// Drops the vertices a chain goes straight through: where a lone pixel run
// continues a column of them, or a diagonal. Each of the chainer's lines runs
// along a row, a column or a diagonal, so the line that replaces two draws
// their pixels.
void drop_straight_through(chain& points) {
    if (points.size() < 3) return;
    std::size_t kept = 2;
    point last{points[1].x - points[0].x, points[1].y - points[0].y};  // the last line kept, or a part of it
    for (std::size_t k = 2; k < points.size(); ++k) {
        const point next{points[k].x - points[kept - 1].x, points[k].y - points[kept - 1].y};
        // The same direction: parallel, and not opposed.
        if (last.x * next.y == last.y * next.x && last.x * next.x + last.y * next.y > 0) {
            points[kept - 1] = points[k];
        } else {
            points[kept++] = points[k];
            last = next;
        }
    }
    points.resize(kept);
}

// Writes a chain; with `shortcuts`, each sloped line that draws a stretch of
// it standing for the lines along that stretch where that is smaller.
void put_chain(std::vector<std::uint8_t>& out, chain& points, chain_shortcuts* shortcuts) {
    drop_straight_through(points);
    if (points.size() > 2 && shortcuts != nullptr) return append_lines(out, points, shortcuts->find(points));
    if (points.size() > 1) return append_polyline(out, points);
    // A lone pixel: a short line of no length.
    out.push_back(sci::short_lines);
    put_point(out, points[0]);
    out.push_back(short_step(0, 0));
}

// Chains the runs of the set along rows (or, transposed, along columns).
class run_chainer {
public:
    // Writes the chains into `out`, emptied first; a reused buffer keeps its
    // capacity, so the output grows without new allocations.
    // `sloped`: with the sloped lines that stand for stretches of a chain.
    void encode(const pixel_set& pixels, bool columns, bool sloped, std::vector<std::uint8_t>& out) {
        columns_ = columns;
        out.clear();
        shortcuts_in_ = sloped ? &shortcuts_ : nullptr;
        if (cut_short_) {  // by an exception (out of memory): what it left is cleared
            rows_left_ = {};
            columns_left_ = {};
        }
        cut_short_ = true;
        if (columns) chain_all(pixels.columns_used(), pixels.columns(), columns_left_, out);
        else chain_all(pixels.rows_used, pixels.rows, rows_left_, out);
        cut_short_ = false;
    }

private:
    // Copies the lines into `left` (which holds nothing), then chains their
    // runs: every run of a line before, and before the run found on this
    // one, is chained already. Each chain takes its runs out of `left`, which
    // holds nothing again once all are chained.
    template <typename used_bits, typename lines_bits>
    void chain_all(const used_bits& used, const lines_bits& lines, lines_bits& left, std::vector<std::uint8_t>& out) {
        for_each_bit(used, [&](int line) { left[static_cast<std::size_t>(line)] = lines[static_cast<std::size_t>(line)]; });
        constexpr int end_of_line = static_cast<int>(std::tuple_size_v<typename lines_bits::value_type>) * 64;
        for_each_bit(used, [&](int line) {
            const auto& words = left[static_cast<std::size_t>(line)];
            for (int from = next_bit(words, 0, true); from < end_of_line; from = next_bit(words, from, true)) {
                chain_from(left, line, from);
                put_chain(out, chain_, shortcuts_in_);
            }
        });
    }

    point at(int line, int i) const { return columns_ ? point{line, i} : point{i, line}; }

    // Adds the run of the line from `from` to `to` to the chain, in that
    // order, and takes it out of what is left.
    template <typename line_bits>
    void walk(line_bits& words, int line, int from, int to) {
        chain_.push_back(at(line, from));
        if (from != to) chain_.push_back(at(line, to));
        for_each_word_of(std::min(from, to), std::max(from, to), [&](int word, std::uint64_t bits) {
            words[static_cast<std::size_t>(word)] &= ~bits;
            return true;
        });
    }

    // Walks the run left on the line `step` from `line` that starts or ends
    // beside `end`, from that end (from its start where both are), and moves
    // (line, end) to the run's other end; false where none does. That is the
    // first run through the three positions around `end`, where it ends
    // among them: runs of a line lie apart, so no later run through them can.
    template <typename lines_bits>
    bool join(lines_bits& left, int& line, int& end, int step) {
        const int next = line + step;
        if (static_cast<std::size_t>(next) >= left.size()) return false;  // off the screen
        auto& words = left[static_cast<std::size_t>(next)];
        const int first = std::max(end - 1, 0);
        const std::uint64_t around = bits_from(words, first) & ((std::uint64_t{1} << (end + 2 - first)) - 1);
        if (around == 0) return false;
        const int i = first + std::countr_zero(around);
        const int from = i > end - 1 ? i : last_clear_bit(words, i) + 1;
        const int to = next_bit(words, i, false) - 1;
        if (from >= end - 1) {
            walk(words, next, from, to);
            end = to;
        } else if (to <= end + 1) {
            walk(words, next, to, from);
            end = from;
        } else {
            return false;
        }
        line = next;
        return true;
    }

    // Follows neighbouring runs on the next or the previous line while one
    // starts or ends beside the chain's end; then the same from its start,
    // so that a chain begun in its middle takes in both ways out.
    template <typename lines_bits>
    void chain_from(lines_bits& left, int line, int from) {
        chain_.clear();
        const int to = next_bit(left[static_cast<std::size_t>(line)], from, false) - 1;
        walk(left[static_cast<std::size_t>(line)], line, from, to);
        grow(left, line, to);
        const std::size_t tail = chain_.size();
        grow(left, line, from);
        if (chain_.size() > tail) {
            // The start's runs were walked away from the chain: reversed, they lead into it.
            std::reverse(chain_.begin() + static_cast<std::ptrdiff_t>(tail), chain_.end());
            std::rotate(chain_.begin(), chain_.begin() + static_cast<std::ptrdiff_t>(tail), chain_.end());
        }
    }

    // Adds runs to the chain from the end at (line, end) while one joins it.
    template <typename lines_bits>
    void grow(lines_bits& left, int line, int end) {
        while (join(left, line, end, 1) || join(left, line, end, -1)) {
        }
    }

    bool columns_ = false, cut_short_ = false;
    chain_shortcuts* shortcuts_in_ = nullptr;
    // The pixels of the runs not chained yet (left without an initialiser,
    // so only the lines used are ever written: a thread's storage starts empty).
    std::array<pixel_set::row_bits, sci_rows> rows_left_;
    std::array<pixel_set::column_bits, sci_columns> columns_left_;
    chain chain_;
    chain_shortcuts shortcuts_;
};

thread_local run_chainer chainer;

}  // namespace

bool encode_as_lines(const pixel_set& pixels, const least_sizes& least, std::vector<std::uint8_t>& out,
                     bool rows_only, std::size_t budget) {
    out.clear();
    if (pixels.empty()) return true;
    // Both are encoded into buffers kept between calls, and the one taken is
    // copied out at its size. The columns' chains are taken only when smaller
    // than the rows' (or the budget, when the rows' exceed it); what cannot be
    // is not encoded.
    static thread_local std::vector<std::uint8_t> by_rows, by_columns;
    bool columns_encoded = false;
    if (!rows_only && least.columns < least.rows && least.columns <= budget) {
        // Where the columns' chains may well be smaller, they come first:
        // smaller than the rows' chains can be, they are taken without those.
        const std::size_t rows_at_least = least_chains_along_rows(pixels);
        if (least.columns < rows_at_least) {
            chainer.encode(pixels, true, true, by_columns);
            columns_encoded = true;
            if (by_columns.size() < rows_at_least && by_columns.size() <= budget) {
                out.assign(by_columns.begin(), by_columns.end());
                return true;
            }
        }
    }
    bool rows_fit = false;
    if (least.rows <= budget) {
        chainer.encode(pixels, false, !rows_only, by_rows);
        rows_fit = by_rows.size() <= budget;
    }
    const std::size_t columns_limit = rows_fit ? by_rows.size() - 1 : budget;
    if (!rows_only && least.columns <= columns_limit) {
        if (!columns_encoded) chainer.encode(pixels, true, true, by_columns);
        if (by_columns.size() <= columns_limit) {
            out.assign(by_columns.begin(), by_columns.end());
            return true;
        }
    }
    if (rows_fit) out.assign(by_rows.begin(), by_rows.end());
    return rows_fit;
}

}  // namespace tessik::exact
