#pragma once

#include "ui/keytablepage.h"

class CFixtureSimulator;

// The Fixture Simulator menu of the active channel: the master switch,
// balanced traces, the topology and the section pages with their switches.
class CDlgAnalysis_Fixture : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture(QWidget* parent = nullptr);

  private:
    void OnMasterSwitch();
    void OnBalUn();
    void SetAllBalanced(int on);
    void OnMeasurement();
};

// Which port the port choice page sets.
enum class PortChoice
{
    Matching = 1,     // the port matching port
    Deembedding = 2,  // the port de-embedding port
    DiffMatching = 3, // the differential matching port (balanced ports 1 and 2)
};

// The one port choice page the Port Matching, De-Embedding and Diff
// Matching pages open, in the mode of its caller.
class CDlgAnalysis_Fixture_SelectPort : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_SelectPort(QWidget* parent = nullptr);

    void SetCaller(CBaseDlg* page, int keyId, PortChoice mode);
    void SelectPort(int port);
    void ReturnToCaller();
    void RefreshKeys() override;

  private:
    int CurrentPort() const;
    CBaseDlg* m_caller = nullptr;
    int m_callerKey = 0;
    PortChoice m_mode = PortChoice::Matching;
};

// Port reference-impedance conversion: the switch and the real and
// imaginary part of each port's impedance (value kinds 116 to 123).
class CDlgAnalysis_Fixture_PortZconversion : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_PortZconversion(QWidget* parent = nullptr);

    // Kind 116 + 2 (port - 1) is port's real part, the odd kinds the
    // imaginary parts; on the active channel. Other kinds change nothing.
    static void ApplyValue(double value, int kind);

  private:
    void OnPart(int row, int kind);
};

// Port de-embedding: the switch, the port, its type and its user .s2p.
class CDlgAnalysis_Fixture_DeEmbed : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DeEmbed(QWidget* parent = nullptr);

    void OnUserFile();

  private:
    void OnSelectPort();
};

// The de-embedding type of the selected port: none or the user network.
class CDlgAnalysis_Fixture_DeEmbed_SelectType : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DeEmbed_SelectType(QWidget* parent = nullptr);

    void SelectType(int type);
};
