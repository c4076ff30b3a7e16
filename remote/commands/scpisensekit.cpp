// SENS<ch>:CORR:COLL:CKIT: the channel's calibration kit, and the kit read
// and edited: its label and description, and standard by standard the
// model the Define STDs page edits, through the same setters and kit-file
// writers. A calibration takes each standard by its type (the kit's first
// of the type, or the one picked on the Sub-class page), so the kit keeps
// no order of standards to read or set: the kit-order headers (ORD) are
// undefined.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "model/channel.h"
#include "ops/calkit.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpitext.h"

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
    kStandardArbitrary = 731,
    kStandardArbitraryQuery = 732,
    kStandardC0 = 733,
    kStandardC0Query = 734,
    kStandardC1 = 735,
    kStandardC1Query = 736,
    kStandardC2 = 737,
    kStandardC2Query = 738,
    kStandardC3 = 739,
    kStandardC3Query = 740,
    kStandardCount = 741,
    kStandardCountQuery = 742,
    kStandardData = 743,
    kStandardDataQuery = 744,
    kStandardDelay = 745,
    kStandardDelayQuery = 746,
    kStandardInsert = 747,
    kStandardInsertQuery = 748,
    kStandardL0 = 749,
    kStandardL0Query = 750,
    kStandardL1 = 751,
    kStandardL1Query = 752,
    kStandardL2 = 753,
    kStandardL2Query = 754,
    kStandardL3 = 755,
    kStandardL3Query = 756,
    kStandardLabel = 757,
    kStandardLabelQuery = 758,
    kStandardLoss = 759,
    kStandardLossQuery = 760,
    kStandardRemove = 761,
    kStandardRemoveQuery = 762,
    kStandardType = 763,
    kStandardTypeQuery = 764,
    kStandardZ0 = 765,
    kStandardZ0Query = 766,
    kStandardMaxFrequency = 767,
    kStandardMaxFrequencyQuery = 768,
    kStandardMinFrequency = 769,
    kStandardMinFrequencyQuery = 770,
    kStandardLast = kStandardMinFrequencyQuery,
};

// What a standard field is: a value kind of the kit editor, the label, the
// type, or another name of a field that only its query has.
enum class Field
{
    Value,
    Label,
    Type,
    Alias,
};
struct StandardRow
{
    std::uint32_t set;
    Field field;
    int kind; // value kind of the kit editor (the one answered for Alias)
};
constexpr StandardRow kStandardRows[] = {
    {kStandardArbitrary, Field::Value, 94},    {kStandardC0, Field::Value, 83},
    {kStandardC1, Field::Value, 84},           {kStandardC2, Field::Value, 85},
    {kStandardC3, Field::Value, 86},           {kStandardCount, Field::Alias, 91},
    {kStandardData, Field::Alias, 91},         {kStandardDelay, Field::Value, 91},
    {kStandardInsert, Field::Alias, 91},       {kStandardL0, Field::Value, 87},
    {kStandardL1, Field::Value, 88},           {kStandardL2, Field::Value, 89},
    {kStandardL3, Field::Value, 90},           {kStandardLabel, Field::Label, 0},
    {kStandardRemove, Field::Alias, 93},       {kStandardLoss, Field::Value, 93},
    {kStandardType, Field::Type, 82},          {kStandardZ0, Field::Value, 92},
    {kStandardMaxFrequency, Field::Value, 97}, {kStandardMinFrequency, Field::Value, 96},
};

const StandardRow* StandardRowOf(std::uint32_t code)
{
    for (const StandardRow& row : kStandardRows)
        if (code == row.set || code == row.set + 1)
            return &row;
    return nullptr;
}

using W = ScpiWords;
using P = ScpiParam;
constexpr const char* kAny = nullptr;
constexpr auto kU = kScpiUndefined;

