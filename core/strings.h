#pragma once

#include <string>

#include "core/stringids.h"

// The program's English string table: string number -> interface text.
// A number not in the table gives "".
std::string LoadResString(unsigned id);
inline std::string LoadResString(StringId id)
{
    return LoadResString(static_cast<unsigned>(id));
}

// One row of the table (for listing and tests).
struct StringTableEntry
{
    unsigned id;
    const char* text;
};
// The rows, sorted by number.
const StringTableEntry* StringTableBegin();
const StringTableEntry* StringTableEnd();
