#pragma once

// The 'close' measure of the shared imgcmp tool, in C++ so that the corpus tests need no
// interpreter: both pictures flattened on white, the second box-resized to the first's size,
// both box-reduced to at most 64 pixels a side and blurred with a 1-pixel Gaussian; over the
// pixels where either differs from white by more than 48 in some channel, the share whose
// largest channel difference is at most 48.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

namespace metafile_compare {

struct Plane {
    int w = 0, h = 0;
    std::vector<double> v;  // RGB triples
    double& At(int x, int y, int c) { return v[(static_cast<size_t>(y) * w + x) * 3 + c]; }
    double At(int x, int y, int c) const { return v[(static_cast<size_t>(y) * w + x) * 3 + c]; }
};

inline Plane Flatten(const QImage& in) {
    const QImage img = in.convertToFormat(QImage::Format_ARGB32);
    Plane p{img.width(), img.height(), {}};
    p.v.resize(static_cast<size_t>(p.w) * p.h * 3);
    for (int y = 0; y < p.h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < p.w; ++x) {
            const double a = qAlpha(line[x]) / 255.0;
            p.At(x, y, 0) = std::round(qRed(line[x]) * a + 255 * (1 - a));
            p.At(x, y, 1) = std::round(qGreen(line[x]) * a + 255 * (1 - a));
            p.At(x, y, 2) = std::round(qBlue(line[x]) * a + 255 * (1 - a));
        }
    }
    return p;
}

// One axis of a box-filter resize, as the imaging library computes its coefficients.
inline Plane ResizeAxis(const Plane& in, int outLen, bool horizontal) {
    const int inLen = horizontal ? in.w : in.h;
    Plane out{horizontal ? outLen : in.w, horizontal ? in.h : outLen, {}};
    out.v.assign(static_cast<size_t>(out.w) * out.h * 3, 0);
    const double scale = static_cast<double>(inLen) / outLen;
    const double filterScale = std::max(scale, 1.0);
    const double support = 0.5 * filterScale;
    for (int o = 0; o < outLen; ++o) {
        const double center = (o + 0.5) * scale;
        const int lo = std::max(static_cast<int>(center - support + 0.5), 0);
        const int hi = std::min(static_cast<int>(center + support + 0.5), inLen);
        std::vector<double> weights;
        double sum = 0;
        for (int i = lo; i < hi; ++i) {
            const double t = (i - center + 0.5) / filterScale;
            const double wgt = (t >= -0.5 && t < 0.5) ? 1.0 : 0.0;
            weights.push_back(wgt);
            sum += wgt;
        }
        if (sum == 0) continue;
        const int other = horizontal ? in.h : in.w;
        for (int k = 0; k < other; ++k)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (int i = lo; i < hi; ++i) {
                    const double s = horizontal ? in.At(i, k, c) : in.At(k, i, c);
                    acc += s * weights[i - lo];
                }
                const double v = std::clamp(std::round(acc / sum), 0.0, 255.0);
                if (horizontal)
                    out.At(o, k, c) = v;
                else
                    out.At(k, o, c) = v;
            }
    }
    return out;
}

inline Plane Resize(const Plane& in, int w, int h) {
    if (in.w == w && in.h == h) return in;
    return ResizeAxis(ResizeAxis(in, w, true), h, false);
}

inline Plane Blur(const Plane& in) {
    const double k[7] = {0.00443, 0.05399, 0.24197, 0.39894, 0.24197, 0.05399, 0.00443};
    Plane tmp = in, out = in;
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (int d = -3; d <= 3; ++d)
                    acc += k[d + 3] * in.At(std::clamp(x + d, 0, in.w - 1), y, c);
                tmp.At(x, y, c) = acc;
            }
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (int d = -3; d <= 3; ++d)
                    acc += k[d + 3] * tmp.At(x, std::clamp(y + d, 0, in.h - 1), c);
                out.At(x, y, c) = std::round(acc);
            }
    return out;
}

inline double CloseScore(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull()) return 0;
    const Plane pa = Flatten(a);
    const Plane pb = Resize(Flatten(b), pa.w, pa.h);
    const double s = std::min(1.0, 64.0 / std::max(pa.w, pa.h));
    const int w = std::max(1, static_cast<int>(std::lround(pa.w * s)));
    const int h = std::max(1, static_cast<int>(std::lround(pa.h * s)));
    const Plane ra = Blur(Resize(pa, w, h)), rb = Blur(Resize(pb, w, h));
    int ink = 0, good = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double d = 0, ia = 0, ib = 0;
            for (int c = 0; c < 3; ++c) {
                d = std::max(d, std::abs(ra.At(x, y, c) - rb.At(x, y, c)));
                ia = std::max(ia, 255 - ra.At(x, y, c));
                ib = std::max(ib, 255 - rb.At(x, y, c));
            }
            if (ia > 48 || ib > 48) {
                ++ink;
                if (d <= 48) ++good;
            }
        }
    return ink ? static_cast<double>(good) / ink : 1.0;
}

// The smallest rectangle holding every pixel that differs from white by more than 48 in some
// channel (flattened on white): where a picture draws.
inline QRect DrawnBounds(const QImage& in) {
    const Plane p = Flatten(in);
    int left = p.w, top = p.h, right = -1, bottom = -1;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < 3; ++c)
                if (255 - p.At(x, y, c) > 48) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    break;
                }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace metafile_compare
