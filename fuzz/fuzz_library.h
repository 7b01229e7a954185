// A small library for the server's fuzz targets, made once per run in a
// folder of its own and removed when the run ends: two films, a banner
// image and a catalogue that names them, so requests can reach real files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "server/library.h"

namespace vidmora::fuzz {

inline const std::filesystem::path& FuzzLibraryDir() {
    struct Folder {
        std::filesystem::path dir;
        Folder() {
            namespace fs = std::filesystem;
            dir = fs::temp_directory_path() / ("vidmora-fuzz-library-" + std::to_string(::getpid()));
            fs::create_directories(dir / "films");
            fs::create_directories(dir / "banners");
            std::ofstream(dir / "films" / "a.mp4") << "not really a film, but long enough to ask for parts of";
            std::ofstream(dir / "films" / "b.mkv") << "nor this";
            std::ofstream(dir / "banners" / "one.png") << "banner";
            std::ofstream(dir / "Vidmora-9.zip") << "zip";
            std::ofstream(dir / "catalogue.txt") << "banner films/a.mp4 banners/one.png\n"
                                                    "version 9.0 $HTTP/update/Vidmora-9.zip\n"
                                                    "update /update/Vidmora-9.zip Vidmora-9.zip\n"
                                                    "name films/b.mkv \"The B film\"\n";
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static const Folder folder;
    return folder.dir;
}

inline const server::Library& FuzzLibrary() {
    static const std::unique_ptr<server::Library> library =
        std::make_unique<server::Library>(std::move(*server::Library::Scan(FuzzLibraryDir(), nullptr)));
    return *library;
}

}  // namespace vidmora::fuzz
