// A catalogue as a library's owner may write it: parsed, applied to a small
// library, and the home data and every subfile list built from the result.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_library.h"
#include "server/answers.h"
#include "server/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora::server;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> warnings;
    const Catalogue catalogue = ParseCatalogue(text, &warnings);
    SplitCatalogueWords(text);
    std::optional<Library> library = Library::Scan(vidmora::fuzz::FuzzLibraryDir(), catalogue, &warnings);
    if (!library) __builtin_trap();  // the folder is there: only lines may fail
    const std::string home = BuildHomeData(*library, "http://127.0.0.1:7210");
    if (home.find('\0') != std::string::npos) __builtin_trap();
    for (const Item& item : library->Items()) BuildSubfileList(*library, item);
    return 0;
}
