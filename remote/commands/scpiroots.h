#pragma once

#include <cstdint>
#include <span>

#include "remote/core/scpicommandrecord.h"

// The roots of the header tree and the executors of the code ranges. A new
// command group puts its decoder into its root's row and its executor into
// its range's row; nothing else changes.
using ScpiRootDecoder = int (*)(ScpiCommandRecord&);

enum class ScpiRootTest : std::uint8_t
{
    SecondOfTwoContains, // two nodes, the second contains the word
    Equals,              // node 1 equals the word
    Contains,            // node 1 contains the word
    ContainsSingleNode,  // one node, which contains the word
};

struct ScpiRootRow
{
    ScpiRootTest test;
    const char* word;
    std::uint32_t setCode;   // fixed code of a short command (0: none)
    std::uint32_t queryCode; // its code when node 1 holds '?' (0: same)
    ScpiRootDecoder decoder; // the root's decoder; null with setCode 0: undefined
};

struct ScpiCodeRange
{
    std::uint32_t first;
    std::uint32_t last;
    ScpiExecutor executor; // null: the root's commands are not built
};

std::span<const ScpiRootRow> ScpiRootTable();
std::span<const ScpiCodeRange> ScpiCodeRanges();

// Decoders and executors of the roots.
int ScpiDecodeStatus(ScpiCommandRecord& record);
int ScpiDecodeControl(ScpiCommandRecord& record);
int ScpiDecodeSystem(ScpiCommandRecord& record);
int ScpiDecodeSense(ScpiCommandRecord& record);
void ScpiExecSense(ScpiCommandRecord& record);
void ScpiExecCommon(ScpiCommandRecord& record);
void ScpiExecFormat(ScpiCommandRecord& record);
void ScpiExecService(ScpiCommandRecord& record);
void ScpiExecControl(ScpiCommandRecord& record);
void ScpiExecStatus(ScpiCommandRecord& record);
void ScpiExecSystem(ScpiCommandRecord& record);
int ScpiDecodeSource(ScpiCommandRecord& record);
void ScpiExecSource(ScpiCommandRecord& record);
void ScpiExecTrigger(ScpiCommandRecord& record);
void ScpiExecInitiate(ScpiCommandRecord& record);
int ScpiDecodeCalculate(ScpiCommandRecord& record);
int ScpiDecodeDisplay(ScpiCommandRecord& record);
void ScpiExecDisplay(ScpiCommandRecord& record);
int ScpiDecodeMemory(ScpiCommandRecord& record);
void ScpiExecMemory(ScpiCommandRecord& record);
void ScpiExecCalculate(ScpiCommandRecord& record);
