#include "browser/TForm1.h"
#include "graphics/Exception.h"
#include "platform/TApplication.h"

int main(int argc, char** argv) {
    // The icons live in the browser library; the application object asks for them first.
    Q_INIT_RESOURCE(zorvi);
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->Title = QStringLiteral("Zorvi");
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
