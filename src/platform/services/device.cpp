/*
 * Names a platform through a switch over the enum; a value outside the listed kinds falls past it
 * and gives "?".
 */
#include "platform/services/device.h"

namespace engine {

const char* PlatformKindName(PlatformKind kind) {
    switch (kind) {
        case PlatformKind::Android:
            return "Android";
        case PlatformKind::IPhone:
            return "IPhone";
        case PlatformKind::Linux:
            return "Linux";
        case PlatformKind::Windows:
            return "Windows";
        case PlatformKind::MacOS:
            return "MacOS";
    }
    return "?";
}

}  // namespace engine
