// The names the metafile code gives the formats' numbers, against the numbers the published
// format documents ([MS-WMF], [MS-EMF], [MS-EMFPLUS]) give them; and the record names the log
// prints, one for every record type and each its own.
#include <QSet>
#include <QtTest>
#include <string>

#include "graphics/metafile/ClipMode.h"
#include "graphics/metafile/DibImage.h"
#include "graphics/metafile/EmfPlusRecordType.h"
#include "graphics/metafile/EmfRecordType.h"
#include "graphics/metafile/GdiObjectKind.h"
#include "graphics/metafile/GdiObjects.h"
#include "graphics/metafile/MapMode.h"
#include "graphics/metafile/WmfRecordType.h"

namespace {

// The first value of a list without a name of its own, as "value: name"; empty when every value
// has a name and no two share one.
template <typename Values, typename NameOf>
QByteArray UnnamedValue(const Values& values, NameOf nameOf) {
    // Holds the names met so far, so a repeated name is reported at the second value that carries
    // it: if 1 and 2 are both named "A", the result is "2: A".
    QSet<QByteArray> seen;
    for (const auto value : values) {
        // The cast takes plain and scoped enum values alike and hands every lookup the same
        // unsigned number.
        const QByteArray name = nameOf(static_cast<uint32_t>(value));
        // "?" is how the lookups answer a number they do not know, so a value listed but left
        // without a name ends here. The number is printed in decimal: a nameless 0x55 comes back
        // as "85: ?".
        if (name.isEmpty() || name == "?" || seen.contains(name))
            return QByteArray::number(static_cast<uint32_t>(value)) + ": " + name;
        seen.insert(name);
    }
    // An empty result equals the QByteArray() the callers compare with. A list without values
    // gives the same result.
    return {};
}

}  // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first, to fill the
// table its namesake then runs through row by row. The two tables sample numbers and names against
// literals written out here; the last test walks whole lists but only asks that names exist and
// differ, so a wrong yet unique name is caught only by a row in a table.
class TestMetafileNames : public QObject {
    Q_OBJECT

