#pragma once

#include <QString>
#include <functional>

class QWidget;

// Modal message boxes with the flags and answers the program speaks in.
namespace Mb {
inline constexpr int kOk = 0x00;
inline constexpr int kYesNo = 0x04;
inline constexpr int kIconQuestion = 0x20;
inline constexpr int kIconWarning = 0x30;
inline constexpr int kIconError = 0x10;
inline constexpr int kIconInformation = 0x40;
// With kYesNo: No is the default button (for questions where Yes destroys something).
inline constexpr int kDefaultNo = 0x100;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
}  // namespace Mb

// Shows text in a modal box captioned caption, with the buttons and icon that flags name; returns
// the answer (Mb::kIdOk, kIdYes, kIdNo). A test answers through the hook instead of a person.
int MessageBox(QWidget* parent, const QString& text, const QString& caption, int flags);

// The text of a system error number (errno) for the user, in Japanese for the errors that file
// and folder operations give; others in the system's own words.
QString SystemErrorText(int error);

using MessageBoxHook = std::function<int(const QString& text, const QString& caption, int flags)>;
// Installs (or, with an empty hook, removes) the test seam; unset in the program.
void SetMessageBoxHook(MessageBoxHook hook);
