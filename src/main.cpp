#include <QApplication>
#include <QLabel>

// Placeholder entry until the main window lands.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Zorvi"));
    QLabel label(QStringLiteral("Zorvi"));
    label.setWindowTitle(QStringLiteral("Zorvi"));
    label.resize(469, 318);
    label.show();
    return app.exec();
}