  private slots:
    // Each row: the document's name, the number our name stands for, the number the document
    // gives.
    void valuesAreTheDocumentsNumbers_data() {
        // Column names and types must match the QFETCH lines of the test. The columns are 64 bits
        // wide because some numbers do not fit a signed 32-bit int: 0x9AC6CDD7 is 2596720087,
        // above 2147483647.
        QTest::addColumn<qint64>("ours");
        QTest::addColumn<qint64>("document");
        // Passing the constants through qint64 parameters converts enums and integers of any width
        // to the column type; streamed directly, they would not match the type declared for the
        // column.
        auto row = [](const char* name, qint64 ours, qint64 document) {
            QTest::newRow(name) << ours << document;
        };
        // [MS-WMF]
        row("META_PLACEABLE Key", wmr::kPlaceableKey, 0x9AC6CDD7);
        // This size counts 16-bit words, so 9 stands for 18 bytes, while the BITMAPINFOHEADER size
        // below is in bytes.
        row("META_HEADER HeaderSize", wmr::kHeaderWords, 9);
        row("MEMORYMETAFILE", wmr::MemoryMetafile, 0x0001);
        row("DISKMETAFILE", wmr::DiskMetafile, 0x0002);
        row("METAVERSION100", wmr::MetaVersion100, 0x0100);
        row("METAVERSION300", wmr::MetaVersion300, 0x0300);
        row("BS_SOLID", GdiBrush::Solid, 0);
        row("BS_NULL", GdiBrush::Null, 1);
        row("BS_HATCHED", GdiBrush::Hatched, 2);
        row("BS_PATTERN", GdiBrush::Pattern, 3);
        // The numbers skip 4: an enum left to count on from Pattern would give 4 here and fail.
        row("BS_DIBPATTERN", GdiBrush::DibPattern, 5);
        row("BS_DIBPATTERNPT", GdiBrush::DibPatternPt, 6);
        row("HS_HORIZONTAL", gdiobj::Horizontal, 0);
        row("HS_VERTICAL", gdiobj::Vertical, 1);
        // Swapped diagonals would still be valid hatches, only leaning the other way, so each is
        // checked.
        row("HS_FDIAGONAL", gdiobj::FDiagonal, 2);
        row("HS_BDIAGONAL", gdiobj::BDiagonal, 3);
        row("HS_CROSS", gdiobj::Cross, 4);
        row("HS_DIAGCROSS", gdiobj::DiagCross, 5);
        row("DIB_RGB_COLORS", gdiobj::DibRgbColors, 0);
        row("DIB_PAL_COLORS", gdiobj::DibPalColors, 1);
        row("DIB_PAL_INDICES", gdiobj::DibPalIndices, 2);
        row("PS_NULL", gdiobj::PenNull, 5);
        row("PS_USERSTYLE", gdiobj::UserStyle, 7);
        // Caps, joins and the geometric type are bits above the style number, so one pen word can
        // hold them all: 0x10000 | 0x2000 | 0x200 | 7 is 0x12207.
        row("PS_ENDCAP_FLAT", gdiobj::EndCapFlat, 0x0200);
        row("PS_JOIN_MITER", gdiobj::JoinMiter, 0x2000);
        row("PS_GEOMETRIC", gdiobj::Geometric, 0x00010000);
        row("RGN_AND", clipmode::And, 1);
        row("RGN_COPY", clipmode::Copy, 5);
        row("MM_ANISOTROPIC", mapmode::Anisotropic, 8);
        row("MWT_SET", mapmode::Set, 4);
        row("BI_RGB", dib::Rgb, 0);
        row("BI_BITFIELDS", dib::BitFields, 3);
        row("BITMAPINFOHEADER size", dib::kInfoHeaderSize, 40);
        // [MS-EMF]
        row("GRADIENT_FILL_RECT_H", emr::GradientFillRectH, 0);
        row("GRADIENT_FILL_RECT_V", emr::GradientFillRectV, 1);
        row("GRADIENT_FILL_TRIANGLE", emr::GradientFillTriangle, 2);
        row("AD_COUNTERCLOCKWISE", emr::ArcCounterClockwise, 1);
        row("AD_CLOCKWISE", emr::ArcClockwise, 2);
        // A stock object is its index with the top bit set: index 0 gives 0x80000000, index 0x13
        // gives 0x80000013. The combined value has to stay unsigned, since a signed int would
        // widen to a negative qint64 and miss the expected number.
        row("WHITE_BRUSH", gdiobj::kStockBit | gdiobj::WhiteBrush, 0x80000000);
        row("DC_PEN", gdiobj::kStockBit | gdiobj::DcPen, 0x80000013);
        // [MS-EMFPLUS]
        row("HatchStyleHorizontal", emfplus::HatchStyleHorizontal, 0);
        row("HatchStyleForwardDiagonal", emfplus::HatchStyleForwardDiagonal, 2);
        row("HatchStyleBackwardDiagonal", emfplus::HatchStyleBackwardDiagonal, 3);
        row("HatchStyleLargeGrid", emfplus::HatchStyleLargeGrid, 4);
        row("HatchStyleDiagonalCross", emfplus::HatchStyleDiagonalCross, 5);
        row("HatchStyle05Percent", emfplus::HatchStyle05Percent, 6);
        // First and last of the percentage hatches: where the enum counts up, one left out or
        // doubled between 6 and 17 shifts this row.
        row("HatchStyle90Percent", emfplus::HatchStyle90Percent, 17);
        row("WrapModeTile", emfplus::WrapModeTile, 0);
        row("WrapModeTileFlipX", emfplus::WrapModeTileFlipX, 1);
        row("WrapModeTileFlipY", emfplus::WrapModeTileFlipY, 2);
        row("WrapModeTileFlipXY", emfplus::WrapModeTileFlipXY, 3);
        row("WrapModeClamp", emfplus::WrapModeClamp, 4);
        row("LineJoinTypeBevel", emfplus::LineJoinTypeBevel, 1);
        row("LineJoinTypeRound", emfplus::LineJoinTypeRound, 2);
        row("LineStyleDash", emfplus::LineStyleDash, 1);
        row("LineStyleDashDotDot", emfplus::LineStyleDashDotDot, 4);
        row("LineStyleCustom", emfplus::LineStyleCustom, 5);
        row("LineCapTypeTriangle", emfplus::LineCapTypeTriangle, 3);
        // The anchor caps do not follow on from Triangle at 3 but start again at 0x10.
        row("LineCapTypeNoAnchor", emfplus::LineCapTypeNoAnchor, 0x10);
        row("LineCapTypeArrowAnchor", emfplus::LineCapTypeArrowAnchor, 0x14);
        row("LineCapTypeCustom", emfplus::LineCapTypeCustom, 0xFF);
        // Font styles are bits that combine, so bold with strikeout is 0x9. The string format and
        // driver string options below are bits too, unlike the alignments, which simply count.
        row("FontStyleBold", emfplus::FontStyleBold, 0x1);
        row("FontStyleStrikeout", emfplus::FontStyleStrikeout, 0x8);
        row("StringAlignmentCenter", emfplus::StringAlignmentCenter, 1);
        row("StringAlignmentFar", emfplus::StringAlignmentFar, 2);
        row("StringFormatDirectionRightToLeft", emfplus::StringFormatDirectionRightToLeft, 0x1);
        row("StringFormatNoWrap", emfplus::StringFormatNoWrap, 0x1000);
        row("StringFormatLineLimit", emfplus::StringFormatLineLimit, 0x2000);
        row("StringFormatNoClip", emfplus::StringFormatNoClip, 0x4000);
        row("DriverStringOptionsCmapLookup", emfplus::DriverStringOptionsCmapLookup, 0x1);
        row("DriverStringOptionsRealizedAdvance", emfplus::DriverStringOptionsRealizedAdvance, 0x4);
        row("TextRenderingHintSingleBitPerPixelGridFit",
            emfplus::TextRenderingHintSingleBitPerPixelGridFit, 1);
        row("TextRenderingHintSingleBitPerPixel", emfplus::TextRenderingHintSingleBitPerPixel, 2);
        row("ImageDataTypeBitmap", emfplus::ImageDataTypeBitmap, 1);
        row("ImageDataTypeMetafile", emfplus::ImageDataTypeMetafile, 2);
        row("BitmapDataTypeCompressed", emfplus::BitmapDataTypeCompressed, 1);
        row("MetafileDataTypeWmfPlaceable", emfplus::MetafileDataTypeWmfPlaceable, 2);
        // From here to CombineModeComplement the row keeps the document's name, while our constant
        // leaves out the word Type or Mode.
        row("ObjectTypeImageAttributes", emfplus::ObjectImageAttributes, 8);
        row("UnitTypeMillimeter", emfplus::UnitMillimeter, 6);
        row("BrushTypeLinearGradient", emfplus::BrushLinearGradient, 4);
        row("CombineModeComplement", emfplus::CombineComplement, 5);
        // Record types.
        row("EMR_HEADER", emr::Header, 0x00000001);
        row("EMR_EOF", emr::Eof, 0x0000000E);
        row("EMR_EXTCREATEFONTINDIRECTW", emr::ExtCreateFontIndirectW, 0x00000052);
        row("EMR_GRADIENTFILL", emr::GradientFill, 0x00000076);
        // Zero is a real record type in a Windows metafile, so it cannot also mean "no record"
        // there.
        row("META_EOF", wmr::Eof, 0x0000);
        row("META_SETBKCOLOR", wmr::SetBkColor, 0x0201);
        row("META_DIBSTRETCHBLT", wmr::DibStretchBlt, 0x0B41);
        row("META_CREATEFONTINDIRECT", wmr::CreateFontIndirect, 0x02FB);
        // The EMF+ constants include the 0x4000 bit, and emfplus::Name expects it as well:
        // FillRects is looked up as 0x400A, not 0x0A.
        row("EmfPlusHeader", emfplus::Header, 0x4001);
        row("EmfPlusDrawString", emfplus::DrawString, 0x401C);
        row("EmfPlusSetTSClip", emfplus::SetTSClip, 0x403A);
    }
    void valuesAreTheDocumentsNumbers() {
        // QFETCH declares a local variable named after the column and fills it from the current
        // row.
        QFETCH(qint64, ours);
        QFETCH(qint64, document);
        QCOMPARE(ours, document);
    }

