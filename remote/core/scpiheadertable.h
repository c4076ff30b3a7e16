#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "remote/core/scpicommandrecord.h"

// A root's header table: rows tested in order, the first that matches
// decides. A row matches by node count and by keywords that nodes 2, 3, ...
// must contain (on the upper-cased nodes); its query form (a '?' in the last
// node) and its set form each give a command code, or one of the results
// below. A later command group adds rows to its root's table.
enum class ScpiParam : std::uint8_t
{
    None,
    String, // ScpiParseString into text
    Bool,   // ScpiParseBool into intValue
    Int,    // ScpiParseInt into intValue
    Real,   // ScpiParseReal into realValue
};

inline constexpr std::uint32_t kScpiUndefined = 0xFFFFFFFFu;   // undefined header (-113)
inline constexpr std::uint32_t kScpiNextRow = 0xFFFFFFFEu;     // this form does not match: go on
inline constexpr std::uint32_t kScpiSetFormOnly = 0xFFFFFFFDu; // queryCode: '?' is not examined

struct ScpiHeaderRow
{
    std::uint8_t nodes;               // node count, root included
    bool atLeast;                     // nodes is a minimum
    std::array<const char*, 5> words; // keywords of nodes 2 to 6 (null: any)
    std::uint32_t queryCode;
    std::uint32_t setCode;             // 0: accepted without a code (-113 at execution)
    ScpiParam param = ScpiParam::None; // parameter of the set form, from the last node
    std::uint8_t minLength = 4;        // minimum node length (blank position for strings)
    bool parseErrorGoesOn = false;     // a failed parse is reported, the command still runs
    std::int8_t queryNode = -1;        // the node whose '?' makes the query form (-1: the last)
    std::int8_t paramNode = -1;        // the node the parameter is read from (-1: the last)
};

// The one row of a root that is a single command whatever follows it: the
// query code when the root node holds '?', else the set code.
constexpr ScpiHeaderRow ScpiFixedRow(std::uint32_t setCode, std::uint32_t queryCode)
{
    ScpiHeaderRow row{1, true, {}, queryCode, setCode};
    row.queryNode = 0;
    return row;
}

// Decodes ScpiHeaderNodes by the table into the record: 1 to execute, 0 when
// decoding failed (the error is queued). No matching row: undefined header.
int ScpiDecodeByTable(std::span<const ScpiHeaderRow> rows, ScpiCommandRecord& record);

// Parses the parameter of the last node into the record by its kind.
int ScpiParseParameter(ScpiParam kind, std::size_t minLength, ScpiCommandRecord& record);
// The same from node i (0-based).
int ScpiParseParameterOf(std::size_t i, ScpiParam kind, std::size_t minLength, ScpiCommandRecord& record);

// True when the last header node holds '?'.
bool ScpiIsQuery();
// True when node i (0-based) of ScpiHeaderNodes contains word.
bool ScpiNodeContains(std::size_t i, const char* word);
