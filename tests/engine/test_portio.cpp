/*
 * Exercises CPortIo against the process-wide port library, which each test swaps in through
 * SetProcessPortAccess rather than passing it to the object. The fixture installs a scripted
 * library and keeps a pointer to it, so a test can set the outcome first and then inspect what
 * CPortIo handed over. The last test installs the simulated port space instead and follows it from
 * before initialisation to after shutdown.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "device/portio.h"
#include "platform/portio_linux.h"

namespace
{

// A port library whose calls fail, throw or answer as a test tells it, and
// that remembers what it was handed.
class ScriptedPorts : public platform::PortAccess
{
  public:
    enum class Mode
    {
        Answer,
        Fail,
        Throw,
    };
    Mode mode = Mode::Answer;
    uint32_t answer = 0;
    uint32_t wordHandedIn = 0;
    int sizeHandedIn = 0;
    int shutdowns = 0;

    bool Initialize() override { return Act(); }
    void Shutdown() override
    {
        // Counted before Act, which may throw, so the call is recorded in every mode.
        ++shutdowns;
        Act();
    }
    bool SetPortVal(uint16_t, uint32_t value, int size) override
    {
        wordHandedIn = value;
        sizeHandedIn = size;
        return Act();
    }
    bool GetPortVal(uint16_t, uint32_t* value, int size) override
    {
        wordHandedIn = *value;
        sizeHandedIn = size;
        // On failure the caller's word stays as it was handed in, so the 255 a failed read gives
        // must come from CPortIo.
        if (!Act())
            return false;
        *value = answer;
        return true;
    }

  private:
    bool Act()
    {
        if (mode == Mode::Throw)
            throw std::runtime_error("port library fault");
        return mode == Mode::Answer;
    }
};

class PortIo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto owned = std::make_unique<ScriptedPorts>();
        // Taken before the move, which leaves owned empty; the fixture only borrows the object.
        ports = owned.get();
        platform::SetProcessPortAccess(std::move(owned));
    }
    void TearDown() override { platform::SetProcessPortAccess(nullptr); }

    ScriptedPorts* ports = nullptr;
    CPortIo io;
};

} // namespace

TEST_F(PortIo, ReadHandsTheValueInAndTakesTheLowByteBack)
{
    ports->answer = 0x12345678;
    unsigned char value = 0x9C;
    EXPECT_TRUE(io.PortIoRead(0x303, value));
    EXPECT_EQ(value, 0x78);
    EXPECT_EQ(ports->wordHandedIn, 0x9Cu);
    EXPECT_EQ(ports->sizeHandedIn, 1);

    EXPECT_TRUE(io.PortIoWrite(0x302, 0xA5));
    EXPECT_EQ(ports->wordHandedIn, 0xA5u);
    EXPECT_EQ(ports->sizeHandedIn, 1);
}

TEST_F(PortIo, FailedOrThrowingCallsAreFalseAndReadsGive255)
{
    for (auto mode : {ScriptedPorts::Mode::Fail, ScriptedPorts::Mode::Throw})
    {
        SCOPED_TRACE(mode == ScriptedPorts::Mode::Fail ? "fail" : "throw");
        ports->mode = mode;
        // Starting from 0x00 and 0x42 shows that a failed read overwrites the caller's byte.
        for (unsigned char before : {0x00, 0x42, 0xFF})
        {
            unsigned char value = before;
            EXPECT_FALSE(io.PortIoRead(0x300, value));
            EXPECT_EQ(value, 0xFF);
        }
        EXPECT_FALSE(io.PortIoWrite(0x305, 1));
        EXPECT_FALSE(io.PortIoInit());
        // The same scripted library serves both modes, so its count carries over and only the
        // increase is compared.
        const int before = ports->shutdowns;
        EXPECT_NO_THROW(io.PortIoShutdown());
        EXPECT_EQ(ports->shutdowns, before + 1);
    }
}

TEST(SimulatedPorts, HoldWhatIsWrittenOnlyWhileInitialised)
{
    platform::SetProcessPortAccess(std::make_unique<platform::SimulatedPortAccess>());
    CPortIo io;
    unsigned char value = 0;
    EXPECT_FALSE(io.PortIoWrite(0x305, 0x21));
    EXPECT_FALSE(io.PortIoRead(0x305, value));
    EXPECT_EQ(value, 0xFF);

    ASSERT_TRUE(io.PortIoInit());
    EXPECT_TRUE(io.PortIoWrite(0x305, 0x21));
    EXPECT_TRUE(io.PortIoWrite(0xFFFF, 0x7E)); // the last port of the space
    EXPECT_TRUE(io.PortIoRead(0x305, value));
    EXPECT_EQ(value, 0x21);
    EXPECT_TRUE(io.PortIoRead(0xFFFF, value));
    EXPECT_EQ(value, 0x7E);
    EXPECT_TRUE(io.PortIoRead(0x300, value));
    EXPECT_EQ(value, 0x00);

    platform::SimulatedPortAccess wide;
    ASSERT_TRUE(wide.Initialize());
    uint32_t word = 0;
    EXPECT_FALSE(wide.SetPortVal(0xFFFF, 0x1234, 2)); // would run past the port space
    EXPECT_FALSE(wide.GetPortVal(0x10, &word, 3));
    EXPECT_TRUE(wide.SetPortVal(0x10, 0xA1B2C3D4, 4));
    // Bytes lie lowest first: 0x10 to 0x13 hold D4, C3, B2, A1, so two bytes from 0x11 read as
    // 0xB2C3.
    EXPECT_TRUE(wide.GetPortVal(0x11, &word, 2));
    EXPECT_EQ(word, 0xB2C3u);

    io.PortIoShutdown();
    EXPECT_FALSE(io.PortIoRead(0x305, value));
    // No fixture teardown runs here, so the test removes its process-wide library itself.
    platform::SetProcessPortAccess(nullptr);
}
