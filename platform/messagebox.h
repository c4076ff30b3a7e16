#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform
{

// Button sets and answers, with the system's codes.
constexpr unsigned kMbOk = 0;
constexpr unsigned kMbOkCancel = 1;
constexpr unsigned kMbYesNoCancel = 3;
constexpr unsigned kMbYesNo = 4;
constexpr unsigned kMbDefButton2 = 0x100;
constexpr unsigned kMbDefButton3 = 0x200;
constexpr unsigned kMbButtonMask = 0x0F;
// The warning icon beside the text.
constexpr unsigned kMbIconWarning = 0x30;

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Handles a box: (text, caption, type) -> the pressed button.
using MessageBoxHandler = std::function<int(const std::string&, const std::string&, unsigned)>;
// Shows a box on screen, or answers nothing when it cannot (no display).
using MessageBoxPresenter =
    std::function<std::optional<int>(const std::string&, const std::string&, unsigned)>;

// Every modal message box of the program goes through here. A handler set by
// SetMessageBoxHandler (tests) answers first; else the presenter (the window
// system's box); when neither answers, the text goes to standard error and the
// box's default button is the answer, so a program without a display never
// blocks.
int MessageBox(const std::string& text, const std::string& caption, unsigned type = kMbOk);

// A notice the user must see whatever the display: always one line on
// standard error, and an OK box as MessageBox shows it where a box can be
// shown (a handler, or the window system).
void NotifyUser(const std::string& text, const std::string& caption);

// Both return the previous one; an empty function removes it.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The answer of a box nobody can click.
int DefaultButton(unsigned type);

} // namespace platform
