#pragma once

#include <initializer_list>
#include <utility>

#include "ui/keytablepage.h"

class CSoftKeyHost;

// A Measurement page of a balanced topology: one key per mixed-mode
// parameter of the topology; a key makes the active trace measure it.
class CDlgMeasurementBalanced : public CKeyTablePage
{
    Q_OBJECT

  public:
    // A key: its control id and the parameter name it sets; a null name is
    // a separator with that caption.
    struct Key
    {
        ControlId id;
        const char* name;
        const char* separator = nullptr;
    };

    // The page the title key returns to and the key it focuses there; null
    // and 0: the main menu and its Measurement key.
    void SetCaller(CBaseDlg* page, int keyId);
    void OnTitleKey();

  protected:
    CDlgMeasurementBalanced(QWidget* parent, const char* firstName, std::initializer_list<Key> keys);

  private:
    void Select(const char* name);

    CBaseDlg* m_caller = nullptr;
    int m_callerKey = 0;
};

// "Bal": one balanced port.
class CDlgMeasurementBal : public CDlgMeasurementBalanced
{
    Q_OBJECT
  public:
    explicit CDlgMeasurementBal(QWidget* parent = nullptr);
};

// "SE-Bal": port 1 single-ended, port 2 balanced.
class CDlgMeasurementSeBal : public CDlgMeasurementBalanced
{
    Q_OBJECT
  public:
    explicit CDlgMeasurementSeBal(QWidget* parent = nullptr);
};

// "Bal-Bal": two balanced ports.
class CDlgMeasurementBalBal : public CDlgMeasurementBalanced
{
    Q_OBJECT
  public:
    explicit CDlgMeasurementBalBal(QWidget* parent = nullptr);
};

// "SE-SE-Bal": ports 1 and 2 single-ended, port 3 balanced.
class CDlgMeasurementSeSeBal : public CDlgMeasurementBalanced
{
    Q_OBJECT
  public:
    explicit CDlgMeasurementSeSeBal(QWidget* parent = nullptr);
};

// Tells the Measurement page and the four balanced pages which page and
// key opened them (null, 0: the main menu).
void SetMeasurementCallers(CSoftKeyHost& host, CBaseDlg* page, int keyId);
