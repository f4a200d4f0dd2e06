/*
 * Gives the test device its identifier and sets its clock before any use.
 */
#include "platform/services/fake_device.h"

namespace engine {

FakeDevice::FakeDevice(std::string identifier) : identifier_(std::move(identifier)) {
    using namespace std::chrono;
    clock_.Set(sys_days{year{2026} / January / 15} + hours{12}, 0);
}

}  // namespace engine
