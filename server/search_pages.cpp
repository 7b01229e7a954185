#include "server/search_pages.h"

#include <algorithm>
#include <cstdio>

#include "server/ids.h"
#include "text/encoding.h"

namespace vidmora::server {
namespace {

// Replaces what could end a row or a field early. Full-width forms keep the
// name readable.
std::string PageSafeName(std::string_view name) {
    std::string out;
    for (char c : name) {
        switch (c) {
            case '"': out += "\xE2\x80\x9D"; break;  // ”
            case '<': out += "\xEF\xBC\x9C"; break;  // ＜
            case '>': out += "\xEF\xBC\x9E"; break;  // ＞
            case '&': out += "\xEF\xBC\x86"; break;  // ＆
            case '%': out += "%25"; break;           // the client percent-decodes the page
            default: out += c;
        }
    }
    // A row of site 1 ends at the word "magnet" in any letter case.
    for (std::size_t at = AsciiLower(out).find("magnet"); at != std::string::npos;
         at = AsciiLower(out).find("magnet", at)) {
        out.replace(at + 5, 1, "\xEF\xBD\x94");  // the "t" becomes a full-width ｔ
    }
    return out;
}

// The keyword as it goes back into a link: every byte that is not a letter or
// digit as %XX.
std::string KeywordInLink(std::string_view keyword) {
    std::string out;
    for (unsigned char c : keyword) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            AppendPercentEscape(out, c);
        }
    }
    return out;
}

std::string HtmlText(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (c == '%') out += "%25";
        else out += c;
    }
    return out;
}

std::pair<std::size_t, std::size_t> PageRange(int page, std::size_t hits) {
    std::size_t first = static_cast<std::size_t>(page - 1) * kResultsPerPage;
    return {std::min(first, hits), std::min(first + kResultsPerPage, hits)};
}

std::string Magnet(const SearchHit& hit) { return hit.magnet.empty() ? PageMagnet(hit.hash, hit.name) : hit.magnet; }

// A capital letter's small form, for the alphabets with letter case that
// names are written in: Latin (with the accented Latin-1 letters), Greek,
// Cyrillic and the full-width Latin letters of Chinese text. Chinese has no
// case and stays as it is.
char32_t SmallLetter(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// The name with every capital made small. A byte that does not begin a
// well-formed UTF-8 sequence is kept as it stands.
std::string FoldedCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        bool wellFormed = length != 0 && i + length <= utf8.size();
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            wellFormed = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!wellFormed) {
            out += utf8[i++];
            continue;
        }
        const char32_t small = SmallLetter(c);
        if (small == c) out.append(utf8, i, length);
        else AppendUtf8(out, small);
        i += length;
    }
    return out;
}

}  // namespace

std::vector<SearchHit> SearchLibrary(const Library& library, std::string_view keyword_utf8) {
    const std::string wanted = FoldedCase(keyword_utf8);
    std::vector<SearchHit> hits;
    for (const Item& item : library.Items())
        if (FoldedCase(item.name).find(wanted) != std::string::npos)
            hits.push_back({item.name, item.id, item.totalSize});
    return hits;
}

std::string SizeText(std::uint64_t bytes) {
    char text[32];
    if (bytes >= (1ull << 30))
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1ull << 30));
    else if (bytes >= (1ull << 20))
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1ull << 20));
    else
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / (1ull << 10));
    return text;
}

std::string PageMagnet(std::string_view hash, std::string_view name, const std::vector<std::string>& trackers) {
    // The client decodes the whole page, so `dn` reaches its markers as the
    // name itself: made safe as a name, with its "%" kept (the page-safe
    // "%25" decoded back).
    std::string magnet = "magnet:?xt=urn:btih:" + std::string(hash) + "&dn=" +
                         PercentEncodeEveryByte(PercentDecode(PageSafeName(name)));
    for (const std::string& tracker : trackers) magnet += "&tr=" + tracker;
    return magnet;
}

SearchAnswer LibraryAnswer(std::vector<SearchHit> hits) {
    SearchAnswer answer;
    answer.total = hits.size();
    answer.hits = std::move(hits);
    return answer;
}

