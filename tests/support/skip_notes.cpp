// Why each skipped test was skipped, kept for the summary CTest prints after
// the run (tests/skip_summary.cmake): CTest names a folder in
// TESSIK_SKIP_NOTES, and every test program linked with this file writes one
// note there per skipped test. Run by hand, without that variable, nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessik::test {
namespace {

class skip_notes final : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override {
        const char* folder = std::getenv("TESSIK_SKIP_NOTES");
        const testing::TestResult& result = *test.result();
        if (folder == nullptr || *folder == '\0' || !result.Skipped()) return;
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i)
            if (result.GetTestPartResult(i).skipped()) reason += result.GetTestPartResult(i).message();
        while (!reason.empty() && reason.back() == '\n') reason.pop_back();
        for (std::size_t at = 0; (at = reason.find('\n', at)) != std::string::npos; at += 2) reason.insert(at + 1, "    ");
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '_');
        std::ofstream(std::string(folder) + "/" + file) << name << ": " << (reason.empty() ? "(no reason given)" : reason)
                                                        << "\n";
    }
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new skip_notes);
    return true;
}();

}  // namespace
}  // namespace tessik::test
