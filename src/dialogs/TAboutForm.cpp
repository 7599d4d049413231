#include "TAboutForm.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPushButton>

#include "CenterOnForm.h"
#include "LayoutScaling.h"
#include "platform/Scaling.h"
#include "ui_AboutForm.h"

namespace {
constexpr QSize kDesignClient(331, 149);
constexpr int kIconSize = 32;

QIcon ProgramIcon(const QWidget* owner) {
    const QString path = QStringLiteral(":/icons/zorvi.png");
    if (QFile::exists(path)) return QIcon(path);
    if (owner && !owner->windowIcon().isNull()) return owner->windowIcon();
    return QApplication::windowIcon();
}
}  // namespace

TAboutForm::TAboutForm(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TAboutForm>()) {
    ui_->setupUi(this);
    Button1 = ui_->Button1;
    Image1 = ui_->Image1;
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    Label3 = ui_->Label3;
    Label4 = ui_->Label4;

    const Scaling scaling = PrepareDialog(this, kDesignClient, owner);
    for (QLabel* label : {Label1, Label2, Label3, Label4}) AutoSizeLabel(label);

    // The picture is the icon's 32 × 32 image; it scales with the layout, so that on a smaller
    // text height it does not run into the name beside it.
    const QIcon icon = ProgramIcon(owner);
    if (!icon.isNull()) {
        const int side = scaling.Scale(kIconSize);
        Image1->setPixmap(icon.pixmap(side, side));
        Image1->resize(side, side);
    }

    // Enter and Esc both close the box through its one button.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    Button1->setFocus(Qt::OtherFocusReason);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::Execute(QWidget* mainWindow) {
    TAboutForm form(mainWindow);
    CenterOnForm(&form, mainWindow);
    form.exec();
}
