// Answers one request of the server link with one plain (unscrambled) text.
//
//   "vmhome"                 the home data
//   "vidmora:" + info-hash   a play answer for a single video, a subfile list
//                            for a torrent of several videos, or the empty
//                            spaced list for an unknown hash (also for a hash
//                            of the wrong length)
//   link-analysis prefix + percent-encoded link
//                            an ed2k link whose file name or eD2k hash matches
//                            a library video plays it; a magnet link is a hash
//                            request; an http or https address plays through a
//                            redirect of this server; anything else is unknown
//   a gcid                   a play answer for that video
// Any other text is answered like an unknown item.
//
// Thread contract: the handler only reads the library; Answer may be called
// from any thread.
#pragma once

#include <string>
#include <string_view>

#include "server/library.h"

namespace vidmora::server {

enum class RequestKind { kHello, kHash, kLink, kGcid, kOther };

struct RequestAnswer {
    RequestKind kind = RequestKind::kOther;
    std::string text;     // GBK, unscrambled
    std::string summary;  // one line for the log
};

class RequestHandler {
public:
    // `http_base` is the server's own HTTP address, "http://host:port".
    RequestHandler(const Library& library, std::string http_base);

    RequestAnswer Answer(std::string_view request) const;

    const std::string& HttpBase() const { return httpBase_; }

private:
    RequestAnswer AnswerHash(std::string_view hash) const;
    RequestAnswer AnswerLink(std::string_view link) const;
    RequestAnswer AnswerEd2k(std::string_view link) const;
    RequestAnswer AnswerGcid(std::string_view gcid) const;

    const Library& library_;
    std::string httpBase_;
};

}  // namespace vidmora::server
