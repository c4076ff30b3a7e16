#pragma once

#include <QFileDialog>
#include <QRect>
#include <string>

// "Touchstone (*.s2p)|*.s2p|All (*.*)|*.*||" -> "Touchstone (*.s2p);;All (*.*)".
QString FileDialogFilter(const std::string& filters);

// `frame` moved (and, when larger, shrunk) to lie wholly inside `screen`; an
// empty screen leaves it as it is.
QRect KeepOnScreen(const QRect& frame, const QRect& screen);

// The open and save dialog: the program's own (never the desktop's), placed
// at the main window's left edge and 120 px above its top, but never beyond
// the screen that shows the main window: its title bar, path and file list
// stay reachable.
class CSimpleFileDialog : public QFileDialog
{
    Q_OBJECT

  public:
    CSimpleFileDialog(bool open, const std::string& defaultExt, const std::string& fileName,
                      const std::string& filters, QWidget* parent = nullptr);

    int DoModal();
    std::string GetPathName() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool m_open;
};
