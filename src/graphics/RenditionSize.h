#pragma once

#include <QImage>
#include <QSize>

// How big a picture's reduced rendition is made: no bigger than the cells it is drawn into need.
// Set by the window from its cells, read by the readers on any thread.

// The size that renditions must cover (a cell's inner size); invalid until one is set, when
// renditions take Limits::kRenditionSide on their longest side.
void SetRenditionNeed(QSize need);
QSize RenditionNeed();

// The longest side of the rendition of a picture of this size (or of its proportions): the
// picture scaled, aspect kept, until it covers the need on both sides, at most
// Limits::kRenditionSide, and never more than the picture's own.
int RenditionLongSide(QSize picture);

// For a load whose thumbnail goes to the desktop's cache: while asked for on a thread, the
// rendition's maker keeps there an image of the picture up to Limits::kRenditionSide on its
// longest side (the rendition itself may be smaller than the cache's sizes).
void WantEntryImage(bool wanted);
bool EntryImageWanted();
void OfferEntryImage(const QImage& decoded);
// The image kept on this thread, handed over once; null when none was made.
QImage TakeEntryImage();

// Asks for the entry image on this thread for as long as it lives, whatever way the load ends.
class EntryImageWish {
  public:
    explicit EntryImageWish(bool wanted) { WantEntryImage(wanted); }
    ~EntryImageWish() { WantEntryImage(false); }
    EntryImageWish(const EntryImageWish&) = delete;
    EntryImageWish& operator=(const EntryImageWish&) = delete;
};
