/*
 * Times the bare work a folder of pictures costs on this machine: reading the files, then
 * decoding, converting, reducing or playing them from memory. MeasureMachineLimits reads every
 * file first, and the first file's extension then picks one branch for the whole folder. Each
 * branch hands a per-file job to Run, which spreads the file indices over threads and returns the
 * wall time. MeasureOneFile times a single file's full-size work instead, on the calling thread.
 * Files that cannot be opened or decoded do not stop a measurement; they just add little work to
 * it.
 */
#include "MachineLimits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "graphics/TPicture.h"
#include "graphics/jpeg/JpegSession.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One read into a buffer of the file's size: what any program can do at best.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::vector<unsigned char> data;
    // A file that cannot be opened gives an empty vector, which the JPEG and BMP helpers are
    // handed like any other data.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        data.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // read may return fewer bytes than asked, so it is called until the size from fstat is
        // reached; an error or an early end of file breaks out.
        while (done < data.size()) {
            const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        // Cuts off the zero-filled tail when the read stopped early, so size() counts only bytes
        // that were read.
        data.resize(done);
    }
    ::close(fd);
    return data;
}

// Decodes one JPEG at 1/denom scale (denom 1, 2, 4 or 8) into a reused row buffer, through the
// program's own libjpeg session; returns false on a fatal error.
bool DecodeJpeg(const std::vector<unsigned char>& data, int denom,
                std::vector<unsigned char>& rows) {
    JpegSession session{};
    // The scale is passed as eighths: denom 8 gives 1, denom 2 gives 4 and denom 1 gives 8, which
    // is full size.
    bool ok = JpegSessionOpen(&session, data.data(), data.size()) &&
              JpegSessionSetOutput(&session, static_cast<unsigned>(8 / denom), JCS_EXT_BGRX);
    if (ok) {
        // The output size is that of the scaled picture, at 4 bytes per BGRX pixel.
        const size_t stride = size_t{session.cinfo.output_width} * 4;
        const size_t need = stride * session.cinfo.output_height;
        // The buffer only grows, so a smaller picture after a larger one costs no new allocation.
        if (rows.size() < need) rows.resize(need);
        ok = JpegSessionRead(&session, rows.data(), stride);
    }
    JpegSessionClose(&session);
    return ok;
}

// Leaves w and h as they were when the session does not open, so the caller must set them
// beforehand.
void ProbeSize(const std::vector<unsigned char>& data, int* w, int* h) {
    JpegSession session{};
    if (JpegSessionOpen(&session, data.data(), data.size())) {
        *w = static_cast<int>(session.cinfo.image_width);
        *h = static_cast<int>(session.cinfo.image_height);
    }
    JpegSessionClose(&session);
}

// The pixel offset, size and row stride of a 24-bit bottom-up BMP whose rows all fit in data.
bool BmpLayout(const std::vector<unsigned char>& data, uint32_t& offset, uint32_t& w, uint32_t& h,
               size_t& stride) {
    // The fields read below lie within the first 54 bytes, the two headers of a plain BMP.
    if (data.size() < 54) return false;
    // Puts the little-endian value together byte by byte, since the fields are not aligned for a
    // direct 32-bit load.
    auto u32 = [&](size_t o) {
        return uint32_t(data[o]) | uint32_t(data[o + 1]) << 8 | uint32_t(data[o + 2]) << 16 |
               uint32_t(data[o + 3]) << 24;
    };
    offset = u32(10), w = u32(18), h = u32(22);
    // Rows are padded to a multiple of 4 bytes: a width of 5 has 15 bytes of pixels and a stride
    // of 16.
    stride = (size_t{w} * 3 + 3) & ~size_t{3};
    return w != 0 && h != 0 && offset + stride * h <= data.size();
}

