#include "TMetafile.h"

#include "../Exception.h"

TMetafile::TMetafile(QByteArray bytes) : TGraphic(std::move(bytes)) {
    throw EInvalidGraphic(QStringLiteral("this picture kind cannot be read yet"));
}
