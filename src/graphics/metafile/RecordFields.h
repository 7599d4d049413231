#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include "../ByteReader.h"
#include "GdiObjects.h"

// Fields that WMF and EMF records share. EMF carries the same structures with 32-bit numbers
// where WMF has 16-bit ones: wide picks the EMF form.

QColor ReadColorRef(ByteReader& r);

// A logical pen: style, width (its y is unused) and colour.
GdiPen ReadLogPen(ByteReader& r, bool wide);

// A logical brush: style, colour and hatch; the pattern styles, which need a bitmap that this
// structure does not carry, become solid.
GdiBrush ReadLogBrush(ByteReader& r, bool wide);

// A logical font up to its face name: the five measures, the flags, the character set and the
// pitch and family.
GdiFont ReadLogFontHead(ByteReader& r, bool wide);

// Source rectangles of the DIB records count rows from the bottom of a bottom-up bitmap.
QRectF FromBottom(const QImage& img, double x, double y, double w, double h);
