/*
 * Reads numbers and byte runs from memory it does not own, moving a position forward. Each read
 * checks the length through Need before touching the data, so a failed check leaves the position
 * where it was. Sub and From give new readers over the same memory, starting at their own position
 * 0.
 */
#include "ByteReader.h"

#include <cstring>

#include "Exception.h"

void ByteReader::Need(size_t n) const {
    // pos_ never exceeds size_, so the subtraction cannot wrap, whereas pos_ + n could for a huge
    // n.
    if (n > size_ - pos_) throw EInvalidGraphic("unexpected end of data");
}

void ByteReader::Seek(size_t pos) {
    // The end itself is a valid position; only a read from there fails.
    if (pos > size_) throw EInvalidGraphic("offset beyond end of data");
    pos_ = pos;
}

void ByteReader::Skip(size_t n) {
    Need(n);
    pos_ += n;
}

uint8_t ByteReader::U8() {
    Need(1);
    return data_[pos_++];
}

uint16_t ByteReader::U16() {
    Need(2);
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t ByteReader::U32() {
    Need(4);
    // Widened before shifting, as a promoted int would shift the top byte into its sign bit.
    uint32_t v = uint32_t{data_[pos_]} | (uint32_t{data_[pos_ + 1]} << 8) |
                 (uint32_t{data_[pos_ + 2]} << 16) | (uint32_t{data_[pos_ + 3]} << 24);
    pos_ += 4;
    return v;
}

uint64_t ByteReader::U64() {
    uint64_t lo = U32();
    uint64_t hi = U32();
    return lo | (hi << 32);
}

uint16_t ByteReader::U16BE() {
    Need(2);
    uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
}

uint32_t ByteReader::U32BE() {
    Need(4);
    uint32_t v = (uint32_t{data_[pos_]} << 24) | (uint32_t{data_[pos_ + 1]} << 16) |
                 (uint32_t{data_[pos_ + 2]} << 8) | uint32_t{data_[pos_ + 3]};
    pos_ += 4;
    return v;
}

float ByteReader::F32() {
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

const uint8_t* ByteReader::Bytes(size_t n) {
    Need(n);
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

ByteReader ByteReader::Sub(size_t offset, size_t n) const {
    // The offset is tested first, so that size_ - offset cannot wrap.
    if (offset > size_ || n > size_ - offset) throw EInvalidGraphic("range beyond end of data");
    return ByteReader(data_ + offset, n);
}

ByteReader ByteReader::From(size_t offset) const {
    if (offset > size_) throw EInvalidGraphic("offset beyond end of data");
    return ByteReader(data_ + offset, size_ - offset);
}
