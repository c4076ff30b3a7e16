#pragma once

#include <string>

// Stand-in for the system registry values the program keeps: an INI file
// "Registry.dat" in the program folder, one section per key path (for
// example "SOFTWARE\Norvane\VNA\"), one line per value.
namespace platform
{

std::string RegistryFilePath();

std::string RegistryGetString(const std::string& keyPath, const std::string& valueName,
                              const std::string& def);
bool RegistrySetString(const std::string& keyPath, const std::string& valueName, const std::string& value);

// Numeric values are kept as decimal text.
unsigned RegistryGetDword(const std::string& keyPath, const std::string& valueName, unsigned def);
bool RegistrySetDword(const std::string& keyPath, const std::string& valueName, unsigned value);

} // namespace platform
