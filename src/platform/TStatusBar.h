#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <array>

// The status bar with two sunken panels: panel 0 of a fixed width, panel 1 reaching to the
// right end of the bar or to the progress bar when that is shown, and a size grip.
class TStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    explicit TStatusBar(QWidget* parent = nullptr);

    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);
    void SetPanelWidth(int width);  // of panel 0
    QLabel* Panel(int panel) const;

    // The progress bar right of the panels, hidden unless a long load is under way.
    QProgressBar* Progress() const { return progress_; }
    // Shows done of total on the progress bar and paints it at once: a load blocks the event
    // loop, so nothing would be painted otherwise.
    void ShowProgress(int done, int total);
    void HideProgress();

    // The bar's height that leaves its panels a whole line of their font, descenders included.
    int HeightNeeded() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // Panels at least a line of their font high inside their frames.
    void FitPanelsToFont();

    std::array<QLabel*, 2> panels_{};
    QProgressBar* progress_ = nullptr;
};
