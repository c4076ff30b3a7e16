// SENS<ch>:CORR:COLL:CKIT: the channel's calibration kit, and the kit read
// and edited: its label and description, and standard by standard the
// model the Define STDs page edits, through the same setters and kit-file
// writers. The kit-order headers are kept for compatibility: taken without
// effect, their queries answer fixed texts.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "model/graphdlgcontainer.h"
#include "ops/calkit.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
enum : std::uint32_t
{
    kKit = 708,
    kKitQuery = 709,
    kDescription = 710,
    kDescriptionQuery = 711,
    kKitReset = 712,
    kLabel = 713,
    kLabelQuery = 714,
    kOrderFirst = 715, // 715..730 by the order table
    kOrderLast = 730,
    kStandardFirst = 731, // 731..770 by the standard table
    kStandardLast = 770,
};

// What a standard field is: a value kind of the kit editor, the label, the
// type, or a header taken without effect whose query answers another field.
enum class Field
{
    Value,
    Label,
    Type,
    NoEffect,
};
struct StandardRow
{
    const char* word;
    std::uint32_t set;
    Field field;
    int kind;        // value kind of the kit editor (the one answered for NoEffect)
    int minLength;
};
// In the order the decoder tests node 6.
constexpr StandardRow kStandardRows[] = {
    {"ARB", 731, Field::Value, 94, 3},   {"C0", 733, Field::Value, 83, 2},     {"C1", 735, Field::Value, 84, 2},
    {"C2", 737, Field::Value, 85, 2},    {"C3", 739, Field::Value, 86, 2},     {"COUN", 741, Field::NoEffect, 91, 3},
    {"DATA", 743, Field::NoEffect, 91, 3}, {"DEL", 745, Field::Value, 91, 3},  {"INS", 747, Field::NoEffect, 91, 3},
    {"L0", 749, Field::Value, 87, 2},    {"L1", 751, Field::Value, 88, 2},     {"L2", 753, Field::Value, 89, 2},
    {"L3", 755, Field::Value, 90, 2},    {"LAB", 757, Field::Label, 0, 3},     {"REM", 761, Field::NoEffect, 93, 4},
    {"LOSS", 759, Field::Value, 93, 4},  {"TYPE", 763, Field::Type, 82, 4},    {"Z0", 765, Field::Value, 92, 2},
    {"FMAX", 767, Field::Value, 97, 2},  {"FMIN", 769, Field::Value, 96, 2},
};

const StandardRow* StandardRowOf(std::uint32_t code)
{
    for (const StandardRow& row : kStandardRows)
        if (code == row.set || code == row.set + 1)
            return &row;
    return nullptr;
}

// Kit-order headers, node 6 in the decoder's order: set code (query code +1).
struct OrderRow
{
    const char* word;
    std::uint32_t set;
};
constexpr OrderRow kOrderRows[] = {{"OPEN", 715}, {"SHOR", 717}, {"LOAD", 719}, {"THRU", 721},
                                   {"TRLL", 725}, {"TRLT", 727}, {"TRLR", 729}, {"SEL", 723}};

const std::string& Node(std::size_t i)
{
    return ScpiHeaderNodes[i];
}

// The keyword part of a node: a parameter's words never select a command.
bool HeaderContains(std::size_t i, const char* word)
{
    const std::string& node = Node(i);
    return node.substr(0, node.find(' ')).find(word) != std::string::npos;
}

int DecodeStandard(ScpiCommandRecord& record)
{
    ScpiGetHeaderSuffix(Node(4), 4, record.index1);
    if (ScpiHeaderNodes.size() != 6)
        return ScpiUndefinedHeader();
    const bool query = ScpiIsQuery();
    for (const StandardRow& row : kStandardRows)
    {
        if (!HeaderContains(5, row.word))
            continue;
        record.code = row.set + (query ? 1 : 0);
        if (query)
            return 1;
        const ScpiParam kind = row.field == Field::Label || row.field == Field::Type ? ScpiParam::String : ScpiParam::Real;
        return ScpiParseParameter(kind, std::size_t(row.minLength), record);
    }
    return ScpiUndefinedHeader();
}

