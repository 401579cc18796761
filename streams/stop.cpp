/*
 * Turns the kind of a stop into a fixed text, without its offset or error number.
 */
#include "streams/stop.h"

namespace tessik {

const char* picture_stop::what() const noexcept {
    switch (kind_) {
    case stop_kind::unknown_code: return "unknown picture code";
    case stop_kind::cut_short: return "picture data cut short";
    case stop_kind::read_failed: return "read error";
    case stop_kind::write_failed: return "write error";
    case stop_kind::too_large: return "input too large";
    case stop_kind::spool_failed: return "input copy error";
    }
    // With no default above, compilers can warn of a kind lacking text.
    return "picture stop";
}

}  // namespace tessik
