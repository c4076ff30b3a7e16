#pragma once

#include <string>
#include <utility>
#include <vector>

#include "calibration/calkit.h"

// The calibration-kit files "CalKit%02d.ckd" (INI): section 1 the kit
// ("Label", "Description"), section 2 the class table ("CLSs"), then one
// section per standard ("STD%02d"). Sections are taken by their position in
// the file, not by their names. C0..C3 and L0..L3 are stored in SI units and
// held scaled in the kit.
class CCalKitFile
{
  public:
    static constexpr int kKitCount = 33;

    // "CalKit%02d.ckd" for kit slot 0..32.
    static std::string FileName(int slot);

    // Reads one kit file into kit. countTypes (the start-up loader) adds each
    // standard's type to the kit's class-kind counters. 1 read; 0 when the
    // file is missing or holds fewer than two sections, the kit unchanged.
    // At most 20 class entries and 20 standards are taken.
    static int Read(CCalKit& kit, const std::string& path, bool countTypes);
    // Reads one kit file in place of the kit's standards, their numbers per
    // kind counted afresh as the start-up loader counts them: the wizards
    // choose by those numbers whether to offer the sub-class page. 1 read;
    // 0 as for Read, the kit unchanged.
    static int Reload(CCalKit& kit, const std::string& path);
    // Writes the kit's file so that it reads back as the kit: the kit
    // section, the class section (also when empty) and the kit's standards,
    // in this order, replace the file's sections; keys the writer does not
    // produce (Media, LengthType) stay in the kit section and the standards
    // written. False when the file could not be written or a text holds a
    // line break.
    static bool Write(const CCalKit& kit, const std::string& path);

    // Reads the 33 files of folder into kits[0..32]; a kit whose file is
    // missing or damaged keeps its values. Returns the number of files read.
    static int LoadCalKits(CCalKit* kits, const std::string& folder);

    // Writes "ThruType" of section "SysInfo": "Unknown Thru" for 1,
    // "Delay/Thru" for 0, "" otherwise; the write's result.
    static int WriteThruType(const std::string& sysConfigPath, int type);

    // Start-up: finishes or undoes an interrupted restore (below), creates
    // the kit folder and writes every kit file that is missing with the
    // built-in kit of its slot, and writes the backup archive when it is
    // missing. A kit file that does not read (fewer than two
    // sections) or an archive that does not restore is damaged: it is kept
    // aside ("<name>.bad") and written anew, and a line for the user goes to
    // notices. Returns the number of kit files written.
    static int EnsureDefaultFiles(const std::string& kitFolder, const std::string& archivePath,
                                  std::vector<std::string>* notices = nullptr);

    // Single keys of one kit file as the kit pages write them (the file and
    // any missing section or key are created). The kit's name: key "Label"
    // of section "CalKit".
    static bool WriteKitLabel(const std::string& path, const std::string& name);
    // Key "Label" of section "STD%02d" (standard + 1).
    static bool WriteStdLabel(const std::string& path, int standard, const std::string& label);
    // A standard's value of kind 82 (type) to 97, as the kit holds it (C0..L3
    // scaled), written in SI units under its key; false for another kind.
    static bool WriteStdValue(const std::string& path, int standard, int kind, double value);
    // The key and the text WriteStdValue writes: C0 "%2G", L1 "%E", the
    // others "%G". False for a kind outside 82..97.
    static bool StdValueEntry(int kind, double value, std::string& key, std::string& text);

    // The built-in kit of a slot 0..32.
    static CCalKit DefaultKit(int slot);

    // Writes the built-in kits into a zip archive as "CalKit/CalKit%02d.ckd".
    static bool WriteBackupArchive(const std::string& archivePath);

    // Replaces the kit files of the kit folder with the archive's
    // ("CalKit/CalKitNN.ckd"; other entries are not read); kit files the
    // archive lacks and every other file and folder there stay as they were.
    // The new files are written whole into "<folder>.restore", renamed
    // "<folder>.ready" once all are on disk, then moved in one by one. 0 done; otherwise the number of the
    // message to show: 504 no archive, 499 it does not open, 500 no index,
    // 501 it does not close, or one of the codes below (RestoreMessage). An
    // entry with an absolute path, a drive, a ".." step or a link refuses the
    // whole archive; on any failure every kit file stays as it was.
    static constexpr int kRestoreUnsafeEntry = -1;
    static constexpr int kRestoreDamaged = -2;
    static constexpr int kRestoreNoKits = -3;
    static constexpr int kRestoreNotWritten = -4;
    static int RestoreFromArchive(const std::string& archivePath, const std::string& kitFolder);
    // A restore stopped part-way: one whose files were all written
    // ("<folder>.ready") is finished, one that was still writing
    // ("<folder>.restore") is dropped, and the old folder an earlier
    // version's two renames left ("<folder>.old") is put back, or its
    // other files moved into the restored folder. Each says so in `notices`;
    // the number of leftovers handled. EnsureDefaultFiles calls it first.
    static int RecoverInterruptedRestore(const std::string& kitFolder, std::vector<std::string>* notices);
    // Checks every entry of the archive and reads the kit files under
    // folderName ("CalKit/"); 0 or one of RestoreFromArchive's codes.
    static int ReadArchiveKits(const std::string& archivePath, const std::string& folderName,
                               std::vector<std::pair<int, std::string>>& files);
    // The text of a failure code of its own (negative); "" for the others.
    static std::string RestoreMessage(int code);
};
