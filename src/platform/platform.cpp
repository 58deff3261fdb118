#include "platform/platform.h"

namespace qv::platform {

std::filesystem::path configDirFor(std::string_view identifier) {
    const std::filesystem::path base = roamingAppDataDir();
    if (base.empty())
        return {};
    return base / pathFromUtf8(identifier);
}

} // namespace qv::platform
