#pragma once

#include "ui/keytablepage.h"

// Network (SnP) embedding and de-embedding of the active channel: the
// switch and the topology page. The Fixture Simulator menu does not offer
// these pages; remote control reaches the same settings.
class CDlgAnalysis_Fixture_DeEmbedSnp : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DeEmbedSnp(QWidget* parent = nullptr);
};

// Topology A, B or C, its device ports and each network's mode; the keys
// of the networks a topology does not use are greyed.
class CDlgAnalysis_Fixture_DeEmbedSnp_Topology : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DeEmbedSnp_Topology(QWidget* parent = nullptr);

  private:
    void OnPorts();
    void OnType(int network);
};

class CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select(QWidget* parent = nullptr);
    void SelectTopology(int topology);
};

// The ordered port pair of topology A; presses under B or C only return.
class CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA(QWidget* parent = nullptr);
    void RefreshKeys() override;
    void SelectPair(int i);
};

// The 24 port triples of topology B or quadruples of C on the same keys;
// presses under A only return.
class CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc(QWidget* parent = nullptr);
    void RefreshKeys() override;
    void SelectPorts(int i);
};

// "None", "Embed" or "De-Embed" for the network the Topology page chose.
class CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk(QWidget* parent = nullptr);
    void SetNetwork(int network) { m_network = network; }
    int Network() const { return m_network; }
    void SelectMode(int mode);

  private:
    int m_network = 0;
};
