#pragma once

#include "ui/keytablepage.h"

class CFixtureSimulator;

// The balanced topology of the active channel: the device (which of the
// four topologies) and the test port or port pair of each logical port.
// On a 2-port instrument the keys do nothing: the topology stays "Bal" on
// ports 1-2.
class CDlgAnalysis_Fixture_Topology : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_Topology(QWidget* parent = nullptr);

    void RefreshKeys() override;
    // The Device and first port keys open no page on a 2-port instrument.
    void RelistInstrumentKeys() override;
    // Logical port n (1..3): the port assignment page for it.
    void OpenPortPage(int n);

  private:
    void OnDevice();
};

// One of the four topologies; a new one gives every trace of the channel
// its default balanced parameter.
class CDlgAnalysis_Fixture_Topology_Device : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_Topology_Device(QWidget* parent = nullptr);

    void SelectTopology(int topology);
};

// The test port (single-ended) or the ordered port pair (balanced) of one
// logical port; the other logical ports move so that no test port serves
// two of them.
class CDlgAnalysis_Fixture_Topology_Port : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Fixture_Topology_Port(QWidget* parent = nullptr);

    // Logical port 1..3 and its kind: 1 single-ended, 2 balanced.
    void SetLogicalPort(int port, int kind);
    void RefreshKeys() override;
    // Key k (1..12): port k, or the k-th pair of "1-2" .. "4-3".
    void AssignPorts(int k);
    void OnTitleKey();

  private:
    int m_port = 1;
    int m_kind = 2;
};

// The rearrangement behind the port assignment page, on the current
// topology's records: logical port 1..3 of kind 1 or 2 takes key k.
void AssignTopologyPorts(CFixtureSimulator& f, int logicalPort, int kind, int k);
