#include "remote/commands/scpiroots.h"

void ScpiRegisterCommandGroups(ScpiRegistry& registry)
{
    for (const ScpiCommandGroup* group :
         {&ScpiCommonGroup(), &ScpiCalculateGroup(), &ScpiDisplayGroup(), &ScpiFormatGroup(), &ScpiInitiateGroup(),
          &ScpiMemoryGroup(), &ScpiSenseGroup(), &ScpiServiceGroup(), &ScpiSourceGroup(), &ScpiControlGroup(),
          &ScpiStatusGroup(), &ScpiSystemGroup(), &ScpiTriggerGroup()})
        registry.Add(*group);
}
