/*
 * Helpers that build and sign update archives for the updater tests by running outside programs in
 * a chosen folder. RunIn forks, changes into the folder and executes the command, giving back its
 * exit status. MakeZip uses it to run zip and, for a single renamed entry, zipnote.
 * SignWithTestKey uses it to run the repository's signing script from the source root. WriteFile
 * and ReadFile move whole files as raw bytes.
 */
#include "tests/updater/archive_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vidmora::testing {

int RunIn(const std::string& folder, const std::vector<std::string>& argv) {
    const pid_t child = fork();
    // A failed fork gives -1, the same as a child ended by a signal.
    if (child < 0) return -1;
    if (child == 0) {
        // The child exits with 126 when it cannot enter the folder and 127 when exec fails, so
        // callers can tell the two apart.
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void WriteFile(const std::string& folder, const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    // The mode is set after writing, so a file written as a script can be run.
    chmod(path.c_str(), 0755);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MakeZip(const std::string& folder, const std::string& zip_name, const std::vector<std::string>& files,
                    const std::string& stored_as) {
    std::vector<std::string> argv = {"zip", "-q", "-y", zip_name};
    argv.insert(argv.end(), files.begin(), files.end());
    // zip's exit status is ignored; the path is returned whether or not the archive was made.
    RunIn(folder, argv);
    const std::string path = folder + "/" + zip_name;
    // The rename happens only when exactly one file was archived.
    if (!stored_as.empty() && files.size() == 1) {
        // zipnote -w reads "@ old" / "@=new" pairs: the way to rename an entry.
        const std::string notes = folder + "/zipnote.txt";
        std::ofstream(notes) << "@ " << files[0] << "\n@=" << stored_as
                             << "\n@ (comment above this line)\n@ (zip file comment below this line)\n";
        // The names go in as $0 and $1 after the -c string, so the shell never parses them as
        // code.
        RunIn(folder, {"sh", "-c", "zipnote -w \"$0\" < \"$1\"", zip_name, notes});
    }
    return path;
}

bool SignWithTestKey(const std::string& archive, const std::string& version, const std::string& address) {
    const std::string repo = VIDMORA_SOURCE_DIR;
    return RunIn(repo, {repo + "/scripts/sign-update", repo + "/tests/fixtures/TEST-update-key/update-private.pem",
                        archive, version, address}) == 0;
}

std::string TestPublicKeyPath() { return VIDMORA_SOURCE_DIR "/tests/fixtures/TEST-update-key/update-public.key"; }

}  // namespace vidmora::testing
