// The picture streams in memory: the point encoding, the dot, the start of
// every output, and the reader's positions against a plain model.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <random>
#include <string>

#include "streams/background_sink.h"
#include "streams/pic_reader.h"
#include "streams/pic_writer.h"
#include "streams/stop.h"
#include "tests/support/hex.h"

namespace tessik::test {
namespace {

// Runs `write` against a fresh writer and returns what reached the sink as hex text. Without the
// flush, bytes still waiting in the writer's buffer would be absent from the result.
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
    // Bit 8 of x lands in the first byte's high half and the low eight bits in the second byte:
    // 319 is 0x13F, so 10 3F, and row 168 is A8. Columns 255 and 256 sit on either side of the
    // change from 00 to 10.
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
    // The start is 15 bytes, and one more follows. There is no flush before the check, so the
    // count must not depend on what has reached the sink.
    EXPECT_EQ(out.written(), 16u);
}

class failing_sink final : public byte_sink {
public:
    void write(const std::uint8_t*, std::size_t) override { throw picture_stop(stop_kind::write_failed, 0, 28); }
};

TEST(PicWriter, SinkErrorsReachTheCaller) {
    failing_sink sink;
    // Two bytes fill the buffer, so the sink is first called when the third needs room. The first
    // two puts stand outside the try, where an exception would fail the test.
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
        // Unlike the reads above, untested() has no value to give at the end of input, so it
        // throws, and the stop carries offset 2, where the input ran out.
        in.untested();
        FAIL() << "no stop";
    } catch (const picture_stop& stop) {
        EXPECT_EQ(stop.kind(), stop_kind::cut_short);
        EXPECT_EQ(stop.offset(), 2u);
    }
}

