/*
 * Turns the instrument's identity record into model and serial-number texts, and derives the data
 * folders from the program folder, creating those that are missing. CreateDataFolders ends with
 * the check that the program folder is writable. That check passes m_strModel to its notice, so
 * the notice shows the model text set by then.
 */
#include "core/appconfig.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "core/datapath.h"
#include "core/utils.h"
#include "platform/lebytes.h"
#include "platform/messagebox.h"
#include "platform/paths.h"

namespace
{
std::uint32_t Word(const IdentityRecordBytes& r, std::size_t index)
{
    // Words are 32-bit little-endian; index must stay within 0 to 13, as 56 bytes hold 14 words.
    return le::GetU32(r.data() + index * 4);
}
} // namespace

std::string AppConfig::ModelTextFor(std::uint32_t moduleType, std::uint32_t variant)
{
    if (moduleType == 85)
        return "QM700";
    if (moduleType == 1081 || moduleType == 1061)
        return "QMA300";
    // Type 1085 depends on the variant: 4 gives "QMA300", while 0 or 5 falls through to "QMA3000".
    if (moduleType == 1085 && variant >= 1 && variant <= 4)
        return "QMA300";
    return "QMA3000";
}

std::string AppConfig::SerialTextFor(const IdentityRecordBytes& record)
{
    // The words are formatted as signed ints, as the record's readers do.
    char text[96];
    // Word 4 is skipped and words 1 and 2 are not padded. Words 12, 3, 4, 1085 and 7 give
    // "00123410850007". Widths are minimums, so larger values lengthen the text.
    std::snprintf(text, sizeof text, "%04d%d%d%04d%04d", static_cast<int>(Word(record, 0)),
                  static_cast<int>(Word(record, 1)), static_cast<int>(Word(record, 2)),
                  static_cast<int>(Word(record, 3)), static_cast<int>(Word(record, 5)));
    return text;
}

void AppConfig::FixIdentityTexts(const IdentityRecordBytes& record)
{
    m_strModel = ModelTextFor(Word(record, 3), Word(record, 5));
    m_strSerialNumber = SerialTextFor(record);
}

void AppConfig::CreateDataFolders()
{
    const std::string driveD = DriveDFolder();
    const std::string program = platform::ProgramFolder();
    // With no program folder, every folder member keeps its old value and no notice is given.
    if (program.empty())
        return;
    m_strProgramFolder = program;
    // Names are appended directly, so the program folder must end with "/".
    m_strStateFolder = driveD.empty() ? program + "State" : driveD;
    m_strCsvFolder = program + "CSV";
    m_strFixtureSimFolder = program + "FixtureSim";
    m_strJpgFolder = program + "JPG";
    m_strSegmentFolder = program + "Segment";
    m_strLimitFolder = program + "Limit";
    m_strCalKitFolder = program + "CalKit";
    m_strChannelFolder = program + "Channel";
    m_strFactoryFolder = program + "Factory";
    m_strDbghelpFolder = program + "Dbghelp";
    m_strAntennaFolder = program + "Antenna";
    m_strEcalStdDataFolder = program + "EcalStdData";
    m_strLogExcFolder = program + "LogExc";

    // CalKit is not created: it holds the kit files that come with the program.
    for (const std::string* folder :
         {&m_strStateFolder, &m_strCsvFolder, &m_strFixtureSimFolder, &m_strJpgFolder, &m_strSegmentFolder,
          &m_strLimitFolder, &m_strDbghelpFolder, &m_strChannelFolder, &m_strAntennaFolder,
          &m_strFactoryFolder, &m_strEcalStdDataFolder, &m_strLogExcFolder})
    {
        if (CUtils::PathIsFolder(*folder))
            continue;
        // The error_code form does not throw on a file system error, so one folder that fails does
        // not stop the rest.
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
    }
    WarnIfProgramFolderUnwritable();
}

void AppConfig::WarnIfProgramFolderUnwritable()
{
    // Without a writable program folder nothing the program keeps (settings,
    // logs, crash reports, data files) survives the run; the user must know
    // that, once. Start-up goes on with the defaults.
    const std::string& folder = m_strProgramFolder;
    // Creating files in a folder needs both write and search permission.
    if (m_bFolderWarningGiven || (CUtils::PathIsFolder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0))
        return;
    m_bFolderWarningGiven = true;
    const bool exists = CUtils::PathIsFolder(folder);
    platform::NotifyUser(
        std::string(exists ? "The program folder is read-only: " : "The program folder is missing: ") +
            folder + "\nSettings, logs and data files will not be saved.",
        m_strModel);
}
