#include "TApplication.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include "MessageBox.h"
#include "graphics/Exception.h"
#include "version.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    Application = this;
    setApplicationName(QStringLiteral("Zorvi"));
    setOrganizationName(QStringLiteral("NAVO"));
    setApplicationVersion(QStringLiteral(ZORVI_VERSION));
    setDesktopFileName(QStringLiteral("zorvi"));
    setQuitOnLastWindowClosed(true);
    // The whole interface is Japanese, so Qt's own texts (the file dialog's labels, the standard
    // buttons) are too, whatever the user's locale.
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    else
        delete translator;
}

TApplication::~TApplication() {
    // The main window goes first, so that its destroy handler still finds the application.
    delete mainForm_;
    mainForm_ = nullptr;
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    setWindowIcon(QIcon(QStringLiteral(":/icons/zorvi.png")));
}

void TApplication::Run() {
    if (mainForm_) mainForm_->show();
    exec();
}

void TApplication::ShowException(const std::exception& e) {
    MessageBox(activeWindow(), QString::fromUtf8(e.what()), Title, Mb::kIconError | Mb::kOk);
}

void TApplication::ShowException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& caught) {
        ShowException(caught);
    } catch (...) {
        ShowException(Exception(QStringLiteral("不明なエラーが発生しました")));
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}
