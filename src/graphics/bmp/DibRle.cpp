/*
 * Expands run-length codes into a 32-bit image. DecodeDibRle weighs the picture's size against the
 * data, clears an image and wraps it in a canvas; Decode then reads two-byte codes and turns each
 * into a run, a literal stretch or a move of the canvas position. Pixels are drawn only through
 * that canvas, which clips columns, while Decode's loop guards the rows. Alpha doubles as the
 * record of which pixels were drawn, and it decides the final format.
 */
#include "DibRle.h"

#include <algorithm>

#include "../Exception.h"
#include "../Limits.h"
#include "DibPixels.h"

namespace {

// Where the next decoded pixel goes; rows count from the bottom.
class RleCanvas {
  public:
    explicit RleCanvas(QImage& image) : image_(image), w_(image.width()), h_(image.height()) {}

    // Put does not check the row, so this must be tested before each code. One test per code is
    // enough, as no code draws after it has changed the row.
    bool Done() const { return y_ >= h_; }
    void Put(QRgb color) {
        if (x_ < w_)
            reinterpret_cast<QRgb*>(image_.scanLine(h_ - 1 - y_))[x_] = color | 0xFF000000u;
        // The column stops at w_ + 1, so an overlong run neither wraps to the next row nor grows
        // the counter.
        if (x_ <= w_) ++x_;
    }
    void EndOfLine() {
        x_ = 0;
        ++y_;
    }
    void EndOfBitmap() { y_ = h_; }
    void Move(int dx, int dy) {
        x_ = std::min(x_ + dx, w_ + 1);
        y_ = std::min(y_ + dy, h_);
    }

  private:
    QImage& image_;
    int w_, h_;
    int x_ = 0, y_ = 0;
};

QRgb Rgb24(ByteReader& r) {
    const uint8_t* p = r.Bytes(3);
    return qRgb(p[2], p[1], p[0]);
}

// An absolute run of count pixels, padded to a 16-bit boundary.
void AbsoluteRun(ByteReader& r, int count, const DibInfo& info, const DibPalette& palette,
                 RleCanvas& canvas) {
    // Five pixels take 3 bytes in RLE4, 5 in RLE8 and 15 in RLE24, padded to 4, 6 and 16.
    size_t bytes = info.compression == DibCompression::Rle4   ? (size_t(count) + 1) / 2
                   : info.compression == DibCompression::Rle8 ? size_t(count)
                                                              : size_t(count) * 3;
    bytes += bytes % 2;
    ByteReader run = r.Sub(r.Pos(), std::min(bytes, r.Remaining()));
    // Skipped before drawing, so the next code is read after the padding even when the loop leaves
    // early.
    r.Skip(run.Size());
    uint8_t pair = 0;
    for (int i = 0; i < count; ++i) {
        if (info.compression == DibCompression::Rle24) {
            if (!run.Has(3)) return;
            canvas.Put(Rgb24(run));
        } else if (info.compression == DibCompression::Rle8) {
            if (!run.Has(1)) return;
            canvas.Put(palette[run.U8()]);
        } else {
            if (i % 2 == 0) {
                if (!run.Has(1)) return;
                pair = run.U8();
            }
            // High nibble first: 0x12 0x34 gives indices 1, 2, 3, 4. An odd count leaves the last
            // low nibble unused.
            canvas.Put(palette[i % 2 == 0 ? pair >> 4 : pair & 0x0F]);
        }
    }
}

void EncodedRun(ByteReader& r, int count, uint8_t value, const DibInfo& info,
                const DibPalette& palette, RleCanvas& canvas) {
    if (info.compression == DibCompression::Rle24) {
        // In RLE24 the code's second byte is already blue; green and red follow it.
        if (!r.Has(2)) return canvas.EndOfBitmap();
        const uint8_t* gr = r.Bytes(2);
        const QRgb color = qRgb(gr[1], gr[0], value);
        for (int i = 0; i < count; ++i) canvas.Put(color);
    } else if (info.compression == DibCompression::Rle8) {
        for (int i = 0; i < count; ++i) canvas.Put(palette[value]);
    } else {
        // The two nibbles alternate: count 5 with 0x12 draws 1, 2, 1, 2, 1.
        for (int i = 0; i < count; ++i) canvas.Put(palette[i % 2 == 0 ? value >> 4 : value & 0x0F]);
    }
}

void Decode(ByteReader r, const DibInfo& info, const DibPalette& palette, RleCanvas& canvas) {
    // Every code takes at least two bytes, so the loop ends with the data.
    while (!canvas.Done() && r.Has(2)) {
        const uint8_t count = r.U8();
        const uint8_t value = r.U8();
        if (count > 0) {
            EncodedRun(r, count, value, info, palette, canvas);
        } else if (value == 0) {
            canvas.EndOfLine();
        } else if (value == 1) {
            canvas.EndOfBitmap();
        } else if (value == 2) {
            if (!r.Has(2)) break;
            const uint8_t dx = r.U8();
            const uint8_t dy = r.U8();
            canvas.Move(dx, dy);
        } else {
            // Only values from 3 to 255 get here, and the value is the pixel count.
            AbsoluteRun(r, value, info, palette, canvas);
        }
    }
}

}  // namespace

QImage DecodeDibRle(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                    const DibPalette& palette) {
    const ByteReader codes = data.From(pixelOffset);
    const uint64_t pixels = uint64_t(info.width) * uint64_t(info.height);
    // The larger of the two bounds applies, so a small picture passes however short its data is.
    const uint64_t plausible =
        std::max(Limits::kRleFreePixels, uint64_t(codes.Size()) * Limits::kMaxRlePixelsPerByte);
    if (pixels > plausible) throw EInvalidGraphic("run-length data too short for the picture");
    QImage image = AllocateImage(info.width, info.height, QImage::Format_ARGB32);
    image.fill(0);
    RleCanvas canvas(image);
    Decode(codes, info, palette, canvas);
    // Relabels the pixels without converting them, which is right only because every alpha is 0xFF
    // by now.
    if (!AnyTransparent(image)) image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}
