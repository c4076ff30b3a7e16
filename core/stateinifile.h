#pragma once

#include <string>

#include "core/stringids.h"

// Loads interface texts by string number for the main window and the panels.
class CStateIniFile
{
  public:
    virtual ~CStateIniFile() = default;

    // Loads string `id` into `out` ("" when the number does not exist) and
    // returns it.
    static std::string& LoadResString(std::string& out, unsigned id);
    static std::string LoadResString(unsigned id);
    static std::string LoadResString(StringId id) { return LoadResString(static_cast<unsigned>(id)); }
};
