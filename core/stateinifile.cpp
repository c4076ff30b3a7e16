/*
 * Forwards text lookups to the global LoadResString; without :: the second overload would call
 * itself.
 */
#include "core/stateinifile.h"

#include "core/strings.h"

std::string& CStateIniFile::LoadResString(std::string& out, unsigned id)
{
    out = ::LoadResString(id);
    return out;
}

std::string CStateIniFile::LoadResString(unsigned id)
{
    return ::LoadResString(id);
}
