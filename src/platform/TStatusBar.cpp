#include "TStatusBar.h"

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
    for (size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setTextFormat(Qt::PlainText);
        // A long name must not widen the window.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        addWidget(label, i == 0 ? 0 : 1);
        panels_[i] = label;
    }
    SetPanelWidth(300);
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
