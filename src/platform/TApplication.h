#pragma once

#include <QApplication>
#include <QString>
#include <exception>

class QWidget;

// The application object: its title captions the error box that shows an exception escaping an
// event handler. Qt itself never sees an exception: handlers are bound through Guard (Handler.h),
// and notify() catches whatever still gets that far.
class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    QString Title;

    void Initialize();
    // Builds a form; the first one built becomes the main window.
    template <class Form>
    void CreateForm(Form*& reference) {
        reference = new Form(nullptr);
        if (!mainForm_) mainForm_ = reference;
    }
    // Shows the main window and runs the message loop until it closes.
    void Run();
    QWidget* MainForm() const { return mainForm_; }

    // Shows an exception's message in an error box captioned with the title.
    void ShowException(const std::exception& e);
    void ShowException(std::exception_ptr e);

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    QWidget* mainForm_ = nullptr;
};

// The one application object; null before it is made.
extern TApplication* Application;
