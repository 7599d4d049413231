/*
 * Replaces pictures in the form's list, keeps their byte total in step and applies the memory
 * budget.
 */
#include "loading/PictureBudget.h"

#include <algorithm>

#include "TForm1.h"

void TForm1::SetPicture(size_t i, std::unique_ptr<TPicture> picture, bool keep) {
    if (i >= Pictures.size()) return;
    keptBytes -= std::min(keptBytes, KeptBytes(Pictures[i].get()));
    keptBytes += KeptBytes(picture.get());
    Pictures[i] = std::move(picture);
    // Without keep, the index passed is one past the end and names no picture.
    KeepWithinBudget(keep ? i : Pictures.size());
}

void TForm1::KeepWithinBudget(size_t kept) {
    const int selected = std::max(0, FileListBox1->ItemIndex());
    ::KeepWithinBudget(Pictures, keptBytes, static_cast<size_t>(selected), kept, ::PictureBudget());
}
