/*
 * Decodes a command by walking tables of rows: the first row whose node count and keywords fit,
 * and whose form is not passed on, decides the result. That row either leads to a subtree's table,
 * which is decoded by recursion, or gives the command code and says how its parameter is read. Its
 * steps run in between and may change both the header and the record. Matching itself changes
 * nothing, so rows can be tried one after another.
 */
#include "remote/core/scpiheadertable.h"

#include <cstring>
#include <string>

#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiparams.h"

namespace
{
// Returns a reference, so Suffix and Preset steps write straight into the record. Channel leaves
// the switch and shares the final return.
int& FieldOf(ScpiCommandRecord& record, ScpiField field)
{
    switch (field)
    {
    case ScpiField::Trace:
        return record.trace;
    case ScpiField::Marker:
        return record.marker;
    case ScpiField::Index1:
        return record.index1;
    case ScpiField::Index2:
        return record.index2;
    case ScpiField::Channel:
        break;
    }
    return record.channel;
}

// The node's keyword, without its parameter.
std::string Keyword(const ScpiNodeList& header, std::size_t i)
{
    const std::string& node = header[i];
    return node.substr(0, node.find(' '));
}

// One test of a keyword: "=X", "^X", "~X" on the node's keyword, "!X"
// (not in the node) or a word the node contains.
bool TestMatches(const ScpiNodeList& header, std::size_t i, const std::string& test)
{
    // A node that is not there contains nothing, so only a "!X" test holds for it.
    if (i >= header.size())
        return !test.empty() && test[0] == '!';
    const std::string word = test.substr(1);
    switch (test[0])
    {
    case '=':
        return Keyword(header, i) == word;
    case '^':
        return Keyword(header, i).rfind(word, 0) == 0;
    case '~':
        return Keyword(header, i).find(word) != std::string::npos;
    case '!':
        return !ScpiNodeContains(header, i, word.c_str());
    default:
        // A plain word is searched in the whole node, parameter included: "FUNC MAX" matches "MAX"
        // but not "~MAX".
        return ScpiNodeContains(header, i, test.c_str());
    }
}

// A keyword: its tests joined by '&', and "A!B" for "A&!B".
bool WordMatches(const ScpiNodeList& header, std::size_t i, const char* word)
{
    // A word without operators needs no splitting and takes the same whole-node search as the
    // default test.
    if (!std::strpbrk(word, "=^~!&"))
        return ScpiNodeContains(header, i, word);
    std::string rest = word;
    for (;;)
    {
        // The search starts at 1 so that a leading '!' stays with its test. "A!B&C" is cut into
        // "A", "!B" and "C": '&' is dropped at a cut, '!' is kept for the next test.
        const std::size_t cut = rest.find_first_of("&!", 1);
        const std::string test = rest.substr(0, cut);
        if (!test.empty() && !TestMatches(header, i, test))
            return false;
        if (cut == std::string::npos)
            return true;
        rest = rest[cut] == '&' ? rest.substr(cut + 1) : rest.substr(cut);
    }
}

bool RowMatches(const ScpiNodeList& header, const ScpiHeaderRow& row, std::size_t n)
{
    if (row.atLeast ? n < row.nodes : n != row.nodes)
        return false;
    // Word k belongs to node k + 1, because node 0 is the root and has already been matched by the
    // registry.
    for (std::size_t k = 0; k < row.words.size(); ++k)
        if (row.words[k] && !WordMatches(header, k + 1, row.words[k]))
            return false;
    return true;
}

int TakeSteps(ScpiNodeList& header, std::span<const ScpiStep> steps, ScpiCommandRecord& record)
{
    for (const ScpiStep& step : steps)
    {
        // Read anew for each step, since an erase shifts the nodes behind it. After node 1 of four
        // is erased, -1 means index 2.
        const std::size_t n = header.size();
        const std::size_t node = step.node < 0 ? n - 1 : static_cast<std::size_t>(step.node);
        switch (step.kind)
        {
        case ScpiStepKind::Suffix:
            if (node < n)
                ScpiGetHeaderSuffix(header[node], step.start, FieldOf(record, step.field));
            break;
        case ScpiStepKind::Check:
            // Sees the fields as the earlier steps left them. A failure ends the decode without
            // undoing those steps.
            if (!step.check(record))
                return 0;
            break;
        case ScpiStepKind::EraseNode:
            if (node < n)
                header.erase(header.begin() + static_cast<std::ptrdiff_t>(node));
            break;
        case ScpiStepKind::Preset:
            FieldOf(record, step.field) = step.value;
            break;
        }
    }
    return 1;
}

int ParseList(const ScpiNodeList& header, const std::string& node, std::size_t minLength, int emptyError,
              ScpiCommandRecord& record)
{
    if (!ScpiParseString(header, node, minLength, record.text))
        return 0;
    record.parameters = ScpiSplitList(record.text);
    if (record.parameters.empty())
    {
        ScpiPushError(emptyError);
        return 0;
    }
    return 1;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // Cannot fail once a non-blank was found. For "  a b " first is 2 and last is 4, so three
    // characters are kept: "a b".
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}
} // namespace

