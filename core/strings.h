#pragma once

#include <string>

// The program's English string table: string number -> interface text.
// A number not in the table gives "".
std::string LoadResString(unsigned id);

// One row of the table (for listing and tests).
struct StringTableEntry
{
    unsigned id;
    const char* text;
};
// The rows, sorted by number.
const StringTableEntry* StringTableBegin();
const StringTableEntry* StringTableEnd();
