#pragma once

#include <QApplication>
#include <cstdlib>

// One application object for the widget tests of this program (offscreen).
inline QApplication& TestQtApp()
{
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}
