/* The conversion as a plain C program over stdio, one byte at a time, stepping
 * back and rewinding with fseek: the yardstick the benchmarks compare tessik
 * with (start-up on one small picture, and a byte-at-a-time reader on a large
 * one). It writes the same output as tessik for every picture that converts;
 * on a stop it prints its message and exits with 1, without a key wait.
 * Usage: tessik-baseline agipic scipic */
#include <stdio.h>
#include <stdlib.h>

static FILE *in, *out;
static int pen_code = 0x00, band_arg = 0x04; /* a solid circle of size 0; priority 4 */

static void stop(const char *message) {
    fputs(message, stdout);
    fclose(out);
    exit(1);
}

static void put_point(int x, int y) {
    putc((x >> 4) & 0xF0, out);
    putc(x & 0xFF, out);
    putc(y & 0xFF, out);
}

static void put_dot(int x, int y) {
    putc(0xF9, out);
    putc(0x00, out);
    putc(0xF4, out);
    put_point(x, y);
}

/* The tested first byte of a list element, or -1 when the list ends; a code
 * byte is stepped back over, the end of input is left where it is. */
static int tested(void) {
    int value = getc(in);
    if (value >= 0xF0) fseek(in, -1, SEEK_CUR);
    return value >= 0 && value < 0xF0 ? value : -1;
}

static int untested(void) {
    int value = getc(in);
    if (value == EOF) stop("picture data cut short\n");
    return value;
}

static int byte_operand(void) {
    int value = getc(in);
    return value == EOF ? 0xFF : value;
}

enum shape { points, corner_x_first, corner_y_first };

static void write_pass(enum shape shape, int column, int x, int y) {
    int value, x_next = shape == corner_x_first;
    putc(0xF6, out);
    put_point(x, y);
    while ((value = tested()) >= 0) {
        if (shape == points) {
            x = 2 * value + column;
            y = untested();
        } else if (x_next) {
            x = 2 * value + column;
        } else {
            y = value;
        }
        x_next = !x_next;
        put_point(x, y);
    }
}

static void line_run(enum shape shape) {
    long start = ftell(in);
    int x0 = untested(), y0 = untested();
    if (x0 > 0) put_dot(2 * x0 - 1, y0);
    write_pass(shape, 0, 2 * x0, y0);
    fseek(in, start + 2, SEEK_SET);
    write_pass(shape, 1, 2 * x0 + 1, y0);
    putc(0xF9, out);
    putc(pen_code, out);
}

static void relative_line_run(void) {
    int x0 = untested(), y0 = untested(), step;
    putc(0xF5, out);
    put_point(2 * x0, y0);
    while ((step = tested()) >= 0) {
        int x_change = 2 * ((step >> 4) & 7);
        putc((step & 0x08 ? 0x80 : 0) | (step & 7), out);
        putc((step & 0x80 ? -x_change : x_change) & 0xFF, out);
    }
}

static void fill(void) {
    int x;
    putc(0xF8, out);
    while ((x = tested()) >= 0) {
        int y = untested();
        put_point(2 * x, y);
    }
}

static void pen_plot(void) {
    int first, shift = (pen_code & 7) + 1, textured = (pen_code & 0x20) != 0;
    putc(0xFA, out);
    while ((first = tested()) >= 0) {
        int x = textured ? untested() : first;
        int y = untested();
        if (textured) putc(first, out);
        put_point(2 * x, y);
        if (textured) putc(first, out);
        put_point(2 * x + shift, y);
    }
}

static void convert_picture(void) {
    static const unsigned char start[] = {0x81, 0x00, 0xF0, 0x00, 0xF6, 0x00, 0x00, 0xA8,
                                          0x10, 0x3F, 0xA8, 0xF8, 0x00, 0x00, 0xA9};
    int code, value;
    fwrite(start, 1, sizeof start, out);
    while ((code = getc(in)) != EOF && code != 0xFF) {
        switch (code) {
        case 0xF0:
            band_arg = byte_operand();
            putc(0xF0, out);
            putc(band_arg == 0x0F ? 0x3F : band_arg & 0x0F, out);
            break;
        case 0xF1: putc(0xF1, out); break;
        case 0xF2:
            band_arg = value = byte_operand();
            putc(value < 3 ? 0xFB : 0xF2, out);
            putc(value < 3 ? ~value & 0x0F : ((value & 0x0F) - 3) & 0xFF, out);
            break;
        case 0xF3: putc(band_arg < 3 ? 0xFC : 0xF3, out); break;
        case 0xF4: line_run(corner_y_first); break;
        case 0xF5: line_run(corner_x_first); break;
        case 0xF6: line_run(points); break;
        case 0xF7: relative_line_run(); break;
        case 0xF8: fill(); break;
        case 0xF9:
            pen_code = byte_operand();
            putc(0xF9, out);
            putc(pen_code, out);
            break;
        case 0xFA: pen_plot(); break;
        default: {
            char message[40];
            snprintf(message, sizeof message, "Unknown picture code 0x%02X!", code);
            stop(message);
        }
        }
    }
    putc(0xFF, out);
}

int main(int argc, char **argv) {
    fputs("tessik - AGI to SCI picture converter\n"
          "Converts one AGI picture resource into an SCI picture resource.\n"
          "Version 0.9  07.14.00\n\n", stdout);
    if (argc < 3) {
        fputs("Usage: tessik agipic scipic\n", stdout);
        return 2;
    }
    in = fopen(argv[argc - 2], "rb");
    if (in == NULL) return 1;
    out = fopen(argv[argc - 1], "wb");
    if (out == NULL) return 1;
    convert_picture();
    if (fclose(out) != 0) return 1;
    fputs("Done.\n", stdout);
    return 0;
}
