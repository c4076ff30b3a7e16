#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

// The software version the Help box shows.
extern const char* const kSoftwareVersion;
// Title of the main window's About box (string 101 and the model); the key
// dispatcher closes an open box by this title.
extern std::string g_AboutBoxTitle;

// The Help (about) box: software and firmware versions and the maker's
// label. It can be neither moved nor resized.
class CHelp : public QDialog
{
    Q_OBJECT

  public:
    explicit CHelp(QWidget* parent = nullptr);

    // "V1.1.3.15\t  FW:<firmware>".
    static std::string VersionLine(const std::string& firmware);

    QLabel* VersionLabel() const { return m_version; }
    QLabel* CompanyLabel() const { return m_company; }
    QPushButton* OkButton() const { return m_ok; }

  protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* m_version = nullptr;
    QLabel* m_company = nullptr;
    QPushButton* m_ok = nullptr;
    QPoint m_placed;
    bool m_isPlaced = false;
};

// Whether a window titled "Help" (string 460) is open.
bool IsHelpBoxOpen();
// Closes an open Help box or About box; true when one was found.
bool CloseOpenAboutBox();
