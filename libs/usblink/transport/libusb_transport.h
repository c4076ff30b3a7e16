#pragma once

// The instrument on real USB, found by vendor and product id (Linux has no
// device-interface classes to list).

#include <memory>

#include "transport.h"

struct libusb_context;

namespace usbtransport
{

class LibusbTransport : public Transport
{
  public:
    LibusbTransport(uint16_t vendorId, uint16_t productId);

    int Enumerate() override;
    std::unique_ptr<Device> Open(int index) override;
    bool Reset(int waitMs) override;

  private:
    std::shared_ptr<libusb_context> m_context;
    uint16_t m_vendorId;
    uint16_t m_productId;
};

} // namespace usbtransport
