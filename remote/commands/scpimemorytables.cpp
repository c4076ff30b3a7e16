// MMEMory's tables: limit-line, ripple-limit and segment tables and the
// calibration kits.
#include <filesystem>
#include <functional>
#include <string>

#include "calibration/calkitfile.h"
#include "core/crcfile.h"

#include "model/channel.h"
#include "ops/sweep.h"
#include "remote/commands/scpimemory.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"

namespace scpimemory
{
namespace
{
// Where a kit file named without a folder is stored and looked for.
constexpr const char* kKitFileFolder = "Limit";

enum class Table
{
    Limit,
    Ripple,
    Segment
};

const char* TableFolder(Table table)
{
    return table == Table::Segment ? "Segment" : "Limit";
}

// The active channel; null when it does not exist or, for a trace's table,
// when its active trace does not.
CChannel* TableChannel(Table table)
{
    CChannel* c = ScpiHost().GetChannelModel(ScpiHost().GetActiveChannel());
    if (c && table != Table::Segment && !c->GetTrace(c->GetActiveTrace()))
        return nullptr;
    return c;
}

void StoreTable(Table table, const std::string& name)
{
    std::string path;
    if (!StorePath(name, TableFolder(table), table == Table::Segment ? FileKind::SegmentTable : FileKind::LimitTable,
                   path))
        return;
    Write(path,
          [&]
          {
              CChannel* c = TableChannel(table);
              if (!c)
                  return false;
              CCrcFile file(true, path);
              if (!file.Open())
                  return false;
              if (table == Table::Limit)
                  c->SaveLimitTable(file, c->GetActiveTrace());
              else if (table == Table::Ripple)
                  c->SaveRippleTable(file, c->GetActiveTrace());
              else
              {
                  // The channel leaves the checksum of this one to its caller.
                  c->SaveSegmentTable(file);
                  file.Flush();
              }
              return file.Close();
          });
}

// Reads an existing file on the user-interface thread: -256 when there is
// none, 100 when the reader refused it.
void Read(const std::string& path, const std::function<bool()>& reader)
{
    if (!Exists(path))
    {
        ScpiPushError(-256);
        return;
    }
    bool loaded = false;
    OnUi([&] { loaded = reader(); });
    if (!loaded)
        ScpiPushError(100);
}

// A file that is no table of its kind leaves the table as it was; a limit
// table loaded has its limit arrays rebuilt over the channel's stimulus by
// the channel itself.
void LoadTable(Table table, const std::string& name)
{
    std::string path;
    if (!NamePath(name, TableFolder(table), 0, path))
        return;
    Read(path,
         [&]
         {
             CChannel* c = TableChannel(table);
             CCrcFile file(false, path);
             if (!c || !file.Open())
                 return false;
             bool loaded = false;
             if (table == Table::Limit)
                 loaded = c->LoadLimitTable(file, c->GetActiveTrace()) != 0;
             else if (table == Table::Ripple)
                 loaded = c->LoadRippleTable(file, c->GetActiveTrace()) != 0;
             else
                 loaded = c->LoadSegmentTable(file) != 0;
             file.Close();
             if (loaded && table == Table::Limit)
                 ScpiHost().RefreshPage("LimitEdit");
             if (loaded && table == Table::Segment)
             {
                 // A segment sweep goes on over the table loaded.
                 ops::ApplySegmentSweep(*c);
                 ScpiHost().RefreshPage("SegmentTableFile");
             }
             return loaded;
         });
}

bool KitNumber(int kit)
{
    if (kit >= 1 && kit <= CCalKitFile::kKitCount)
        return true;
    ScpiPushError(-222);
    return false;
}
} // namespace

void TableFile(std::uint32_t code, const std::string& name)
{
    static constexpr struct
    {
        std::uint32_t code;
        Table table;
        bool store;
    } kRows[] = {{kStoreLimit, Table::Limit, true}, {kStorePlim, Table::Limit, true},
                 {kStoreRlim, Table::Ripple, true}, {kStoreSegment, Table::Segment, true},
                 {kLoadLimit, Table::Limit, false}, {kLoadPlim, Table::Limit, false},
                 {kLoadRlim, Table::Ripple, false}, {kLoadSegment, Table::Segment, false}};
    for (const auto& row : kRows)
        if (row.code == code)
        {
            if (row.store)
                StoreTable(row.table, name);
            else
                LoadTable(row.table, name);
            return;
        }
}

// A bare name is written into the Limit folder, where the load looks for
// one: beside the program no kit file may be written.
void StoreCalKit(int kit, const std::string& name)
{
    std::string path;
    if (!KitNumber(kit) || !StorePath(name, kKitFileFolder, FileKind::CalKit, path))
        return;
    const bool bare = name.find_first_of("\\:") == std::string::npos;
    Write(
        path,
        [&]
        {
            const CCalKit* k = ScpiHost().GetCalKit(kit - 1);
            return k && CCalKitFile::Write(*k, path);
        },
        bare);
}

// A bare name is looked for in the Limit folder. The kit's numbers of
// standards per kind are those of the file loaded.
void LoadCalKit(int kit, const std::string& name)
{
    std::string path;
    if (!KitNumber(kit) || !NamePath(name, kKitFileFolder, 0, path))
        return;
    Read(path,
         [&]
         {
             CCalKit* k = ScpiHost().GetCalKit(kit - 1);
             if (!k || !CCalKitFile::Reload(*k, path))
                 return false;
             ScpiHost().RefreshPage("Calibration");
             return true;
         });
}
} // namespace scpimemory
