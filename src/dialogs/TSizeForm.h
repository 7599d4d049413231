#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

#include "TUpDown.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TEdit;
namespace Ui {
class TSizeForm;
}

// The cell size dialog: the width and height of the thumbnail cells, in pixels.
class TSizeForm : public QDialog {
    Q_OBJECT

  public:
    // Builds the window from its layout, stores the two values and runs the create handler.
    TSizeForm(QWidget* owner, int32_t sizeCX, int32_t sizeCY);
    ~TSizeForm() override;

    // Runs the dialog modally, centred over mainWindow, filled with cellCX × cellCY. On OK the
    // two new values are written back and the answer is true; otherwise nothing changes.
    static bool Execute(QWidget* mainWindow, int& cellCX, int& cellCY);

    void FormCreate();
    void UpDown1Click(TUDBtnType button);
    void UpDown2Click(TUDBtnType button);
    // One arrow step on edit's number: ten up or down, never below 16.
    void StepEdit(QLineEdit* edit, TUDBtnType button);
    // Closes with OK when both edits hold whole numbers above 15; otherwise stays open.
    void BtnOKClick();

  private:
    std::unique_ptr<Ui::TSizeForm> ui_;

  public:
    // The components, owned by the dialog.
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    TEdit* Edit1;
    TUpDown* UpDown1;
    TEdit* Edit2;
    TUpDown* UpDown2;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

    int32_t SizeCX;
    int32_t SizeCY;
};
