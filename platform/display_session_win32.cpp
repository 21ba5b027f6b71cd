#include "platform/display_session.hpp"

namespace mivo::platform {

// Every Win32 call reaches the desktop through the session's own connection.
DisplaySession::DisplaySession() = default;
DisplaySession::~DisplaySession() = default;

}  // namespace mivo::platform
