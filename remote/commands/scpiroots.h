#pragma once

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpiregistry.h"

// The program's command groups, each defined beside its executor. A new
// group defines its roots (with their rank in ScpiRootRank), header rows,
// codes and executor in its own file and is added to the list in
// scpiroots.cpp; nothing else changes.
const ScpiCommandGroup& ScpiCalculateGroup(); // scpicalculate.cpp
const ScpiCommandGroup& ScpiDisplayGroup();   // scpidisplay.cpp
const ScpiCommandGroup& ScpiFormatGroup();    // scpiformat.cpp
const ScpiCommandGroup& ScpiInitiateGroup();  // scpitrigger.cpp
const ScpiCommandGroup& ScpiMemoryGroup();    // scpimemory.cpp
const ScpiCommandGroup& ScpiSenseGroup();     // scpisense.cpp
const ScpiCommandGroup& ScpiServiceGroup();   // scpiservice.cpp
const ScpiCommandGroup& ScpiSourceGroup();    // scpisource.cpp
const ScpiCommandGroup& ScpiControlGroup();   // scpicontrol.cpp
const ScpiCommandGroup& ScpiStatusGroup();    // scpicontrol.cpp
const ScpiCommandGroup& ScpiSystemGroup();    // scpisystem.cpp
const ScpiCommandGroup& ScpiTriggerGroup();   // scpitrigger.cpp

// Decoders and executors of the roots.
void ScpiExecSense(ScpiCommandRecord& record);
void ScpiExecFormat(ScpiCommandRecord& record);
void ScpiExecService(ScpiCommandRecord& record);
void ScpiExecControl(ScpiCommandRecord& record);
void ScpiExecStatus(ScpiCommandRecord& record);
void ScpiExecSystem(ScpiCommandRecord& record);
void ScpiExecSource(ScpiCommandRecord& record);
void ScpiExecTrigger(ScpiCommandRecord& record);
void ScpiExecInitiate(ScpiCommandRecord& record);
void ScpiExecDisplay(ScpiCommandRecord& record);
void ScpiExecMemory(ScpiCommandRecord& record);
void ScpiExecCalculate(ScpiCommandRecord& record);
