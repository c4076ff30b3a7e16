#pragma once

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpiregistry.h"

// Installs every command group of the program into the registry: the
// program does so where it makes its links, and so does each test program
// that decodes commands.
void ScpiInstallCommandGroups(ScpiRegistry& registry);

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
void ScpiExecSense(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecFormat(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecService(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecStatus(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecSystem(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecSource(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecTrigger(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecInitiate(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecDisplay(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecMemory(const ScpiNodeList& header, ScpiCommandRecord& record);
void ScpiExecCalculate(const ScpiNodeList& header, ScpiCommandRecord& record);
