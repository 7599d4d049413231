#pragma once

#include <QLabel>
#include <QStatusBar>
#include <array>

// The status bar with two sunken panels: panel 0 of a fixed width, panel 1 reaching to the
// right end of the bar, and a size grip.
class TStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    explicit TStatusBar(QWidget* parent = nullptr);

    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);
    void SetPanelWidth(int width);  // of panel 0
    QLabel* Panel(int panel) const;

  private:
    std::array<QLabel*, 2> panels_{};
};
