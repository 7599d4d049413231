#pragma once

// The libjpeg calls, kept apart from everything with a destructor: libjpeg reports a fatal error
// by calling the error manager, which leaves through longjmp into the function that made the call.
// Each function below sets its own jump point, touches only plain data, and returns false after a
// fatal error with the decoder's reason in message. The caller owns the session and must call
// JpegSessionClose once, whatever happened.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

struct JpegSession {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errorManager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    // Work guard: blocks read across all scans, against a budget set from the picture's size.
    uint64_t blocksVisited;
    uint64_t maxBlocksVisited;
    int lastScan;
    JDIMENSION lastRow;
    char message[JMSG_LENGTH_MAX];
};

// Sets the session up over data (which must outlive it) and reads the header. The header's
// fields (image size, components, colour space, Adobe marker) are in cinfo afterwards.
bool JpegSessionOpen(JpegSession* session, const uint8_t* data, size_t size);

// Chooses the output: scaleNum eighths of the full size (1..8) in the given colour space, and
// computes output_width and output_height.
bool JpegSessionSetOutput(JpegSession* session, unsigned scaleNum, J_COLOR_SPACE space);

// Decodes every row into pixels (row r at pixels + r * stride; stride holds output_width ×
// output_components bytes) and reads the rest of the file.
bool JpegSessionRead(JpegSession* session, uint8_t* pixels, size_t stride);

// Releases everything libjpeg holds. Safe after any failure, and on a session never opened
// once it has been zeroed.
void JpegSessionClose(JpegSession* session);
