#include "ui/simplefiledialog.h"

#include <QApplication>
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
    if (main && main != this)
        move(main->geometry().left(), main->geometry().top() - 120);
}
