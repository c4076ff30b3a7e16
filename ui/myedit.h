#pragma once

#include <QColor>
#include <QLineEdit>

// The single-line value edit of the entry bar and of the table-cell editor.
// Its colours and font travel with the control: red text on a pale yellow
// ground in "Kelta Lucida" 14 px until the owner sets its own.
class CMyEdit : public QLineEdit
{
    Q_OBJECT

  public:
    explicit CMyEdit(QWidget* parent = nullptr);
    ~CMyEdit() override;

    // Replaces the font by "Kelta Lucida" of that pixel height and weight
    // (100..900 as the classic weights) and repaints.
    void SetFontSpec(int height, int weight);
    // An owner's own colours in place of the control's.
    void SetColours(QColor text, QColor background);
    QColor TextColour() const { return m_textColour; }

  private:
    void ApplyColours();

    QColor m_textColour = QColor(255, 0, 0);
    QColor m_backgroundColour = QColor(250, 250, 192);
};

// A classic font weight (100..900, 400 normal, 700 bold) as Qt's weight.
QFont::Weight FontWeightOf(int weight);
