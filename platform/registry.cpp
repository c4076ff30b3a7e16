/*
 * Maps key path and value name to section and key of one INI file; numbers pass through the string
 * calls as decimal text.
 */
#include "platform/registry.h"

#include <cstdlib>

#include "platform/paths.h"
#include "platform/profile.h"

namespace platform
{

std::string RegistryFilePath()
{
    return ProgramFolder() + "Registry.dat";
}

std::string RegistryGetString(const std::string& keyPath, const std::string& valueName,
                              const std::string& def)
{
    // The list size, since the default entry size would cut values to 259 characters.
    return ReadProfileString(keyPath, valueName, def, RegistryFilePath(), kProfileListSize);
}

bool RegistrySetString(const std::string& keyPath, const std::string& valueName, const std::string& value)
{
    return WriteProfileString(keyPath, valueName, value, RegistryFilePath());
}

unsigned RegistryGetDword(const std::string& keyPath, const std::string& valueName, unsigned def)
{
    // The empty default makes a missing value and an empty one both give def.
    const std::string text = RegistryGetString(keyPath, valueName, "");
    if (text.empty())
        return def;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    // The whole text must parse: "12x" stops at 'x' and gives def, not 12.
    return (end && *end == '\0') ? static_cast<unsigned>(v) : def;
}

bool RegistrySetDword(const std::string& keyPath, const std::string& valueName, unsigned value)
{
    return RegistrySetString(keyPath, valueName, std::to_string(value));
}

} // namespace platform
