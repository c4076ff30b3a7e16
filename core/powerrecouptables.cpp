#include "core/powerrecouptables.h"

#include <memory>

int PowerRecoupLoaded = 0;
int ArRecoupLoaded = 0;

PowerRecoupTablesRecord& PowerRecoupTables()
{
    // About 2.4 MB: on the heap, made once.
    static const std::unique_ptr<PowerRecoupTablesRecord> record =
        std::make_unique<PowerRecoupTablesRecord>();
    return *record;
}