// Converts a 24-bit bottom-up BMP to 32-bit pixels the way any reader must.
void ConvertBmp(const std::vector<unsigned char>& data, std::vector<unsigned char>& out) {
    uint32_t offset, w, h;
    size_t stride;
    if (!BmpLayout(data, offset, w, h, stride)) return;
    out.resize(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        // The file stores the bottom row first, so output row 0 comes from stored row h - 1.
        const unsigned char* src = data.data() + offset + stride * (h - 1 - y);
        unsigned char* dst = out.data() + size_t{w} * 4 * y;
        for (uint32_t x = 0; x < w; ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
    }
}

// Reduces a 24-bit bottom-up BMP to side x side (box sums), one pass over its rows, the way
// a thumbnail is made at best.
void ReduceBmp(const std::vector<unsigned char>& data, int side, std::vector<uint32_t>& sums) {
    uint32_t offset, w, h;
    size_t stride;
    if (!BmpLayout(data, offset, w, h, stride)) return;
    // A picture smaller than side is not enlarged, so every box receives at least one pixel.
    const uint32_t tw = std::min<uint32_t>(w, side), th = std::min<uint32_t>(h, side);
    sums.assign(size_t{tw} * th * 3, 0);
    for (uint32_t y = 0; y < h; ++y) {
        const unsigned char* src = data.data() + offset + stride * y;
        // Maps row y to its box: with h = 1000 and th = 100, row 999 falls in box 99. The 64-bit
        // product keeps y * th from wrapping, and the result stays below th because y is below h.
        uint32_t* row = sums.data() + size_t{uint64_t{y} * th / h} * tw * 3;
        for (uint32_t x = 0; x < w; ++x, src += 3) {
            uint32_t* dst = row + size_t{uint64_t{x} * tw / w} * 3;
            dst[0] += src[0];
            dst[1] += src[1];
            dst[2] += src[2];
        }
    }
}

// Reads a file into buffer, which earlier files have touched already.
void ReadInto(const std::string& path, std::vector<unsigned char>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        // Growing only when needed keeps the memory already touched in use, so the timing has few
        // new pages to pay for.
        if (buffer.size() < static_cast<size_t>(st.st_size))
            buffer.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < static_cast<size_t>(st.st_size)) {
            const ssize_t got =
                ::read(fd, buffer.data() + done, static_cast<size_t>(st.st_size) - done);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        // Shrinking the size keeps the vector's capacity, while BmpLayout checks against this
        // file's length and not that of a longer one before it.
        buffer.resize(done);
    }
    ::close(fd);
}

// Runs work(i) for every file on `threads` threads and returns the wall time.
double Run(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
    // Threads draw their next index from this counter, so each file is handled once and a slow
    // file holds up only its own thread. With 3 files and 2 threads, the draws of 3 and 4 end the
    // two loops.
    std::atomic<size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < count;) work(i);
        });
    // The threads use next and work by reference, so they must be joined before Run returns;
    // starting and joining them is part of the time.
    for (auto& th : pool) th.join();
    return Seconds(start);
}

double TimeOnce(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return Seconds(start);
}

