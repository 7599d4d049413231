#pragma once

#include <QSize>

class QLabel;
class QWidget;
class Scaling;

// Scales a window laid out for 120 pixels per inch: its client size and the left, top, right
// and bottom edges of each direct child (width and height follow from the scaled edges). The
// window gets a fixed size and the window font.
void ScaleLayout(QWidget* window, QSize designClient, const Scaling& scaling);

// Gives a dialog a title bar with only a close button and scales its layout for the screen of
// its owner; returns that screen's scaling for the dialog's own sizes.
Scaling PrepareDialog(QWidget* dialog, QSize designClient, const QWidget* owner);

// Sizes a label to its text, keeping its left edge, or its right edge when it is right-aligned.
void AutoSizeLabel(QLabel* label);

// Sizes a word-wrapped label to its text broken into lines no wider than maxWidth, keeping its
// left edge.
void AutoSizeWrappedLabel(QLabel* label, int maxWidth);
