// The texts the server sends on its link, before scrambling. Every text is
// GBK and free of zero bytes. The client tells them apart by content:
//   home data       holds the GBK tag 首页展示 and marker-delimited fields
//   play answer     up to three addresses separated by "|", no tag at all
//   subfile list    JSON holding the tag "vidmora" (spaced form, names
//                   percent-encoded UTF-8) or "vidmorac" (compact form)
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/library.h"
#include "server/redirect_signer.h"

namespace vidmora::server {

// "$HTTP" at the start of an address becomes the server's own HTTP address.
std::string ExpandAddress(std::string_view address, std::string_view http_base);

// The home data: version, banners, recommended names and hashes.
std::string BuildHomeData(const Library& library, std::string_view http_base);

// http_base/play/<GCID>/<quality>?key=K for each quality, "|"-separated,
// each with the key the HTTP side asks for (redirect_signer.h); a video
// still transcoding answers "|" (an empty first item).
std::string BuildPlayAnswer(const PlayableFile& file, std::string_view http_base, const RedirectSigner& signer);

// The same for qualities 1 to `qualities`.
std::string BuildAddressesAnswer(std::string_view gcid, int qualities, std::string_view http_base,
                                 const RedirectSigner& signer);

// "/play/<GCID>/<quality>", the path a play address's key is made for.
std::string PlayPath(std::string_view gcid, int quality);

// One address that redirects to an http or https address, with the key that
// tells the server it issued that redirect itself.
std::string BuildRedirectPlayAnswer(std::string_view address, std::string_view key, std::string_view http_base);

// One row of a subfile list.
struct ListEntry {
    std::string name;  // UTF-8
    std::string gcid;
    std::uint64_t size = 0;
};

// A subfile list names at most this many files, the first in the torrent's
// order: a torrent of many thousand files would otherwise make an answer of
// megabytes for every client that asks.
inline constexpr std::size_t kMaxListedFiles = 1000;

// The subfile list of an item, in the item's form.
std::string BuildSubfileList(const Library& library, const Item& item);
std::string BuildSpacedList(const Library& library, const Item& item);
std::string BuildCompactList(const Library& library, const Item& item);
std::string BuildSpacedList(const std::vector<ListEntry>& entries);
std::string BuildCompactList(const std::vector<ListEntry>& entries);

// The spaced form without any file: the client reports that it found no film.
std::string BuildUnknownItemAnswer();

// Changes a value so that no home-data marker (any letter case) occurs in
// it: the last plain ASCII letter of each occurrence becomes its full-width
// GBK form. Works on GBK bytes, so a marker made of a double-byte
// character's second byte and the letters after it is found as well.
std::string DefuseHomeMarkers(std::string_view gbk_value);

// The same for an address: a marker letter in its path or query is written
// as %XX instead (its host is left alone).
std::string DefuseAddressMarkers(std::string_view address);

}  // namespace vidmora::server
