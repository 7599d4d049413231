/*
 * Drives the single picture view: it shows the file selected in FileListBox1, sizes it, and steps
 * through the list by button or key. Buttons and keys both end in MoveSelection, which sets the
 * list's index and then calls ShowSelectedPicture, so the list box holds the current position.
 * Outside direct mode, showing a picture also queues a neighbour for background decoding, picked
 * by the direction of the last step.
 */
#include <QToolButton>

#include "TForm1.h"
#include "platform/DisplayName.h"
#include "platform/Screen.h"

void TForm1::ShowSelectedPicture() {
    if (ViewMode != vmSelect) return;
    // The old image goes first, so a file that cannot be loaded leaves the view blank instead of
    // showing the previous picture under the new name.
    Image1->SetPicture(TPicture());
    const int index = FileListBox1->ItemIndex();
    if (index < 0) {
        StatusBar1->SetPanelText(0, QString());
        StatusBar1->SetPanelText(1, QString());
    } else {
        StatusBar1->SetPanelText(0, DisplayName(FileListBox1->Items()[static_cast<size_t>(index)]));
        if (index == 0)
            EnableNavButtons(3);
        else if (index == FileListBox1->Count() - 1)
            EnableNavButtons(12);
    }
    // Holds the direct mode picture; picture may point into it, so it has to live until the end of
    // the method.
    TPicture loaded;
    const TPicture* picture = nullptr;
    // Work ahead for any other picture stops before this one is read or decoded: the two would
    // share the machine. Work ahead for this one is taken instead (LoadedPictureFor).
    if (DirectMode) {
        readAhead.GiveWay(nullptr);
        const std::string path = GetFilePath(index);
        if (!path.empty()) {
            try {
                loaded.LoadFromFile(path);
                picture = &loaded;
            } catch (const std::exception&) {
            }
        }
    } else {
        const TPicture* listed = PictureFor(index);
        // LoadedPictureFor may put a new picture in the list in place of listed, so listed is used
        // only before that call.
        readAhead.GiveWay(listed ? listed->Graphic() : nullptr);
        picture = LoadedPictureFor(index);
    }
    if (picture) {
        Image1->SetPicture(*picture);
        if (Image1->Picture().Width() > 0) {
            FitImage(true);
            StatusBar1->SetPanelText(1, QStringLiteral("(%1, %2)")
                                            .arg(Image1->Picture().Width())
                                            .arg(Image1->Picture().Height()));
        }
    } else {
        EnableNavButtons(0);
    }
    if (picture && !DirectMode) {
        // The picture shown first, then the next one in the background: decoding both at once
        // would slow the one the user is waiting for.
        if (const TGraphic* graphic = picture->Graphic()) graphic->FullImage();
        ReadNextPictureAhead();
    }
}

// At an end of the list the neighbour on the other side is taken: with 10 files, index 9 and
// direction 1, next is 10, out of range, and becomes 8. With a single file it becomes -1, for
// which PictureAt gives null and nothing is queued.
void TForm1::ReadNextPictureAhead() {
    const int index = FileListBox1->ItemIndex();
    int next = index + stepDirection;
    if (next < 0 || next >= FileListBox1->Count()) next = index - stepDirection;
    if (const TPicture* picture = PictureAt(next)) readAhead.Request(picture->SharedGraphic());
}

