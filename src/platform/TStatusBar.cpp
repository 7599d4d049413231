#include "TStatusBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
    // Both panels in one row of their own, so that the second always follows the first.
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // A narrow window cuts the panels off rather than growing for them.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    row->setMinimumWidth(1);
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(row);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setTextFormat(Qt::PlainText);
        // A long name must not widen the window.
        label->setMinimumWidth(1);
        label->setSizePolicy(i == 0 ? QSizePolicy::Fixed : QSizePolicy::Ignored,
                             QSizePolicy::Preferred);
        layout->addWidget(label, i == 0 ? 0 : 1);
        panels_[i] = label;
    }
    addWidget(row, 1);
    SetPanelWidth(300);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("LoadProgress"));
    progress_->setFixedWidth(160);
    progress_->setFormat(QStringLiteral("%v / %m"));
    addPermanentWidget(progress_);
    progress_->hide();
    FitPanelsToFont();
}

void TStatusBar::changeEvent(QEvent* event) {
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitPanelsToFont();
}

void TStatusBar::FitPanelsToFont() {
    for (QLabel* label : panels_)
        label->setMinimumHeight(label->fontMetrics().height() + 2 * label->frameWidth());
}

int TStatusBar::HeightNeeded() const {
    // The bar's own layout adds its spacing above and below the panels.
    return layout() ? layout()->minimumSize().height() : minimumSizeHint().height();
}

void TStatusBar::ShowProgress(int done, int total) {
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(std::clamp(done, 0, std::max(total, 1)));
    if (progress_->isHidden()) {
        progress_->show();
        // The bar's room is taken from panel 1 here and now, not by a later layout event.
        if (layout()) layout()->activate();
        repaint();
    } else {
        // Drawn with the window's next paint: the event loop runs throughout a load.
        progress_->update();
    }
}

void TStatusBar::HideProgress() {
    if (progress_->isHidden()) return;
    progress_->hide();
}

QLabel* TStatusBar::Panel(int panel) const {
    return panel >= 0 && panel < 2 ? panels_[static_cast<size_t>(panel)] : nullptr;
}

QString TStatusBar::PanelText(int panel) const {
    const QLabel* label = Panel(panel);
    return label ? label->text() : QString();
}

void TStatusBar::SetPanelText(int panel, const QString& text) {
    if (QLabel* label = Panel(panel)) label->setText(text);
}

void TStatusBar::SetPanelWidth(int width) {
    panels_[0]->setFixedWidth(width);
}
