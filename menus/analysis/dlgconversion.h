#pragma once

#include "ui/keytablepage.h"

class CGraphDlgContainer;
class CTraceInfo;

// Value-line text of a conversion function code ("Z：Reflection"); null for
// a code outside 0 to 7.
const char* ConversionFunctionText(int code);

// The conversion of a channel's trace (0-based, -1 the channel's active
// one). The pages and the CALC:CONV commands both change it here; a held
// channel shows the converted data at once. A code outside 0 to 7 changes
// nothing.
void SetTraceConversionOn(CGraphDlgContainer* channel, int trace, int on);
void SetTraceConversionFunction(CGraphDlgContainer* channel, int trace, int code);

// The Conversion page: parameter conversion of the active trace on or off,
// and the way to the Function page.
class CDlgAnalysis_Conversion : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Conversion(QWidget* parent = nullptr);

  private:
    void OnConversion();
};

// The Function page: which conversion the active trace applies.
class CDlgAnalysis_Conversion_Function : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kFunctionCount = 8;

    explicit CDlgAnalysis_Conversion_Function(QWidget* parent = nullptr);

    void SelectFunction(int code);
};
