#pragma once
// A registry of the test program's own with the program's command groups
// installed, as the program installs them where it makes its links.
#include "remote/commands/scpiroots.h"
#include "remote/core/scpiregistry.h"

struct ScpiProgramRegistry : ScpiRegistry
{
    ScpiProgramRegistry() { ScpiInstallCommandGroups(*this); }
};