// Plays random operations on the reader and on a plain index into the data, comparing the two
// after each step. The fixed seed makes a failure repeatable. Buffers of 2, 3 and 7 bytes force
// frequent refills, while 65536 is more than all 5000 bytes of data.
TEST(PicReader, MarkRewindAndStepBackAgreeWithAPlainModelForEveryBufferSize) {
    std::mt19937 random(7);
    bytes data(5000);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    for (const std::size_t buffer_size : {2u, 3u, 7u, 64u, 1000u, 65536u}) {
        memory_source source(data);
        pic_reader in(source, buffer_size);
        std::size_t model = 0, model_mark = 0;
        std::uint64_t mark = 0;
        // True only while the last move was a get_byte() that returned data. The test steps back
        // by one byte at most, and not after a rewind.
        bool can_step_back = false;
        for (int step = 0; step < 20000; ++step) {
            const auto op = random() % 10;
            if (op < 6) {
                const int expected = model < data.size() ? data[model] : pic_reader::end_of_input;
                ASSERT_EQ(in.get_byte(), expected) << "buffer " << buffer_size << " step " << step;
                // At the end of input get_byte() consumes nothing, so there is no byte to step
                // back over.
                can_step_back = model < data.size();
                if (can_step_back) ++model;
            } else if (op == 6 && can_step_back) {
                in.step_back();
                --model;
                can_step_back = false;
            } else if (op == 7) {
                // Taking a mark leaves can_step_back as it was, so the position may next go to one
                // before the mark, and a rewind then moves forward.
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

// list_end from each of the first few bytes read (and up to three past the
// end of what was read, as the code loop may), against a plain scan.
template <std::size_t stride>
void expect_list_end_as_scanned(const pic_reader& in, const bytes& data, std::size_t from) {
    const std::span<const std::uint8_t> read = in.buffered();
    ASSERT_TRUE(std::equal(read.begin(), read.end(), data.begin() + static_cast<std::ptrdiff_t>(from)));
    for (std::size_t start = 0; start <= std::min<std::size_t>(read.size(), 8) + 3; ++start) {
        const auto found = static_cast<std::size_t>(pic_reader::list_end<stride>(read.data() + start) - read.data());
        // Looks at every stride-th byte only: from 0 with stride 2 it visits 0, 2 and 4, so a code
        // value at offset 1 is passed over.
        std::size_t code = start;
        while (code < read.size() && read[code] < first_code) code += stride;
        const std::string where = "stride " + std::to_string(stride) + ", offset " + std::to_string(from) +
                                  ", list at " + std::to_string(start);
        if (code < read.size()) {
            ASSERT_EQ(found, code) << where;
        } else {
            ASSERT_GE(found, read.size()) << where;  // the list may go on past what was read
        }
    }
}

TEST(PicReader, ListEndsAreFoundWhereAPlainScanFindsThem) {
    std::mt19937 random(11);
    bytes data(3000);
    for (auto& b : data) b = static_cast<std::uint8_t>(random() % 8 == 0 ? 0xF0 | random() % 16 : random() % 0xF0);
    for (const std::size_t buffer_size : {2u, 3u, 7u, 64u, 65536u}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer_size));
        memory_source source(data);
        pic_reader in(source, buffer_size);
        for (std::size_t from = 0; from < data.size(); ++from) {
            expect_list_end_as_scanned<1>(in, data, from);
            expect_list_end_as_scanned<2>(in, data, from);
            expect_list_end_as_scanned<3>(in, data, from);
            // An ASSERT that fails in the helper returns from the helper only, so the test has to
            // end itself here.
            if (testing::Test::HasFatalFailure()) return;
            ASSERT_EQ(in.get_byte(), data[from]);
        }
    }
}

// Reads the whole file through its descriptor. pread() takes its own position, and lseek() leaves
// the descriptor's at the end, where a later write continues. The check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
bytes file_bytes(int fd) {
    bytes content(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
    EXPECT_EQ(::pread(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
    return content;
}

TEST(BackgroundFileSink, WritesEveryByteInOrder) {
    std::mt19937 random(5);
    bytes data(300000);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    // A queue of one makes nearly every write wait for the thread; deeper ones let writes pile up.
    for (const std::size_t queue_depth : {std::size_t{1}, std::size_t{3}, background_file_sink::default_queue_depth}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        {
            constexpr std::size_t spare_size = 5000;
            // The inner block destroys the sink before fclose() closes the descriptor it writes
            // to.
            background_file_sink sink(::fileno(file), queue_depth, spare_size);
            std::vector<std::uint8_t> buffer(9000);
            for (std::size_t at = 0; at < data.size();) {
                // Taken from the buffer's present size, which drops from 9000 to 5000 after the
                // first exchange, so the copy below always fits. A size of 0 can come up and is
                // then a write of nothing.
                const std::size_t size = std::min<std::size_t>(random() % buffer.size(), data.size() - at);
                if (random() % 2 == 0) {
                    sink.write(data.data() + at, size);
                } else {  // handed over: what comes back is one of the sink's spare buffers
                    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), size, buffer.begin());
                    sink.write_buffer(buffer, size);
                    ASSERT_EQ(buffer.size(), at == 0 ? 9000u : spare_size) << "the first is written at once";
                    std::fill(buffer.begin(), buffer.end(), 0xEE);  // what was handed over is the sink's
                }
                at += size;
            }
            sink.finish();
            EXPECT_EQ(file_bytes(::fileno(file)), data) << "queue of " << queue_depth;
            sink.write(data.data(), 10);  // a write after finish() is written too
            sink.finish();
        }
        EXPECT_EQ(file_bytes(::fileno(file)).size(), data.size() + 10);
        std::fclose(file);
    }
}

TEST(BackgroundFileSink, AnErrorInTheThreadStopsTheNextWriteOrTheFinish) {
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);  // a broken pipe then fails the write with EPIPE
    for (const bool write_after_the_error : {false, true}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::vector<std::uint8_t> chunk(1000, 0x5A);
        background_file_sink sink(ends[1], 1);
        sink.write(chunk.data(), chunk.size());  // the first write, straight into the pipe
        ::close(ends[0]);                        // nobody reads any more
        try {
            sink.write(chunk.data(), chunk.size());  // queued: the thread meets the broken pipe
            // The error arises in the thread, so the call that throws it is not fixed. The long
            // run of writes gives it time to surface in one of them; without that run, finish() is
            // the last call that can report it.
            if (write_after_the_error)
                for (int i = 0; i < 1000; ++i) sink.write_buffer(chunk, chunk.size());
            sink.finish();
            // FAIL would return at once and skip the close and the restoring of the signal handler
            // below.
            ADD_FAILURE() << "no stop";
        } catch (const picture_stop& stop) {
            EXPECT_EQ(stop.kind(), stop_kind::write_failed);
            EXPECT_EQ(stop.error_number(), EPIPE);
        }
        EXPECT_FALSE(chunk.empty()) << "a failed write leaves the caller a buffer to go on with";
        ::close(ends[1]);
    }
    // Signal handling belongs to the whole process, so later tests would otherwise inherit the
    // ignored SIGPIPE.
    std::signal(SIGPIPE, old_handler);
}

}  // namespace
}  // namespace tessik::test
