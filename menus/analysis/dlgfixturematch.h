#pragma once

#include "ui/keytablepage.h"

// Port matching: the switch, the port, its circuit, the eight element
// values (value kinds 104 to 111: C1, G1, L1, R1, C2, G2, L2, R2) and a user
// network from a .s2p file.
class CDlgAnalysis_Fixture_PortMatch : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_PortMatch(QWidget* parent = nullptr);

    // On the active channel's selected port.
    static void ApplyValue(double value, int kind);
    // Kind 104..111 of port 0..3 of channel (0-based); other kinds and
    // channels change nothing.
    static void SetCircuitValue(int channel, double value, int port, int kind);

    void OnUserFile();

  private:
    void OnSelectPort();
    void OnElement(int row, int element);
};

// The circuit type of the selected port: "NONE", the nine two-element
// circuits and "User" (the port's stored file, when it loads).
class CDlgAnalysis_Fixture_PortMatch_SelectCircuit : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_PortMatch_SelectCircuit(QWidget* parent = nullptr);

    void SelectCircuit(int type);
};

// Differential matching of the balanced ports: the switch, the balanced
// port (chosen only in "Bal-Bal"; the other topologies have one), its
// circuit and C, G, L, R (value kinds 112 to 115).
class CDlgAnalysis_Fixture_DiffMatch : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DiffMatch(QWidget* parent = nullptr);

    static void ApplyValue(double value, int kind);
    // Kind 112..115 of balanced port 0..1 of channel; others change nothing.
    static void SetCircuitValue(int channel, double value, int balancedPort, int kind);

    void OnUserFile();

  private:
    void OnSelectPort();
    void OnElement(int row, int element);
};

// "None", "ShuntL-ShuntC" or "User" for the balanced port's differential mode.
class CDlgAnalysis_Fixture_DiffMatch_SelectCircuit : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DiffMatch_SelectCircuit(QWidget* parent = nullptr);

    void SelectCircuit(int type);
};

// The differential-mode (common false) or common-mode reference impedance
// of each balanced port: value kinds 124 to 127 and 128 to 131.
class CFixtureBalancedZPage : public CKeyTablePage
{
    Q_OBJECT

  public:
    CFixtureBalancedZPage(QWidget* parent, bool common);

    void RefreshKeys() override;
    // Kind: real part of balanced port 1, imaginary part, then port 2.
    static void SetImpedance(int channel, bool common, double value, int kind);

  private:
    void OnPart(int row, int offset);
    bool m_common;
};

class CDlgAnalysis_Fixture_DiffZconversion : public CFixtureBalancedZPage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DiffZconversion(QWidget* parent = nullptr);
};

class CDlgAnalysis_Fixture_CmnZconversion : public CFixtureBalancedZPage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_CmnZconversion(QWidget* parent = nullptr);
};
