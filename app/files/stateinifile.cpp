/*
 * Forwards to the global LoadResString(); without the `::` the members would call themselves.
 */
#include "app/files/stateinifile.h"

#include "app/services/strings.h"

std::string& CStateIniFile::LoadResString(std::string& out, unsigned id)
{
    out = ::LoadResString(id);
    return out;
}

std::string CStateIniFile::LoadResString(unsigned id)
{
    return ::LoadResString(id);
}
