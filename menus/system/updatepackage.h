#pragma once

// A software update package and its checks. The update folder
// "NorvaneUpdate" on removable media holds the list "NorvaneUpdate.lst" and
// the files it names. Each line of the list reads
//   <SHA-256 of the file, 64 hex digits> <size in bytes> <path in the program folder>
// The list itself must have the SHA-256 held by the setting "UpdateDigest";
// every file must have its size and digest; no path may leave the program
// folder. Nothing is written until all of this holds for the whole package.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kUpdateFolderName = "NorvaneUpdate";
inline constexpr const char* kUpdateListName = "NorvaneUpdate.lst";
// The updater program the installed package may bring, in the program folder.
inline constexpr const char* kUpdaterName = "NorvaneUpdate";

// Hex SHA-256 of bytes.
std::string Sha256Hex(const std::string& bytes);
// The form the setting "UpdatePassword" holds: "sha256:<salt>:<SHA-256 of salt and password>".
std::string UpdatePasswordSetting(const std::string& password, const std::string& salt);
// True when typed is the password of that setting (compared in constant time).
bool CheckUpdatePassword(const std::string& typed, const std::string& setting);
// The last of the roots (searched from the last one back) holding a
// non-empty update folder; "" when none does.
std::string FindUpdateFolder(const std::vector<std::string>& mediaRoots);

class CUpdatePackage
{
  public:
    struct File
    {
        std::string path;   // where it goes, inside the program folder
        std::string bytes;  // the verified contents
        bool executable = false;
    };

    // Reads and checks the package in folder against the expected list
    // digest. False with the reason when anything does not hold.
    bool Verify(const std::string& folder, const std::string& expectedDigest, const std::string& programFolder);
    // Writes the verified files: all are staged beside their targets first,
    // then put in place. False with the reason when a file cannot be staged
    // (nothing is replaced then) or put in place.
    bool Install();

    const std::vector<File>& Files() const { return m_files; }
    const std::string& Reason() const { return m_reason; }

  private:
    bool Fail(const std::string& reason);

    std::vector<File> m_files;
    std::string m_reason;
};