std::string Extension(const std::string& path) {
    // Without a dot, rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
    std::string ext = path.substr(path.rfind('.') + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext;
}

bool IsJpeg(const std::string& path) {
    const std::string ext = Extension(path);
    return ext == "jpg" || ext == "jpeg";
}

bool IsMetafile(const std::string& path) {
    const std::string ext = Extension(path);
    return ext == "wmf" || ext == "emf";
}

// Plays a metafile at its natural size, as the single picture view draws it.
void PlayMetafile(const std::vector<unsigned char>& data, const std::string& path) {
    // A metafile that throws while loading or drawing ends only its own playback, not the
    // measurement.
    try {
        auto graphic = TPicture::LoadGraphic(Extension(path),
                                             QByteArray(reinterpret_cast<const char*>(data.data()),
                                                        static_cast<qsizetype>(data.size())));
        QImage image(graphic->Width(), graphic->Height(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return;
        image.fill(Qt::white);
        QPainter painter(&image);
        graphic->StretchDraw(painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    } catch (const std::exception&) {
    }
}

}  // namespace

std::string FolderKind(const std::vector<std::string>& files) {
    if (files.empty()) return "other";
    if (IsJpeg(files[0])) return "jpeg";
    if (IsMetafile(files[0])) return "metafile";
    if (Extension(files[0]) == "bmp") return "bmp";
    return "other";
}

// Tries the strongest reduction first, rounding the scaled side up. For 4000 x 3000 and side 600,
// 1/8 gives 500, which is too small, and 1/4 gives 1000, so the result is 4.
int ReducedScaleDenom(int w, int h, int side) {
    const int longest = std::max(w, h);
    for (int denom : {8, 4, 2})
        if ((longest + denom - 1) / denom >= side) return denom;
    return 1;
}

OneFile MeasureOneFile(const std::string& file) {
    OneFile one;
    const std::vector<unsigned char> data = ReadAll(file);
    std::vector<unsigned char> out;
    const bool jpeg = IsJpeg(file);
    const bool metafile = IsMetafile(file);
    auto work = [&] {
        if (jpeg)
            DecodeJpeg(data, 1, out);
        else if (metafile)
            PlayMetafile(data, file);
        else
            ConvertBmp(data, out);
    };
    // out is still empty here, so this call also pays for allocating it; the three after it reuse
    // that memory. A metafile leaves out unused and draws into a new image each time.
    one.fresh = TimeOnce(work);
    double times[3];
    for (double& t : times) t = TimeOnce(work);
    std::sort(std::begin(times), std::end(times));
    // The middle of three sorted times, so one disturbed run does not count.
    one.mapped = times[1];
    return one;
}

MachineLimits MeasureMachineLimits(const std::vector<std::string>& files, int renditionSide) {
    MachineLimits limits;
    std::vector<std::vector<unsigned char>> data(files.size());
    const auto start = Clock::now();
    for (size_t i = 0; i < files.size(); ++i) {
        data[i] = ReadAll(files[i]);
        limits.totalBytes += data[i].size();
    }
    limits.readSeconds = Seconds(start);
    if (files.empty()) return limits;

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (IsJpeg(files[0])) {
        // Both stay 0 when the first file cannot be opened as a JPEG, and for a positive side the
        // scale then falls back to 1.
        int w = 0, h = 0;
        ProbeSize(data[0], &w, &h);
        limits.scaleDenom = ReducedScaleDenom(w, h, renditionSide);
        auto decodeAt = [&](int denom) {
            // denom is captured by value because the outer call has returned by the time Run calls
            // this lambda.
            return [&data, denom](size_t i) {
                // Run starts new threads each time, so each pass begins with empty rows and reuses
                // them from file to file.
                thread_local std::vector<unsigned char> rows;
                DecodeJpeg(data[i], denom, rows);
            };
        };
        limits.reducedOneThread = Run(data.size(), 1, decodeAt(limits.scaleDenom));
        limits.reducedAllCores = Run(data.size(), cores, decodeAt(limits.scaleDenom));
        limits.fullOneThread = Run(data.size(), 1, decodeAt(1));
        limits.fullAllCores = Run(data.size(), cores, decodeAt(1));
    } else if (IsMetafile(files[0])) {
        limits.metafileRenditionAllCores = Run(data.size(), cores, [&](size_t i) {
            try {
                (void)TPicture::LoadGraphic(
                    Extension(files[i]), QByteArray(reinterpret_cast<const char*>(data[i].data()),
                                                    static_cast<qsizetype>(data[i].size())));
            } catch (const std::exception&) {
            }
        });
    } else {
        limits.bmpConvertOneThread = Run(data.size(), 1, [&](size_t i) {
            thread_local std::vector<unsigned char> out;
            ConvertBmp(data[i], out);
        });
        // Each thread's buffer is touched by a first read before the timing.
        std::vector<std::vector<unsigned char>> buffers(cores);
        for (auto& b : buffers) ReadInto(files[0], b);
        std::atomic<unsigned> nextBuffer{0};
        limits.bmpReduceAllCores = Run(data.size(), cores, [&](size_t i) {
            // Set once per thread, at its first file. Run starts cores threads, so the counter
            // hands each a buffer of its own.
            thread_local std::vector<unsigned char>* buffer = &buffers[nextBuffer++ % cores];
            thread_local std::vector<uint32_t> sums;
            ReadInto(files[i], *buffer);
            ReduceBmp(*buffer, renditionSide, sums);
        });
    }
    return limits;
}
