#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpisplitter.h"

// A root's header table: rows tested in order, the first that matches
// decides. A row matches by node count and by keywords that nodes 2, 3, ...
// must contain (on the upper-cased nodes); its query form (a '?' in the last
// node) and its set form each give a command code, or one of the results
// below. A row may instead lead on to a table of its own (a subtree), and
// may first take steps on the header and the record (numeric suffixes,
// channel and trace checks, keywords that may be left out).
//
// A keyword is a word the node must contain, or one of these forms:
//   "=X"     the node's keyword (without its parameter) is exactly X;
//   "^X"     the node's keyword begins with X;
//   "~X"     the node's keyword contains X (the parameter's text not looked at);
//   "!X"     the node does not contain X;
// and tests joined by '&' must all hold ("A!B" is "A&!B").
enum class ScpiParam : std::uint8_t
{
    None,
    String,        // ScpiParseString into text
    Bool,          // ScpiParseBool into intValue
    Int,           // ScpiParseInt into intValue
    Real,          // ScpiParseReal into realValue
    IntNoCommas,   // ScpiParseInt into intValue, of the node with its commas taken out
    List,          // a string split into the record's parameters
    ListOrInvalid, // a string split into the record's parameters; no item is -220
    ListOrMissing, // a string split into the record's parameters; no item is -109
    TextAfterWord, // the node's text after its first minLength characters, blanks trimmed, into text
};

inline constexpr std::uint32_t kScpiUndefined = 0xFFFFFFFFu;   // undefined header (-113)
inline constexpr std::uint32_t kScpiNextRow = 0xFFFFFFFEu;     // this form does not match: go on
inline constexpr std::uint32_t kScpiSetFormOnly = 0xFFFFFFFDu; // queryCode: '?' is not examined

// A field of the record a step writes.
enum class ScpiField : std::uint8_t
{
    Channel,
    Trace,
    Marker,
    Index1,
    Index2,
};

enum class ScpiStepKind : std::uint8_t
{
    Suffix,    // the number after `start` in node `node` (-1: the last) into `field`
    Check,     // `check` holds for the record, or the decode fails (its error queued)
    EraseNode, // node `node` is taken out of the header
    Preset,    // `field` takes `value`
};

// A check of the decoded record; false when it failed and its error is
// queued.
using ScpiRecordCheck = bool (*)(const ScpiCommandRecord&);

struct ScpiStep
{
    ScpiStepKind kind;
    std::int8_t node = 0;
    std::uint8_t start = 4;
    ScpiField field = ScpiField::Channel;
    int value = 0;
    ScpiRecordCheck check = nullptr;
};

constexpr ScpiStep ScpiSuffixStep(std::int8_t node, std::uint8_t start, ScpiField field)
{
    return {ScpiStepKind::Suffix, node, start, field};
}
constexpr ScpiStep ScpiCheckStep(ScpiRecordCheck check)
{
    return {ScpiStepKind::Check, 0, 0, ScpiField::Channel, 0, check};
}
constexpr ScpiStep ScpiEraseStep(std::int8_t node)
{
    return {ScpiStepKind::EraseNode, node};
}
constexpr ScpiStep ScpiPresetStep(ScpiField field, int value)
{
    return {ScpiStepKind::Preset, 0, 0, field, value};
}

// The record's channel exists (error 50).
bool ScpiRecordChannelExists(const ScpiCommandRecord& record);
inline constexpr ScpiStep kScpiCheckChannel = ScpiCheckStep(ScpiRecordChannelExists);

struct ScpiRowTable;

// The keywords of nodes 2 to 7 (null: any).
using ScpiWords = std::array<const char*, 6>;

// Reads the parameters of a row that no ScpiParam kind reads from the
// command's prepared nodes, in either form: 1 on success, 0 when it failed
// and its error is queued.
using ScpiParamReader = int (*)(const ScpiNodeList& header, ScpiCommandRecord&);

