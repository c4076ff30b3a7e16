#pragma once

// The external trigger box: a HID device that sends trigger reports naming
// a channel and takes a pass/fail report after each sweep. One object, a
// member of the main window; the main window opens the box and fills the
// path and handles, then starts the two threads.
//
// The reader thread turns a trigger report into message 0x720 for the
// target (wParam = channel number, lParam = 1). Writes complete on the
// reset thread, so a write while another is under way is dropped, as the
// box's single report buffer requires.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CHidTrigger
{
  public:
    static constexpr uint16_t kVendorId = 0x1314;
    static constexpr uint16_t kProductId = 0x9722;
    static constexpr uint16_t kVersion = 0x0200;
    static constexpr int kReportLength = 23;     // bytes written and accepted
    static constexpr int kReportBufferSize = 65; // report id in byte 0
    static constexpr unsigned kTriggerMessage = 0x720;
    static constexpr int kMaxChannelLetter = 'P'; // channels 1..16

    // Receives a posted message (message, wParam, lParam).
    using TargetWindow = std::function<void(unsigned, int, int)>;

    CHidTrigger();
    ~CHidTrigger();
    CHidTrigger(const CHidTrigger&) = delete;
    CHidTrigger& operator=(const CHidTrigger&) = delete;

    // What the opener fills in before StartThreads.
    void SetDevice(const std::string& path, void* readHandle, void* writeHandle);
    void MarkOpen(int open) { m_open = open; }
    int IsOpen() const { return m_open; }
    const std::string& GetDevicePath() const { return m_devicePath; }
    // Wakes the reader thread of a box that was just opened.
    void SignalReadEvent();

    void StartThreads();
    // Stores the target unless it is empty.
    void SetTargetWindow(TargetWindow target);

    int WritePassFail(int channel, int passed);
    int WriteClear();
    int WriteIdentify();
    int IsWritePending() const { return m_writePending; }

    // Stops both threads, then closes the handles and forgets the box.
    // Returns without waiting for a write the box has not taken yet: its
    // thread closes the write handle once the write has come back.
    void Close();

    // The message a 23-byte input report (id in byte 0) asks for: the
    // channel number (1 = 'A'), or 0 when it asks for nothing. Exposed for
    // the reader and its tests.
    static int ParseTriggerReport(const uint8_t* report, int length);

  private:
    // What one reset thread and the object tell each other, under m_lock.
    struct Writer
    {
        bool stop = false;        // the thread is to end
        bool writing = false;     // it is inside a write to the box
        bool closeHandle = false; // it closes the handle of that write when it returns
    };

    int WriteText(const char* text);
    void ReaderThread();
    void ResetThread(const std::shared_ptr<Writer>& writer);
    void HandleReport(int length);
    // Stops both threads. A reset thread inside a write is not waited for
    // but kept to be joined at destruction; with `handOverWrite` it closes
    // the write handle after its write, and the result is true.
    bool StopThreads(bool handOverWrite);

    std::string m_devicePath;
    std::atomic<int> m_open{0};
    void* m_readHandle = nullptr;
    void* m_writeHandle = nullptr;
    std::atomic<int> m_writePending{0};
    uint8_t m_outReport[kReportBufferSize] = {};
    uint8_t m_inReport[kReportBufferSize] = {};
    std::thread m_readerThread;
    std::thread m_resetThread;
    std::shared_ptr<Writer> m_writer;
    // Reset threads stopped inside a write, joined at destruction.
    std::vector<std::thread> m_finishing;
    std::string m_triggerText;

    std::mutex m_lock; // guards the target, the handles, the wake-ups and the stop flag
    std::condition_variable m_readEvent;
    std::condition_variable m_writeEvent;
    bool m_readSignalled = false;
    bool m_writeQueued = false;
    bool m_writerRunning = false; // the reset thread takes writes
    std::atomic<bool> m_stop{false};
    TargetWindow m_targetWindow;
};
