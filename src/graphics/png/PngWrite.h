#pragma once

#include <png.h>

#include <QByteArray>

// What every PNG written here needs of libpng: write structures that free themselves, errors
// that leave through longjmp (the caller's setjmp scope holds no object with a destructor) and
// output appended to a QByteArray.
class PngWriteStructs {
  public:
    PngWriteStructs();
    ~PngWriteStructs();
    PngWriteStructs(const PngWriteStructs&) = delete;
    PngWriteStructs& operator=(const PngWriteStructs&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Sends png's output to the end of out. Call inside the setjmp scope.
void PngWriteTo(png_structp png, QByteArray* out);
