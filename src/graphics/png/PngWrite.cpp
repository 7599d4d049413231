#include "PngWrite.h"

#include <cstdint>
#include <new>

namespace {

[[noreturn]] void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Warnings are not worth a word.
void Ignore(png_structp, png_const_charp) {}

void WriteOutput(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    if (count > size_t(INT32_MAX) - size_t(out->size())) png_error(png, "too large");
    // QByteArray::append reports running out of memory by an exception, which must not cross
    // libpng's frames.
    try {
        out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void FlushOutput(png_structp) {}

}  // namespace

PngWriteStructs::PngWriteStructs() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    if (png) info = png_create_info_struct(png);
}

PngWriteStructs::~PngWriteStructs() {
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
}

void PngWriteTo(png_structp png, QByteArray* out) {
    png_set_write_fn(png, out, WriteOutput, FlushOutput);
}
