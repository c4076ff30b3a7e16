/*
 * Keeps the program's settings in SysConfig.dat and in the globals and AppConfig members that
 * mirror them. LoadSysConfig reads the keys from one snapshot, with a default for each absent key,
 * applies the capacity row and writes the memory-trace colours back; when the file is missing or
 * has been kept aside, WriteSysConfigDefaults produces it instead. Defaults appear both in the
 * reading calls and in the writing ones, so a change to one usually needs the other.
 */
#include "core/sysconfig.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/appconfig.h"
#include "core/settings.h"
#include "core/strings.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/replacingfile.h"

// Entry i belongs to the key Trace(i+1). Green and blue need their zero padding, since the decoder
// splits by decimal position: 051102255 gives 51, 102 and 255.
const std::array<const char*, 16> kDefaultTraceColors{
    "255255000", "000255255", "255000255", "000255000", "255204000", "255153153", "153204255", "255204204",
    "153204153", "051102255", "255051051", "255204051", "051153191", "000255153", "255153000", "153051191"};
// Same order as kDefaultTraceColors, with no component brighter than the trace's own.
const std::array<const char*, 16> kDefaultMemTraceColors{
    "196196000", "000196196", "196000196", "000196000", "196157000", "196117117", "117157196", "196157157",
    "117157117", "039092196", "196039039", "196157039", "039117146", "000196117", "196117000", "117039146"};

namespace
{
constexpr const char* kSysInfo = "SysInfo";

bool Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// "ON", "1" or "NULL" (the missing-key default) switch a flag on.
bool IsOnOrDefault(const std::string& v)
{
    return v == "ON" || v == "1" || v == "NULL";
}
} // namespace

void ApplyCapacity(int channelTrace)
{
    // at() throws std::out_of_range for a code outside 0..6, a negative one included because the
    // cast makes it huge, so the code must be limited first, as LoadSysConfig does.
    const CapacityRow& row = kCapacityTable.at(static_cast<std::size_t>(channelTrace));
    g_MaxChannels = row.channels;
    g_MaxTraces = row.traces;
    g_MaxPoints = row.points;
}

int WriteChannelTraceSetting(int channelTrace, const std::string& path)
{
    // Declining returns 1 without touching the file, so 0 means only that the write failed. The
    // limits of the running program are not changed here.
    if (platform::MessageBox(LoadResString(StringId::NewChannelTraceConfigurationWillTakeEffect),
                             LoadResString(StringId::Notice), platform::kMbOk) != platform::kIdOk)
        return 1;
    return platform::WriteProfileString(kSysInfo, "ChannelTrace", std::to_string(channelTrace), path) ? 1 : 0;
}

int SettingsAtoi(const std::string& text)
{
    return platform::ClampedAtoi(text);
}

SettingsColor DecodeSettingsColor(const std::string& text)
{
    // The text is read as decimal, so leading zeros drop out: 005020255 becomes 5020255, which
    // splits into 5, 20 and 255. A text without digits gives black.
    const int v = SettingsAtoi(text);
    return {static_cast<std::uint8_t>(v / 1000000), static_cast<std::uint8_t>((v / 1000) % 1000),
            static_cast<std::uint8_t>(v % 1000)};
}

std::string EncodeSettingsColor(int red, int green, int blue)
{
    // Three digits is a minimum width, not a limit, so components must lie in 0..255 for the text
    // to decode to the same colour.
    char text[40];
    std::snprintf(text, sizeof text, "%03d%03d%03d", red, green, blue);
    return text;
}

std::string AppConfig::SysConfigPath() const
{
    // The name is appended without a separator, so a folder set in m_strProgramFolder must end
    // with one.
    return (m_strProgramFolder.empty() ? platform::ProgramFolder() : m_strProgramFolder) + "SysConfig.dat";
}

