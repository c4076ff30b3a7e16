#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

// The About box: maker, software and firmware versions, serial number. While
// it is open its caption is the main window's title base, by which the About
// command sees that one is already open.
class CAboutDlg : public QDialog
{
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* owner = nullptr);
    ~CAboutDlg() override;

    // "%s\t   FW:%s" with the software and firmware versions.
    static std::string VersionLine(const std::string& firmware);

    QLabel* Maker() const { return m_maker; }
    QLabel* Version() const { return m_version; }
    QLabel* Serial() const { return m_serial; }
    QPushButton* OkButton() const { return m_ok; }

  private:
    QLabel* m_icon = nullptr;
    QLabel* m_maker = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_serial = nullptr;
    QLabel* m_fixed = nullptr;
    QPushButton* m_ok = nullptr;
    std::string m_previousTitleBase;
};
