#pragma once

#include <QAbstractScrollArea>

// Stand-in for the owner-drawn grid until it lands: a bare scroll area.
class TDrawGrid : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit TDrawGrid(QWidget* parent = nullptr);
};
