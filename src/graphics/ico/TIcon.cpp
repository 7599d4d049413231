#include "TIcon.h"

#include "../Exception.h"

TIcon::TIcon(QByteArray bytes) : TGraphic(std::move(bytes)) {
    throw EInvalidGraphic(QStringLiteral("this picture kind cannot be read yet"));
}
