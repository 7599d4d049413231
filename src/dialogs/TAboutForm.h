#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
namespace Ui {
class TAboutForm;
}

// The about box: the program's icon, name and version, what it does, its notice and contact.
class TAboutForm : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutForm(QWidget* owner);
    ~TAboutForm() override;

    // Runs the about box modally, centred over mainWindow.
    static void Execute(QWidget* mainWindow);

  private:
    std::unique_ptr<Ui::TAboutForm> ui_;

  public:
    // The components, owned by the window.
    QPushButton* Button1;
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
};