int DecodeOrder(ScpiCommandRecord& record)
{
    ScpiGetHeaderSuffix(Node(4), 3, record.index1);
    if (ScpiHeaderNodes.size() != 6)
        return ScpiUndefinedHeader();
    const bool query = ScpiIsQuery();
    for (const OrderRow& row : kOrderRows)
    {
        if (!HeaderContains(5, row.word))
            continue;
        record.code = row.set + (query ? 1 : 0);
        return query ? 1 : ScpiParseParameter(ScpiParam::Real, row.set == 715 ? 3 : 2, record);
    }
    return ScpiUndefinedHeader();
}

// "OPEN" 0 ... "NONE" (the kit's no-type code); false for another name.
bool TypeOfName(std::string name, int& type)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    static const struct
    {
        const char* name;
        int type;
    } kNames[] = {{"OPEN", CCalKit::kTypeOpen},        {"SHOR", CCalKit::kTypeShort},
                  {"SHORT", CCalKit::kTypeShort},      {"LOAD", CCalKit::kTypeLoad},
                  {"THRU", CCalKit::kTypeThru},        {"UTHR", CCalKit::kTypeUnknownThru},
                  {"UTHRU", CCalKit::kTypeUnknownThru}, {"ARBI", CCalKit::kTypeArbitrary},
                  {"NONE", CCalKit::kTypeNone}};
    for (const auto& n : kNames)
        if (name == n.name)
        {
            type = n.type;
            return true;
        }
    return false;
}

const char* NameOfType(int type)
{
    static const char* const kNames[] = {"OPEN", "SHOR", "LOAD", "THRU", "UTHR", "ARBI"};
    return type >= 0 && type <= 5 ? kNames[type] : "NONE";
}

double ValueOf(const CCalKit& kit, int s, int kind)
{
    switch (kind)
    {
    case 83: return kit.GetC0(s);
    case 84: return kit.GetC1(s);
    case 85: return kit.GetC2(s);
    case 86: return kit.GetC3(s);
    case 87: return kit.GetL0(s);
    case 88: return kit.GetL1(s);
    case 89: return kit.GetL2(s);
    case 90: return kit.GetL3(s);
    case 91: return kit.GetOffsetDelay(s);
    case 92: return kit.GetOffsetZ0(s);
    case 93: return kit.GetOffsetLoss(s);
    case 94: return kit.GetArbImpedance(s);
    case 96: return kit.GetFmin(s);
    default: return kit.GetFmax(s);
    }
}

void SendReal(double value)
{
    std::string reply;
    ScpiAppendReal(reply, value);
    ScpiSendReply(reply);
}

// Whether kit `kitIndex` is the one the kit pages show: the active channel's.
bool ShownKit(int kitIndex)
{
    CScpiHost& host = ScpiHost();
    const CGraphDlgContainer* c = host.GetChannelModel(host.GetActiveChannel());
    return c && std::clamp(c->GetCalKitIndex(), 0, CCalKitFile::kKitCount - 1) == kitIndex;
}

// STAN<n>:<field>: the standard number checked first (-114, a query then
// answers nothing), then the value against the field's range.
void Standard(int kitIndex, const ScpiCommandRecord& record)
{
    const StandardRow* row = StandardRowOf(record.code);
    const bool query = record.code == row->set + 1;
    CCalKit* kit = ScpiHost().GetCalKit(kitIndex);
    const int s = record.index1 - 1;
    if (!kit || s < 0 || s >= kit->GetStandardCount())
    {
        ScpiPushError(-114);
        return;
    }
    if (query)
    {
        if (row->field == Field::Label)
            ScpiSendReply(kit->GetStandardLabel(s));
        else if (row->field == Field::Type)
            ScpiSendReply(NameOfType(kit->GetStandardType(s)));
        else
            SendReal(ValueOf(*kit, s, row->kind));
        return;
    }
    int error = 0;
    // The kit is the pages' too: it changes where they read it.
    ScpiHost().RunOnUiThread(
        [&]
        {
            const std::string path = ops::KitFilePath(ScpiHost().CalKitFolder(), kitIndex);
            switch (row->field)
            {
            case Field::NoEffect:
                return;
            case Field::Label:
                error = ops::SetStandardLabel(*kit, path, s, record.text) ? 0 : -220;
                break;
            case Field::Type:
            {
                int type = 0;
                error = !TypeOfName(record.text, type)                              ? -220
                        : ops::SetStandardValue(*kit, path, s, ops::kStdType, type) ? 0
                                                                                    : -222;
                break;
            }
            case Field::Value:
                error = ops::SetStandardValue(*kit, path, s, row->kind, record.realValue) ? 0 : -222;
                break;
            }
            if (!error && ShownKit(kitIndex))
                ScpiHost().RefreshPage("DefineSTDs");
        });
    if (error)
        ScpiPushError(error);
}
} // namespace