void AppConfig::LoadSysConfig()
{
    const std::string path = SysConfigPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
    {
        WriteSysConfigDefaults();
        return;
    }
    // Every key comes from one reading of the file, and the write-back below
    // is one replacement: start-up costs the same few passes over the file
    // whatever its size.
    std::optional<platform::ProfileSnapshot> file(std::in_place, path);
    // Every file the program writes starts with its [SysInfo] section. One
    // without it (empty, cut short, not text, not a file) is kept aside and
    // the default file written in its place, as for a missing one; the user
    // is told.
    bool writeBack = true;
    if (!std::filesystem::is_regular_file(path, ec) || !file->HasSection(kSysInfo))
    {
        file.reset();
        const std::string kept = platform::KeepAside(path);
        if (!kept.empty())
        {
            WriteSysConfigDefaults();
            platform::NotifyUser("SysConfig.dat is damaged; it is kept as " +
                                     std::filesystem::path(kept).filename().string() +
                                     " and the default settings are used",
                                 m_strModel);
            return;
        }
        // It cannot be moved: the defaults hold for this run and the file
        // stays as it is.
        platform::NotifyUser("SysConfig.dat is damaged and cannot be replaced; the default settings are used",
                             m_strModel);
        writeBack = false;
        // The snapshot was released above and the read function below dereferences it, so it must
        // be filled again.
        file.emplace(path);
    }
    // Holds the snapshot by reference: no call may follow the file.reset() near the end.
    auto read = [&](const char* section, const std::string& key, const char* def)
    { return file->ReadString(section, key, def); };

    const std::string useEsn = read(kSysInfo, "UseESN", "FALSE");
    const std::string company = read(kSysInfo, "Company", "Norvane Technologies");
    const std::string module = read(kSysInfo, "ModuleType", "Orvix");
    const std::string esn = read(kSysInfo, "ESN", "60101000401000");
    const std::string hwVersion = read(kSysInfo, "HardwareVersion", "1.1");
    // The identity fields are adopted as a group, and only for the exact text TRUE; otherwise the
    // members keep their earlier values.
    if (useEsn == "TRUE")
    {
        m_nUseESN = 1;
        m_strCompany = company;
        m_strModel = module;
        m_strSerialNumber = esn;
        m_strHardwareVersion = hwVersion;
    }
    else
        m_nUseESN = 0;

    g_LinkMode = read(kSysInfo, "ConnectMode", "USB") == "NET" ? 0 : 1;
    read(kSysInfo, "Luminance", "50");
    read(kSysInfo, "SpeakerSource", "NULL");
    g_MarkerFontSize = SettingsAtoi(read(kSysInfo, "MarkerFontSize", "15"));
    read(kSysInfo, "Language", "English");
    g_InstrumentIp = read(kSysInfo, "OrvixIP", "NULL");
    if (IsOnOrDefault(read(kSysInfo, "PowerRecoup", "NULL")))
        g_PowerRecoup = 1;
    m_nFactoryCal = IsOnOrDefault(read(kSysInfo, "FactoryCal", "NULL")) ? 1 : 0;
    const std::string logFunc = read(kSysInfo, "LogFunc", "NULL");
    // Unlike the flags that use IsOnOrDefault, the missing-key text NULL leaves this one off.
    g_LogFunc = (logFunc == "ON" || logFunc == "1") ? 1 : 0;
    g_StartHide = Contains(read(kSysInfo, "START_HIDE", "FALSE"), "TRUE") ? 1 : 0;
    // The Unknown Thru text that WriteSysConfigDefaults stores for type 1 does not contain
    // Delay/Thru and so reads back as 1.
    m_nThruType = Contains(read(kSysInfo, "ThruType", "Delay/Thru"), "Delay/Thru") ? 0 : 1;
    // Texts other than ON and OFF leave m_nDemoMode unchanged.
    const std::string demo = read(kSysInfo, "DemoMode", "OFF");
    if (demo == "ON")
        m_nDemoMode = 1;
    else if (demo == "OFF")
        m_nDemoMode = 0;

    // A code out of range falls to row 6, so 9 selects 16 channels and 16 traces of 1601 points.
    // This also keeps at() in ApplyCapacity from throwing.
    int channelTrace = SettingsAtoi(read(kSysInfo, "ChannelTrace", "6"));
    if (channelTrace < 0 || channelTrace > 6)
        channelTrace = 6;
    m_nChannelTrace = channelTrace;
    ApplyCapacity(channelTrace);

    for (int i = 0; i < 10; ++i)
    {
        const std::string key = "State" + std::to_string(i + 1);
        // A missing caption becomes the key's own name, State1 to State10.
        m_strStateKeyCaption[static_cast<std::size_t>(i)] = read("StateFile", key, key.c_str());
    }
    // The trace colours are applied by the main window's colour loader, which
    // reads them again; here they are only read.
    for (int i = 0; i < 16; ++i)
        DecodeSettingsColor(read("TraceColor", "Trace" + std::to_string(i + 1), kDefaultTraceColors[i]));
    // Writing every memory-trace colour back completes a sparse section.
    std::vector<platform::ProfileEntry> memTraces;
    for (int i = 0; i < 16; ++i)
    {
        const std::string key = "MemTrace" + std::to_string(i + 1);
        memTraces.push_back({"MemTraceColor", key, read("MemTraceColor", key, kDefaultMemTraceColors[i])});
    }
    // The write-back reads the file afresh under its lock; the reading above
    // need not stay in memory beside it.
    file.reset();
    if (writeBack)
        platform::WriteProfileStrings(memTraces, path);
}

