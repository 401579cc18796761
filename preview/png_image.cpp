/*
 * Encodes an indexed image as an 8-bit palette PNG through libpng. The path and the in-memory
 * versions each open a stdio stream and hand it to write_png(FILE*), which runs write_rows and
 * turns a failure into one text. A stream passed in stays the caller's; the other two close their
 * own.
 */
#include "preview/png_image.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>

namespace tessik::preview {

using namespace draw;

namespace {

// libpng reports its errors by a long jump back into write_png; the text is kept here.
void on_png_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    // libpng requires that an error handler does not return; this lands in the setjmp test of
    // write_rows.
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Everything between the open file and the last row; false when libpng failed.
bool write_rows(std::FILE* file, const indexed_image& image, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    if (png == nullptr) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Filled before setjmp, so a later jump skips no destructor and the vector is freed by the
    // normal return.
    std::vector<png_color> colours;
    for (const rgb& c : image.palette) colours.push_back({c.red, c.green, c.blue});
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error.empty()) error = "out of memory";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_write_info(png, info);
    // `pixels` must hold width x height bytes, one whole row after the other.
    for (int y = 0; y < image.height; ++y) png_write_row(png, image.pixels.data() + y * image.width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<std::string> write_png(std::FILE* file, const indexed_image& image) {
    std::string error;
    // Cleared so that a nonzero value after a failure comes from this write, not from an earlier
    // call.
    errno = 0;
    if (!write_rows(file, image, error)) {
        // libpng says only "Write Error" when the file refuses its bytes: say why.
        if (std::ferror(file) && errno != 0) return std::string(std::strerror(errno));
        return error;
    }
    if (std::fflush(file) != 0 || std::ferror(file)) return std::string(std::strerror(errno));
    return std::nullopt;
}

std::optional<std::string> png_bytes(const indexed_image& image, std::vector<std::uint8_t>& bytes) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = ::open_memstream(&buffer, &size);
    if (file == nullptr) return std::string(std::strerror(errno));
    auto error = write_png(file, image);
    // open_memstream settles `buffer` and `size` only at a flush or close, so the bytes are copied
    // after it. The buffer is ours to free, also after an error, when `bytes` stays as it was.
    std::fclose(file);
    if (!error) bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return error;
}

std::optional<std::string> write_png(const std::string& path, const indexed_image& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::string(std::strerror(errno));
    auto error = write_png(file, image);
    // errno is saved at once, before another call can change it; an earlier write error takes
    // precedence over it.
    const int close_error = std::fclose(file) == 0 ? 0 : errno;
    if (!error && close_error != 0) error = std::strerror(close_error);
    return error;
}

}  // namespace tessik::preview
