#pragma once

#include <QWidget>
#include <functional>

#include "graphics/TPicture.h"

// An image control: draws its own copy of a picture, at the picture's natural size at its top
// left, or stretched to its whole client area (aspect not kept). Icons draw at their own size at
// the top left either way. What the picture does not cover shows the window colour.
class TImage : public QWidget {
    Q_OBJECT

  public:
    using TMouseEvent =
        std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TImage(QWidget* parent = nullptr);

    // The control keeps a copy (copies share the pixels); an empty picture empties it.
    const TPicture& Picture() const { return picture_; }
    void SetPicture(const TPicture& picture);

    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);

    int Width() const { return width(); }
    void SetWidth(int width) { resize(width, height()); }
    int Height() const { return height(); }
    void SetHeight(int height) { resize(width(), height); }

    // Draws again at once.
    void Repaint() { repaint(); }

    TMouseEvent OnMouseDown;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    TPicture picture_;
    bool stretch_ = false;
};
