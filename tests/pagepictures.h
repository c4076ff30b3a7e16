#pragma once

// Where the tests that picture pages save their pictures: under the folder
// named by ORVIX_PAGE_PICTURES when it is set (tests/ui/compare_pages.sh
// points two builds' test programs at two folders and compares them pixel
// for pixel), otherwise under a temporary folder of the test program's own,
// removed when the program ends.

#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>

#include "testfolder.h"

inline QString PagePictureFolder(const char* subfolder)
{
    static std::optional<TestFolder> temporary;
    std::string root;
    if (const char* named = std::getenv("ORVIX_PAGE_PICTURES"); named && *named)
        root = named;
    else
    {
        if (!temporary)
            temporary.emplace();
        root = temporary->Path();
    }
    const QString folder = QString::fromStdString(root) + "/" + subfolder;
    QDir().mkpath(folder);
    return folder;
}

// The widget as it draws itself, saved as NAME.png in the subfolder; false
// when it could not be written.
inline bool SavePagePicture(QWidget* w, const char* subfolder, const QString& name)
{
    return w->grab().save(PagePictureFolder(subfolder) + "/" + name + ".png");
}
