/*
 * Passes each beep request to QApplication, ignoring the kind.
 */
#include "ui/qtbeeper.h"

#include <QApplication>

void CQtBeeper::Beep(platform::BeepKind)
{
    QApplication::beep();
}
