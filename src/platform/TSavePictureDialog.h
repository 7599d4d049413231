#pragma once

#include <QStringList>
#include <functional>
#include <string>

class QWidget;

// The save dialog for pictures: a folder listing with the program's filters, an overwrite prompt,
// no default extension and a preview of the file under the cursor. FileName is bytes: a name that
// the dialog was opened on or that the user picked from the listing comes back as the same bytes,
// whatever their encoding; a name the user typed comes back in UTF-8. The dialog lists its folder
// itself (Qt's file dialog leaves out every name that is not UTF-8) and speaks Qt's translations.
class TSavePictureDialog {
  public:
    explicit TSavePictureDialog(QWidget* owner);

    // Description and pattern pairs separated by "|".
    QString Filter;
    // 1-based index of the chosen filter entry.
    int FilterIndex = 1;
    // Set before Execute to open on that file; read after it for the chosen name.
    std::string FileName;

    // Shows the dialog modally; true when the user confirmed a name.
    bool Execute();

    // The filter entries as (description, patterns) pairs.
    QList<QPair<QString, QStringList>> FilterEntries() const;

    // Test seam: answers Execute instead of a person (it may set FileName). Unset in the program.
    using ExecuteHook = std::function<bool(TSavePictureDialog& dialog)>;
    static void SetExecuteHook(ExecuteHook hook);

  private:
    QWidget* owner_;
};