    // The log names a record as the document does, without the prefix (EMR_, META_, EmfPlus)
    // that every name of its list shares; a number no record has is "?".
    void recordNamesAreTheDocumentsNames_data() {
        // The lookups run while the table is built. Both columns are QByteArray, so the test
        // compares text, including its case, and not pointers.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("expected");
        // The numbers are written as literals rather than taken from our constants, so a wrong
        // constant cannot hide a wrong name.
        QTest::newRow("EMR_POLYBEZIER16")
            << QByteArray(emr::Name(0x55)) << QByteArray("PolyBezier16");
        QTest::newRow("EMR_SETWINDOWEXTEX")
            << QByteArray(emr::Name(0x09)) << QByteArray("SetWindowExtEx");
        // UnnamedValue relies on this answer to find values without a name.
        QTest::newRow("EMR unknown") << QByteArray(emr::Name(0x7fff)) << QByteArray("?");
        QTest::newRow("META_SETWINDOWEXT")
            << QByteArray(wmr::Name(0x020C)) << QByteArray("SetWindowExt");
        QTest::newRow("META_STRETCHDIB")
            << QByteArray(wmr::Name(0x0F43)) << QByteArray("StretchDib");
        QTest::newRow("META unknown") << QByteArray(wmr::Name(0x0001)) << QByteArray("?");
        QTest::newRow("EmfPlusFillRects")
            << QByteArray(emfplus::Name(0x400A)) << QByteArray("FillRects");
        QTest::newRow("EmfPlusSetClipRegion")
            << QByteArray(emfplus::Name(0x4034)) << QByteArray("SetClipRegion");
        QTest::newRow("EmfPlus unknown") << QByteArray(emfplus::Name(0x4100)) << QByteArray("?");
        // Hatches and region modes are not records, but their names drop the shared prefix (HS_,
        // RGN_) in the same way.
        QTest::newRow("HS_DIAGCROSS")
            << QByteArray(gdiobj::HatchName(5)) << QByteArray("DiagCross");
        QTest::newRow("RGN_DIFF") << QByteArray(clipmode::Name(4)) << QByteArray("Diff");
    }
    void recordNamesAreTheDocumentsNames() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, expected);
        QCOMPARE(name, expected);
    }

    // Every value of each list has a name of its own: a value added to a list is named with it.
    void everyValueHasItsOwnName() {
        // Each call starts with no names seen, so two lists may use the same name. QCOMPARE leaves
        // the function at the first failure, so the lists after it are not checked in that run.
        QCOMPARE(UnnamedValue(emr::kTypeValues, emr::Name), QByteArray());
        QCOMPARE(UnnamedValue(wmr::kTypeValues, wmr::Name), QByteArray());
        QCOMPARE(UnnamedValue(emfplus::kTypeValues, emfplus::Name), QByteArray());
        QCOMPARE(UnnamedValue(emfplus::kObjectTypeValues, emfplus::ObjectName), QByteArray());
        QCOMPARE(UnnamedValue(emfplus::kUnitValues, emfplus::UnitName), QByteArray());
        QCOMPARE(UnnamedValue(emfplus::kBrushTypeValues, emfplus::BrushName), QByteArray());
        QCOMPARE(UnnamedValue(emfplus::kCombineModeValues, emfplus::CombineName), QByteArray());
        QCOMPARE(UnnamedValue(gdiobj::kStockValues, gdiobj::StockName), QByteArray());
        // Each list must go with its own lookup, because the numbers overlap: 5 is PenNull among
        // the pen styles and DiagCross among the hatches.
        QCOMPARE(UnnamedValue(gdiobj::kPenStyleValues, gdiobj::PenStyleName), QByteArray());
        QCOMPARE(UnnamedValue(gdiobj::kPenFlagValues, gdiobj::PenFlagName), QByteArray());
        QCOMPARE(UnnamedValue(gdiobj::kHatchValues, gdiobj::HatchName), QByteArray());
        QCOMPARE(UnnamedValue(clipmode::kModeValues, clipmode::Name), QByteArray());
        QCOMPARE(UnnamedValue(mapmode::kModeValues, mapmode::Name), QByteArray());
        QCOMPARE(UnnamedValue(mapmode::kWorldModifyValues, mapmode::WorldModifyName), QByteArray());
    }
};

// This main creates no application object, which is enough for constants and name lookups; a test
// that needs an event loop or fonts would need another main.
QTEST_APPLESS_MAIN(TestMetafileNames)
#include "tst_graphics_metafile_names.moc"
