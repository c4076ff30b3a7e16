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
    const std::string& last = ScpiHeaderNodes.back();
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
    const bool query = ScpiIsQuery();
    for (const ScpiHeaderRow& row : rows)
    {
        if (!RowMatches(row, n))
            continue;
        const bool setForm = !query || row.queryCode == kScpiSetFormOnly;
        const std::uint32_t code = setForm ? row.setCode : row.queryCode;
        if (code == kScpiNextRow)
            continue;
        if (code == kScpiUndefined)
            return ScpiUndefinedHeader();
        record.code = code;
        if (setForm && row.param != ScpiParam::None &&
            !ScpiParseParameter(row.param, row.minLength, record) && !row.parseErrorGoesOn)
            return 0;
        return 1;
    }
    return ScpiUndefinedHeader();
}
