#include "device/hidtrigger.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/logs.h"
#include "platform/hidreports.h"

namespace
{
// How long one read waits before the reader looks at its stop flag again.
constexpr int kReadWaitMs = 100;
constexpr char kTriggerWord[] = "trigger";
} // namespace

CHidTrigger::CHidTrigger() = default;

CHidTrigger::~CHidTrigger()
{
    StopThreads(false);
    for (std::thread& t : m_finishing)
        t.join();
}

void CHidTrigger::SetDevice(const std::string& path, void* readHandle, void* writeHandle)
{
    std::lock_guard lock(m_lock);
    m_devicePath = path;
    m_readHandle = readHandle;
    m_writeHandle = writeHandle;
    m_writePending = 0;
}

void CHidTrigger::SignalReadEvent()
{
    std::lock_guard lock(m_lock);
    m_readSignalled = true;
    m_readEvent.notify_all();
}

void CHidTrigger::StartThreads()
{
    StopThreads(false);
    m_stop = false;
    auto writer = std::make_shared<Writer>();
    m_readerThread = std::thread([this] { ReaderThread(); });
    m_resetThread = std::thread([this, writer] { ResetThread(writer); });
    std::lock_guard lock(m_lock);
    m_writer = writer;
    m_writerRunning = true;
}

void CHidTrigger::SetTargetWindow(TargetWindow target)
{
    if (!target)
        return;
    std::lock_guard lock(m_lock);
    m_targetWindow = std::move(target);
}

int CHidTrigger::WritePassFail(int, int passed)
{
    if (passed == 1)
        return WriteText("Pass");
    if (passed == 0)
        return WriteText("Fail");
    return 0;
}

int CHidTrigger::WriteClear()
{
    return WriteText("Clear");
}

int CHidTrigger::WriteIdentify()
{
    return WriteText("*IDN?");
}

int CHidTrigger::WriteText(const char* text)
{
    // The measurement thread writes while the interface thread may close or
    // open the box: the handle and the writer are looked at under the lock
    // that Close and StartThreads change them under.
    std::lock_guard lock(m_lock);
    if (m_open != 1 || m_writeHandle == nullptr || m_writePending != 0 || !m_writerRunning)
        return 0;
    std::memset(m_outReport, 0, sizeof(m_outReport));
    m_outReport[0] = 0;
    std::strncpy(reinterpret_cast<char*>(m_outReport + 1), text, kReportLength - 1);
    m_writePending = 1;
    m_writeQueued = true;
    m_writeEvent.notify_all();
    return 0;
}

// Completes the queued write and clears the busy flag, as the completion of
// an overlapped write does.
void CHidTrigger::ResetThread(const std::shared_ptr<Writer>& writer)
{
    for (;;)
    {
        uint8_t report[kReportLength];
        void* handle = nullptr;
        {
            std::unique_lock lock(m_lock);
            m_writeEvent.wait(lock, [&] { return m_writeQueued || writer->stop; });
            if (writer->stop)
                return;
            m_writeQueued = false;
            std::memcpy(report, m_outReport, sizeof(report));
            handle = m_writeHandle;
            writer->writing = true;
        }
        // A box that does not take the report holds the write up to the
        // system's bound; nobody waits for it meanwhile.
        if (platform::HidReports().Write(handle, report, sizeof(report)) < 0)
            WriteUsbLog("Trigger box: output report not written");
        bool stopped = false;
        bool closeHandle = false;
        {
            std::lock_guard lock(m_lock);
            writer->writing = false;
            stopped = writer->stop;
            if (stopped)
                closeHandle = writer->closeHandle;
            else
                m_writePending = 0;
        }
        if (stopped)
        {
            // The box was closed or opened again during the write.
            if (closeHandle)
                platform::HidReports().Close(handle);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CHidTrigger::ReaderThread()
{
    while (!m_stop)
    {
        if (m_open != 1 || m_readHandle == nullptr)
        {
            std::unique_lock lock(m_lock);
            m_readEvent.wait_for(lock, std::chrono::milliseconds(kReadWaitMs),
                                 [this] { return m_readSignalled || m_stop; });
            m_readSignalled = false;
            continue;
        }
        std::memset(m_inReport, 0, sizeof(m_inReport));
        const int n = platform::HidReports().Read(m_readHandle, m_inReport, sizeof(m_inReport), kReadWaitMs);
        if (n > 0 && m_open == 1)
            HandleReport(n);
        else if (n < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadWaitMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int CHidTrigger::ParseTriggerReport(const uint8_t* report, int length)
{
    if (length != kReportLength || report[0] != 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(report + 1);
    const std::string whole(text, strnlen(text, kReportLength - 1));
    if (whole.find(kTriggerWord) == std::string::npos)
        return 0;
    std::string collected;
    for (int i = 1; i < kReportLength && report[i] != '0' && report[i] != 0; ++i)
        collected += static_cast<char>(report[i]);
    const size_t first = collected.find_first_not_of(kTriggerWord);
    if (first == std::string::npos)
        return 0;
    return static_cast<unsigned char>(collected[first]) - 64;
}

void CHidTrigger::HandleReport(int length)
{
    m_triggerText.clear();
    if (length != kReportLength || m_inReport[0] != 0)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "Trigger box: report of %d bytes with id %d ignored", length,
                      m_inReport[0]);
        WriteUsbLog(line);
        return;
    }
    const int channel = ParseTriggerReport(m_inReport, length);
    if (channel == 0)
        return;
    // The channel comes from the device: only a letter of an existing
    // channel number may reach the main window.
    if (channel < 1 || channel > kMaxChannelLetter - 64)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "Trigger box: trigger for channel code %d ignored", channel);
        WriteUsbLog(line);
        return;
    }
    m_triggerText = std::string(1, static_cast<char>(channel + 64));
    TargetWindow target;
    {
        std::lock_guard lock(m_lock);
        target = m_targetWindow;
    }
    if (target)
        target(kTriggerMessage, channel, 1);
}

bool CHidTrigger::StopThreads(bool handOverWrite)
{
    bool writing = false;
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        m_writerRunning = false;
        if (m_writer)
        {
            m_writer->stop = true;
            writing = m_writer->writing;
            m_writer->closeHandle = writing && handOverWrite;
            m_writer = nullptr;
        }
        m_readEvent.notify_all();
        m_writeEvent.notify_all();
    }
    // The reader's waits on the box are short.
    if (m_readerThread.joinable())
        m_readerThread.join();
    if (m_resetThread.joinable())
    {
        if (writing)
            m_finishing.push_back(std::move(m_resetThread));
        else
            m_resetThread.join();
    }
    return writing && handOverWrite;
}

void CHidTrigger::Close()
{
    // The threads wait on the box: they are stopped before its handles go,
    // and a write still under way keeps its handle until it comes back.
    const bool writeHandleHandedOver = StopThreads(true);
    std::lock_guard lock(m_lock);
    m_targetWindow = nullptr;
    m_devicePath.clear();
    m_open = 0;
    platform::HidReportLayer& hid = platform::HidReports();
    if (m_readHandle != nullptr)
        hid.Close(m_readHandle);
    if (m_writeHandle != nullptr && !writeHandleHandedOver)
        hid.Close(m_writeHandle);
    m_readHandle = nullptr;
    m_writeHandle = nullptr;
    m_writePending = 0;
    m_writeQueued = false;
    m_readSignalled = false;
    std::memset(m_outReport, 0, sizeof(m_outReport));
    std::memset(m_inReport, 0, sizeof(m_inReport));
    m_triggerText.clear();
}
