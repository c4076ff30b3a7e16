#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The software update: asks the update password, finds the update folder
// on removable media, checks the package against the update digest of the
// settings and only then installs it (see updatepackage.h) and starts the
// updater it brings.
class CDlgUpdate : public QDialog
{
    Q_OBJECT

  public:
    explicit CDlgUpdate(QWidget* parent = nullptr);
    ~CDlgUpdate() override;

    QLineEdit* PasswordEdit() const { return m_password; }
    // OK: the whole update, each failure with its message.
    void OnOK();

  private:
    QLineEdit* m_password = nullptr;
};
