#pragma once

#include <QWidget>

// Stand-in for the image control until it lands: a bare widget.
class TImage : public QWidget {
    Q_OBJECT
  public:
    explicit TImage(QWidget* parent = nullptr);
};
