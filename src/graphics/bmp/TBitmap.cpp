#include "TBitmap.h"

#include "../Exception.h"

TBitmap::TBitmap(QByteArray bytes) : TGraphic(std::move(bytes)) {
    throw EInvalidGraphic(QStringLiteral("this picture kind cannot be read yet"));
}
