/*
 * Turns subtitle bytes in any likely encoding into a private UTF-8 file for the player. Either
 * constructor caps the input at 16 MiB and passes it to Write, which calls SubtitleTextAsUtf8.
 * That function calls DetectTextEncoding, which tries a strict UTF-8 check first, then uchardet,
 * then a count of where two-byte Chinese characters fall, and finally falls back to GB18030; any
 * encoding other than UTF-8 is converted through iconv. Write then creates a 0600 file with
 * mkstemps and sets path_ only after the whole text is written, and the destructor removes that
 * file. No state is shared between objects or calls.
 */
#include "playback/subtitle_text.h"

#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <uchardet/uchardet.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>

#include "base/unique_fd.h"

namespace vidmora {

namespace {

// 16u << 20 is 16,777,216 bytes; both constructors refuse anything larger and leave path() empty.
constexpr std::size_t kMaxSubtitleBytes = 16u << 20;

// Lets Detector free the uchardet handle on every return path of DetectTextEncoding, including
// when feeding it data fails.
struct UchardetDeleter {
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};
using Detector = std::unique_ptr<std::remove_pointer_t<uchardet_t>, UchardetDeleter>;

// An iconv conversion descriptor, closed when it goes.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as (iconv_t)-1, so the destructor closes only a descriptor that
    // was actually opened.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Checks only the UTF-8 byte structure: a lead byte C2–DF, E0–EF or F0–F4 must be followed by 1, 2
// or 3 bytes of the form 10xxxxxx. For "é" (C3 A9), extra is 1, A9 & C0 is 80, and i advances by
// 2. Empty text counts as UTF-8.
bool IsUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        if (c < 0x80) extra = 0;
        else if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        // A sequence cut off at the end fails here: a lone trailing C3 leaves size - i = 1, which
        // is not more than extra = 1.
        if (bytes.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Of the two-byte characters of a text, how many fall among the most used
// ones of GB2312 (its first level, B0A1-D7FE) and of Big5 (its frequent
// characters, A440-C67E): a short text that a general detector takes for
// another language is told by where its characters lie.
struct ChineseScores {
    int gb = 0;
    int big5 = 0;
};

ChineseScores ScoreChinese(std::string_view bytes) {
    ChineseScores scores;
    for (std::size_t i = 0; i + 1 < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // ASCII bytes are skipped one at a time, and every other pair is consumed whole even if it
        // counts for neither encoding. A pair may count for both: B0 A1 adds to gb and to big5,
        // while A4 40 adds only to big5. The loop stops with one byte left, so a lone final byte
        // is never read.
        if (lead >= 0xB0 && lead <= 0xD7 && trail >= 0xA1 && trail <= 0xFE) ++scores.gb;
        if (lead >= 0xA4 && lead <= 0xC6 && ((trail >= 0x40 && trail <= 0x7E) || trail >= 0xA1)) ++scores.big5;
        i += 2;
    }
    return scores;
}

std::string_view WithoutUtf8Mark(std::string_view text) {
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

}  // namespace

std::string DetectTextEncoding(std::string_view bytes) {
    if (IsUtf8(bytes)) return "UTF-8";
    Detector detector(uchardet_new());
    if (detector && uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) == 0) {
        uchardet_data_end(detector.get());
        const char* guess = uchardet_get_charset(detector.get());
        // GB2312 text is also GB18030 text, which iconv reads in full.
        const std::string name = guess ? guess : "";
        if (name == "GB18030" || name == "GB2312" || name == "GBK") return "GB18030";
        if (name == "BIG5" || name == "EUC-TW") return name;
        // Another guess for a text mostly of common Chinese characters is a
        // short text misread.
        const ChineseScores scores = ScoreChinese(bytes);
        // Reached only when uchardet named no Chinese encoding. A tie, such as one B0 A1 pair,
        // picks GB18030, because big5 must be strictly greater.
        if (scores.gb > 0 || scores.big5 > 0) return scores.big5 > scores.gb ? "BIG5" : "GB18030";
        if (!name.empty()) return name;
    }
    // Also the answer when uchardet cannot be created or rejects the data.
    return "GB18030";
}

std::optional<std::string> SubtitleTextAsUtf8(std::string_view bytes) {
    const std::string encoding = DetectTextEncoding(bytes);
    if (encoding == "UTF-8") return std::string(WithoutUtf8Mark(bytes));
    Converter converter("UTF-8", encoding.c_str());
    if (!converter.ok()) return std::nullopt;
    std::string out;
    std::array<char, 8192> buffer;
    // iconv takes a non-const char** but only reads through it; in and inLeft advance as input is
    // consumed.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* to = buffer.data();
        std::size_t toLeft = buffer.size();
        const std::size_t r = iconv(converter.get(), &in, &inLeft, &to, &toLeft);
        // Keeps whatever was converted before it looks at the result. E2BIG only means the 8 KB
        // buffer filled, so the loop empties it and goes on; any other error, such as an invalid
        // or cut-off sequence, gives no text at all.
        out.append(buffer.data(), buffer.size() - toLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return std::nullopt;
    }
    return std::string(WithoutUtf8Mark(out));
}

PrivateSubtitleCopy::PrivateSubtitleCopy(const std::filesystem::path& source, const std::filesystem::path& folder) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(source, ec);
    if (ec || size > kMaxSubtitleBytes) return;
    std::ifstream in(source, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // gcount may be less than the size read earlier, so the string is cut to what was actually
    // read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    Write(bytes, source.extension().string(), folder);
}

PrivateSubtitleCopy::PrivateSubtitleCopy(std::string_view bytes, std::string_view extension,
                                         const std::filesystem::path& folder) {
    if (bytes.size() > kMaxSubtitleBytes) return;
    Write(bytes, extension, folder);
}

void PrivateSubtitleCopy::Write(std::string_view bytes, std::string_view extension,
                                const std::filesystem::path& folder) {
    const std::optional<std::string> text = SubtitleTextAsUtf8(bytes);
    if (!text) return;
    // The player tells the format by the extension; the name is ours alone.
    std::string ext(extension);
    // An extension not accepted as a subtitle name becomes ".srt", so the player still sees a
    // subtitle suffix.
    if (!IsSubtitleFileName(ext)) ext = ".srt";
    std::string name = (folder / ("vidmora-subtitle-XXXXXX" + ext)).string();
    // The suffix length is ext.size(), so for ".ass" the last 4 characters are kept and the six X
    // before them are replaced.
    UniqueFd fd(::mkstemps(name.data(), static_cast<int>(ext.size())));  // made with mode 0600
    if (!fd) return;
    ::fchmod(fd.get(), 0600);
    std::size_t written = 0;
    while (written < text->size()) {
        const ssize_t n = ::write(fd.get(), text->data() + written, text->size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure so the loop cannot spin. The partial file is
        // removed and path_ stays empty, so path() is non-empty only for a complete copy and the
        // destructor removes nothing else.
        if (n <= 0) {
            ::unlink(name.c_str());
            return;
        }
        written += static_cast<std::size_t>(n);
    }
    path_ = name;
}

PrivateSubtitleCopy::~PrivateSubtitleCopy() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace vidmora
