#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// The one bounds-checked reader that every format reads through. Reading past the end throws
// EInvalidGraphic; it never reads out of bounds. Multi-byte values are little-endian unless the
// name says otherwise.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const QByteArray& bytes)
        : data_(reinterpret_cast<const uint8_t*>(bytes.constData())),
          size_(static_cast<size_t>(bytes.size())) {}

    size_t Size() const { return size_; }
    size_t Pos() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    bool Has(size_t n) const { return n <= size_ - pos_; }
    const uint8_t* Data() const { return data_; }

    void Seek(size_t pos);
    void Skip(size_t n);

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int8_t I8() { return static_cast<int8_t>(U8()); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint16_t U16BE();
    uint32_t U32BE();
    float F32();

    // A pointer to the next n bytes, which stay valid as long as the underlying data; advances.
    const uint8_t* Bytes(size_t n);
    // A reader over n bytes from offset, checked against this reader's size.
    ByteReader Sub(size_t offset, size_t n) const;
    // A reader over the rest of the data from offset.
    ByteReader From(size_t offset) const;

    // Unchecked peeks are not offered: every access goes through Need().
private:
    void Need(size_t n) const;

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
