#pragma once

#include <QImage>

class TPicture;

// The system clipboard as the program uses it.
namespace TClipboard {

// Empties the clipboard, then puts the picture on it in its kind's forms. Returns at once: the
// forms are made on a worker thread (ClipboardWorker), the decoded image and its PNG straight
// away. Throws an Exception when the picture has no clipboard form; the clipboard is then left
// empty.
void Assign(const TPicture& picture);

// The 16 × 16 fallback bitmap: white, with the picture's icon image reduced to 16 × 16 and drawn
// through its transparency; plain white for a picture that is not an icon.
QImage IconFallbackBitmap(const TPicture& picture);

}  // namespace TClipboard
