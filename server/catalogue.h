// The catalogue: a small line-based text file, `catalogue.txt` in the library
// folder, that adds what the media files cannot say by themselves (banners,
// recommended items, the announced client version, per-item switches).
//
// One directive a line; "#" at the start of a line begins a comment; words
// are separated by spaces and a word with spaces is written in double quotes.
// An item reference <item> is a path relative to the library (a loose media
// file, a .torrent file or a file inside a torrent's content) or a 40-digit
// item id / gcid. "$HTTP" in an address stands for the server's own HTTP
// address ("http://host:port").
//
//   version <version> <update address>
//   update <url path> <file>            serves <file> (and <file>.sig) there
//   banner <link> <image>               link: <item> or an address;
//                                       image: a file in the library or an address
//   recommend <item>                    in this order; none: the first 50 by name
//   name <item> <display name...>       the rest of the line is the name
//   transcoding <item>                  play answers say "still transcoding"
//   list <item> spaced|compact          the form of a multi-file item's list
//   quality <item> <1|2|3> <file>       a separate file for that quality
//   qualities <item> <1|2|3>            how many addresses a play answer has
//
// Parsing never fails: a line it cannot read becomes a warning. Stateless.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidmora::server {

inline constexpr std::string_view kCatalogueFileName = "catalogue.txt";

enum class ListForm { kSpaced, kCompact };

struct CatalogueBanner {
    std::string link;
    std::string image;
    int line = 0;
};

struct CatalogueRef {
    std::string item;
    int line = 0;
};

struct CatalogueName {
    std::string item;
    std::string name;
    int line = 0;
};

struct CatalogueListForm {
    std::string item;
    ListForm form = ListForm::kSpaced;
    int line = 0;
};

struct CatalogueQuality {
    std::string item;
    int quality = 1;
    std::string file;
    int line = 0;
};

struct CatalogueQualityCount {
    std::string item;
    int count = 3;
    int line = 0;
};

struct CatalogueUpdate {
    std::string urlPath;
    std::string file;
    int line = 0;
};

struct Catalogue {
    std::optional<std::string> version;
    std::string updateAddress;
    std::vector<CatalogueUpdate> updates;
    std::vector<CatalogueBanner> banners;
    std::vector<CatalogueRef> recommended;
    std::vector<CatalogueName> names;
    std::vector<CatalogueRef> transcoding;
    std::vector<CatalogueListForm> listForms;
    std::vector<CatalogueQuality> qualities;
    std::vector<CatalogueQualityCount> qualityCounts;
};

// Reads the catalogue text (UTF-8). Lines it cannot read are skipped and
// described in `warnings` ("line 7: ...").
Catalogue ParseCatalogue(std::string_view text, std::vector<std::string>* warnings);

// Splits one line into words: spaces separate, double quotes group.
std::vector<std::string> SplitCatalogueWords(std::string_view line);

}  // namespace vidmora::server
