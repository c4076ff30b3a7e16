/*
 * Sorts an interface's endpoints into bulk-in, bulk-out and interrupt pipes by transfer type and
 * direction bit, and changes the caller's layout only when both bulk pipes were found.
 */
#include "endpoint_layout.h"

namespace usbtransport
{
namespace
{
constexpr uint8_t kTransferTypeMask = 0x03;
constexpr uint8_t kTransferControl = 0;
constexpr uint8_t kTransferIsochronous = 1;
constexpr uint8_t kTransferBulk = 2;
constexpr uint8_t kDirectionIn = 0x80;
} // namespace

bool ClassifyEndpoints(const std::vector<EndpointDescriptor>& endpoints, EndpointLayout& layout)
{
    // Starts from the caller's layout so that its other fields, such as speed, survive; the
    // addresses are zeroed because 0 stands for "not found" below.
    EndpointLayout found = layout;
    found.bulkIn = found.bulkOut = 0;
    found.interrupt = 0;
    for (const EndpointDescriptor& ep : endpoints)
    {
        switch (ep.attributes & kTransferTypeMask)
        {
        case kTransferControl:
        case kTransferIsochronous:
            return false;
        case kTransferBulk:
            // 0x81 becomes bulk-in, 0x01 bulk-out; a later endpoint of the same kind replaces an
            // earlier one.
            if (ep.address & kDirectionIn)
                found.bulkIn = ep.address;
            else
                found.bulkOut = ep.address;
            break;
        default:
            found.interrupt = ep.address;
            break;
        }
    }
    if (found.bulkIn == 0 || found.bulkOut == 0)
        return false;
    layout = found;
    return true;
}

} // namespace usbtransport
