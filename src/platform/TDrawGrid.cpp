#include "TDrawGrid.h"

TDrawGrid::TDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {}
