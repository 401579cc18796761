#include "preview/report.h"

namespace tessik::preview {

std::optional<std::string> write_report(const std::string&, const report_options&,
                                        std::span<const report_picture>) {
    return std::string("the report is not built yet");
}

}  // namespace tessik::preview
