#pragma once

#include <QLineEdit>

// A single-line edit whose whole text is selected when it gets the focus other than by a click.
class TEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit TEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

  protected:
    void focusInEvent(QFocusEvent* event) override;
};
