// MMEMory's exports: Touchstone, CSV and screen-image files and the capture
// data.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/strings.h"
#include "model/captureblock.h"
#include "ops/saverecall.h"
#include "ops/saverecallhost.h"
#include "platform/replacingfile.h"
#include "remote/commands/scpimemory.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"

namespace scpimemory
{
namespace
{
// Takes port count and format from the choices that SetSnpPorts and SetSnpFormat set. The checks
// run in a fixed order, and the first that fails reports its own error and ends the store: -257
// for the name or target, -220 for the extension, -200 while the power test runs.
void StoreTouchstone(const std::string& name)
{
    std::string path;
    if (name.find('.') == std::string::npos)
    {
        ScpiPushError(-257);
        return;
    }
    // npos lifts StorePath's default limit of 254 characters for this name.
    if (!StorePath(name, "FixtureSim", FileKind::Touchstone, path, std::string::npos))
        return;
    const ops::TouchstoneChoices& s = ops::Touchstone();
    const std::string ext = name.size() >= 3 ? name.substr(name.size() - 3) : "";
    // The last three characters must spell the selected type exactly, in lower case: with two
    // ports "filter.s2p" passes, while "filter.s3p" and "filter.S2P" get -220. A type text that
    // yields 0 ports is refused whatever the name.
    const int ports = ops::SnpTypePorts(s.typeText);
    if (ports == 0 || ext != "s" + std::to_string(ports) + "p")
    {
        ScpiPushError(-220);
        return;
    }
    // While the power test runs nothing is written: refused at once, as the
    // state stores are.
    if (SaveRecallHost().IsPowerTestRunning())
    {
        ScpiPushError(-200, kMeasurementBusyText);
        return;
    }
    // Nothing is written while the active channel has no completed sweep.
    Write(path,
          [&]
          {
              CScpiHost& host = ScpiHost();
              const ops::SaveStatus status = ops::SaveTouchstone(
                  path, s, host.GetChannelModel(host.GetActiveChannel()),
                  [](const std::string& file, int ports, int selection, const ops::SnpWriterSettings& w)
                  { return SaveRecallHost().SaveTouchstone(file, ports, selection, w); });
              // The pane tells the user at the instrument; the client learns of it too, because
              // the false returned below makes Write report -200.
              if (status == ops::SaveStatus::NoSweep)
                  host.SetStatusPane(ops::kNoSweepPane, LoadResString(StringId::SweepInProgress), 1);
              return status == ops::SaveStatus::Written;
          });
}

void RefreshSnpPages()
{
    ScpiHost().RefreshPage("TouchstoneFormat");
    ScpiHost().RefreshPage("Touchstone");
}

// The numbers of a comma-separated text; false when fewer than n are numbers.
bool Ports(const std::string& text, std::size_t n, std::vector<int>& out)
{
    const std::vector<std::string> items = ScpiSplitList(text);
    out.clear();
    for (std::size_t i = 0; i < n; ++i)
    {
        // A false return can leave out partly filled, so callers test the result before they index
        // it.
        if (i >= items.size() || !ScpiIsIntegerText(items[i]))
            return false;
        out.push_back(std::atoi(items[i].c_str()));
    }
    return true;
}

// Takes a copy, so sorting it to bring duplicates together leaves the caller's order alone.
bool Distinct(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) == v.end();
}

// Each case checks its ports before it stores anything, so a refused command (-222) leaves both
// the port choice and the type as they were. An accepted one also makes its type the selected one,
// which decides the extension StoreTouchstone accepts next.
void SetSnpPorts(ScpiCommandRecord& r)
{
    ops::TouchstoneChoices& s = ops::Touchstone();
    const int max = ScpiHost().TestPortCount();
    auto inRange = [max](int p) { return p >= 1 && p <= max; };
    std::vector<int> p;
    bool ok = false;
    switch (r.code)
    {
    case kSnpS1p:
        if ((ok = inRange(r.intValue)))
            s.port = r.intValue;
        break;
    case kSnpS2p:
        if ((ok = Ports(r.text, 2, p) && std::all_of(p.begin(), p.end(), inRange) && Distinct(p)))
        {
            // The stored value is an index into this table, and SnpPortsReply has the same pairs
            // in the same order; change both together. Ports may come in either order: "3,1" is
            // sorted to 1,3 and stored as 1.
            static constexpr int kPairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
            std::sort(p.begin(), p.end());
            for (int i = 0; i < 6; ++i)
                if (kPairs[i][0] == p[0] && kPairs[i][1] == p[1])
                    s.pair = i;
        }
        break;
    case kSnpS3p:
        if ((ok = Ports(r.text, 3, p) && std::all_of(p.begin(), p.end(), inRange) && Distinct(p)))
        {
            std::sort(p.begin(), p.end());
            // The index follows the order of kTriples in SnpPortsReply, with 0 standing for ports
            // 1, 2 and 3. "4,1,2" sorts to 1,2,4 and gives 1.
            s.triple = p == std::vector<int>{1, 2, 4}   ? 1
                       : p == std::vector<int>{1, 3, 4} ? 2
                       : p == std::vector<int>{2, 3, 4} ? 3
                                                        : 0;
        }
        break;
    case kSnpS4p:
        // Ports comes first because the later terms index p, which holds four entries only once it
        // has succeeded. No port choice is stored for this type, only the type itself.
        ok = Ports(r.text, 4, p) && inRange(p[0]) && inRange(p[1]) && inRange(p[2]) && p[3] >= 1 &&
             p[3] <= 4 && Distinct(p);
        break;
    default:
        return;
    }
    if (!ok)
    {
        ScpiPushError(-222);
        return;
    }
    // The set codes lie two apart with their queries between them, so half the distance is the
    // type: kSnpS3p is 566, and (566 - 562) / 2 + 1 = 3. Renumbering the codes breaks this.
    s.typeText = ops::SnpTypeText(int(r.code - kSnpS1p) / 2 + 1);
    ScpiHost().RefreshPage("Touchstone");
}

std::string SnpPortsReply(std::uint32_t code)
{
    static constexpr const char* kPairs[6] = {"+1,+2", "+1,+3", "+1,+4", "+2,+3", "+2,+4", "+3,+4"};
    static constexpr const char* kTriples[4] = {"+1,+2,+3", "+1,+2,+4", "+1,+3,+4", "+2,+3,+4"};
    const ops::TouchstoneChoices& s = ops::Touchstone();
    char text[16];
    switch (code)
    {
    case kSnpS1pQuery:
        std::snprintf(text, sizeof text, "%+-d", s.port);
        return text;
    case kSnpS2pQuery:
        // An index outside the table is answered as its first entry.
        return s.pair >= 0 && s.pair < 6 ? kPairs[s.pair] : kPairs[0];
    case kSnpS3pQuery:
        return s.triple >= 0 && s.triple < 4 ? kTriples[s.triple] : kTriples[0];
    default:
        return "+1,+2,+3,+4";
    }
}

void SetSnpFormat(const std::string& text)
{
    static constexpr struct
    {
        const char* word;
        const char* format;
    } kFormats[] = {{"MA", "Magnitude-Angle"}, {"DB", "dB-Angle"}, {"RI", "Real-Imaginary"}};
    for (const auto& f : kFormats)
        if (ScpiIsWord(text, f.word))
        {
            ops::Touchstone().formatText = f.format;
            RefreshSnpPages();
            return;
        }
    // AUTO is accepted without an error but changes nothing, so the format chosen before stays in
    // force.
    if (!ScpiIsWord(text, "AUTO"))
        ScpiPushError(-220);
}

std::string SnpFormatWord()
{
    const std::string& f = ops::Touchstone().formatText;
    return f == "Magnitude-Angle" ? "MA" : f == "dB-Angle" ? "DB" : f == "Real-Imaginary" ? "RI" : "NONE";
}

std::string SnpTypeWord()
{
    const std::string& t = ops::Touchstone().typeText;
    // Looks for the type anywhere in the setting's text and answers it in capitals, "s2p" as S2P.
    // A text with none of the three counts as S4P.
    for (const char* p : {"s1p", "s2p", "s3p"})
        if (t.find(p) != std::string::npos)
            return std::string{char(std::toupper(p[0])), p[1], char(std::toupper(p[2]))};
    return "S4P";
}
} // namespace

