/*
 * Asks for a cell width and height in two edits with arrows beside them. The edits' text is the
 * number that counts: an arrow click reads it, steps it and writes it back, and OK parses it into
 * SizeCX and SizeCY. Execute hands these to the caller only after the dialog was accepted.
 */
#include "TSizeForm.h"

#include <QPushButton>
#include <algorithm>
#include <limits>

#include "CenterOnForm.h"
#include "LayoutScaling.h"
#include "ReadNumber.h"
#include "TEdit.h"
#include "platform/Scaling.h"
#include "ui_SizeForm.h"

namespace {
constexpr int kMinCellSize = 16;
constexpr int kArrowStep = 10;

// Window sizes and the two label edges of the layout, in 120-dpi pixels.
constexpr QSize kDesignClient(297, 120);
constexpr int kHintWrapWidth = 248;
constexpr int kHintFontHeight = 13;
}  // namespace

TSizeForm::TSizeForm(QWidget* owner, int32_t sizeCX, int32_t sizeCY)
    : QDialog(owner), ui_(std::make_unique<Ui::TSizeForm>()) {
    ui_->setupUi(this);
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Label3 = ui_->Label3;
    Edit1 = ui_->Edit1;
    UpDown1 = ui_->UpDown1;
    Edit2 = ui_->Edit2;
    UpDown2 = ui_->UpDown2;
    BtnOK = ui_->BtnOK;
    BtnCancel = ui_->BtnCancel;

    const Scaling scaling = PrepareDialog(this, kDesignClient, owner);
    // The hint gets its font before it is measured below, and after PrepareDialog has set the
    // window's font.
    Label3->setFont(scaling.WindowFont(kHintFontHeight));
    AutoSizeLabel(Label1);
    AutoSizeLabel(Label2);
    AutoSizeWrappedLabel(Label3, scaling.Scale(kHintWrapWidth));

    UpDown1->OnClick = [this](TUDBtnType button) { UpDown1Click(button); };
    UpDown2->OnClick = [this](TUDBtnType button) { UpDown2Click(button); };
    connect(BtnOK, &QPushButton::clicked, this, &TSizeForm::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Stored before FormCreate, which fills the edits from them.
    SizeCX = sizeCX;
    SizeCY = sizeCY;
    FormCreate();
}

TSizeForm::~TSizeForm() = default;

bool TSizeForm::Execute(QWidget* mainWindow, int& cellCX, int& cellCY) {
    TSizeForm form(mainWindow, cellCX, cellCY);
    CenterOnForm(&form, mainWindow);
    // SizeCX may already hold a new number when the user cancels, since BtnOKClick stores it
    // before checking the rest; the caller's values are therefore left alone here.
    if (form.exec() != QDialog::Accepted) return false;
    cellCX = form.SizeCX;
    cellCY = form.SizeCY;
    return true;
}

void TSizeForm::FormCreate() {
    Edit1->setText(QString::number(SizeCX));
    Edit2->setText(QString::number(SizeCY));
    // The first edit takes the focus when the dialog opens, with its text selected.
    Edit1->setFocus(Qt::OtherFocusReason);
    Edit1->selectAll();
}

void TSizeForm::UpDown1Click(TUDBtnType button) {
    StepEdit(Edit1, button);
}

void TSizeForm::UpDown2Click(TUDBtnType button) {
    StepEdit(Edit2, button);
}

void TSizeForm::StepEdit(QLineEdit* edit, TUDBtnType button) {
    try {
        // An edit that gains the focus this way selects its text, as TEdit does for a reason other
        // than the mouse, the window or a popup.
        if (!edit->hasFocus()) edit->setFocus(Qt::OtherFocusReason);
        int32_t value = 0;
        // Text that is not a number stays as typed.
        if (!ReadWholeNumber(edit->text(), value)) return;
        // Within a step of the 32-bit limits the number stops at the limit.
        int64_t stepped = int64_t{value} + (button == btNext ? kArrowStep : -kArrowStep);
        stepped = std::min<int64_t>(stepped, std::numeric_limits<int32_t>::max());
        // From 45 an up step gives 55; from 20 a down step gives 10, which is raised to 16. A
        // typed 3 stepped up gives 13 and also becomes 16.
        if (stepped < kMinCellSize) stepped = kMinCellSize;
        edit->setText(QString::number(stepped));
    } catch (...) {
    }
}

void TSizeForm::BtnOKClick() {
    try {
        int32_t value = 0;
        if (!ReadWholeNumber(Edit1->text(), value)) return;
        // Each number is stored as soon as it parses, so a bad height leaves the new width in
        // SizeCX while the dialog stays open.
        SizeCX = value;
        if (!ReadWholeNumber(Edit2->text(), value)) return;
        SizeCY = value;
        if (SizeCX >= kMinCellSize && SizeCY >= kMinCellSize) accept();
    } catch (...) {
    }
}
