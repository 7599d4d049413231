#include "TForm1.h"

// The single picture view lands with its own change; until then these do nothing.
void TForm1::EnableNavButtons(int) {}
void TForm1::ShowSelectedPicture() {}
void TForm1::BtnFirstClick(QObject*) {}
void TForm1::BtnBackClick(QObject*) {}
void TForm1::BtnNextClick(QObject*) {}
void TForm1::BtnLastClick(QObject*) {}
void TForm1::mnuFreeSizeClick(QObject*) {}
void TForm1::mnuPopFreeSizeClick(QObject*) {}
