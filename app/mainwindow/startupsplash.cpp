/*
 * Marks the splash active, then shows it with picture kSplashPictureId.
 */
#include "app/mainwindow/startupsplash.h"

#include "ui/splashwnd.h"

void ShowStartupSplash()
{
    SetSplashActive(1);
    CSplashWnd::ShowSplash(50, kSplashPictureId, nullptr);
}