void StoreCsv(const std::string& name)
{
    std::string path;
    if (!StorePath(name, "CSV", FileKind::Csv, path))
        return;
    Write(path, [&] { return SaveRecallHost().SaveCsv(path); });
}

void StoreImage(const std::string& name)
{
    std::string path;
    if (!StorePath(name, "JPG", FileKind::Image, path))
        return;
    StoreWithOpc(path, [&](CSaveRecallHost& host) { return host.SaveScreenImage(path); });
}

// The capture block's levels as text, one "%.16f" a line, in the CSV folder
// ("CSV\cap.txt"); no folder is made. A bare name, which would put the file
// beside the program's own files (its settings file, its kit backup), lies
// in no data folder and is refused.
void StoreCaptureData(const std::string& name)
{
    // Only a name without a dot stops here with -220. A bare "cap.txt" passes, resolves to the
    // program folder and is refused by StorePath with -257, since capture data may lie only below
    // the CSV folder.
    if (name.find('.') == std::string::npos)
    {
        ScpiPushError(-220);
        return;
    }
    std::string path;
    if (!StorePath(name, "", FileKind::CaptureData, path, std::string::npos))
        return;
    const std::vector<double> levels = ScpiHost().CaptureBlock().ReadPoints();
    std::string text;
    // Room for the longest "%.16f" of a double (309 digits before the point).
    char line[400];
    // snprintf returns the length it wanted, or a negative value on failure; the clamp keeps the
    // append inside the buffer and turns a failure into no text. A level of 1.5 becomes
    // "1.5000000000000000" and a line feed.
    for (double v : levels)
        text.append(line, std::size_t(std::clamp(std::snprintf(line, sizeof line, "%.16f\n", v), 0,
                                                 int(sizeof line) - 1)));
    StoreWithOpc(
        path, [&](CSaveRecallHost&) { return platform::ReplaceFileContents(path, text); }, false);
}

void ExecTouchstone(ScpiCommandRecord& record, std::string& reply)
{
    switch (record.code)
    {
    case kSnpStore:
        StoreTouchstone(record.text);
        break;
    case kSnpForm:
        SetSnpFormat(record.text);
        break;
    case kSnpFormQuery:
        reply = SnpFormatWord();
        break;
    case kSnpTypeQuery:
        reply = SnpTypeWord();
        break;
    case kSnpS1p:
    case kSnpS2p:
    case kSnpS3p:
    case kSnpS4p:
        SetSnpPorts(record);
        break;
    // Of the codes ScpiExecMemory passes here, only the four port queries are left. Commands that
    // set or store leave reply empty, and then nothing is sent.
    default:
        reply = SnpPortsReply(record.code);
        break;
    }
}
} // namespace scpimemory
