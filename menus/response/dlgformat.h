#pragma once

#include <string>

#include "core/traceformat.h"
#include "model/displaytype.h"
#include "ui/keytablepage.h"

// One row of the display-format vocabulary.
struct FormatRow
{
    TraceFormat code;
    const char* text;      // what the trace stores
    const char* shortName; // the remote short form (null: none)
    StringId captionId;
    DisplayType displayType;
};
// The row of a format given by its text or short name; null for another text.
const FormatRow* FindFormatRow(const std::string& format);

// Runs the steps every format change shares after the trace stores the new
// format: reformat, Scale keys, graphs, and the refresh event of a held or
// triggered channel.
void AfterFormatChange(int channel, int trace);

// The Format page: rectangular formats and the ways to the Smith and Polar pages.
class CDlgFormat : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 11;
    static constexpr int kSmithKey = 8;
    static constexpr int kPolarKey = 9;
    static constexpr int kImpedanceKey = 10;

    explicit CDlgFormat(QWidget* parent = nullptr);

    // Channel and trace -1: the active ones. Always 1.
    static int SetFormat(const std::string& format, int channel, int trace);
    void ClearKeyMarks() override;
    void RefreshKeys() override;
};

// The Smith and Polar pages share one shape: a title and one key per format
// of their family.
class CDlgFormatFamily : public CKeyTablePage
{
    Q_OBJECT

  public:
    int OnFormatKey(const std::string& format);
    void ClearKeyMarks() override;
    void RefreshKeys() override;

    int KeyCount() const { return RowCount(); }

  protected:
    CDlgFormatFamily(QWidget* parent, DisplayType displayType, TraceFormat first, TraceFormat last, StringId titleId,
                     ControlId formatKeyId);

  private:
    // The trace's format when it is one of this page's, else null.
    const FormatRow* FamilyRow() const;
    // Stores the format in the trace and runs what follows a format change.
    void ApplyFormat(const std::string& format);

    DisplayType m_displayType;
    TraceFormat m_first; // the page's formats, first to last
    TraceFormat m_last;
    int m_formatKeyId; // the Format page's key that opens this page
};

class CDlgFormat_Smith : public CDlgFormatFamily
{
    Q_OBJECT

  public:
    explicit CDlgFormat_Smith(QWidget* parent = nullptr);
};

class CDlgFormat_Polar : public CDlgFormatFamily
{
    Q_OBJECT

  public:
    explicit CDlgFormat_Polar(QWidget* parent = nullptr);
};
