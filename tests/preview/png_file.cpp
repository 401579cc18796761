/*
 * Decodes a PNG through libpng into a flat array with one palette index per byte, so that a test
 * can compare it with a screen directly. Failures come back as text in `error`. libpng fixes the
 * order: the header first, then the request to unpack, then the update that makes the row size
 * reflect it, then the rows.
 */
#include "tests/preview/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace tessik::test {

png_file read_png(const std::string& path) {
    png_file result;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        result.error = "cannot open " + path;
        return result;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        result.error = "libpng cannot read " + path;
        return result;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.bit_depth = png_get_bit_depth(png, info);
    result.colour_type = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0)
        for (int i = 0; i < entries; ++i)
            result.palette.insert(result.palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
    if (result.bit_depth < 8) png_set_packing(png);
    png_read_update_info(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    // An RGB image 320 wide would give 960 bytes a row and is refused here. Size and palette are
    // already filled in by then, so check `error` before using them.
    if (row_bytes != static_cast<std::size_t>(result.width)) {
        png_destroy_read_struct(&png, &info, nullptr);
        result.error = "not one byte per pixel";
        return result;
    }
    result.pixels.resize(row_bytes * result.height);
    std::vector<png_bytep> rows(result.height);
    // The rows point into `pixels`, which must not be resized until the read is done.
    for (int y = 0; y < result.height; ++y) rows[y] = result.pixels.data() + y * row_bytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

}  // namespace tessik::test