struct ScpiHeaderRow
{
    std::uint8_t nodes; // node count, root included
    bool atLeast;       // nodes is a minimum
    ScpiWords words;
    std::uint32_t queryCode;
    std::uint32_t setCode;              // 0: accepted without a code (-113 at execution)
    ScpiParam param = ScpiParam::None;  // parameter of the set form, from the last node
    std::uint8_t minLength = 4;         // minimum node length (blank position for strings)
    bool parseErrorGoesOn = false;      // a failed parse is reported, the command still runs
    std::int8_t queryNode = -1;         // the node whose '?' makes the query form (-1: the last)
    std::int8_t paramNode = -1;         // the node the parameter is read from (-1: the last)
    bool queryReadsParam = false;       // the query form reads the parameter too
    std::span<const ScpiStep> steps{};  // taken in order once the row matches
    const ScpiRowTable* next = nullptr; // the subtree's table, in place of the codes
    ScpiParamReader reader = nullptr;   // in place of param

    constexpr ScpiHeaderRow QueryFrom(std::int8_t node) const
    {
        ScpiHeaderRow row = *this;
        row.queryNode = node;
        return row;
    }
    constexpr ScpiHeaderRow ParamFrom(std::int8_t node) const
    {
        ScpiHeaderRow row = *this;
        row.paramNode = node;
        return row;
    }
    constexpr ScpiHeaderRow QueryReadsParam() const
    {
        ScpiHeaderRow row = *this;
        row.queryReadsParam = true;
        return row;
    }
    constexpr ScpiHeaderRow Steps(std::span<const ScpiStep> taken) const
    {
        ScpiHeaderRow row = *this;
        row.steps = taken;
        return row;
    }
    constexpr ScpiHeaderRow Then(const ScpiRowTable& table) const
    {
        ScpiHeaderRow row = *this;
        row.next = &table;
        return row;
    }
    constexpr ScpiHeaderRow Reads(ScpiParamReader read) const
    {
        ScpiHeaderRow row = *this;
        row.reader = read;
        return row;
    }
};

struct ScpiRowTable
{
    std::span<const ScpiHeaderRow> rows;
};

// A row that leads on to a subtree's table: n nodes or more, node 2 on
// holding the keywords.
constexpr ScpiHeaderRow ScpiSubtree(std::uint8_t nodes, ScpiWords words, const ScpiRowTable& table)
{
    return ScpiHeaderRow{nodes, true, words, kScpiUndefined, kScpiUndefined}.Then(table);
}

// The one row of a root that is a single command whatever follows it: the
// query code when the root node holds '?', else the set code.
constexpr ScpiHeaderRow ScpiFixedRow(std::uint32_t setCode, std::uint32_t queryCode)
{
    return ScpiHeaderRow{1, true, {}, queryCode, setCode}.QueryFrom(0);
}

// The one row of a root that is a single setting whatever follows it; it has
// no query form, so a '?' in the last node's keyword makes the header
// undefined.
constexpr ScpiHeaderRow ScpiSetOnlyRow(std::uint32_t setCode)
{
    return ScpiHeaderRow{1, true, {}, kScpiUndefined, setCode};
}

// Decodes the prepared nodes of header by the table into the record (a row's
// steps may take nodes out of header): 1 to execute, 0 when decoding failed
// (the error is queued). No matching row: undefined header.
int ScpiDecodeByTable(ScpiNodeList& header, std::span<const ScpiHeaderRow> rows, ScpiCommandRecord& record);

// Parses the parameter of node i (0-based) of header into the record by its
// kind.
int ScpiParseParameterOf(const ScpiNodeList& header, std::size_t i, ScpiParam kind, std::size_t minLength,
                         ScpiCommandRecord& record);

// True when the keyword of header's last node holds '?' (a '?' in the
// parameter's text is part of the text).
bool ScpiIsQuery(const ScpiNodeList& header);
// True when node i (0-based) of header contains word.
bool ScpiNodeContains(const ScpiNodeList& header, std::size_t i, const char* word);
