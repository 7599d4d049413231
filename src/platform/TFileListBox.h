#pragma once

#include <QListWidget>
#include <string>
#include <vector>

// The file list box: the names of a folder's files that match a mask, kept as the bytes the
// kernel gave and shown decoded. The folder is read again only when the folder or the mask
// changes.
class TFileListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit TFileListBox(QWidget* parent = nullptr);

    const std::string& Directory() const { return directory_; }
    // Lists folder when it differs from the one listed; throws (and keeps the listing) when it
    // cannot be read.
    void SetDirectory(const std::string& folder);

    const QString& Mask() const { return mask_; }
    void SetMask(const QString& mask);

    // Reads the folder again with the current mask.
    void Update();

    // The bare names, in list order.
    const std::vector<std::string>& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }

    // The selection: -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int index);

  signals:
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    // names, shown as the texts of shown (one for each, in the same order).
    void Fill(std::vector<std::string> names, const QStringList& shown);

    std::string directory_;
    QString mask_ = QStringLiteral("*.bmp");
    std::vector<std::string> items_;
};
