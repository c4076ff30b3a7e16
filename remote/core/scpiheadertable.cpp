#include "remote/core/scpiheadertable.h"

#include "remote/core/scpidecoder.h"
#include "remote/core/scpiparams.h"

bool ScpiIsQuery()
{
    return !ScpiHeaderNodes.empty() && ScpiHeaderNodes.back().find('?') != std::string::npos;
}

bool ScpiNodeContains(std::size_t i, const char* word)
{
    return i < ScpiHeaderNodes.size() && ScpiHeaderNodes[i].find(word) != std::string::npos;
}

int ScpiParseParameter(ScpiParam kind, std::size_t minLength, ScpiCommandRecord& record)
{
    if (ScpiHeaderNodes.empty())
        return 1;
    return ScpiParseParameterOf(ScpiHeaderNodes.size() - 1, kind, minLength, record);
}

int ScpiParseParameterOf(std::size_t i, ScpiParam kind, std::size_t minLength, ScpiCommandRecord& record)
{
    if (i >= ScpiHeaderNodes.size())
        return 1;
    const std::string& last = ScpiHeaderNodes[i];
    switch (kind)
    {
    case ScpiParam::None:
        return 1;
    case ScpiParam::String:
        return ScpiParseString(last, minLength, record.text);
    case ScpiParam::Bool:
        return ScpiParseBool(last, minLength, record.intValue);
    case ScpiParam::Int:
        return ScpiParseInt(last, minLength, record.intValue);
    case ScpiParam::Real:
        return ScpiParseReal(last, minLength, record.realValue);
    }
    return 1;
}

namespace
{
bool RowMatches(const ScpiHeaderRow& row, std::size_t n)
{
    if (row.atLeast ? n < row.nodes : n != row.nodes)
        return false;
    for (std::size_t k = 0; k < row.words.size(); ++k)
        if (row.words[k] && !ScpiNodeContains(k + 1, row.words[k]))
            return false;
    return true;
}
} // namespace

int ScpiDecodeByTable(std::span<const ScpiHeaderRow> rows, ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    const bool lastIsQuery = ScpiIsQuery();
    for (const ScpiHeaderRow& row : rows)
    {
        if (!RowMatches(row, n))
            continue;
        const bool query =
            row.queryNode < 0 ? lastIsQuery : ScpiNodeContains(static_cast<std::size_t>(row.queryNode), "?");
        const bool setForm = !query || row.queryCode == kScpiSetFormOnly;
        const std::uint32_t code = setForm ? row.setCode : row.queryCode;
        if (code == kScpiNextRow)
            continue;
        if (code == kScpiUndefined)
            return ScpiUndefinedHeader();
        record.code = code;
        const std::size_t paramNode = row.paramNode < 0 ? n - 1 : static_cast<std::size_t>(row.paramNode);
        if (setForm && row.param != ScpiParam::None &&
            !ScpiParseParameterOf(paramNode, row.param, row.minLength, record) && !row.parseErrorGoesOn)
            return 0;
        return 1;
    }
    return ScpiUndefinedHeader();
}
