/*
 * Each builder gathers encoded records in a byte array through chained calls. Headers and end
 * records are made only when the finished bytes are asked for, since their sizes and counts depend
 * on what was gathered. Those calls leave the builder unchanged, so more records can follow and
 * the file be taken again.
 */
#pragma once

// Windows and enhanced metafiles written record by record, for the fixtures the metafile tests
// make themselves.
#include <QByteArray>
#include <cstdint>
#include <initializer_list>

#include "LittleEndian.h"

// A Windows metafile written record by record; parameters as 16-bit words in file order.
class Wmf {
  public:
    Wmf& Rec(uint16_t function, std::initializer_list<int> words, const QByteArray& tail = {}) {
        QByteArray p;
        for (int w : words) Put16(p, w);
        p += tail;
        // The record size counts 16-bit words, so an odd tail gets a zero byte.
        if (p.size() & 1) p.append('\0');
        // The 3 covers the size field (two words) and the function; two parameters give 3 + 4 / 2
        // = 5.
        Put32(records_, 3 + p.size() / 2);
        Put16(records_, function);
        records_ += p;
        return *this;
    }
    QByteArray Plain() const {
        QByteArray b;
        for (int w : {1, 9, 0x300}) Put16(b, w);
        Put32(b, 9 + records_.size() / 2 + 3);
        Put16(b, 8);
        Put32(b, 100);
        Put16(b, 0);
        QByteArray eof;
        Put32(eof, 3);
        Put16(eof, 0);
        return b + records_ + eof;
    }
    QByteArray Placeable(int left, int top, int right, int bottom, int inch) const {
        QByteArray h;
        const int words[10] = {0xcdd7, 0x9ac6, 0, left, top, right, bottom, inch, 0, 0};
        int sum = 0;
        for (int w : words) {
            Put16(h, w);
            // The mask makes a negative coordinate count as the 16 bits written for it; -1 enters
            // the sum as 0xffff.
            sum ^= w & 0xffff;
        }
        Put16(h, sum);
        return h + Plain();
    }

  private:
    QByteArray records_;
};

// An enhanced metafile: a 100 × 50 pixel frame on a 4 pixels-per-millimetre device.
class Emf {
  public:
    Emf& Rec(uint32_t type, const QByteArray& params = {}) {
        Put32(records_, type);
        // Size in bytes, type and size fields included; params are not padded, so they should fill
        // whole 32-bit units.
        Put32(records_, 8 + params.size());
        records_ += params;
        ++count_;
        return *this;
    }
    Emf& Ints(uint32_t type, std::initializer_list<int64_t> values) {
        QByteArray p;
        for (int64_t v : values) Put32(p, v);
        return Rec(type, p);
    }
    QByteArray Bytes() const {
        QByteArray eof;
        Put32(eof, 14);
        Put32(eof, 20);
        Put32(eof, 0);
        Put32(eof, 16);
        Put32(eof, 20);
        QByteArray h;
        Put32(h, 1);
        Put32(h, 108);
        // Inclusive pixel bounds, then the frame in hundredths of a millimetre: 100 pixels / 4 =
        // 25 mm = 2500.
        for (int v : {0, 0, 99, 49, 0, 0, 2500, 1250}) Put32(h, v);
        Put32(h, 0x464d4520);
        Put32(h, 0x10000);
        Put32(h, 108 + records_.size() + eof.size());
        // The header and the end record count too.
        Put32(h, count_ + 2);
        Put16(h, 16);
        Put16(h, 0);
        for (int v : {0, 0, 0, 1000, 1000, 250, 250, 0, 0, 0, micrometres_, micrometres_})
            Put32(h, v);
        return h + records_ + eof;
    }
    // The reference device's size in micrometres (its millimetres stay 250).
    Emf& Micrometres(int um) {
        micrometres_ = um;
        return *this;
    }

  private:
    QByteArray records_;
    int count_ = 0;
    int micrometres_ = 250000;
};
