// Readable names of window messages, for logs and test output.
#pragma once

#include <string>

#include "platform/messages.h"

namespace vidmora::platform {

// "WM_LBUTTONDOWN", or the number in hexadecimal ("0x2a0") when unnamed.
std::string MessageName(Message message);

}  // namespace vidmora::platform