bool ScpiIsQuery(const ScpiNodeList& header)
{
    if (header.empty())
        return false;
    const std::string& last = header.back();
    return last.substr(0, last.find(' ')).find('?') != std::string::npos;
}

bool ScpiNodeContains(const ScpiNodeList& header, std::size_t i, const char* word)
{
    return i < header.size() && header[i].find(word) != std::string::npos;
}

int ScpiParseParameterOf(const ScpiNodeList& header, std::size_t i, ScpiParam kind, std::size_t minLength,
                         ScpiCommandRecord& record)
{
    // A node that is not there counts as success and leaves the record's fields as they were.
    if (i >= header.size())
        return 1;
    const std::string& last = header[i];
    switch (kind)
    {
    case ScpiParam::None:
        return 1;
    case ScpiParam::String:
        return ScpiParseString(header, last, minLength, record.text);
    case ScpiParam::Bool:
        return ScpiParseBool(last, minLength, record.intValue);
    case ScpiParam::Int:
        return ScpiParseInt(last, minLength, record.intValue);
    case ScpiParam::Real:
        return ScpiParseReal(last, minLength, record.realValue);
    case ScpiParam::IntNoCommas:
    {
        std::string node = last;
        // The commas go from a copy, so "1,000" is read as "1000" while the header keeps its text.
        std::erase(node, ',');
        return ScpiParseInt(node, minLength, record.intValue);
    }
    case ScpiParam::List:
        if (!ScpiParseString(header, last, minLength, record.text))
            return 0;
        // Unlike ParseList, this kind accepts a list without items.
        record.parameters = ScpiSplitList(record.text);
        return 1;
    case ScpiParam::ListOrInvalid:
        return ParseList(header, last, minLength, -220, record);
    case ScpiParam::ListOrMissing:
        return ParseList(header, last, minLength, -109, record);
    case ScpiParam::TextAfterWord:
        // Here minLength is the number of characters to skip: with 4, "LOAD  A.B " gives "A.B". A
        // node no longer than that gives an empty text.
        record.text = Trimmed(last.size() > minLength ? last.substr(minLength) : std::string());
        return 1;
    }
    return 1;
}

bool ScpiRecordChannelExists(const ScpiCommandRecord& record)
{
    // Tests the channel as it stands when the step runs, so a step that sets the channel has to
    // come before this check in the row.
    return ScpiCheckChannel(record.channel);
}

int ScpiDecodeByTable(ScpiNodeList& header, std::span<const ScpiHeaderRow> rows, ScpiCommandRecord& record)
{
    const std::size_t n = header.size();
    const bool lastIsQuery = ScpiIsQuery(header);
    for (const ScpiHeaderRow& row : rows)
    {
        if (!RowMatches(header, row, n))
            continue;
        // Choosing a subtree is final: if none of its rows fits, the header is undefined and the
        // later rows here are not tried. The recursion counts the nodes and looks for '?' again,
        // so it works on the header as the steps left it.
        if (row.next)
        {
            if (!TakeSteps(header, row.steps, record))
                return 0;
            return ScpiDecodeByTable(header, row.next->rows, record);
        }
        const bool query = row.queryNode < 0
                               ? lastIsQuery
                               : ScpiNodeContains(header, static_cast<std::size_t>(row.queryNode), "?");
        // With kScpiSetFormOnly a '?' makes no difference: the set code is used and the parameter
        // is read.
        const bool setForm = !query || row.queryCode == kScpiSetFormOnly;
        const std::uint32_t code = setForm ? row.setCode : row.queryCode;
        // Tested before the steps run, so the next row still meets an unchanged header and record.
        if (code == kScpiNextRow)
            continue;
        if (code == kScpiUndefined)
            return ScpiUndefinedHeader(header);
        if (!TakeSteps(header, row.steps, record))
            return 0;
        // Stored before the parameter is read, so a row with parseErrorGoesOn still has its code
        // to run when the parse fails.
        record.code = code;
        const std::size_t paramNode = row.paramNode < 0 ? n - 1 : static_cast<std::size_t>(row.paramNode);
        int parsed = 1;
        // A reader takes the place of param and runs in both forms; param is read in the query
        // form only with queryReadsParam.
        if (row.reader)
            parsed = row.reader(header, record);
        else if ((setForm || row.queryReadsParam) && row.param != ScpiParam::None)
            parsed = ScpiParseParameterOf(header, paramNode, row.param, row.minLength, record);
        return parsed || row.parseErrorGoesOn ? 1 : 0;
    }
    return ScpiUndefinedHeader(header);
}
