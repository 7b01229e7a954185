/*
 * Builds the header block sent when the caller gives none, with the request address as Referer and
 * the default agent.
 */
#include "web/request_defaults.h"

namespace vidmora {

Text DefaultHeaderBlock(std::string_view address) {
    Text block = "Referer: ";
    block += address;
    block += "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: ";
    block += kDefaultAgent;
    block += "\r\nContent-Type: application/x-www-form-urlencoded";
    return block;
}

}  // namespace vidmora
