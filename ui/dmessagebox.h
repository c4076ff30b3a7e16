#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMessageBox;
class QWidget;

// The program's modal message box. Yes and No read "OK" and "Cancel"; a box
// captioned "Replace or Rename" (string 440) offers "Replace", "Rename" and
// "Cancel". Show returns the system's answer codes (platform/messagebox.h):
// IDYES, IDNO, IDCANCEL or IDOK.
class CdMessageBox
{
  public:
    CdMessageBox(const std::string& text, const std::string& caption, unsigned type,
                 QWidget* parent = nullptr);
    ~CdMessageBox();

    int Show();

    // The box before it is shown (tests press its buttons).
    QMessageBox& Box() { return *m_box; }

    // (answer code, text) of the buttons a box of this caption and type shows.
    static std::vector<std::pair<int, std::string>> Buttons(const std::string& caption, unsigned type);

  private:
    std::unique_ptr<QMessageBox> m_box;
    std::vector<std::pair<void*, int>> m_answers;
    unsigned m_type;
};
