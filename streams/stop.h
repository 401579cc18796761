// How a conversion stops before its end code: one exception type, one kind per cause.
#pragma once

#include <cstdint>
#include <exception>

namespace tessik {

enum class stop_kind {
    unknown_code,  // a byte without translation at a code position
    cut_short,     // the input ends where an operand byte is due
    read_failed,   // the byte source reported an error (errno in error_number)
    write_failed,  // the byte sink reported an error (errno in error_number)
    too_large,     // the input is larger than the exact conversion takes (offset: the limit)
    spool_failed,  // the copy of an unseekable input could not be written (errno in error_number)
};

class picture_stop : public std::exception {
public:
    picture_stop(stop_kind kind, std::uint64_t offset, int code_or_error)
        : kind_(kind), offset_(offset), value_(code_or_error) {}

    stop_kind kind() const { return kind_; }
    // The input offset of the unknown code, or where the missing byte was due.
    std::uint64_t offset() const { return offset_; }
    // The unknown code byte (for unknown_code).
    std::uint8_t code() const { return static_cast<std::uint8_t>(value_); }
    // The system's error number (for read_failed, write_failed and spool_failed).
    int error_number() const { return value_; }
    const char* what() const noexcept override;

private:
    stop_kind kind_;
    std::uint64_t offset_;
    int value_;
};

}  // namespace tessik
