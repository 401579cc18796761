// Conversion speed in memory, in bytes of input per second: every real
// picture, and one large stream made of their commands.
#include <benchmark/benchmark.h>

#include "translate/convert_picture.h"
#include "bench/picture_stream.h"
#include "tests/support/corpus.h"

namespace tessik::bench {
namespace {

// Loaded on the first call and kept, so the benchmarks share one set of pictures and read the
// folder once.
const std::vector<bytes>& pictures() {
    static const std::vector<bytes> loaded = load_pictures(test::corpus_folder());
    return loaded;
}

// Built once from the loaded pictures, so both large-stream benchmarks convert the same bytes and
// their speeds can be compared.
const bytes& stream() {
    static const bytes built = large_stream(pictures(), large_stream_size);
    return built;
}

// Keeps nothing: the conversion alone, without growing an output in memory.
class discarding_sink final : public byte_sink {
public:
    void write(const std::uint8_t*, std::size_t) override {}
};

// On false the benchmark is already marked as failed, and the caller must return without entering
// its timing loop.
bool need_pictures(benchmark::State& state) {
    if (!pictures().empty()) return true;
    state.SkipWithError(("no pictures in " + test::corpus_folder() + " (set TESSIK_CORPUS)").c_str());
    return false;
}

void CorpusInMemory(benchmark::State& state) {
    if (!need_pictures(state)) return;
    std::int64_t size = 0;
    // The input size of one pass over the pictures; times the iterations it gives the bytes that
    // the speed is worked out from.
    for (const bytes& picture : pictures()) size += static_cast<std::int64_t>(picture.size());
    for (auto _ : state)
        for (const bytes& picture : pictures()) benchmark::DoNotOptimize(convert_in_memory(picture));
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["pictures"] = static_cast<double>(pictures().size());
}
BENCHMARK(CorpusInMemory)->Unit(benchmark::kMillisecond);

void LargeStreamInMemory(benchmark::State& state) {
    if (!need_pictures(state)) return;
    for (auto _ : state) {
        const conversion_result result = convert_in_memory(stream());
        // A conversion that stops early has not worked through the whole stream, so its speed
        // would be counted on bytes it never converted.
        if (result.stop) state.SkipWithError(result.stop->what());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream().size()));
}
BENCHMARK(LargeStreamInMemory)->Unit(benchmark::kMillisecond);

void LargeStreamDiscarded(benchmark::State& state) {
    if (!need_pictures(state)) return;
    for (auto _ : state) {
        // Source, reader, writer and state are made anew in each iteration, so every pass starts
        // at the beginning of the stream with a fresh state.
        memory_source source(stream());
        discarding_sink sink;
        pic_reader in(source);
        pic_writer out(sink);
        conversion_state conversion;
        // The start goes out before the commands are converted, as a separate step that this
        // caller makes itself.
        out.put_start();
        convert_picture(in, out, conversion);
        // Flushing inside the loop makes handing over the writer's last bytes part of the measured
        // time.
        out.flush();
        benchmark::DoNotOptimize(out.written());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream().size()));
}
BENCHMARK(LargeStreamDiscarded)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessik::bench

BENCHMARK_MAIN();
