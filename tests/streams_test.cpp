// The picture streams in memory: the point encoding, the dot, the start of
// every output, and the reader's positions against a plain model.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "streams/pic_reader.h"
#include "streams/pic_writer.h"
#include "streams/stop.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

std::string written(void (*write)(pic_writer&)) {
    memory_sink sink;
    pic_writer out(sink, 4);  // a small buffer, so writes cross its end
    write(out);
    out.flush();
    return to_hex(sink.bytes());
}

TEST(PicWriter, PointEncodesTheColumnsHighBitsInTheFirstByte) {
    struct point_case {
        int x, y;
        const char* expected;
    };
    const point_case cases[] = {
        {319, 168, "10 3F A8"}, {0, 169, "00 00 A9"},  {255, 7, "00 FF 07"},
        {256, 7, "10 00 07"},   {486, 0, "10 E6 00"},  {511, 255, "10 FF FF"},
    };
    for (const point_case& c : cases) {
        memory_sink sink;
        pic_writer out(sink);
        out.put_point(c.x, c.y);
        out.flush();
        EXPECT_EQ(to_hex(sink.bytes()), c.expected) << "point (" << c.x << ", " << c.y << ")";
    }
}

TEST(PicWriter, DotSelectsPatternZeroAndPlotsOnePoint) {
    EXPECT_EQ(written([](pic_writer& out) { out.put_dot(19, 20); }), "F9 00 F4 00 13 14");
}

TEST(PicWriter, StartIsTheHeaderAndThePrologue) {
    EXPECT_EQ(written([](pic_writer& out) { out.put_start(); }),
              "81 00 F0 00 F6 00 00 A8 10 3F A8 F8 00 00 A9");
}

TEST(PicWriter, CountsWhatItWrote) {
    memory_sink sink;
    pic_writer out(sink, 4);
    out.put_start();
    out.put_byte(0xFF);
    EXPECT_EQ(out.written(), 16u);
}

class failing_sink final : public byte_sink {
public:
    void write(const std::uint8_t*, std::size_t) override { throw picture_stop(stop_kind::write_failed, 0, 28); }
};

TEST(PicWriter, SinkErrorsReachTheCaller) {
    failing_sink sink;
    pic_writer out(sink, 2);
    out.put_byte(1);
    out.put_byte(2);
    try {
        out.put_byte(3);
        FAIL() << "no stop";
    } catch (const picture_stop& stop) {
        EXPECT_EQ(stop.kind(), stop_kind::write_failed);
        EXPECT_EQ(stop.error_number(), 28);
    }
}

TEST(PicReader, ReadingRules) {
    const bytes data = from_hex("05 F3");
    memory_source source(data);
    pic_reader in(source);
    EXPECT_EQ(in.tested(), std::optional<std::uint8_t>(0x05));
    EXPECT_EQ(in.tested(), std::nullopt);  // a code ends the list ...
    EXPECT_EQ(in.offset(), 1u);            // ... and is stepped back over
    EXPECT_EQ(in.code(), 0xF3);
    EXPECT_EQ(in.tested(), std::nullopt);  // the end of input ends a list where it is
    EXPECT_EQ(in.offset(), 2u);
    EXPECT_EQ(in.code(), 0xFF);            // and reads as the end code
    EXPECT_EQ(in.byte_operand(), 0xFF);
    try {
        in.untested();
        FAIL() << "no stop";
    } catch (const picture_stop& stop) {
        EXPECT_EQ(stop.kind(), stop_kind::cut_short);
        EXPECT_EQ(stop.offset(), 2u);
    }
}

TEST(PicReader, MarkRewindAndStepBackAgreeWithAPlainModelForEveryBufferSize) {
    std::mt19937 random(7);
    bytes data(5000);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    for (const std::size_t buffer_size : {2u, 3u, 7u, 64u, 1000u, 65536u}) {
        memory_source source(data);
        pic_reader in(source, buffer_size);
        std::size_t model = 0, model_mark = 0;
        std::uint64_t mark = 0;
        bool can_step_back = false;
        for (int step = 0; step < 20000; ++step) {
            const auto op = random() % 10;
            if (op < 6) {
                const int expected = model < data.size() ? data[model] : pic_reader::end_of_input;
                ASSERT_EQ(in.get_byte(), expected) << "buffer " << buffer_size << " step " << step;
                can_step_back = model < data.size();
                if (can_step_back) ++model;
            } else if (op == 6 && can_step_back) {
                in.step_back();
                --model;
                can_step_back = false;
            } else if (op == 7) {
                mark = in.mark();
                model_mark = model;
                ASSERT_EQ(mark, model);
            } else if (op == 8) {
                in.rewind_to_mark(mark);
                model = model_mark;
                can_step_back = false;
            }
            ASSERT_EQ(in.offset(), model);
        }
    }
}

// Where a plain scan of the input ends the list after `operand_size` bytes
// at `from`, or none when the input ends first.
std::optional<std::size_t> plain_list_end(const bytes& data, std::size_t from, std::size_t operand_size,
                                          std::size_t stride) {
    for (std::size_t at = from + operand_size; at < data.size(); at += stride)
        if (data[at] >= first_code) return at - from;
    return std::nullopt;
}

template <std::size_t operand_size, std::size_t stride>
void expect_whole_list_as_scanned(const pic_reader& in, const bytes& data, std::size_t from, bool all_buffered) {
    const auto list = in.whole_list<operand_size, stride>();
    const auto end = plain_list_end(data, from, operand_size, stride);
    const std::string where = "operands " + std::to_string(operand_size) + ", stride " + std::to_string(stride) +
                              ", offset " + std::to_string(from);
    if (all_buffered) {
        ASSERT_EQ(list.has_value(), end.has_value()) << where;
    }
    if (!list) return;
    ASSERT_TRUE(end.has_value()) << where;  // a list found is one that ends at a code byte
    ASSERT_EQ(list->size, *end) << where;
    ASSERT_EQ(list->elements, (*end - operand_size) / stride) << where;
    ASSERT_TRUE(std::equal(list->bytes, list->bytes + list->size, data.begin() + static_cast<std::ptrdiff_t>(from)))
        << where;
}

TEST(PicReader, WholeListsEndWhereAPlainScanEndsThem) {
    std::mt19937 random(11);
    bytes data(3000);
    for (auto& b : data) b = static_cast<std::uint8_t>(random() % 8 == 0 ? 0xF0 | random() % 16 : random() % 0xF0);
    for (const std::size_t buffer_size : {2u, 3u, 7u, 64u, 65536u}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer_size));
        memory_source source(data);
        pic_reader in(source, buffer_size);
        for (std::size_t from = 0; from < data.size(); ++from) {
            // Once the first read has taken the whole input in, every list that ends in it is whole.
            const bool all_buffered = buffer_size > data.size() && from > 0;
            expect_whole_list_as_scanned<0, 1>(in, data, from, all_buffered);
            expect_whole_list_as_scanned<0, 2>(in, data, from, all_buffered);
            expect_whole_list_as_scanned<0, 3>(in, data, from, all_buffered);
            expect_whole_list_as_scanned<2, 1>(in, data, from, all_buffered);
            expect_whole_list_as_scanned<2, 2>(in, data, from, all_buffered);
            if (testing::Test::HasFatalFailure()) return;
            ASSERT_EQ(in.get_byte(), data[from]);
        }
    }
}

}  // namespace
}  // namespace tessik::test
