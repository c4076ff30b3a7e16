#pragma once

#include "ui/keytablepage.h"

// The marker annotation pages: which graph draws the readouts, their
// arrangement, where the block sits, the font size and whether the
// stimulus is shown. The graphs read the settings when they draw.
class CDlgMarkerFunctions_Annotation : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerFunctions_Annotation(QWidget* parent = nullptr);

    // Value kinds 50 and 51: percent of the free width and height, truncated.
    static void SetDataXPosition(double percent);
    static void SetDataYPosition(double percent);
    // 14 to 18, then 14 again; written to the settings file.
    void OnFontSize();
    // After a recall: the keys show the recalled settings.
    void ApplySettings() override;
};

class CDlgMarkerFunctions_Annotation_Align : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerFunctions_Annotation_Align(QWidget* parent = nullptr);

    // 0 off, 1 vertical, 2 horizontal.
    void Select(int align);
};

// "OFF", "Vertical" or "Horizontal" (any other value reads "OFF").
const char* AnnotationAlignText(int align);