// Sets several run-time values beside the entries, because LoadSysConfig returns straight after
// this call without reading the new file. ThruType and ChannelTrace are written from the current
// members instead of fixed texts. Returns 1 when the file was written, 0 otherwise; the values are
// set either way.
int AppConfig::WriteSysConfigDefaults()
{
    // One replacement of the file for all keys.
    std::vector<platform::ProfileEntry> entries;
    // Only collects the entry; nothing reaches the file until WriteProfileStrings at the end.
    auto write = [&](const char* section, const std::string& key, const std::string& value)
    { entries.push_back({section, key, value}); };

    write(kSysInfo, "UseESN", "FALSE");
    m_nUseESN = 0;
    write(kSysInfo, "Company", "Norvane Technologies");
    write(kSysInfo, "ModuleType", "Orvix");
    write(kSysInfo, "ESN", "60101000401000");
    write(kSysInfo, "HardwareVersion", "1.1");
    write(kSysInfo, "ConnectMode", "USB");
    g_LinkMode = 1;
    write(kSysInfo, "Luminance", "50");
    write(kSysInfo, "SpeakerSource", "NULL");
    write(kSysInfo, "MarkerFontSize", "15");
    g_MarkerFontSize = 15;
    write(kSysInfo, "DemoMode", "OFF");
    write(kSysInfo, "Language", "English");
    write(kSysInfo, "OrvixIP", "192.168.1.254");
    g_InstrumentIp = "192.168.1.254";
    write(kSysInfo, "PowerRecoup", "1");
    g_PowerRecoup = 1;
    write(kSysInfo, "FactoryCal", "1");
    m_nFactoryCal = 1;
    write(kSysInfo, "ThruType", m_nThruType == 1 ? "Unknown Thru" : "Delay/Thru");
    write(kSysInfo, "ChannelTrace", std::to_string(m_nChannelTrace));

    for (int i = 0; i < 10; ++i)
    {
        const std::string key = "State" + std::to_string(i + 1);
        write("StateFile", key, key);
        m_strStateKeyCaption[static_cast<std::size_t>(i)] = key;
    }
    for (int i = 0; i < 16; ++i)
        write("TraceColor", "Trace" + std::to_string(i + 1), kDefaultTraceColors[i]);
    for (int i = 0; i < 16; ++i)
        write("MemTraceColor", "MemTrace" + std::to_string(i + 1), kDefaultMemTraceColors[i]);
    return platform::WriteProfileStrings(entries, SysConfigPath()) ? 1 : 0;
}
