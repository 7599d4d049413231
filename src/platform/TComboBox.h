#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>

class QStyleOptionComboBox;

// A drop-down list that stays readable at a narrow width: the closed box leaves out the middle
// of a text that does not fit (the end of a path is what tells paths apart), its hint then adds
// the whole text, and the open list is as wide as its widest item.
class TComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TComboBox(QWidget* parent = nullptr);

    // The whole text the closed box stands for, and what of it is drawn.
    QString ShownText() const;
    QString DrawnText() const;
    // What a hint over the box shows: its hint, and below it the whole text when part of it is
    // left out.
    QString HintText() const;
    // The width the open list needs to show every item whole.
    int ListWidthNeeded() const;

    void showPopup() override;

  protected:
    // What the closed box shows when no item is chosen: nothing, unless a subclass names
    // something; that is drawn greyed.
    virtual QString UnlistedText() const { return {}; }
    virtual QIcon UnlistedIcon() const { return {}; }

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The option as the label is drawn: the shown text and icon, the text shortened to fit.
    void InitLabelOption(QStyleOptionComboBox& option) const;
};
