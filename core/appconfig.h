#pragma once

#include <array>
#include <cstdint>
#include <string>

// The 56-byte identity record of the instrument as read at connection.
using IdentityRecordBytes = std::array<std::uint8_t, 56>;

// The program's configuration: identity texts, data folders and the option
// flags of the settings file. One record serves the whole process
// (`Config()`); start-up fills it, everything else reads it.
struct AppConfig
{
    // Program folder + "SysConfig.dat".
    std::string SysConfigPath() const;
    // Reads "SysConfig.dat" into the record (its defaults where a key is missing).
    void LoadSysConfig();
    int WriteSysConfigDefaults();

    // Sets the data folders below the program folder and creates those that
    // are missing (CalKit excepted: it holds the kit files of the program).
    void CreateDataFolders();
    // One notice (standard error and a box) when the program folder is
    // missing or cannot be written.
    void WarnIfProgramFolderUnwritable();

    // Model and serial-number texts from the identity record (start-up step
    // after the connection; skipped when UseESN is "TRUE").
    void FixIdentityTexts(const IdentityRecordBytes& record);
    static std::string ModelTextFor(std::uint32_t moduleType, std::uint32_t variant);
    static std::string SerialTextFor(const IdentityRecordBytes& record);

    std::string m_strCompany = "Norvane Technologies";
    std::string m_strSerialNumber = "00000000000000";
    std::string m_strModel = "R7402K";
    std::string m_strHardwareVersion;
    std::string m_strProgramFolder; // ends with "/"
    std::string m_strStateFolder;
    std::string m_strCsvFolder;
    std::string m_strFixtureSimFolder;
    std::string m_strJpgFolder;
    std::string m_strSegmentFolder;
    std::string m_strLimitFolder;
    std::string m_strCalKitFolder;
    std::string m_strChannelFolder;
    std::string m_strFactoryFolder;
    std::string m_strDbghelpFolder;
    std::string m_strAntennaFolder;
    std::string m_strEcalStdDataFolder;
    std::string m_strLogExcFolder;
    int m_nUseESN = 0;
    int m_nDemoMode = 0;
    int m_nThruType = 0; // 0 "Delay/Thru", 1 "Unknown Thru"
    int m_nFactoryCal = 1;
    std::array<std::string, 10> m_strStateKeyCaption;
    int m_nChannelTrace = 6;
    int m_nVxi11Option = 1;
    int m_nGpibOption = 0;

  private:
    bool m_bFolderWarningGiven = false;
};

// The process's configuration record.
AppConfig& Config();
