#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QPushButton;

// The "Waves" dialog: the active trace measures a receiver wave or a ratio
// of two waves with a source port ("b2/a1,1", "b2,0").
class CDlgMeasment_Waves : public QDialog
{
    Q_OBJECT

  public:
    // The lists follow the instrument's port count, from its creation and
    // each time it is shown (an instrument attached after start-up).
    explicit CDlgMeasment_Waves(QWidget* parent = nullptr);

    // Whether a numerator and a denominator may form a ratio: lower-case
    // waves and upper-case receivers never mix.
    static bool CanApply(const std::string& numerator, const std::string& denominator);
    // The parameter name of the three choices.
    static std::string ParameterName(const std::string& numerator, const std::string& denominator,
                                     const std::string& sourcePort);

    QComboBox& Numerator() { return *m_numerator; }
    QComboBox& Denominator() { return *m_denominator; }
    QComboBox& SourcePort() { return *m_source; }
    QPushButton& ApplyButton() { return *m_apply; }

    void OnApply();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnSelectionChange();
    // The waves and source ports of the instrument's port count, each list
    // on its first entry; nothing changes while the count is the same.
    void ListWaves();

    QComboBox* m_numerator = nullptr;
    QComboBox* m_denominator = nullptr;
    QComboBox* m_source = nullptr;
    QPushButton* m_apply = nullptr;
    // The port count the lists hold; -1 before the first listing.
    int m_listedPorts = -1;
};