int ScpiDecodeSenseKit(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    const bool query = ScpiIsQuery();
    if (n == 4 || (n == 5 && ScpiNodeContains(4, "SEL")))
    {
        record.code = query ? kKitQuery : kKit;
        return query ? 1 : ScpiParseInt(Node(n - 1), n == 4 ? 4 : 3, record.intValue);
    }
    if (n == 5 && ScpiNodeContains(4, "RES"))
    {
        record.code = kKitReset;
        return 1;
    }
    if (n == 5 && (ScpiNodeContains(4, "DESC") || ScpiNodeContains(4, "LAB")))
    {
        const bool description = ScpiNodeContains(4, "DESC");
        record.code = (description ? kDescription : kLabel) + (query ? 1 : 0);
        return query ? 1 : ScpiParseParameter(ScpiParam::String, 3, record);
    }
    if (n >= 5 && ScpiNodeContains(4, "STAN"))
        return DecodeStandard(record);
    if (n >= 5 && ScpiNodeContains(4, "ORD"))
        return DecodeOrder(record);
    return ScpiUndefinedHeader();
}

bool ScpiSenseKit(CGraphDlgContainer& channel, const ScpiCommandRecord& record)
{
    if (record.code < kKit || record.code > kStandardLast)
        return false;
    const int kitIndex = std::clamp(channel.GetCalKitIndex(), 0, CCalKitFile::kKitCount - 1);
    CCalKit* kit = ScpiHost().GetCalKit(kitIndex);
    switch (record.code)
    {
    case kKit:
        if (record.intValue < 1 || record.intValue > CCalKitFile::kKitCount)
        {
            ScpiPushError(-222);
            break;
        }
        channel.SetCalKitIndex(record.intValue - 1);
        ScpiHost().RefreshPage("Calibration");
        ScpiHost().RefreshPage("CalKit");
        break;
    case kKitReset:
        channel.SetCalKitIndex(10); // kit 11, a new channel's
        ScpiHost().RefreshPage("Calibration");
        ScpiHost().RefreshPage("CalKit");
        break;
    case kKitQuery:
    {
        char text[16];
        std::snprintf(text, sizeof text, "%+d", channel.GetCalKitIndex() + 1);
        ScpiSendReply(text);
        break;
    }
    case kDescription:
        // In memory: the kit's file takes it when the kit is stored.
        ScpiHost().RunOnUiThread([&] { if (kit) kit->SetDescription(record.text); });
        ScpiHost().RefreshPage("CalKit");
        break;
    case kDescriptionQuery:
        ScpiSendReply(kit ? kit->GetDescription() : std::string());
        break;
    case kLabel:
    {
        bool taken = false;
        ScpiHost().RunOnUiThread(
            [&]
            {
                taken = kit && ops::SetKitLabel(*kit, ops::KitFilePath(ScpiHost().CalKitFolder(), kitIndex),
                                                record.text);
                if (taken && ShownKit(kitIndex))
                    ScpiHost().RefreshPage("EditCalKit");
            });
        if (!taken)
            ScpiPushError(-220);
        ScpiHost().RefreshPage("Calibration");
        ScpiHost().RefreshPage("CalKit");
        break;
    }
    case kLabelQuery:
        ScpiSendReply(kit ? kit->GetName() : std::string());
        break;
    default:
        if (record.code <= kOrderLast)
        {
            // Kit order: taken, no effect.
            if (record.code == 722)
                ScpiSendReply("1,2");
            else if (record.code % 2 == 0)
                ScpiSendReply("1");
        }
        else
            Standard(kitIndex, record);
        break;
    }
    return true;
}
