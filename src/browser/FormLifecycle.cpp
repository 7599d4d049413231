#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <cstdio>

#include "TForm1.h"
#include "platform/CommandLine.h"
#include "platform/Handler.h"

TForm1* Form1 = nullptr;
int ScrollMargin = 20;
const std::array<QString, 5> FilterMasks = {
    QStringLiteral("*.bmp"),
    QStringLiteral("*.ico"),
    QStringLiteral("*.wmf;*.emf"),
    QStringLiteral("*.jpeg;*.jpg"),
    QStringLiteral("*.bmp;*.ico;*.wmf;*.emf;*.jpeg;*.jpg"),
};

TForm1::TForm1(QWidget* Owner) : QMainWindow(Owner) {
    if (!Form1) Form1 = this;
    BuildControls();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    ScrollMargin = scrollBar + 5 < 10 ? 20 : scrollBar + 5;
    BindHandlers();
    // Files and folders dropped anywhere on the window open (dropEvent); no control takes them.
    setAcceptDrops(true);
    // Scrolling during a load brings the cells that come into view forward.
    connect(DrawGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { Guard([this] { PreferVisibleCells(); }); });
    Guard([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    Guard([this] { FormDestroy(this); });
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate(QObject*) {
    // Chosen from the program: raises no change event, so nothing is listed yet.
    FilterBox->setCurrentIndex(0);
    FilterIndex = 0;
}

void TForm1::FormShow(QObject*) {
    if (FirstShown) return;
    FirstShown = true;
    ReadSettings();
    DrawGrid1->SetDefaultColWidth(CellCX);
    DrawGrid1->SetDefaultRowHeight(CellCY);
    SetViewMode(ViewMode);
    FileListBox1->SetMask(FilterMasks[static_cast<size_t>(FilterIndex)]);
    if (!StartPath.empty()) {
        TOpenResult result = TOpenResult::Unreadable;
        try {
            result = OpenPath(StartPath);
        } catch (const std::exception&) {
            // The folder failed while it was read: the usual start follows.
        }
        if (result == TOpenResult::Opened) return;
        const std::string why = OpenFailureText(result).toStdString();
        std::fprintf(stderr, "zorvi: %s: %s\n", TerminalSafe(StartPath).c_str(), why.c_str());
    }
    PathDir->SetPath(DriveBox->Drive(), true);
    RefreshFolder();
}

void TForm1::FormDestroy(QObject*) {
    ClearPictures();
    WriteSettings();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    Guard([this] { FormShow(this); });
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Guard([this] { FormResize(this); });
}
