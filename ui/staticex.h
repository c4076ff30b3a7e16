#pragma once

#include <QLabel>
#include <string>

// A text drawn without a background, for text over a picture: a new text
// first has the parent repaint what lay under the old one.
class CStaticEx : public QLabel
{
    Q_OBJECT

  public:
    explicit CStaticEx(QWidget* parent = nullptr);
    void SetText(const QString& text);
};