// Stretch takes precedence over Natural: the image fills the scroll box less ScrollMargin,
// otherwise it gets the picture's size plus that margin. False means that nothing was fitted.
bool TForm1::FitImage(bool Natural) {
    if (ViewMode != vmSelect) return false;
    try {
        if (Image1->Stretch()) {
            Image1->resize(ScrollBox1->width() - ScrollMargin, ScrollBox1->height() - ScrollMargin);
            Image1->Repaint();
            return true;
        }
        if (Natural) {
            Image1->resize(Image1->Picture().Width() + ScrollMargin,
                           Image1->Picture().Height() + ScrollMargin);
            Image1->Repaint();
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// A code of 0 or more is a bit mask: 8 First, 4 Back, 2 Next, 1 Last. So 3 leaves only the forward
// pair enabled and 12 only the backward pair. A negative code enables all four if this view is
// active and the list is not empty, else none.
void TForm1::EnableNavButtons(int Code) {
    if (Code >= 0) {
        BtnFirst->setEnabled(Code & 8);
        BtnBack->setEnabled(Code & 4);
        BtnNext->setEnabled(Code & 2);
        BtnLast->setEnabled(Code & 1);
        return;
    }
    const bool all = ViewMode == vmSelect && FileListBox1->Count() > 0;
    for (QToolButton* button : {BtnFirst, BtnBack, BtnNext, BtnLast}) button->setEnabled(all);
}

// Back from index 1 gives target 0 and enables all buttons; ShowSelectedPicture then finds index 0
// and narrows them to 3. Stepping past an end stays on that end.
void TForm1::MoveSelection(int Code) {
    const int n = FileListBox1->Count();
    if (n == 0) return;
    int target = 0;
    switch (Code) {
        case 1:
            target = 0;
            EnableNavButtons(3);
            break;
        case 2:
            target = FileListBox1->ItemIndex() - 1;
            if (target < 0) {
                target = 0;
                EnableNavButtons(3);
            } else {
                EnableNavButtons(-1);
            }
            break;
        case 3:
            target = FileListBox1->ItemIndex() + 1;
            if (target >= n) {
                target = n - 1;
                EnableNavButtons(12);
            } else {
                EnableNavButtons(-1);
            }
            break;
        case 4:
            target = n - 1;
            EnableNavButtons(12);
            break;
        default:
            return;
    }
    // Last counts as backward and First as forward, since from an end the list continues only that
    // way.
    stepDirection = Code == 2 || Code == 4 ? -1 : 1;
    // The index must be set before the call below, which reads the selection from the list box.
    FileListBox1->SetItemIndex(target);
    ShowSelectedPicture();
}

void TForm1::BtnFirstClick(QObject*) {
    MoveSelection(1);
}
void TForm1::BtnBackClick(QObject*) {
    MoveSelection(2);
}
void TForm1::BtnNextClick(QObject*) {
    MoveSelection(3);
}
void TForm1::BtnLastClick(QObject*) {
    MoveSelection(4);
}

void TForm1::ScrollBox1KeyDown(QObject*, int Key, Qt::KeyboardModifiers Shift, bool& Handled) {
    if (ViewMode != vmSelect) return;
    // The keypad modifier is not tested, so navigation keys on the numeric keypad work too.
    if (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    QToolButton* button = nullptr;
    switch (Key) {
        case Qt::Key_Home:
            button = BtnFirst;
            break;
        case Qt::Key_Left:
        case Qt::Key_PageUp:
            button = BtnBack;
            break;
        case Qt::Key_Right:
        case Qt::Key_PageDown:
            button = BtnNext;
            break;
        case Qt::Key_End:
            button = BtnLast;
            break;
        default:
            return;
    }
    // The key is the view's even where its button is disabled: it neither steps nor scrolls.
    Handled = true;
    if (!button->isEnabled()) return;
    if (button == BtnFirst)
        BtnFirstClick(button);
    else if (button == BtnBack)
        BtnBackClick(button);
    else if (button == BtnNext)
        BtnNextClick(button);
    else
        BtnLastClick(button);
}

// In another view mode only the flag changes; FitImage applies it when a picture is next shown
// here.
void TForm1::mnuFreeSizeClick(QObject*) {
    Image1->SetStretch(!Image1->Stretch());
    FitImage(true);
}

void TForm1::mnuPopFreeSizeClick(QObject* Sender) {
    mnuFreeSizeClick(Sender);
}

void TForm1::Image1MouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
    if (Button != Qt::RightButton || FileListBox1->ItemIndex() < 0) return;
    QPoint pos;
    if (!GetCursorPos(pos)) return;
    PopupMenu1->Popup(pos.x(), pos.y());
}
