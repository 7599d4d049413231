#pragma once

#include <QPainterPath>
#include <QTransform>
#include <array>
#include <optional>
#include <vector>

#include "../ByteReader.h"
#include "EmfPlusObjects.h"
#include "MetafileSink.h"

class MetafilePlayer;

// Plays the EMF+ records that an enhanced metafile carries in its comments, through the GDI
// player's sink and budget. Once an EMF+ header has been seen the GDI records stand for the same
// drawing and are passed over, as GDI+ does, except after GetDC, which hands the drawing back
// to GDI until the next EMF+ record.
class EmfPlusPlayer {
  public:
    // fileSize bounds the objects that records may build up in parts.
    EmfPlusPlayer(MetafilePlayer& gdi, size_t fileSize);

    // The data of one comment that starts with the EMF+ identifier, after it.
    void PlayComment(ByteReader records);
    // Whether the GDI records are drawn now.
    bool GdiDrawn() const { return !active_ || gdiSection_; }

  private:
    struct State {
        QTransform world;
        QTransform container;  // what the enclosing containers map to
        uint32_t pageUnit = 1;
        double pageScale = 1;
        std::optional<QPainterPath> clip;  // device space
        // Antialiasing of shapes and of text: GDI+ starts without the one and with the other.
        bool smooth = false;
        bool smoothText = true;
    };

    void PlayRecord(uint16_t type, uint16_t flags, ByteReader data);
    // The records by what they do; each returns false for a record that is not its own.
    bool PlayFillRecord(uint16_t type, uint16_t flags, ByteReader& r);
    bool PlayLineRecord(uint16_t type, uint16_t flags, ByteReader& r);
    bool PlayTextRecord(uint16_t type, uint16_t flags, ByteReader& r);
    bool PlayImageRecord(uint16_t type, uint16_t flags, ByteReader& r);
    bool PlayStateRecord(uint16_t type, uint16_t flags, ByteReader& r);
    bool PlayTransformRecord(uint16_t type, uint16_t flags, ByteReader& r);
    bool PlayClipRecord(uint16_t type, uint16_t flags, ByteReader& r);
    void DefineObject(uint16_t flags, ByteReader data);
    void BuildObject(uint32_t id, uint32_t type, ByteReader data);

    // Units and mapping.
    double UnitPixels(uint32_t unit) const;
    double PageFactor() const;
    QTransform DeviceTransform() const;

    // Objects made ready for the sink.
    bool Brush(bool isColor, uint32_t id, SinkBrush& out) const;
    SinkBrush MakeBrush(const PlusBrush& b) const;
    bool Pen(uint32_t id, SinkPen& out) const;
    const PlusObject* Object(uint32_t id, uint32_t type) const;

    // Drawing in world units.
    void Fill(const QPainterPath& world, bool isColor, uint32_t brushId);
    void Stroke(const QPainterPath& world, uint32_t penId);
    void DrawString(uint16_t flags, ByteReader& r);
    void DrawDriverString(uint16_t flags, ByteReader& r);
    void DrawGlyphs(const QVector<quint32>& glyphs, const QPolygonF& positions,
                    const QTransform& matrix, bool realizedAdvance, const PlusFont& font,
                    SinkBrush brush);
    void DrawText(const QString& text, const PlusFont& font, const QColor& color, QPointF at,
                  int hAlign, int vAlign, const QVector<double>& advances);
    void DrawImage(uint32_t id, uint32_t attributesId, const QRectF& source,
                   const QPolygonF& worldTarget);
    void SetClip(const QPainterPath* world, bool infinite, uint32_t mode);
    void ApplyClip();
    void Save(uint32_t index, bool container);
    void Restore(uint32_t index);

    MetafilePlayer& gdi_;
    size_t fileSize_;
    bool active_ = false;
    bool gdiSection_ = false;
    double dpi_ = 96;
    State state_;
    std::vector<std::pair<uint32_t, State>> saved_;
    std::array<PlusObject, 64> objects_;
    // An object that comes in several records: its id, its type, its size and what came so far.
    struct Pending {
        uint32_t id = 0, type = 0;
        size_t total = 0;
        QByteArray data;
    };
    std::optional<Pending> pending_;
    int nestedPlays_ = 0;
};
