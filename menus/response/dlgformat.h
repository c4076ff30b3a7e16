#pragma once

#include <array>
#include <string>

#include "ui/basedlg.h"

// One row of the display-format vocabulary.
struct FormatRow
{
    int code;
    const char* text;      // what the trace stores
    const char* shortName; // the remote short form (null: none)
    unsigned captionId;
    int displayType; // 1 Smith chart, 2 polar chart, 3 rectangular graph
};
// The row of a format given by its text or short name; null for another text.
const FormatRow* FindFormatRow(const std::string& format);

// Runs the steps every format change shares after the trace stores the new
// format: reformat, Scale keys, graphs, and the refresh event of a held or
// triggered channel.
void AfterFormatChange(int channel, int trace);

// The Format page: rectangular formats and the ways to the Smith and Polar pages.
class CDlgFormat : public CBaseDlg
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 11;
    static constexpr int kSmithKey = 8;
    static constexpr int kPolarKey = 9;
    static constexpr int kImpedanceKey = 10;

    explicit CDlgFormat(QWidget* parent = nullptr);
    ~CDlgFormat() override;
    static CDlgFormat* Instance();

    // Channel and trace -1: the active ones. Always 1.
    static int SetFormat(const std::string& format, int channel, int trace);
    void UpdateKeys();
    void CheckFormatKey(int k);
    void ClearKeyMarks() override;
    void RefreshKeys() override;
    void SetKeyCaptions();
    void OnTitleKey();

    CSkinBtn& Key(int k) { return m_keys[size_t(k)]; }
    CSkinBtn& TitleKey() { return m_title; }

  private:
    CSkinBtn m_title;
    std::array<CSkinBtn, kKeyCount> m_keys;
};

// The Smith (display type 1) and Polar (2) pages share one shape: a title
// and one key per format of their family.
class CDlgFormatFamily : public CBaseDlg
{
    Q_OBJECT

  public:
    int OnFormatKey(const std::string& format);
    void ApplyFormat(const std::string& format);
    void UpdateKeys();
    void CheckFormatKey(int k);
    void ClearKeyMarks() override;
    void RefreshKeys() override;
    void SetKeyCaptions();
    void OnTitleKey();

    int KeyCount() const { return m_count; }
    CSkinBtn& Key(int k) { return m_keys[size_t(k)]; }
    CSkinBtn& TitleKey() { return m_title; }

  protected:
    CDlgFormatFamily(QWidget* parent, int displayType, int firstCode, int count, unsigned titleId,
                     int formatKeyId);

  private:
    int m_displayType;
    int m_firstCode;
    int m_count;
    unsigned m_titleId;
    int m_formatKeyId; // the Format page's key that opens this page
    CSkinBtn m_title;
    std::array<CSkinBtn, 5> m_keys;
};

class CDlgFormat_Smith : public CDlgFormatFamily
{
    Q_OBJECT

  public:
    explicit CDlgFormat_Smith(QWidget* parent = nullptr);
    ~CDlgFormat_Smith() override;
    static CDlgFormat_Smith* Instance();
};

class CDlgFormat_Polar : public CDlgFormatFamily
{
    Q_OBJECT

  public:
    explicit CDlgFormat_Polar(QWidget* parent = nullptr);
    ~CDlgFormat_Polar() override;
    static CDlgFormat_Polar* Instance();
};