int PageCount(std::size_t hits) {
    return std::max<int>(1, static_cast<int>((hits + kResultsPerPage - 1) / kResultsPerPage));
}

std::string SiteOnePage(std::string_view keyword, int page, const SearchAnswer& found) {
    const std::vector<SearchHit>& hits = found.hits;
    int last = PageCount(std::max(found.total, hits.size()));
    std::string link = "/?keyword=" + KeywordInLink(keyword) + "&page=";
    std::string out =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vidmora 视频库一</title></head>\n"
        "<body>\n<form action=\"/\"><input name=\"keyword\" value=\"" + HtmlText(keyword) +
        "\"><button>搜索</button></form>\n"
        "<table class=\"list\">\n<tr><th>名称</th><th>大小</th><th>播放</th></tr>\n";
    auto [first, end] = PageRange(page, hits.size());
    for (std::size_t i = first; i < end; ++i) {
        const SearchHit& hit = hits[i];
        out += "<tr><td class=\"t_\"><a href=\"/view/" + hit.hash + "\" target=\"_blank\">" + PageSafeName(hit.name) +
               "</a></td><td>" + SizeText(hit.size) + "</td><td><a href=\"" + Magnet(hit) + "\">播放</a></td></tr>\n";
    }
    out += "</table>\n<div class=\"pager\">";
    // The last "&page=" link of the page names the last page; a search
    // without results has none.
    if (!hits.empty()) {
        out += "<a href=\"" + link + "1\">首页</a> ";
        if (page > 1) out += "<a href=\"" + link + std::to_string(page - 1) + "\">上一页</a> ";
        for (int p = std::max(1, page - 4); p <= std::min(last, page + 4); ++p)
            out += p == page ? "<b>" + std::to_string(p) + "</b> "
                             : "<a href=\"" + link + std::to_string(p) + "\">" + std::to_string(p) + "</a> ";
        if (page < last) out += "<a href=\"" + link + std::to_string(page + 1) + "\">下一页</a> ";
        out += "<a href=\"" + link + std::to_string(last) + "\">尾页</a>";
    }
    out += "</div>\n<div class=\"footer\">Copyright Vidmora</div>\n</body></html>\n";
    return out;
}

std::string SiteTwoPage(std::string_view keyword, int page, const SearchAnswer& found) {
    const std::vector<SearchHit>& hits = found.hits;
    int last = PageCount(std::max(found.total, hits.size()));
    std::string link = "/search/" + KeywordInLink(keyword) + "/";
    std::string out =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vidmora 视频库二</title></head>\n<body>\n"
        "<div class=\"pager\">当前页：" + std::to_string(page) + "/" + std::to_string(last) + "页";
    if (page > 1) out += " <a href=\"" + link + std::to_string(page - 1) + ".html\">上一页</a>";
    if (page < last) out += " <a href=\"" + link + std::to_string(page + 1) + ".html\">下一页</a>";
    out += "</div>\n<h1>" + HtmlText(keyword) + "</h1>\n<ul class=\"results\">\n";
    auto [first, end] = PageRange(page, hits.size());
    for (std::size_t i = first; i < end; ++i) {
        const SearchHit& hit = hits[i];
        std::string name = PageSafeName(hit.name);
        out += "<li><a href=\"" + Magnet(hit) + "\" title=\"" + name + "\"><img src=\"/static/film.png\" alt=\"\">" +
               name + "</a>\n<span class=\"info\">大小：<a class=\"play\" title=\"点击播放\"></a>" + SizeText(hit.size) +
               "<a href=\"/detail/" + hit.hash + ".html\">详情</a></span></li>\n";
    }
    out += "</ul>\n</body></html>\n";
    return out;
}

std::string SiteOnePage(std::string_view keyword, int page, const std::vector<SearchHit>& hits) {
    return SiteOnePage(keyword, page, LibraryAnswer(hits));
}

std::string SiteTwoPage(std::string_view keyword, int page, const std::vector<SearchHit>& hits) {
    return SiteTwoPage(keyword, page, LibraryAnswer(hits));
}

}  // namespace vidmora::server
