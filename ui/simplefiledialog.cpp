#include "ui/simplefiledialog.h"

#include <QApplication>
#include <QScreen>
#include <QStringList>

QString FileDialogFilter(const std::string& filters)
{
    const QStringList parts = QString::fromStdString(filters).split('|');
    QStringList out;
    // Pairs of (description, pattern); the description names the patterns.
    for (int i = 0; i + 1 < parts.size(); i += 2)
    {
        if (parts[i].isEmpty())
            break;
        QString entry = parts[i];
        if (!entry.contains('('))
            entry += " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
        out << entry;
    }
    return out.join(";;");
}

QRect KeepOnScreen(const QRect& frame, const QRect& screen)
{
    if (screen.isEmpty())
        return frame;
    QRect r(frame.topLeft(), frame.size().boundedTo(screen.size()));
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}

CSimpleFileDialog::CSimpleFileDialog(bool open, const std::string& defaultExt, const std::string& fileName,
                                     const std::string& filters, QWidget* parent)
    : QFileDialog(parent), m_open(open)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!defaultExt.empty())
        setDefaultSuffix(QString::fromStdString(defaultExt));
    if (!filters.empty())
        setNameFilter(FileDialogFilter(filters));
    if (!fileName.empty())
        selectFile(QString::fromStdString(fileName));
}

int CSimpleFileDialog::DoModal()
{
    return exec() == QDialog::Accepted ? 1 : 2;
}

std::string CSimpleFileDialog::GetPathName() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

void CSimpleFileDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    const QWidget* main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    if (!main || main == this)
        return;
    // Wanted: the main window's left edge, 120 px above its top. On a screen
    // whose top is the main window's, that would hide the title bar, the path
    // and the top of the file list, so the frame is kept wholly on the screen
    // that shows the main window (and shrunk to it when larger).
    const QScreen* screen = main->screen() ? main->screen() : this->screen();
    const QRect frame = frameGeometry(), inner = geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QRect wanted(QPoint(main->geometry().left(), main->geometry().top() - 120), frame.size());
    const QRect placed = screen ? KeepOnScreen(wanted, screen->availableGeometry()) : wanted;
    if (placed.size() != frame.size())
        resize(placed.size().shrunkBy(margins));
    move(placed.topLeft());
}
