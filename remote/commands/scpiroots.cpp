/*
 * Gathers the command groups from their accessor functions and adds them one by one, in list
 * order, to the registry the caller passes in.
 */
#include "remote/commands/scpiroots.h"

#include "remote/commands/scpimeasure.h"

void ScpiInstallCommandGroups(ScpiRegistry& registry)
{
    // Pointers, since a braced list cannot hold references; listing the groups by value would copy
    // each one.
    for (const ScpiCommandGroup* group :
         {&ScpiCommonGroup(),     &ScpiCalculateGroup(),  &ScpiDisplayGroup(),  &ScpiFormatGroup(),
          &ScpiInitiateGroup(),   &ScpiMemoryGroup(),     &ScpiSenseGroup(),    &ScpiServiceGroup(),
          &ScpiSourceGroup(),     &ScpiControlGroup(),    &ScpiStatusGroup(),   &ScpiSystemGroup(),
          &ScpiTriggerGroup(),    &ScpiCalcMathGroup(),   &ScpiCalcDataGroup(), &ScpiCalcMarkerGroup(),
          &ScpiCalcLimitGroup(),  &ScpiCalcRippleGroup(), &ScpiCalcTimeGroup(), &ScpiCalcCaptureGroup(),
          &ScpiCalcFixtureGroup()})
        registry.Add(*group);
}
