#include "render/png_frames.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <unistd.h>

#include "render/pending_file.h"

std::string pngFrameName(const std::string& pattern, int64_t number) {
    // The pattern has been checked to hold one %d (with flag 0 and a width) and %% only.
    std::vector<char> name(pattern.size() + 32);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The %d takes an int from the variable arguments, so the 64-bit number has to be narrowed
    // first.
    std::snprintf(name.data(), name.size(), pattern.c_str(), static_cast<int>(number));
#pragma GCC diagnostic pop
    return name.data();
}

bool openPngFrames(PngFrames& frames, const std::string& pattern, std::string& error) {
    frames.pattern = pattern;
    // Whether the frames can be written where they go: a trial file beside the first, gone
    // again at once, so that no empty frame is left should the render fail.
    PendingFile trial;
    int fd = createPendingFile(trial, pngFrameName(pattern, 1), error);
    if (fd < 0) return false;
    close(fd);
    discardPendingFile(trial);
    return true;
}

namespace {

// libpng hands over the file in pieces; the I/O pointer is the vector given to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but with a null function libpng would fall back on its own, which
// takes the I/O pointer for a FILE.
void noFlush(png_structp) {}

// The picture as a PNG file's bytes, into `out`.
bool encodePng(std::vector<uint8_t>& out, const uint8_t* pixels, int stride, int width, int height,
               std::vector<uint8_t>& row) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    // Quick rather than small: a render writes many frames, and its large even areas pack
    // well enough with one filter and the fastest level.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    row.resize(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const uint32_t* words = reinterpret_cast<const uint32_t*>(pixels +
                                                                  static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(words[x] >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(words[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(words[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The frame's file is written beside its name and renamed into place once complete, so that
// every frame there is whole.
bool writeFile(PngFrames& frames, std::string& error) {
    PendingFile file;
    int fd = createPendingFile(file, pngFrameName(frames.pattern, frames.written + 1), error);
    if (fd < 0) return false;
    const uint8_t* data = frames.last.data();
    size_t left = frames.last.size();
    errno = 0;
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        left -= static_cast<size_t>(n);
    }
    int savedErrno = left ? (errno ? errno : ENOSPC) : 0;
    if (close(fd) != 0 && !savedErrno) savedErrno = errno;
    if (savedErrno) {
        error = "cannot write \"" + file.path + "\": " + std::strerror(savedErrno);
        discardPendingFile(file);
        return false;
    }
    // Not synced: a frame is small, and a render writes thousands of them.
    if (!completePendingFile(file, false, error)) return false;
    ++frames.written;
    return true;
}

}  // namespace

bool writePngFrame(PngFrames& frames, const uint8_t* pixels, int stride, int width, int height,
                   std::string& error) {
    if (!encodePng(frames.last, pixels, stride, width, height, frames.row)) {
        error = "cannot compress frame " + std::to_string(frames.written + 1) + " into PNG";
        return false;
    }
    return writeFile(frames, error);
}

// Needs a writePngFrame before it: until then `last` is empty, and so would the file be.
bool repeatPngFrame(PngFrames& frames, std::string& error) { return writeFile(frames, error); }
