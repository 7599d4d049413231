#pragma once

#include <QWidget>

// A container whose children keep the places they are given, except the one docked to fill it.
class TDockArea : public QWidget {
    Q_OBJECT
  public:
    explicit TDockArea(QWidget* parent = nullptr);

    // Docks control (a child) to fill the area; null undocks. An undocked control keeps its bounds.
    void Dock(QWidget* control);
    QWidget* Docked() const { return docked_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* docked_ = nullptr;
};
