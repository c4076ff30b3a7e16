#pragma once

// The device commands: one function per request to the instrument. Each
// fills the request header and data, sends it on the current link, writes
// one "USB.log" line when a logged request fails, and keeps the instrument
// facts the answers carry (model/instrumentvalues.h). Status results are
// 0 for success, 2 or 5 for a USB failure, 4 or 5 for a LAN failure.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>

#include "model/identityrecord.h"
#include "model/instrumentvalues.h"
#include "model/sweepsetuprecord.h"

inline constexpr unsigned kDeviceInfoBlockSize = 8192;
inline constexpr unsigned kFileTableBlockSize = 408;
inline constexpr unsigned kLimitBlockSize = 32;
inline constexpr unsigned kTriggerSettingsSize = 16;
inline constexpr int kSweepRecordBufferPoints = 401;
inline constexpr int kIqSampleBufferSize = 10001;

// Reads the version block and puts a record with it in force when it differs
// from the one in force (model/instrumentvalues.h).
int ReadVersionInfo();
int ReadFrequencyLimits(uint8_t* limits); // 32 bytes; low byte of the status
int ReadESN(uint8_t* record);             // 56 bytes; 0 or 1
// Into `record` (a connection's copy of the record in force): the identity,
// and for another kind of instrument its ports and limits.
void ReadInstrumentIdentity(InstrumentInfo& record, bool* changed);
void ApplyModelLimits(InstrumentInfo& record);

int ReadFatInfo(uint8_t* block);          // 408 bytes; 0 or 1
bool ReadDeviceInfoPages(uint8_t* block); // 8192 bytes; true on success
int ReadPowerRecoupHeader(uint8_t* buffer, uint32_t length);
int ReadPowerRecoupTable(uint8_t* buffer, uint32_t length);
int ReadArRecoupHeader(uint8_t* buffer, uint32_t length);
int ReadArRecoupTable(uint8_t* buffer, uint32_t length);
// Bytes ReadFactoryData reads for the current grid and port count.
size_t FactoryDataSize();
// 0, or 1 when a page failed or `capacity` is below FactoryDataSize(). The
// read also ends (1) before a page once `stopAsked` answers true.
int ReadFactoryData(uint8_t* buffer, size_t capacity, const std::function<bool()>& stopAsked = {});

int SetSweepParameters(const SweepSetupRecord& setup, int portValue);
int SetPortSweepParameters(const SweepSetupRecord& setup, int portValue, int count);
int SendScanParameters(int points, int captureSetting, double frequency);

// `buffer` holds 401 records (64 or 40 bytes); at most 401 points are read.
int ReadSweepData(uint8_t* buffer, int device, int points);
int ReadSweepDataShort(uint8_t* buffer, int device, int points);
// The same read in two halves (LinkReadAsk, LinkReadTake): the request for
// `points` records of the record size given now, the records later into
// the buffer (cleared first, as above).
int AskSweepData(int points, uint32_t recordSize);
int TakeSweepData(uint8_t* buffer, uint32_t recordSize);
// Takes the records asked for and drops them (a sweep that ends before
// their block).
void DropSweepData();
int PollSweepDone(int* done);
int StartIqCapture();
// `buffer` holds 10001 samples of 8 bytes; at most that many are read.
int ReadIqData(uint8_t* buffer, int samples);

int WriteIdentityRecord(const IdentityRecord& record); // 0 or 1
int WriteCalRecoupFlag(int flag);                      // low byte of the status
int SendTriggerSettings(int triggerSource, const uint8_t* record);
int SetReferenceOscillator(uint8_t source);
// SetReferenceOscillator through LinkWriteHeld: the link is the instrument's
// from the call on, the caller goes on with work that needs no link.
std::future<int> SetReferenceOscillatorHeld(uint8_t source);
int SendExitNotice();
int SetRfOutputOn();
int SetRfOutputOff();
// True when the last of those that went through switched the output off.
bool RfOutputSwitchedOff();

// How many status polls ReadIqData waits for a capture (2 ms apart).
inline constexpr int kMaxIqStatusPolls = 5000;
// The sweep status byte of a capture whose samples are ready (0: not yet).
inline constexpr uint8_t kIqCaptureReady = 1;