// STAN<n>:<field>, the field in node 6's keyword (a parameter's words never
// select a command), in the order it is tested. COUN, DATA and INS read the
// offset delay and REM the offset loss; setting them would change nothing,
// so only their queries are defined.
constexpr ScpiHeaderRow kStandardHeaderRows[] = {
    {6, false, W{kAny, kAny, kAny, kAny, "~ARB"}, kStandardArbitraryQuery, kStandardArbitrary, P::Real, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "~C0"}, kStandardC0Query, kStandardC0, P::Real, 2},
    {6, false, W{kAny, kAny, kAny, kAny, "~C1"}, kStandardC1Query, kStandardC1, P::Real, 2},
    {6, false, W{kAny, kAny, kAny, kAny, "~C2"}, kStandardC2Query, kStandardC2, P::Real, 2},
    {6, false, W{kAny, kAny, kAny, kAny, "~C3"}, kStandardC3Query, kStandardC3, P::Real, 2},
    {6, false, W{kAny, kAny, kAny, kAny, "~COUN"}, kStandardCountQuery, kU},
    {6, false, W{kAny, kAny, kAny, kAny, "~DATA"}, kStandardDataQuery, kU},
    {6, false, W{kAny, kAny, kAny, kAny, "~DEL"}, kStandardDelayQuery, kStandardDelay, P::Real, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "~INS"}, kStandardInsertQuery, kU},
    {6, false, W{kAny, kAny, kAny, kAny, "~L0"}, kStandardL0Query, kStandardL0, P::Real, 2},
    {6, false, W{kAny, kAny, kAny, kAny, "~L1"}, kStandardL1Query, kStandardL1, P::Real, 2},
    {6, false, W{kAny, kAny, kAny, kAny, "~L2"}, kStandardL2Query, kStandardL2, P::Real, 2},
    {6, false, W{kAny, kAny, kAny, kAny, "~L3"}, kStandardL3Query, kStandardL3, P::Real, 2},
    {6, false, W{kAny, kAny, kAny, kAny, "~LAB"}, kStandardLabelQuery, kStandardLabel, P::String, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "~REM"}, kStandardRemoveQuery, kU},
    {6, false, W{kAny, kAny, kAny, kAny, "~LOSS"}, kStandardLossQuery, kStandardLoss, P::Real},
    {6, false, W{kAny, kAny, kAny, kAny, "~TYPE"}, kStandardTypeQuery, kStandardType, P::String},
    {6, false, W{kAny, kAny, kAny, kAny, "~Z0"}, kStandardZ0Query, kStandardZ0, P::Real, 2},
    {6, false, W{kAny, kAny, kAny, kAny, "~FMAX"}, kStandardMaxFrequencyQuery, kStandardMaxFrequency, P::Real,
     2},
    {6, false, W{kAny, kAny, kAny, kAny, "~FMIN"}, kStandardMinFrequencyQuery, kStandardMinFrequency, P::Real,
     2},
};
constexpr ScpiRowTable kStandardHeaderTable{kStandardHeaderRows};
constexpr ScpiStep kStandardNumber[] = {ScpiSuffixStep(4, 4, ScpiField::Index1)};

// Node 5 below CORR:COLL:CKIT.
constexpr ScpiHeaderRow kKitRows[] = {
    {4, false, W{}, kKitQuery, kKit, P::Int},
    {5, false, W{kAny, kAny, kAny, "SEL"}, kKitQuery, kKit, P::Int, 3},
    {5, false, W{kAny, kAny, kAny, "RES"}, kU, kKitReset},
    {5, false, W{kAny, kAny, kAny, "DESC"}, kDescriptionQuery, kDescription, P::String, 3},
    {5, false, W{kAny, kAny, kAny, "LAB"}, kLabelQuery, kLabel, P::String, 3},
    ScpiSubtree(5, W{kAny, kAny, kAny, "STAN"}, kStandardHeaderTable).Steps(kStandardNumber),
};

