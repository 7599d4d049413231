// Feeds arbitrary bytes to the EMF+ player as the records of an EMF+ comment, after an EMF+
// header, in an enhanced metafile made around them: it must draw or pass them over, never crash
// or hang. Seeds: the EMF+ record streams of the corpus files in fuzz/seeds/emfplus.
#include <QByteArray>
#include <cstring>

#include "fuzz_draw.h"

namespace {

void Put32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// An EMF of 200 x 100 device pixels whose one comment holds the EMF+ header and the records.
QByteArray Wrap(const uint8_t* data, size_t size) {
    QByteArray plus;
    for (uint32_t v : {0x00014001u, 28u, 16u, 0xdbc01002u, 1u, 96u, 96u}) Put32(plus, v);
    plus.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    while (plus.size() % 4) plus.append('\0');
    QByteArray comment;
    Put32(comment, 70);
    Put32(comment, static_cast<uint32_t>(16 + plus.size()));
    Put32(comment, static_cast<uint32_t>(4 + plus.size()));
    Put32(comment, 0x2b464d45);
    comment += plus;
    QByteArray eof;
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(eof, v);
    QByteArray h;
    Put32(h, 1);
    Put32(h, 108);
    for (uint32_t v : {0u, 0u, 199u, 99u, 0u, 0u, 5291u, 2645u}) Put32(h, v);
    Put32(h, 0x464d4520);
    Put32(h, 0x10000);
    Put32(h, static_cast<uint32_t>(108 + comment.size() + eof.size()));
    Put32(h, 3);
    Put32(h, 0);
    for (uint32_t v : {0u, 0u, 0u, 1920u, 1080u, 508u, 286u, 0u, 0u, 0u, 508000u, 285750u})
        Put32(h, v);
    return h + comment + eof;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzStartGui(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const QByteArray emf = Wrap(data, size);
    return FuzzLoadAndDraw("emf", reinterpret_cast<const uint8_t*>(emf.constData()),
                           static_cast<size_t>(emf.size()));
}
