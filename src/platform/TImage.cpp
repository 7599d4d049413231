#include "TImage.h"

TImage::TImage(QWidget* parent) : QWidget(parent) {}
