#pragma once

#include "ops/conversion.h"
#include "ui/keytablepage.h"

// Value-line text of a conversion function code ("Z：Reflection"); null for
// a code outside 0 to 7.
const char* ConversionFunctionText(int code);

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
    static constexpr int kFunctionCount = ops::kConversionFunctionCount;

    explicit CDlgAnalysis_Conversion_Function(QWidget* parent = nullptr);

    void SelectFunction(int code);
};
