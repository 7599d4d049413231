#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>

class QStyleOptionComboBox;

// A drop-down list that stays readable at a narrow width: the closed box shortens a text that
// does not fit (at its end here; a subclass may choose another part), its hint then adds the
// whole text, and the open list is as wide as its widest item.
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
    // The width the closed box needs to show every item whole, and the room its label has.
    int WidthForItems() const;
    int LabelRoom() const;

    void showPopup() override;

  protected:
    // What the closed box shows when no item is chosen: nothing, unless a subclass names
    // something; that is drawn greyed.
    virtual QString UnlistedText() const { return {}; }
    virtual QIcon UnlistedIcon() const { return {}; }
    // Shortens a text wider than room: here its end goes, so that what kind of item it is stays.
    virtual QString Elide(const QString& text, const QFontMetrics& metrics, int room) const;
    // Leaves out the middle of a text wider than room, giving its end most of the room.
    static QString ElideKeepingEnd(const QString& text, const QFontMetrics& metrics, int room);

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The option as the label is drawn: the shown text and icon, the text shortened to fit.
    void InitLabelOption(QStyleOptionComboBox& option) const;
    // The room for the label's text in option, after the icon.
    int LabelRoom(const QStyleOptionComboBox& option) const;
};
