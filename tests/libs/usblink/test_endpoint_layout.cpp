/*
 * Checks that a list of endpoint addresses and types is sorted into one bulk pipe each way and an
 * interrupt endpoint, or refused as a whole.
 */
#include <gtest/gtest.h>

#include "libs/usblink/transport/endpoint_layout.h"

using usbtransport::ClassifyEndpoints;
using usbtransport::EndpointDescriptor;
using usbtransport::EndpointLayout;

namespace
{
constexpr uint8_t kControl = 0, kIso = 1, kBulk = 2, kInterrupt = 3;
} // namespace

TEST(EndpointLayout, BulkInBulkOutAndInterrupt)
{
    EndpointLayout layout;
    // The direction is in the address's top bit: 0x82 is IN endpoint 2, 0x01 is OUT endpoint 1.
    ASSERT_TRUE(ClassifyEndpoints({{0x01, kBulk}, {0x82, kBulk}, {0x83, kInterrupt}}, layout));
    EXPECT_EQ(layout.bulkOut, 0x01);
    EXPECT_EQ(layout.bulkIn, 0x82);
    EXPECT_EQ(layout.interrupt, 0x83);
}

TEST(EndpointLayout, EndpointsThatDoNotFitRefuseTheDevice)
{
    const std::vector<std::vector<EndpointDescriptor>> refused = {
        {{0x01, kBulk}, {0x81, kBulk}, {0x83, kIso}},
        {{0x01, kBulk}, {0x81, kBulk}, {0x00, kControl}},
        {{0x01, kBulk}, {0x83, kInterrupt}},
        {{0x81, kBulk}},
        {},
    };
    for (size_t i = 0; i < refused.size(); ++i)
    {
        EndpointLayout layout;
        // A marker that shows a refusal leaves the caller's layout untouched.
        layout.bulkIn = 0x77;
        EXPECT_FALSE(ClassifyEndpoints(refused[i], layout)) << "case " << i;
        EXPECT_EQ(layout.bulkIn, 0x77) << "case " << i;
    }
}