// "OPEN" 0 ... "NONE" (the kit's no-type code); false for another name.
bool TypeOfName(const std::string& name, int& type)
{
    static const struct
    {
        const char* name;
        int type;
    } kNames[] = {{"OPEN", CCalKit::kTypeOpen},   {"SHORt", CCalKit::kTypeShort},
                  {"LOAD", CCalKit::kTypeLoad},   {"THRU", CCalKit::kTypeThru},
                  {"UTHRu", CCalKit::kTypeUnknownThru}, {"ARBI", CCalKit::kTypeArbitrary},
                  {"NONE", CCalKit::kTypeNone}};
    for (const auto& n : kNames)
        if (ScpiIsWord(name, n.name))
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
    case 83:
        return kit.GetC0(s);
    case 84:
        return kit.GetC1(s);
    case 85:
        return kit.GetC2(s);
    case 86:
        return kit.GetC3(s);
    case 87:
        return kit.GetL0(s);
    case 88:
        return kit.GetL1(s);
    case 89:
        return kit.GetL2(s);
    case 90:
        return kit.GetL3(s);
    case 91:
        return kit.GetOffsetDelay(s);
    case 92:
        return kit.GetOffsetZ0(s);
    case 93:
        return kit.GetOffsetLoss(s);
    case 94:
        return kit.GetArbImpedance(s);
    case 96:
        return kit.GetFmin(s);
    default:
        return kit.GetFmax(s);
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
    const CChannel* c = host.GetChannelModel(host.GetActiveChannel());
    return c && std::clamp(c->GetCalKitIndex(), 0, CCalKitFile::kKitCount - 1) == kitIndex;
}

// The pages that show the active channel's kit. The kit editor's pages
// write what is entered into the kit they read at that moment: open while
// a client changes the channel's kit, they show the kit they now edit.
void RefreshKitPages()
{
    for (const char* page : {"Calibration", "CalKit", "EditCalKit", "DefineSTDs"})
        ScpiHost().RefreshPage(page);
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
            ScpiSendReply(ScpiTextOrNone(kit->GetStandardLabel(s)));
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
            case Field::Alias: // only queried: its set form is not decoded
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

constexpr ScpiRowTable kScpiSenseKitTable{kKitRows};

bool ScpiSenseKit(CChannel& channel, const ScpiCommandRecord& record)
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
        RefreshKitPages();
        break;
    case kKitReset:
        channel.SetCalKitIndex(10); // kit 11, a new channel's
        RefreshKitPages();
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
        ScpiHost().RunOnUiThread(
            [&]
            {
                if (kit)
                    kit->SetDescription(record.text);
            });
        ScpiHost().RefreshPage("CalKit");
        break;
    case kDescriptionQuery:
        // Any text a client sent: only its printable form leaves.
        ScpiSendReply(kit ? ScpiTextOrNone(ScpiPrintableText(kit->GetDescription(), kScpiStoredTextMax))
                          : std::string());
        break;
    case kLabel:
    {
        ops::KitLabelResult result = ops::KitLabelResult::RefusedText;
        ScpiHost().RunOnUiThread(
            [&]
            {
                if (kit)
                    result = ops::SetKitLabel(*kit, ops::KitFilePath(ScpiHost().CalKitFolder(), kitIndex),
                                              record.text);
                if (result == ops::KitLabelResult::Set && ShownKit(kitIndex))
                    ScpiHost().RefreshPage("EditCalKit");
            });
        if (result == ops::KitLabelResult::RefusedText)
            ScpiPushError(-220);
        else if (result == ops::KitLabelResult::NotWritten)
            ScpiPushError(-200, kScpiFileNotWritten);
        ScpiHost().RefreshPage("Calibration");
        ScpiHost().RefreshPage("CalKit");
        break;
    }
    case kLabelQuery:
        ScpiSendReply(kit ? ScpiTextOrNone(kit->GetName()) : std::string());
        break;
    default:
        Standard(kitIndex, record);
        break;
    }
    return true;
}
